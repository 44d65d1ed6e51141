// The interface of the GIF maker: the main window (toolbar, video view with
// the timeline and playback controls under it, GIF options at the side), the
// preview sheet with its progress cover, the description window and the
// about window; LoadMainInterface builds them, gives the delegate its
// outlets and wires every control to its action. LoopsmithApplication runs
// the whole start-up the way the program does.
#pragma once

#include <QMainWindow>

#include <memory>

class QVRAppDelegate;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Sizes of the fixed parts, in pixels: the video view and the margin of
    // the area around it that the overlay layers cover while edited.
    static constexpr int kVideoWidth = 640;
    static constexpr int kVideoHeight = 360;
    static constexpr int kStageMargin = 16;
    static constexpr int kPlayToolHeight = 96;

signals:
    void windowWillClose(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Builds the windows, fills in the delegate's outlets, ties the option
// controls to the user defaults and wires the controls to the delegate's and
// the video view's actions. The other windows belong to the main window.
std::unique_ptr<MainWindow> LoadMainInterface(QVRAppDelegate& delegate);

// The start-up of the program: the delegate's class initialisation, its
// initialiser, the interface, awakeFromNib, the main window shown, and
// applicationDidFinishLaunching. Destruction releases the delegate (and with
// it the player) before the windows.
class LoopsmithApplication {
public:
    LoopsmithApplication();
    ~LoopsmithApplication();
    LoopsmithApplication(const LoopsmithApplication&) = delete;
    LoopsmithApplication& operator=(const LoopsmithApplication&) = delete;

    QVRAppDelegate& delegate() { return *m_delegate; }
    MainWindow& window() { return *m_window; }

private:
    std::unique_ptr<QVRAppDelegate> m_delegate;
    std::unique_ptr<MainWindow> m_window;
};
