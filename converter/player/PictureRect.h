// Where a picture goes in the simple player's window: as high as the area,
// or as wide when that is too wide, centred, at its display aspect.
#pragma once

#include <SDL2/SDL_rect.h>

extern "C" {
#include <libavutil/rational.h>
}

namespace qbplay {

// Display aspect of a picture of width x height with the sample aspect
// ratio sar (0 or absent: square pixels).
float DisplayAspect(AVRational sar, int width, int height);
// The picture's rectangle in the area.
SDL_Rect PictureRect(int areaX, int areaY, int areaW, int areaH, float aspect);

}  // namespace qbplay
