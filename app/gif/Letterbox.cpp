// The letterboxed picture's place in a view.
#include "app/gif/Letterbox.h"

#include <cmath>

double DisplayAspect(const SMediaFileInfo& info) {
    const double aspect = AspectRatioFromText(info.strAspectRatio);
    // An aspect from the description wins over the stored pixel size.
    if (aspect > 0) return aspect;
    return info.iWidth > 0 && info.iHeight > 0
               ? static_cast<double>(info.iWidth) / static_cast<double>(info.iHeight)
               : 0.0;
}

platform::NSRect LetterboxRect(double aspect, double width, double height) {
    const platform::NSRect whole = platform::NSMakeRect(0, 0, width, height);
    // Sizes under 1 or above 1e6 are refused before the int casts, which keeps h away from zero
    // and the casts in range.
    if (!std::isfinite(aspect) || !(aspect > 0) || !std::isfinite(width) ||
        !std::isfinite(height) || !(width >= 1) || !(height >= 1) || width > 1e6 || height > 1e6)
        return whole;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const double own = static_cast<double>(w) / h;
    if (std::fabs(aspect - own) < 0.01) return whole;
    if (aspect > own) {
        // Bars above and below; the first one is at the top.
        const int pictureHeight = static_cast<int>(h * own / aspect);
        if (pictureHeight < 1) return whole;
        const int top = LetterboxFirstBar(h - pictureHeight);
        // The origin is at the bottom, so the top bar and the picture are measured down from h.
        return platform::NSMakeRect(0, h - top - pictureHeight, w, pictureHeight);
    }
    const int pictureWidth = static_cast<int>(w * aspect / own);
    if (pictureWidth < 1) return whole;
    return platform::NSMakeRect(LetterboxFirstBar(w - pictureWidth), 0, pictureWidth, h);
}
