// Alpha blending of a decoded subpicture onto a picture.
#include "subpicture/SubpictureOverlay.h"

#include <algorithm>

namespace {

// The weighted sum is truncated, not rounded. For example, sub 235, sample 16 and a = 0.5 give
// int(117.5 + 8) = 125.
inline uint8_t Blend(uint8_t sub, uint8_t sample, float a) {
    return uint8_t(int(float(sub) * a + float(sample) * (1.0f - a)));
}

}  // namespace

int OverlayDestinationRow(int firstRow, int lastRow, int shift, int pictureHeight) {
    int offset = shift;
    // If the shifted last row would come within the margin of the bottom, the offset is pulled up
    // so that lastRow lands on height - 10. For example, rows 400..450, shift 40 and height 480
    // give 490 >= 470, so the offset becomes 20 and the first row lands on 420.
    if (offset + lastRow >= pictureHeight - kOverlayMargin)
        offset = pictureHeight - lastRow - kOverlayMargin;
    const int row = firstRow + offset;
    // A first row at or above row 10 is pushed down to row 10, even if that moves the last row
    // back into the bottom margin.
    return row <= kOverlayMargin ? kOverlayMargin : row;
}

void OverlaySubpictureCanvas(const SubpictureCanvas& canvas, int firstRow, int lastRow, int shift,
                             const YuvPictureView& picture) {
    // Without a canvas or a luma plane nothing is drawn. After clipping to the canvas rows, an
    // empty or inverted range also ends here.
    if (canvas.empty() || !picture.y || picture.width <= 0 || picture.height <= 0) return;
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, canvas.height() - 1);
    if (firstRow > lastRow) return;

    const int destFirst = OverlayDestinationRow(firstRow, lastRow, shift, picture.height);
    const int width = std::min(canvas.width(), picture.width);
    // With a chroma shift of 1, as in 4:2:0, each mask is 1, so chroma is written on even
    // destination rows and every second column only.
    const int chromaRowMask = (1 << picture.chromaShiftY) - 1;
    const int chromaColumnMask = (1 << picture.chromaShiftX) - 1;
    const bool chroma = picture.u && picture.v;

    for (int row = firstRow; row <= lastRow; ++row) {
        const int dest = destFirst + (row - firstRow);
        // Rows above the picture are skipped. Once one row falls below the picture, every later
        // row does too, so the loop stops.
        if (dest < 0) continue;
        if (dest >= picture.height) break;
        const uint8_t* alpha = canvas.alpha_row(row);
        const uint8_t* subY = canvas.y_row(row);
        uint8_t* y = picture.y + long(dest) * picture.yStride;
        for (int x = 0; x < width; ++x) {
            if (alpha[x] == 0) continue;
            y[x] = Blend(subY[x], y[x], float(alpha[x]) / 255.0f);
        }
        // The test uses the destination row, not the canvas row, so a shift can change which
        // canvas rows supply chroma.
        if (!chroma || (dest & chromaRowMask) != 0) continue;
        const uint8_t* subCb = canvas.cb_row(row);
        const uint8_t* subCr = canvas.cr_row(row);
        const int chromaRow = dest >> picture.chromaShiftY;
        uint8_t* u = picture.u + long(chromaRow) * picture.uStride;
        uint8_t* v = picture.v + long(chromaRow) * picture.vStride;
        // x steps by the horizontal subsampling factor, so each chroma sample takes the alpha and
        // colour of its leftmost luma column.
        for (int x = 0; x < width; x += chromaColumnMask + 1) {
            if (alpha[x] == 0) continue;
            const float a = float(alpha[x]) / 255.0f;
            const int cx = x >> picture.chromaShiftX;
            u[cx] = Blend(subCb[x], u[cx], a);
            v[cx] = Blend(subCr[x], v[cx], a);
        }
    }
}
