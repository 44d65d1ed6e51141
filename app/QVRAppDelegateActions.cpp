// The delegate's remaining actions: the font and colour panels for the text
// layer's field, the about window, the web site and help pages, and running
// the simple player on a chosen file.
#include "app/QVRAppDelegate.h"

#include "app/TextStyle.h"
#include "app/playback/PlaybackController.h"
#include "app/save/GIFSaveJob.h"
#include "platform/Panels.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "platform/Workspace.h"
#include "player/SimplePlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <string>

namespace {
const char* const kWebsiteAddress = "https://www.postvane.com/";
const char* const kHelpAddress = "https://www.postvane.com/loopsmith/help/";

// Passes the description as the argument to a "%s" format, so percent signs in the field's text
// are printed as they are and not read as format directives.
void LogText(const platform::AttributedString& text) {
    platform::SystemLog("%s", DescribeAttributedString(text).toUtf8().constData());
}
}  // namespace

QString QVRAppDelegate::WebsiteAddress() { return QString::fromLatin1(kWebsiteAddress); }
QString QVRAppDelegate::HelpAddress() { return QString::fromLatin1(kHelpAddress); }

// Reads the field's current text, opens the font panel on its font and sets the colour panel to
// its text colour. The panels' answers come back through changeFont and changeColor.
void QVRAppDelegate::orderFrontFontPanel(QObject*) {
    const platform::AttributedString text =
        platform::AttributedStringValue(m_outlets.helpTextField.data());
    // The panels may answer after the delegate is gone. The guarded pointer turns those late
    // callbacks into no-ops.
    QPointer<QVRAppDelegate> self(this);
    platform::PanelService& panels = platform::PanelService::shared();
    panels.orderFrontFontPanel(text.font, [self](const QFont& font) {
        if (self) self->changeFont(font);
    });
    QColor color(Qt::white);
    // An empty field, or one without a text colour, starts the panel at white.
    if (text.length() > 0 && text.foregroundColor.isValid()) color = text.foregroundColor;
    panels.setColorPanel(color, QStringLiteral("Foreground Color"), [self](const QColor& c) {
        if (self) self->changeColor(c);
    });
}

void QVRAppDelegate::orderBackgroundColorPanel(QObject*) {
    const platform::AttributedString text =
        platform::AttributedStringValue(m_outlets.helpTextField.data());
    QColor color(Qt::white);
    if (text.length() > 0 && text.backgroundColor.isValid()) color = text.backgroundColor;
    QPointer<QVRAppDelegate> self(this);
    platform::PanelService& panels = platform::PanelService::shared();
    panels.setColorPanel(color, QStringLiteral("Background Color"), [self](const QColor& c) {
        if (self) self->changeBackgroundColor(c);
    });
    panels.orderFrontColorPanel();
}

// Logs the field's text three times: as read, as rebuilt with the new font, and as the field holds
// it after styling. An empty field is left alone after the first log.
void QVRAppDelegate::changeFont(const QFont& font) {
    const platform::AttributedString text =
        platform::AttributedStringValue(m_outlets.helpTextField.data());
    LogText(text);
    if (text.length() == 0) return;
    platform::AttributedString rebuilt = text;
    rebuilt.font = font;
    LogText(rebuilt);
    ApplyTextStyle(m_outlets.helpTextField.data(), rebuilt);
    LogText(platform::AttributedStringValue(m_outlets.helpTextField.data()));
}

// Changes only the text colour. The font and the background go back as read, and an empty field is
// left unchanged.
void QVRAppDelegate::changeColor(const QColor& color) {
    platform::AttributedString text =
        platform::AttributedStringValue(m_outlets.helpTextField.data());
    LogText(text);
    if (text.length() == 0) return;
    text.foregroundColor = color;
    ApplyTextStyle(m_outlets.helpTextField.data(), text);
}

void QVRAppDelegate::changeBackgroundColor(const QColor& color) {
    platform::AttributedString text =
        platform::AttributedStringValue(m_outlets.helpTextField.data());
    LogText(text);
    if (text.length() == 0) return;
    // The text keeps its colour.
    text.backgroundColor = color;
    ApplyTextStyle(m_outlets.helpTextField.data(), text);
}

void QVRAppDelegate::showAbout(QObject*) {
    // The guarded outlet is null once the about window is destroyed, and then nothing is shown.
    if (m_outlets.aboutWindow) platform::MakeKeyAndOrderFront(m_outlets.aboutWindow.data());
}

void QVRAppDelegate::showWebsite(QObject*) {
    platform::OpenURLOrTellTheAddress(QUrl(WebsiteAddress()), m_outlets.window.data());
}

void QVRAppDelegate::showLoopsmithHelp(QObject*) {
    platform::OpenURLOrTellTheAddress(QUrl(HelpAddress()), m_outlets.window.data());
}

// Lets the user pick one file, no folders. The first chosen path goes into the label, which qbplay
// reads back; a cancelled panel or an empty choice leaves the label as it was.
void QVRAppDelegate::qbplaybrowse(QObject*) {
    platform::OpenPanelRequest request;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.window = m_outlets.window.data();
    const std::optional<QStringList> paths = platform::PanelService::shared().runOpenPanel(request);
    if (paths && !paths->isEmpty() && m_outlets.label) m_outlets.label->setText(paths->first());
}

void QVRAppDelegate::qbplay(QObject*) {
    // Without the label there is no path, and the empty string leads to the warning below.
    const QString chosen = m_outlets.label ? m_outlets.label->text() : QString();
    const QFileInfo file(chosen);
    // A directory or a missing file also fails isFile. For example, "/x/clip.mov" gone from disk
    // gives "/x/clip.mov can not be found.", while a relative placeholder text asks the user to
    // choose a file.
    if (chosen.isEmpty() || !file.isFile()) {
        // Paths come from the open panels whole; anything else is the
        // label's placeholder.
        ShowWarning(m_outlets.alerts(),
                    file.isAbsolute()
                        ? QStringLiteral("%1 can not be found.").arg(chosen)
                        : QStringLiteral("Choose a file for the Simple Player first."));
        return;
    }
    // The player takes the main thread and ends the program: nothing of ours
    // may still play or write then.
    m_save->stop();
    m_playback->stopPositionTimer();
    m_playback->releaseMediaObjects();
    // argv points into these strings, which live until qbplay_main returns. The list ends with a
    // null entry after its two arguments, as a C program's argv does.
    std::string program = "qbplay";
    std::string path = chosen.toUtf8().toStdString();
    char* argv[] = {program.data(), path.data(), nullptr};
    qbplay_main(2, argv);
}
