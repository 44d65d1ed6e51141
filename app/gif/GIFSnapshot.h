// What a GIF write needs to know of the application, copied on the main
// thread before the writer thread starts: the GIF options (the application
// reads them from the user defaults; the writer reads none), the trim marks, the video view's
// geometry and a copy of every overlay layer. Plain values only, so the writer never touches a
// widget or a layer model while it runs.
#pragma once

#include "platform/Geometry.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <vector>

// The GIF options, as stored in the user defaults.
struct GIFOptions {
    int64_t custom = 1;       // "custom": not 0 frame count and delay, 0 frame rate
    int64_t framecount = 40;  // "framecount"
    int64_t delay = 20;       // "delay", hundredths of a second
    float framerate = 5.0f;   // "framerate", frames per second
    int64_t width = 240;      // "width"
    int64_t height = 180;     // "height"
    int64_t loops = 0;        // "loops"
    int64_t quality = 1;      // "quality" (read, no effect)
};

// A copy of one overlay layer's model.
struct GIFLayer {
    enum Type : int32_t { Crop = 0, Text = 1, Watermark = 2 };

    int32_t type = Crop;
    bool isEditing = false;
    // "rect" and "textRect" as the model stores them: "{{x, y}, {w, h}}" in
    // the video view's superview's unflipped coordinates; empty when absent.
    QString rect;
    QString textRect;
    // "watermark" and "textImage"; null when absent.
    QImage watermark;
    QImage textImage;

    platform::NSRect rectValue() const;
    platform::NSRect textRectValue() const;
    void setRect(const platform::NSRect& r);
    void setTextRect(const platform::NSRect& r);
};

// A layer copied from a model's kind, editing flag and dictionary (the
// values of "rect", "textRect", "watermark" and "textImage"), as in
//   GIFLayerFromControlDict(model->type(), model->isEditing(), model->controlDict())
// for each layer view of the video view, in list order.
GIFLayer GIFLayerFromControlDict(int32_t type, bool isEditing, const QVariantMap& controlDict);

struct GIFSnapshot {
    GIFOptions options;
    double leftValue = 0.0;   // start mark, seconds
    double rightValue = 0.0;  // end mark, seconds
    // The video view's frame (in its superview's unflipped coordinates, like
    // the layer rectangles) and bounds.
    platform::NSRect viewFrame;
    platform::NSRect viewBounds;
    // Where the video's picture lies in the view (its own coordinates, the
    // letterbox of a video whose shape is not the view's); the zero
    // rectangle stands for the whole bounds.
    platform::NSRect picture;
    // In the order of the video view's layer list.
    std::vector<GIFLayer> layers;

    // picture, or the bounds when it is the zero rectangle.
    platform::NSRect pictureInView() const;
};
