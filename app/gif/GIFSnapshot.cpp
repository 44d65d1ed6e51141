// The writer's copy of the options, marks, geometry and layers.
#include "app/gif/GIFSnapshot.h"

using platform::NSRect;

// The rectangles live only as strings in the model's form; each of these four accessors parses or
// formats again on every call, and nothing is cached beside the strings.
NSRect GIFLayer::rectValue() const { return platform::NSRectFromString(rect); }
NSRect GIFLayer::textRectValue() const { return platform::NSRectFromString(textRect); }
void GIFLayer::setRect(const NSRect& r) { rect = platform::NSStringFromRect(r); }
void GIFLayer::setTextRect(const NSRect& r) { textRect = platform::NSStringFromRect(r); }

NSRect GIFSnapshot::pictureInView() const {
    // The exact zero rectangle stands for the whole view, so a picture that is really empty can
    // never be told apart from no letterbox.
    return picture == platform::NSZeroRect ? viewBounds : picture;
}

namespace {

// Only a value already of string type is taken; any other type, even one convertible to a string,
// gives an empty string, which the layer reads as absent.
QString StringValue(const QVariantMap& dict, const QString& key) {
    const QVariant v = dict.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Unlike StringValue, this accepts any value Qt can convert to an image; anything else gives a
// null image.
QImage ImageValue(const QVariantMap& dict, const QString& key) {
    const QVariant v = dict.value(key);
    return v.canConvert<QImage>() ? v.value<QImage>() : QImage();
}

}  // namespace

// Missing keys leave both strings empty and both images null, as the header's fields describe.
GIFLayer GIFLayerFromControlDict(int32_t type, bool isEditing, const QVariantMap& controlDict) {
    GIFLayer layer;
    layer.type = type;
    layer.isEditing = isEditing;
    layer.rect = StringValue(controlDict, QStringLiteral("rect"));
    layer.textRect = StringValue(controlDict, QStringLiteral("textRect"));
    layer.watermark = ImageValue(controlDict, QStringLiteral("watermark"));
    layer.textImage = ImageValue(controlDict, QStringLiteral("textImage"));
    return layer;
}
