// File manager, browser and temporary folder.
#include "platform/Workspace.h"

#include "platform/Panels.h"
#include "platform/SharedService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace platform {

// Provides the shared Workspace, a DesktopWorkspace unless another is put in place, along with its
// helpers. Revealing a file first tries the file manager's ShowItems call over D-Bus, then opening
// the file's folder, and finally shows an alert giving the path. A link that cannot be opened is
// answered with an alert giving its address. A DesktopWorkspace is built from two functions, which
// the second constructor lets a caller supply, so that neither a bus nor a browser is involved.
Workspace::~Workspace() = default;

Workspace& Workspace::shared() { return SharedService<Workspace, DesktopWorkspace>(); }

void Workspace::setShared(std::shared_ptr<Workspace> workspace) {
    SharedServiceSlot<Workspace>() = std::move(workspace);
}

DesktopWorkspace::DesktopWorkspace()
    : DesktopWorkspace(&DesktopWorkspace::FileManagerShowItems,
                       [](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

DesktopWorkspace::DesktopWorkspace(ShowItems showItems, OpenUrl openUrl)
    : m_showItems(std::move(showItems)), m_openUrl(std::move(openUrl)) {}

void DesktopWorkspace::selectFile(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    const QString absolute = file.absoluteFilePath();
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    // The opener is copied into the callback, so the callback never reaches back into this object
    // when the answer arrives later.
    OpenUrl openUrl = m_openUrl;
    m_showItems(QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)},
                [absolute, folder, openUrl](bool shown) {
                    // If the file manager showed the file, or its folder could be opened, nothing
                    // more happens. Otherwise an alert tells the path. An empty opener counts as a
                    // failure to open.
                    if (shown || (openUrl && openUrl(folder))) return;
                    TellWhereTheFileIs(absolute);
                });
}

void DesktopWorkspace::TellWhereTheFileIs(const QString& path) {
    AlertRequest alert;
    alert.text = QStringLiteral("No file manager could show the file.");
    // Native separators show the path as the platform writes it, for example with backslashes on
    // Windows.
    alert.informativeText = QStringLiteral("It is saved as %1").arg(QDir::toNativeSeparators(path));
    PanelService::shared().runAlert(alert);
}

bool OpenURLOrTellTheAddress(const QUrl& url, QWidget* window) {
    if (Workspace::shared().openURL(url)) return true;
    AlertRequest alert;
    alert.text = QStringLiteral("No browser could open the page.");
    alert.informativeText = QStringLiteral("Its address is %1").arg(url.toDisplayString());
    alert.window = window;
    PanelService::shared().runAlert(alert);
    return false;
}

bool DesktopWorkspace::openURL(const QUrl& url) {
    // An invalid URL, or an empty opener, returns false without calling anything.
    if (!url.isValid() || !m_openUrl) return false;
    return m_openUrl(url);
}

void DesktopWorkspace::FileManagerShowItems(const QStringList& uris,
                                            std::function<void(bool shown)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, the callback runs at once, inside this call, with false.
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the list of file URIs and a startup id, which is left empty here.
    call << uris << QString();
    // Asynchronous: a file manager started by the call may take a while.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         done(!w->isError());
                         // The watcher is deleted later rather than while it is still emitting
                         // finished.
                         w->deleteLater();
                     });
}

QString TemporaryDirectory() {
    QString path = QDir::tempPath();
    // The result always ends in a slash, so a file name can be appended directly: "/tmp" becomes
    // "/tmp/".
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

}  // namespace platform
