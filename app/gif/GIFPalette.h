// Colour reduction of one GIF frame to a palette of its own: the colour
// space is cut into boxes of least variance (on a 32-level grid per
// channel), each box gives its mean colour, and every pixel takes the
// nearest palette colour (RGB distance, no dithering).
#pragma once

#include <QImage>

// The image (opaque; alpha is ignored) as an 8-bit palette image of at most
// maxColors colours (1..256). A null image gives a null image.
QImage QuantizeToIndexed8(const QImage& image, int maxColors = 256);
