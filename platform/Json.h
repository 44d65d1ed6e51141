// Reading a JSON reply.
#pragma once

#include <QByteArray>
#include <QVariant>

namespace platform {

// The parsed object (a QVariantMap) or array (a QVariantList); an invalid
// QVariant when the bytes are not a JSON object or array.
QVariant JSONObjectWithData(const QByteArray& data);

}  // namespace platform
