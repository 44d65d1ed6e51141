// Overlay layer model.
#include "app/LayerObject.h"

using platform::NSInsetRect;
using platform::NSMakeRect;
using platform::NSRect;

QVariantMap LayerObject::controlDict() const {
    // Every accessor takes the lock. controlDict() returns a whole copy, so callers can walk it
    // without holding the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_controlDict;
}

void LayerObject::setControlDict(const QVariantMap& dict) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_controlDict = dict;
}

int32_t LayerObject::type() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_type;
}

void LayerObject::setType(int32_t type) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_type = type;
}

bool LayerObject::isEditing() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_isEditing;
}

void LayerObject::setIsEditing(bool editing) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_isEditing = editing;
}

QVariant LayerObject::objectForKey(const QString& key) const {
    std::lock_guard<std::mutex> guard(m_lock);
    // value() returns an invalid QVariant for a missing key.
    return m_controlDict.value(key);
}

void LayerObject::setObjectForKey(const QVariant& value, const QString& key) {
    std::lock_guard<std::mutex> guard(m_lock);
    // insert replaces any value already stored under the key.
    m_controlDict.insert(key, value);
}

void LayerObject::removeObjectForKey(const QString& key) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_controlDict.remove(key);
}

NSRect LayerObject::rectForKey(const QString& key) const {
    // Goes through objectForKey and takes no lock itself; locking here as well would deadlock on
    // the non-recursive mutex.
    const QVariant v = objectForKey(key);
    // A missing value, or one that is not a string (an image, for instance), gives the zero
    // rectangle.
    if (!IsStringValue(v)) return platform::NSZeroRect;
    return platform::NSRectFromString(v.toString());
}

const QStringList& LayerObject::handleKeys() {
    // A function-local static is built once, on first call.
    static const QStringList keys{QStringLiteral("top"),        QStringLiteral("left"),
                                  QStringLiteral("topLeft"),    QStringLiteral("topRight"),
                                  QStringLiteral("leftBottom"), QStringLiteral("rightBottom"),
                                  QStringLiteral("right"),      QStringLiteral("bottom")};
    return keys;
}

bool LayerObject::isCornerKey(const QString& key) {
    return key == QLatin1String("leftBottom") || key == QLatin1String("topLeft") ||
           key == QLatin1String("rightBottom") || key == QLatin1String("topRight");
}

// Corner handles are 16×16 squares centred on the corners. Edge handles are 16 thick and 16
// shorter than the edge, so they stop where the corner squares begin. In bottom-left coordinates
// with r = (100, 50, 200, 80), "bottom" is (108, 42, 184, 16) and "topRight" is (292, 122, 16,
// 16).
NSRect LayerObject::handleRect(const NSRect& r, const QString& key) {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    if (key == QLatin1String("bottom")) return NSMakeRect(x + 8, y - 8, w - 16, 16);
    if (key == QLatin1String("left")) return NSMakeRect(x - 8, y + 8, 16, h - 16);
    if (key == QLatin1String("leftBottom")) return NSMakeRect(x - 8, y - 8, 16, 16);
    if (key == QLatin1String("top")) return NSMakeRect(x + 8, y + h - 8, w - 16, 16);
    if (key == QLatin1String("topLeft")) return NSMakeRect(x - 8, y + h - 8, 16, 16);
    if (key == QLatin1String("right")) return NSMakeRect(x + w - 8, y + 8, 16, h - 16);
    if (key == QLatin1String("rightBottom")) return NSMakeRect(x + w - 8, y - 8, 16, 16);
    if (key == QLatin1String("topRight")) return NSMakeRect(x + w - 8, y + h - 8, 16, 16);
    return platform::NSZeroRect;
}

void LayerObject::setControlDictWithRect(const NSRect& rect, const QString& key) {
    // This method holds the lock throughout, so it calls only the static helpers and never the
    // locking accessors.
    std::lock_guard<std::mutex> guard(m_lock);
    // Text layers store only "rect"; they have no handles.
    if (m_type != Text) {
        for (const QString& handle : handleKeys()) {
            NSRect r = handleRect(rect, handle);
            // The named corner grows from 16 to 22, matching mouseDown, so the corner being
            // dragged stays enlarged when the handles are rebuilt.
            if (!key.isNull() && handle == key && isCornerKey(handle)) r = NSInsetRect(r, -3, -3);
            m_controlDict.insert(handle, RectValue(r));
        }
    }
    // "rect" is written last, under the same lock, so a reader never sees handles without their
    // rectangle.
    m_controlDict.insert(QStringLiteral("rect"), RectValue(rect));
}
