// The desktop around the application: revealing a file in the file manager,
// opening a web address in the browser, and the temporary folder. The
// shared Workspace can be replaced (tests use RecordingWorkspace). Main
// thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

class Workspace {
public:
    virtual ~Workspace();

    static Workspace& shared();
    // Null brings back the desktop one.
    static void setShared(std::shared_ptr<Workspace> workspace);

    // Shows the file selected in the file manager.
    virtual void selectFile(const QString& path) = 0;
    // Opens the address with the user's program for it; false when none could
    // be started.
    virtual bool openURL(const QUrl& url) = 0;
};

// The freedesktop file manager's ShowItems call on the session bus; when it
// cannot be made or fails, the file's folder is opened instead, and when
// that cannot be done either, an alert tells the user where the file is.
class DesktopWorkspace : public Workspace {
public:
    // Asks a file manager to show the items (file:// addresses) and reports
    // whether it did.
    using ShowItems =
        std::function<void(const QStringList& uris, std::function<void(bool shown)> done)>;
    using OpenUrl = std::function<bool(const QUrl& url)>;

    DesktopWorkspace();
    DesktopWorkspace(ShowItems showItems, OpenUrl openUrl);

    void selectFile(const QString& path) override;
    bool openURL(const QUrl& url) override;

    // The D-Bus call behind the default ShowItems.
    static void FileManagerShowItems(const QStringList& uris, std::function<void(bool shown)> done);
    // The alert with the file's path, through the shared panel service.
    static void TellWhereTheFileIs(const QString& path);

private:
    ShowItems m_showItems;
    OpenUrl m_openUrl;
};

// Notes what was asked instead of doing it; with refusesURLs, like a desktop
// without a browser, it opens no address.
class RecordingWorkspace : public Workspace {
public:
    void selectFile(const QString& path) override { selectedFiles << path; }
    bool openURL(const QUrl& url) override {
        openedURLs << url;
        return !refusesURLs;
    }

    QStringList selectedFiles;
    QList<QUrl> openedURLs;
    bool refusesURLs = false;
};

// Opens the address through the shared workspace; when nothing could open
// it, an alert (over the window, when given) tells the user the address.
// Answers whether it was opened.
bool OpenURLOrTellTheAddress(const QUrl& url, QWidget* window = nullptr);

// The temporary folder, ending in '/'.
QString TemporaryDirectory();

}  // namespace platform
