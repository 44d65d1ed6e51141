// The "ifo" input format: opens one DVD title through the decoding engine and
// delivers raw YUV 4:2:0 pictures and 16-bit stereo PCM as packets.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

extern const AVInputFormat ifo_demuxer;

// 1 when the text after the last '.' of the name equals an entry of the
// comma-separated list (any case); 0 for a null name or no '.'.
int ifo_match_ext(const char* name, const char* list);
