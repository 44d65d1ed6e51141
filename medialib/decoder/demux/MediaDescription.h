// The media description of an open file: its SMediaFileInfo from the
// container and the open decoders, and the lists of its streams.
#pragma once

#include "MediaFormat.h"

struct AVFormatContext;

namespace filedecoder {

class StreamDecoder;

// Fills the fields of pInfo for the container and the open streams; fields
// of a kind that is not open keep what pInfo held.
void DescribeMedia(const AVFormatContext* pFormat, const StreamDecoder& video,
                   const StreamDecoder& audio, int iGop, SMediaFileInfo* pInfo);
// The video, audio and subtitle stream lists, with the positions of the open
// video and audio streams.
void ListStreams(const AVFormatContext* pFormat, int iVideoStream, int iAudioStream,
                 SMediaFileInfoEx* pInfo);

}  // namespace filedecoder
