// Pictures: the application's own images by name, RGB24 pixel buffers as
// images, PNG encoding, and drawing images and filled or outlined
// rectangles given in unflipped coordinates. Images are QImage, which may be
// used on any thread.
#pragma once

#include "platform/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdint>

namespace platform {

// One of the application's pictures ("start_image.jpg", "drag_button.png",
// ...); a null image when there is none of that name.
QImage ImageNamed(const QString& name);

// An image over a buffer of packed RGB24 rows, without copying it: the
// caller keeps the buffer alive and unchanged in size while the image (or
// any copy of it) is in use. Rows are bytesPerLine apart (0: width * 3).
// Drawing into an image made from a writable buffer draws into the buffer.
// A null buffer, a size below 1 or rows shorter than width * 3 give a null
// image.
QImage ImageFromRGB24Buffer(uint8_t* buffer, int width, int height, int bytesPerLine = 0);
QImage ImageFromRGB24Buffer(const uint8_t* buffer, int width, int height, int bytesPerLine = 0);
// The same, copying the pixels into an image of its own.
QImage ImageCopiedFromRGB24Buffer(const uint8_t* buffer, int width, int height,
                                  int bytesPerLine = 0);

// The image encoded as PNG; empty when it cannot be encoded.
QByteArray PNGRepresentation(const QImage& image);

// Drawing in a painter whose device is viewHeight high, with rectangles in
// unflipped coordinates. Images are drawn with source-over compositing and
// smooth scaling; a null image draws nothing.
void DrawImageInRect(QPainter& painter, const QImage& image, const NSRect& dest, double viewHeight,
                     double opacity = 1.0);
// The source rectangle is in the image's own unflipped coordinates.
void DrawImageInRectFromRect(QPainter& painter, const QImage& image, const NSRect& dest,
                             const NSRect& source, double viewHeight, double opacity = 1.0);
// Fills with the colour over what is there (source-over).
void FillRect(QPainter& painter, const NSRect& rect, const QColor& color, double viewHeight);
// A one-point outline centred on the rectangle's edges.
void StrokeRect(QPainter& painter, const NSRect& rect, const QColor& color, double viewHeight);
// A picture in three parts: the end caps at their own width (horizontal) or
// height (vertical), the middle stretched between them; start is the left or
// the top part. Missing parts draw nothing.
void DrawThreePartImage(QPainter& painter, const NSRect& rect, const QImage& start,
                        const QImage& fill, const QImage& end, bool vertical, double opacity,
                        double viewHeight);

}  // namespace platform
