// Fitting a picture into the window.
#include "player/PictureRect.h"

#include <algorithm>
#include <cmath>

namespace qbplay {

// Fits a picture into an area. DisplayAspect turns a sample aspect and a size into a display
// aspect. PictureRect first tries the area's full height, falls back to the full width when that
// is too wide, rounds the size down to even numbers and centres the result.
float DisplayAspect(AVRational sar, int width, int height) {
    float aspect = (sar.num == 0 || sar.den == 0) ? 0.0f : static_cast<float>(av_q2d(sar));
    if (aspect <= 0.0f) aspect = 1.0f;
    return height > 0 ? aspect * width / height : 1.0f;
}

SDL_Rect PictureRect(int areaX, int areaY, int areaW, int areaH, float aspect) {
    int h = areaH;
    // For example, area 800x600 at aspect 16/9 gives w = 1066, which is too wide, so w = 800 and h
    // = 450, and y = 75.
    int w = static_cast<int>(std::lrint(h * aspect)) & ~1;
    if (w > areaW) {
        w = areaW;
        h = static_cast<int>(std::lrint(w / aspect)) & ~1;
    }
    SDL_Rect r;
    r.x = areaX + (areaW - w) / 2;
    r.y = areaY + (areaH - h) / 2;
    r.w = std::max(w, 1);
    r.h = std::max(h, 1);
    return r;
}

}  // namespace qbplay
