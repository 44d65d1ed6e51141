// The writer's copy of the options, marks, geometry and layers.
#include "app/gif/GIFSnapshot.h"

#include "platform/UserDefaults.h"

using platform::NSRect;

GIFOptions GIFOptionsFromDefaults(const platform::UserDefaults& defaults) {
  GIFOptions o;
  o.custom = defaults.integerForKey(QStringLiteral("custom"));
  o.framecount = defaults.integerForKey(QStringLiteral("framecount"));
  o.delay = defaults.integerForKey(QStringLiteral("delay"));
  o.framerate = defaults.floatForKey(QStringLiteral("framerate"));
  o.width = defaults.integerForKey(QStringLiteral("width"));
  o.height = defaults.integerForKey(QStringLiteral("height"));
  o.loops = defaults.integerForKey(QStringLiteral("loops"));
  o.quality = defaults.integerForKey(QStringLiteral("quality"));
  return o;
}

NSRect GIFLayer::rectValue() const { return platform::NSRectFromString(rect); }
NSRect GIFLayer::textRectValue() const { return platform::NSRectFromString(textRect); }
void GIFLayer::setRect(const NSRect& r) { rect = platform::NSStringFromRect(r); }
void GIFLayer::setTextRect(const NSRect& r) { textRect = platform::NSStringFromRect(r); }

namespace {

QString StringValue(const QVariantMap& dict, const QString& key) {
  const QVariant v = dict.value(key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QImage ImageValue(const QVariantMap& dict, const QString& key) {
  const QVariant v = dict.value(key);
  return v.canConvert<QImage>() ? v.value<QImage>() : QImage();
}

}  // namespace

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
