// The sharing road.
#include "app/share/ShareFlow.h"

#include "app/gif/GIFWriter.h"
#include "app/preview/GIFPreview.h"
#include "app/save/GIFSaveJob.h"
#include "app/save/TemporaryGIF.h"
#include "platform/Dates.h"
#include "platform/FileCopy.h"
#include "platform/Json.h"
#include "platform/Panels.h"
#include "platform/Sharing.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace {

// Placed between the stored link base and the upload's id.
const QString kShareLinkPath = QStringLiteral("/index.php/upload/gif/");

// An upload's "id" as it may stand in a link: letters, digits, '-' and '_'
// (a whole number counts as its digits); empty for anything else.
QString ShareIdToken(const QVariant& id) {
    // Strings and integer types pass through toString; a double counts only when whole and below
    // 2^53 in magnitude, so 7.0 gives "7" and 7.5 gives nothing; other types give nothing. The
    // pattern then rejects other characters and anything over 128 characters, so "-5" passes but
    // "a/b" does not.
    QString text;
    switch (id.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        text = id.toString();
        break;
    case QMetaType::Double: {
        const double v = id.toDouble();
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
            text = QString::number(static_cast<qint64>(v));
        break;
    }
    default:
        break;
    }
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return token.match(text).hasMatch() ? text : QString();
}

}  // namespace

ShareFlow::ShareFlow(const ShareWidgets& widgets, GIFSaveJob& save, GIFPreview& preview,
                     QObject* parent)
    : QObject(parent), m_o(widgets), m_save(save), m_preview(preview) {}

QString ShareFlow::reservationFor(const QString& path) const {
    // A share whose tag is negative gets no reservation, and finishWrite then treats its write as
    // a plain save.
    return path == m_sharePath && m_postTag >= 0 ? path : QString();
}

QString ShareFlow::SharingServiceNameForTag(int64_t tag) {
    // Tags 0 to 3 each pick their own service; every other tag, negatives included, falls to the
    // last one.
    switch (tag) {
    case 0:
        return QStringLiteral("com.apple.share.Messages.compose");
    case 1:
        return QStringLiteral("com.apple.share.Facebook.post");
    case 2:
        return QStringLiteral("com.apple.share.Twitter.post");
    case 3:
        return QStringLiteral("com.apple.share.SinaWeibo.post");
    default:
        return QStringLiteral("com.apple.share.Mail.compose");
    }
}

void ShareFlow::shareGIF(QObject* sender) {
    bool ok = false;
    // A sender that is missing, or whose "tag" property is absent or not a number, gives tag 0.
    const int64_t tag = sender != nullptr ? sender->property("tag").toLongLong(&ok) : 0;
    m_postTag = ok ? tag : 0;
    if (m_o.descTextView) m_o.descTextView->setPlainText(QStringLiteral("From Postvane"));
    platform::MakeKeyAndOrderFront(m_o.descWindow.data());
}

void ShareFlow::cancelAddDesc() {
    if (m_o.descWindow) m_o.descWindow->hide();
}

void ShareFlow::addDescAndSend() {
    if (m_o.descWindow) m_o.descWindow->hide();
    const QString description = m_o.descTextView ? m_o.descTextView->toPlainText() : QString();
    // An empty description ends the share with nothing written.
    if (description.isEmpty()) return;
    m_preview.stopTimer();
    SetCoverText(m_o.alerts, kSavingText);
    m_postGIFDesc = description;
    // Reserves a new empty file named after the current time; an empty answer means no file could
    // be created in the temporary folder.
    const QString path = TemporaryGIFPath(QDateTime::currentDateTime());
    if (path.isEmpty()) {
        ShowWarning(m_o.alerts,
                    QStringLiteral("Could not create a temporary file for the GIF in \"%1\".")
                        .arg(platform::TemporaryDirectory()));
        return;
    }
    platform::SystemLog("%s", QFile::encodeName(path).constData());
    // Remembered so that reservationFor recognises this path as the share's own.
    m_sharePath = path;
    m_save.doSaveGIF(path, m_postTag, reservationFor(path));
}

void ShareFlow::shareWrittenGIF(const QString& path) {
    // A missing file reads as size 0 and takes the share road.
    if (GIFIsTooLargeToShare(QFileInfo(path).size()))
        doSaveImageAs(path);
    else
        doShareImage(path);
}

void ShareFlow::doSaveImageAs(const QString& path) {
    platform::AlertRequest alert;
    alert.text = QStringLiteral("Can not share file large than 5 MB. Save it at local disk?");
    alert.buttons = QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
    alert.window = AlertWindow(m_o.alerts);
    // Any answer but the first button (OK) hides the cover and ends the share.
    if (platform::PanelService::shared().runAlert(alert) != 0) {
        HideCover(m_o.alerts);
        return;
    }
    const std::optional<QString> destination =
        RunGIFSavePanel(QStringLiteral("Save GIF"), AlertWindow(m_o.alerts));
    if (!destination) {
        HideCover(m_o.alerts);
        return;
    }
    platform::SystemLog("%s,%s", QFile::encodeName(*destination).constData(),
                        QFile::encodeName(path).constData());
    // The save panel has asked about replacing an existing file.
    QString error;
    // Replaces the destination with a copy of the temporary GIF, which stays where it is; on
    // failure the error text is shown.
    const bool copied =
        platform::CopyFileReplacing(path, *destination, QStringLiteral("GIF"), &error);
    HideCover(m_o.alerts);
    if (!copied) {
        ShowWarning(m_o.alerts, error);
        return;
    }
    platform::Workspace::shared().selectFile(*destination);
}

void ShareFlow::doShareImage(const QString& path) {
    // With description "Hi" and tag 2 this gives "Hi,<date>,2.", which then replaces the stored
    // description and later heads the posted message.
    const QString text =
        QStringLiteral("%1,%2,%3.")
            .arg(m_postGIFDesc, platform::DateDescription(QDateTime::currentDateTime()),
                 QString::number(m_postTag));
    // Read back from the written file so the post can carry the image with its text.
    m_postGIFImage = QImage(path, "GIF");
    m_postGIFDesc = text;
    SetCoverText(m_o.alerts, kSharingText);
    // The post goes out with the reply of its upload; without an upload it
    // never can.
    if (!m_postUpload || !m_postUpload(path, text)) HideCover(m_o.alerts);
}

void ShareFlow::connectionDidReceiveResponse(const QString& response) {
    platform::SystemLog("%s", response.toUtf8().constData());
}

void ShareFlow::connectionDidReceiveData(const QByteArray& data) {
    // The cover is hidden on any reply, even an empty or unusable one.
    HideCover(m_o.alerts);
    if (data.isEmpty()) return;
    const QVariant reply = platform::JSONObjectWithData(data);
    // A reply is used only for a prepared post (an image loaded) and only when it is a JSON
    // object.
    if (m_postGIFImage.isNull() || reply.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap object = reply.toMap();
    if (!object.contains(QStringLiteral("id"))) return;
    const QString id = ShareIdToken(object.value(QStringLiteral("id")));
    if (id.isEmpty()) {
        platform::SystemLog("The upload's reply names no GIF that can be linked to");
        return;
    }
    QString base =
        platform::UserDefaults::standardUserDefaults().objectForKey(ShareLinkBaseKey()).toString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString message = m_postGIFDesc + QLatin1Char(' ') + base + kShareLinkPath + id;
    // The message is built first, but nothing is posted when sharing services are unavailable or
    // the tag's service is not found.
    if (!platform::SharingServicesAvailable()) return;
    const std::shared_ptr<platform::SharingService> service =
        platform::SharingServiceNamed(SharingServiceNameForTag(m_postTag));
    if (!service) {
        platform::SystemLog("No sharing service %s",
                            SharingServiceNameForTag(m_postTag).toUtf8().constData());
        return;
    }
    // The service receives the message text and the image together.
    service->performWithItems(QVariantList{message, QVariant::fromValue(m_postGIFImage)});
}

void ShareFlow::connectionDidFailWithError(const QString& error) {
    platform::SystemLog("%s", error.toUtf8().constData());
    // The post will not go out.
    HideCover(m_o.alerts);
}

void ShareFlow::connectionDidFinishLoading() {
    platform::SystemLog("%s", "connectionDidFinishLoading");
}
