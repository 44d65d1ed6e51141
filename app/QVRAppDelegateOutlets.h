// The controls and windows of the interface, filled in by the interface
// (MainWindow.cpp) and kept by the application delegate, which hands each of
// its parts the few it uses; and the few things several parts do with them:
// alerts and save panels over the window in front, and the progress cover.
// Main thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <optional>

class MyOpenGLView;
class PreviewGIFView;
class ZRTexturedSlider;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;
class QToolBar;
class QWidget;

// The windows alerts and save panels hang on, and the progress cover: the
// delegate's outlets, referred to by the parts that show them.
struct AlertWidgets {
    const QPointer<QWidget>& window;
    const QPointer<QWidget>& previewWindow;
    const QPointer<QWidget>& loadingView;
    const QPointer<QLabel>& loadingLabel;
};

struct QVRAppDelegateOutlets {
    // Main window and video.
    QPointer<QWidget> window;
    QPointer<QWidget> composerWindow;
    QPointer<MyOpenGLView> openGLView;
    QPointer<QLabel> label;
    // Position, volume and playback controls.
    QPointer<ZRTexturedSlider> slider;
    QPointer<QSlider> sliderVolume;
    QPointer<QAbstractButton> playButton;
    QPointer<QAbstractButton> pauseButton;
    QPointer<QAbstractButton> stopButton;
    QPointer<QAbstractButton> volumeOnButton;
    QPointer<QAbstractButton> volumeOffButton;
    QPointer<QAbstractButton> pre5Button;
    QPointer<QAbstractButton> next5Button;
    QPointer<QAbstractButton> setBeginButton;
    QPointer<QAbstractButton> setEndButton;
    QPointer<QAbstractButton> createButton;
    QPointer<QAbstractButton> playSelButton;
    QPointer<QToolBar> toolbar;
    QPointer<QLabel> playStatusField;
    // GIF options.
    QPointer<QSlider> sliderFramerate;
    QPointer<QSpinBox> frameCountField;
    QPointer<QSpinBox> frameDelayField;
    QPointer<QLineEdit> widthTextField;
    QPointer<QLineEdit> heightTextField;
    QPointer<QAbstractButton> linkRelativeButton;
    QPointer<QComboBox> loopsPopUp;
    // Preview and writing.
    QPointer<QWidget> previewWindow;
    QPointer<PreviewGIFView> GIFImageView;
    QPointer<QWidget> loadingView;
    QPointer<QLabel> loadingLabel;
    // Sharing.
    QPointer<QAbstractButton> saveButton;
    QPointer<QWidget> shareView;
    QPointer<QWidget> descWindow;
    QPointer<QPlainTextEdit> descTextView;
    // Text styling and the other windows.
    QPointer<QLineEdit> helpTextField;
    QPointer<QWidget> aboutWindow;
    QPointer<QWidget> arrowImageView;

    AlertWidgets alerts() const {
        return {.window = window,
                .previewWindow = previewWindow,
                .loadingView = loadingView,
                .loadingLabel = loadingLabel};
    }
};

// The texts of the progress cover.
inline const QString kSavingText = QStringLiteral("Saving ..");
inline const QString kSharingText = QStringLiteral("Sharing ..");

// The window an alert or a save panel hangs on: the preview sheet while it
// shows, else the main window.
QWidget* AlertWindow(const AlertWidgets& widgets);
// The "Warning" alert with the text over AlertWindow.
void ShowWarning(const AlertWidgets& widgets, const QString& text);
void ShowCover(const AlertWidgets& widgets);
void HideCover(const AlertWidgets& widgets);
void SetCoverText(const AlertWidgets& widgets, const QString& text);
// The chosen path of a save panel for a GIF file, or nothing when cancelled.
std::optional<QString> RunGIFSavePanel(const QString& title, QWidget* window);
