// The model of one overlay layer: its kind, whether it is being edited, and a
// dictionary of its rectangles (as "{{x, y}, {w, h}}" strings in the video
// view's superview's unflipped coordinates), picture, text and text picture.
// The GIF writer reads models from its own thread, so every accessor takes
// the model's lock and hands out copies.
#pragma once

#include "platform/Geometry.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <mutex>

class LayerObject {
public:
    enum Type : int32_t { Crop = 0, Text = 1, Watermark = 2 };

    LayerObject() = default;
    LayerObject(const LayerObject&) = delete;
    LayerObject& operator=(const LayerObject&) = delete;

    QVariantMap controlDict() const;
    void setControlDict(const QVariantMap& dict);
    int32_t type() const;
    void setType(int32_t type);
    bool isEditing() const;
    void setIsEditing(bool editing);

    // One entry of the dictionary (an invalid QVariant when absent), and
    // setting or dropping one.
    QVariant objectForKey(const QString& key) const;
    void setObjectForKey(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    // The rectangle stored as a string under the key; the zero rectangle when
    // there is none.
    platform::NSRect rectForKey(const QString& key) const;

    // Stores the eight handles of the rectangle (not for text layers), the
    // corner named by key (null for none) enlarged by 3 on every side, then the
    // rectangle under "rect".
    void setControlDictWithRect(const platform::NSRect& rect, const QString& key);

    // The handle keys, and the four corners among them.
    static const QStringList& handleKeys();
    static bool isCornerKey(const QString& key);
    // The handle rectangle of the key for a layer rectangle; the zero
    // rectangle for a key that is no handle.
    static platform::NSRect handleRect(const platform::NSRect& rect, const QString& key);

private:
    mutable std::mutex m_lock;
    QVariantMap m_controlDict;
    int32_t m_type = Crop;
    bool m_isEditing = false;
};

// "{{x, y}, {w, h}}" keys of the dictionary.
inline QVariant RectValue(const platform::NSRect& r) {
    return QVariant(platform::NSStringFromRect(r));
}
// True when the value is a string (the only values that may be rectangles).
inline bool IsStringValue(const QVariant& v) { return v.typeId() == QMetaType::QString; }
