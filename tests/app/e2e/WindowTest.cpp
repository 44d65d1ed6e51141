// The real windows on an X server (Xvfb), driven by key presses and clicks
// sent through the server (XTest) as a user's would be: the about window
// closes by a click, by Esc and by the Close window key and hands the
// keyboard back; Close window (Ctrl+W) and Quit (Ctrl+Q) in the windows
// that have them; and every label fits its text at the window's size.
#include "E2ESupport.h"

#include "app/LayerView.h"
#include "platform/RunLoop.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <functional>
#include <ostream>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace e2e;
using Kind = platform::ScriptedPanelService::Kind;

namespace {

// Keys and clicks through the X server, to whichever window it gives them.
class XInput {
public:
    XInput() : m_display(XOpenDisplay(nullptr)) {}
    ~XInput() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return m_display != nullptr; }
    void key(KeySym sym, bool control = false) {
        const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (control) XTestFakeKeyEvent(m_display, ctrl, True, 0);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        if (control) XTestFakeKeyEvent(m_display, ctrl, False, 0);
        XFlush(m_display);
    }
    void click(const QPoint& global) {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), 0);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class RealWindow : public XServerApplication {
protected:
    void SetUp() override {
        XServerApplication::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(x.ok());
    }
    // The main window shown and given the keyboard.
    void launchActive() {
        launchShown(100);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(becomesActive(&window())) << "the main window never got the keyboard";
        RunFor(100);
    }
    bool becomesActive(QWidget* w) {
        w->activateWindow();
        return WaitFor([&] { return QApplication::activeWindow() == w; });
    }
    int openPanelsAsked() const {
        int n = 0;
        for (const auto& r : panels->requests()) n += r.kind == Kind::OpenPanel;
        return n;
    }
    // The toolbar's Open button.
    QWidget* openButton() {
        QToolBar* toolbar = d().outlets().toolbar;
        return toolbar->widgetForAction(window().findChild<QAction*>("openItem"));
    }
    // The main window takes Ctrl+O and a click on Open: each asks for a file.
    void expectTheMainWindowTakesInput(const char* after) {
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window(); }))
            << "after " << after << " the main window does not have the keyboard";
        const int before = openPanelsAsked();
        panels->answerCancel();
        x.key(XK_o, true);
        EXPECT_TRUE(WaitFor([&] { return openPanelsAsked() == before + 1; }))
            << "Ctrl+O after " << after;
        panels->answerCancel();
        x.click(GlobalRect(openButton()).center());
        EXPECT_TRUE(WaitFor([&] { return openPanelsAsked() == before + 2; }))
            << "a click on Open after " << after;
    }
    // Runs the application's main loop until the application is told to end;
    // false when it is not within a few seconds. (The application's own loop,
    // which takes back the end when it returns, so that later tests in this
    // process can still run loops.)
    static bool programEnds() {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        return QCoreApplication::exec() == 0;
    }

    XInput x;
};

struct CloseWay {
    const char* name;
    std::function<void(XInput&, QWidget* about)> close;
};

void PrintTo(const CloseWay& c, std::ostream* os) { *os << c.name; }

class AboutWindow : public RealWindow, public testing::WithParamInterface<CloseWay> {};

TEST_P(AboutWindow, ClosesAndGivesTheMainWindowItsInputBack) {
    launchActive();
    QWidget* about = d().outlets().aboutWindow;
    ASSERT_NE(about, nullptr);
    window().findChild<QAction*>("aboutItem")->trigger();
    ASSERT_TRUE(
        WaitFor([&] { return about->windowHandle() && about->windowHandle()->isExposed(); }));
    ASSERT_TRUE(becomesActive(about));
    // Over the window, clear of its menus and its toolbar.
    EXPECT_TRUE(GlobalRect(&window()).contains(GlobalRect(about)));
    EXPECT_FALSE(GlobalRect(about).intersects(GlobalRect(window().menuBar())));
    EXPECT_FALSE(GlobalRect(about).intersects(GlobalRect(d().outlets().toolbar)));

    GetParam().close(x, about);
    EXPECT_TRUE(WaitFor([&] { return !about->isVisible(); })) << "still open";
    expectTheMainWindowTakesInput(GetParam().name);
    EXPECT_FALSE(about->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AboutWindow,
    testing::Values(CloseWay{"Click", [](XInput& x,
                                         QWidget* about) { x.click(GlobalRect(about).center()); }},
                    CloseWay{"Escape", [](XInput& x, QWidget*) { x.key(XK_Escape); }},
                    CloseWay{"CloseWindowKey", [](XInput& x, QWidget*) { x.key(XK_w, true); }}),
    [](const testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

TEST_F(RealWindow, CloseWindowClosesThePreviewSheetAndTheDescriptionWindow) {
    launchActive();
    d().createGIF();
    QWidget* sheet = d().outlets().previewWindow;
    ASSERT_TRUE(
        WaitFor([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
    ASSERT_TRUE(becomesActive(sheet));
    x.key(XK_w, true);
    EXPECT_TRUE(WaitFor([&] { return !sheet->isVisible(); })) << "the preview sheet";
    EXPECT_FALSE(d().GIFTimer().isValid()) << "closing the sheet cancels the preview";

    QWidget* desc = d().outlets().descWindow;
    platform::MakeKeyAndOrderFront(desc);
    ASSERT_TRUE(WaitFor([&] { return desc->windowHandle() && desc->windowHandle()->isExposed(); }));
    ASSERT_TRUE(becomesActive(desc));
    x.key(XK_w, true);
    EXPECT_TRUE(WaitFor([&] { return !desc->isVisible(); })) << "the description window";
    EXPECT_TRUE(window().isVisible());
}

TEST_F(RealWindow, CloseWindowOnTheMainWindowEndsTheProgram) {
    launchActive();
    platform::PerformAfterDelay(0.2, [this] { x.key(XK_w, true); });
    EXPECT_TRUE(programEnds());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(d().filePlayer(), nullptr) << "the player is released";
}

TEST_F(RealWindow, QuitFromAnotherWindowEndsTheProgram) {
    launchActive();
    QWidget* desc = d().outlets().descWindow;
    platform::MakeKeyAndOrderFront(desc);
    ASSERT_TRUE(WaitFor([&] { return desc->windowHandle() && desc->windowHandle()->isExposed(); }));
    ASSERT_TRUE(becomesActive(desc));
    platform::PerformAfterDelay(0.2, [this] { x.key(XK_q, true); });
    EXPECT_TRUE(programEnds());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(d().filePlayer(), nullptr);
}

// Every label shown with text in a window: its text is no wider than the
// label (or, when it wraps, no taller). Answers how many there were.
int ExpectLabelsFit(QWidget* top, const char* where) {
    int seen = 0;
    for (QLabel* label : top->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->window() != top) continue;
        ++seen;
        const QRect inside = label->contentsRect();
        const QString what = label->objectName().isEmpty() ? label->text() : label->objectName();
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << where << ": " << what.toStdString();
        } else {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), inside.width())
                << where << ": \"" << what.toStdString() << "\" is cut off";
        }
    }
    return seen;
}

TEST_F(RealWindow, EveryLabelFitsItsText) {
    launchActive();
    EXPECT_GT(ExpectLabelsFit(&window(), "the main window"), 10);
    // The layer tools with their hint, in place of the playback controls.
    for (const char* item : {"cropItem", "textItem"}) {
        window().findChild<QAction*>(item)->trigger();
        ASSERT_NE(view()->layer(), nullptr) << item;
        RunFor(100);
        bool hintShown = false;
        for (QLabel* label : window().findChildren<QLabel*>())
            hintShown |= label->isVisible() && label->text().startsWith("Drag the frame");
        EXPECT_TRUE(hintShown) << item;
        ExpectLabelsFit(&window(), item);
        view()->doneAction();
    }
    d().createGIF();
    QWidget* sheet = d().outlets().previewWindow;
    ASSERT_TRUE(WaitFor([&] { return sheet->isVisible(); }));
    RunFor(100);
    ExpectLabelsFit(sheet, "the preview sheet");
    d().cancelGIF();
    for (QWidget* other : {d().outlets().descWindow.data(), d().outlets().aboutWindow.data()}) {
        platform::MakeKeyAndOrderFront(other);
        ASSERT_TRUE(WaitFor([&] { return other->isVisible(); }));
        RunFor(100);
        EXPECT_GT(ExpectLabelsFit(other, other->objectName().toLocal8Bit().constData()), 0);
        other->close();
    }
}

}  // namespace
