// Alerts, save panels and the progress cover over the delegate's windows.
#include "app/QVRAppDelegateOutlets.h"

#include "platform/Panels.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

QWidget* AlertWindow(const QVRAppDelegateOutlets& outlets) {
    if (outlets.previewWindow && outlets.previewWindow->isVisible())
        return outlets.previewWindow.data();
    return outlets.window.data();
}

void ShowWarning(const QVRAppDelegateOutlets& outlets, const QString& text) {
    platform::AlertRequest alert;
    alert.text = text;
    alert.window = AlertWindow(outlets);
    platform::PanelService::shared().runAlert(alert);
}

void ShowCover(const QVRAppDelegateOutlets& outlets) {
    if (!outlets.loadingView) return;
    outlets.loadingView->show();
    outlets.loadingView->raise();
}

void HideCover(const QVRAppDelegateOutlets& outlets) {
    if (outlets.loadingView) outlets.loadingView->hide();
}

void SetCoverText(const QVRAppDelegateOutlets& outlets, const QString& text) {
    if (outlets.loadingLabel) outlets.loadingLabel->setText(text);
}

std::optional<QString> RunGIFSavePanel(const QString& title, QWidget* window) {
    platform::SavePanelRequest request;
    request.title = title;
    request.prompt = QStringLiteral("OK");
    request.allowedFileTypes = QStringList{QStringLiteral("gif")};
    request.window = window;
    return platform::PanelService::shared().runSavePanel(request);
}
