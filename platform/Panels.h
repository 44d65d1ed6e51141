// The questions the application asks the user: open and save panels, alerts
// (titled "Warning" unless told otherwise), the font panel and the colour
// panel, and windows shown as sheets. All of them go through one
// PanelService: the shared one shows Qt dialogs, and tests put a scripted one
// in its place (ScriptedPanels.h). Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

struct OpenPanelRequest {
    QString title;
    QString prompt;     // text of the confirm button; empty: the usual one
    QString directory;  // folder shown first; empty: the last one used
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Files with these extensions (any case, no dot) are not listed.
    QStringList passedOverExtensions;
    QWidget* window = nullptr;  // shown as a sheet on this window when set
};

struct SavePanelRequest {
    QString title;
    QString prompt;
    QString directory;
    QString nameFieldValue;
    // A chosen name that ends in none of these gets the first one added.
    QStringList allowedFileTypes;
    QWidget* window = nullptr;
};

struct AlertRequest {
    QString title = QStringLiteral("Warning");
    QString text;
    QString informativeText;
    QStringList buttons{QStringLiteral("OK")};  // the first is the default one
    QWidget* window = nullptr;
};

class PanelService {
public:
    virtual ~PanelService();

    // The service the application uses: the Qt dialogs unless one was set.
    static PanelService& shared();
    // Puts a service in place of the shared one; null brings back the Qt one.
    static void setShared(std::shared_ptr<PanelService> service);

    // The chosen paths, or nothing when the user cancelled. Without multiple
    // selection at most one path comes back.
    std::optional<QStringList> runOpenPanel(const OpenPanelRequest& request);
    // The chosen path with its extension forced, or nothing when cancelled.
    std::optional<QString> runSavePanel(const SavePanelRequest& request);
    // The index of the pressed button in request.buttons (a request without
    // buttons gets "OK").
    int runAlert(const AlertRequest& request);

    // Shows the font panel at the font's family, style and size; each change
    // the user makes there is applied to the font (a family chosen keeps the
    // style where the family has it, and the size) and the result goes to
    // changeFont.
    virtual void orderFrontFontPanel(const QFont& font,
                                     std::function<void(const QFont&)> changeFont) = 0;
    // Prepares the colour panel: its colour, its title and where the colours
    // the user picks go. Does not show it.
    virtual void setColorPanel(const QColor& color, const QString& title,
                               std::function<void(const QColor&)> changeColor) = 0;
    virtual void orderFrontColorPanel() = 0;

protected:
    virtual std::optional<QStringList> openPanel(const OpenPanelRequest& request) = 0;
    virtual std::optional<QString> savePanel(const SavePanelRequest& request) = 0;
    virtual int alert(const AlertRequest& request) = 0;
};

// The dialogs of Qt: file dialogs, message boxes, a font panel with a text
// colour button, and a colour dialog, the last two staying open beside the
// window.
class QtPanelService : public PanelService {
public:
    QtPanelService();
    ~QtPanelService() override;

    void orderFrontFontPanel(const QFont& font,
                             std::function<void(const QFont&)> changeFont) override;
    void setColorPanel(const QColor& color, const QString& title,
                       std::function<void(const QColor&)> changeColor) override;
    void orderFrontColorPanel() override;

    // The panels once made (for tests); null before first use.
    QWidget* fontPanel() const;
    QWidget* colorPanel() const;

protected:
    std::optional<QStringList> openPanel(const OpenPanelRequest& request) override;
    std::optional<QString> savePanel(const SavePanelRequest& request) override;
    int alert(const AlertRequest& request) override;

private:
    struct Panels;
    std::unique_ptr<Panels> m_panels;
};

// Rules the panels share, exposed for the tests.
QString ForceExtension(const QString& path, const QStringList& allowedFileTypes);
bool IsPassedOver(const QString& fileName, const QStringList& extensions);

// Shows the sheet window-modal over the window, centred at its top.
void BeginSheet(QWidget* sheet, QWidget* window);
// Hides the sheet.
void EndSheet(QWidget* sheet);
// Shows the window in front and gives it the keyboard.
void MakeKeyAndOrderFront(QWidget* window);

}  // namespace platform
