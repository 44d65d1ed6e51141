// Registry of the DVD source's input format. FFmpeg cannot list a demuxer of
// ours, so openers ask here and pass the format explicitly.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

// Registers the "ifo" input format; returns 0.
int ifo_register_all();
// The registered "ifo" input format, or null while none is registered.
const AVInputFormat* IfoInputFormat();
