// Blending of the subpicture canvas onto a YUV picture.
#pragma once

#include "subpicture/PictureView.h"
#include "subpicture/SubpictureCanvas.h"

// Rows 10 and height - 10 bound where the content may land.
inline constexpr int kOverlayMargin = 10;

// Where canvas row firstRow lands in a picture of pictureHeight rows, for a
// unit whose content spans canvas rows firstRow..lastRow, moved by shift rows.
int OverlayDestinationRow(int firstRow, int lastRow, int shift, int pictureHeight);

// Blends canvas rows firstRow..lastRow onto the picture: a = alpha / 255,
// sample = (int)(sub x a + sample x (1 - a)); chroma once per chroma sample,
// with the alpha of its top-left luma position. Rows and columns that fall
// outside the picture or the canvas are left out.
void OverlaySubpictureCanvas(const SubpictureCanvas& canvas, int firstRow, int lastRow, int shift,
                             const YuvPictureView& picture);
