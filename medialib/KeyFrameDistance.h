// The group-of-pictures length of a video stream: the number of frames from
// its first key frame to the next one, measured from the container's index,
// or else from the first packets of the file.
#pragma once

struct AVFormatContext;

// Frames between the first two key frames of stream iStream of the open
// input; 0 when no second key frame is found. With bMayReadFile the packets
// are read, when the index tells nothing, through a second input on szPath
// (the open input is left where it is).
int MeasureKeyFrameDistance(AVFormatContext* pFormat, int iStream, const char* szPath,
                            bool bMayReadFile);
