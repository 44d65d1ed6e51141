// JSON replies.
#include "platform/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace platform {

QVariant JSONObjectWithData(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A parse error or a document that is neither an object nor an array gives an invalid
    // QVariant. An object comes back as a QVariantMap and an array as a QVariantList.
    if (error.error != QJsonParseError::NoError || document.isNull()) return QVariant();
    return document.toVariant();
}

}  // namespace platform
