// A libass track of type 10 built from the dialogue rectangles of one text
// subtitle picture.
#pragma once

#include "decoder/subtitle/LibassRenderer.h"
#include "decoder/subtitle/SubPicture.h"

namespace filedecoder {

// The picture's dialogue lines (recoded from szCodePage to UTF-8 when one is
// given) as events over the picture's display time; null when libass does
// not set up.
TrackPtr BuildDialogueTrack(const SubPicture& picture, LibassRenderer& libass, int iWidth,
                            int iHeight, const char* szCodePage);

}  // namespace filedecoder
