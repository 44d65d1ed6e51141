// A libass track of type 10 built from the dialogue rectangles of the text
// subtitle pictures on show.
#pragma once

#include <vector>

#include "decoder/subtitle/LibassRenderer.h"
#include "decoder/subtitle/SubPicture.h"

namespace filedecoder {

// The pictures' dialogue lines (recoded from szCodePage to UTF-8 when one is
// given) as events over each picture's display time, read in the order of
// the pictures, so that libass stacks later ones above earlier ones; null
// when libass does not set up.
TrackPtr BuildDialogueTrack(const std::vector<SubPicturePtr>& pictures, LibassRenderer& libass,
                            int iWidth, int iHeight, const char* szCodePage);

}  // namespace filedecoder
