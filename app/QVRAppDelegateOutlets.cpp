// Alerts, save panels and the progress cover over the delegate's windows.
#include "app/QVRAppDelegateOutlets.h"

#include "platform/Panels.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

// Prefers the preview window only while it is visible. A destroyed or hidden preview falls back to
// the main window, which may itself be null.
QWidget* AlertWindow(const AlertWidgets& widgets) {
    if (widgets.previewWindow && widgets.previewWindow->isVisible())
        return widgets.previewWindow.data();
    return widgets.window.data();
}

void ShowWarning(const AlertWidgets& widgets, const QString& text) {
    platform::AlertRequest alert;
    alert.text = text;
    alert.window = AlertWindow(widgets);
    platform::PanelService::shared().runAlert(alert);
}

// Raising after showing puts the cover above its sibling widgets. Without the cover outlet nothing
// happens.
void ShowCover(const AlertWidgets& widgets) {
    if (!widgets.loadingView) return;
    widgets.loadingView->show();
    widgets.loadingView->raise();
}

void HideCover(const AlertWidgets& widgets) {
    if (widgets.loadingView) widgets.loadingView->hide();
}

void SetCoverText(const AlertWidgets& widgets, const QString& text) {
    if (widgets.loadingLabel) widgets.loadingLabel->setText(text);
}

// The panel offers only the gif type, with an OK button. A cancel comes back as the empty optional
// from runSavePanel.
std::optional<QString> RunGIFSavePanel(const QString& title, QWidget* window) {
    platform::SavePanelRequest request;
    request.title = title;
    request.prompt = QStringLiteral("OK");
    request.allowedFileTypes = QStringList{QStringLiteral("gif")};
    request.window = window;
    return platform::PanelService::shared().runSavePanel(request);
}
