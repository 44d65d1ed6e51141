// The windows of the GIF maker and their connections.
#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/InterfaceIcons.h"
#include "app/MyOpenGLView.h"
#include "app/PreviewGIFView.h"
#include "app/QVRAppDelegate.h"
#include "app/SelectBox.h"
#include "app/ViewGeometry.h"
#include "app/ZRTexturedSlider.h"
#include "platform/Images.h"
#include "platform/StandardCommands.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using platform::NSMakeRect;
using platform::UserDefaults;

namespace {

// The interface's look: a dark desktop video tool with an orange accent.
const char* const kStyleSheet = R"(
QWidget { color: #e6e8eb; font-size: 12px; }
QMainWindow, QWidget#contentView { background: #1e2125; }
QToolBar#toolbar { background: #2a2e34; border: none; border-bottom: 1px solid #15171a; spacing: 4px; padding: 4px 8px; }
QToolBar#toolbar QToolButton { padding: 4px 10px; border-radius: 5px; color: #e6e8eb; }
QToolBar#toolbar QToolButton:hover { background: #3a3f47; }
QToolBar#toolbar QToolButton:disabled { color: #6c7079; }
QWidget#videoStage { background: #16181b; }
QWidget#playToolView, QWidget#toolbarView { background: transparent; }
QToolButton { background: #2f333a; border: 1px solid #3b4048; border-radius: 5px; padding: 3px; }
QToolButton:hover { background: #3a3f47; }
QToolButton:pressed { background: #24272c; }
QToolButton:disabled { background: #24272c; border-color: #2c3036; }
QToolButton#linkRelativeButton { background: #d9dce1; border-color: #aeb3bb; }
QToolButton#linkRelativeButton:hover { background: #eceef1; }
QLabel#playStatus { font-family: monospace; font-size: 13px; color: #f2f3f5; padding: 0 6px; }
QLabel#label { color: #b3b8c0; }
QFrame#optionsView { background: #262a2f; border-left: 1px solid #15171a; }
QLabel.heading { font-weight: bold; font-size: 13px; color: #ffffff; }
QLabel.caption { color: #b3b8c0; }
QLineEdit, QSpinBox, QComboBox, QPlainTextEdit { background: #17191c; border: 1px solid #3b4048; border-radius: 4px; padding: 3px 5px; selection-background-color: #ff9500; }
QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled { color: #6c7079; border-color: #2c3036; }
QLineEdit#helpTextField { background: rgba(0, 0, 0, 90); color: #ffffff; font-size: 22px; font-weight: bold; border: 1px dashed #ffffff; }
QComboBox QAbstractItemView { background: #17191c; border: 1px solid #3b4048; selection-background-color: #ff9500; selection-color: #1b1d20; }
QPushButton { background: #3a3f47; border: 1px solid #4a505a; border-radius: 5px; padding: 5px 14px; }
QPushButton:hover { background: #454b54; }
QPushButton:disabled { color: #6c7079; background: #2a2e34; border-color: #30343a; }
QPushButton#createButton, QPushButton#saveButton { background: #ff9500; color: #1b1d20; font-weight: bold; border: none; padding: 8px 14px; }
QPushButton#createButton:hover, QPushButton#saveButton:hover { background: #ffab33; }
QPushButton#createButton:disabled { background: #4a3a22; color: #8a7a62; }
QSlider::groove:horizontal { height: 4px; background: #17191c; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #ff9500; border-radius: 2px; }
QSlider::sub-page:horizontal:disabled { background: #5a4a32; }
QSlider::handle:horizontal { background: #f2f3f5; width: 12px; margin: -5px 0; border-radius: 6px; }
QSlider::handle:horizontal:disabled { background: #7a7e86; }
QWidget#loadingView { background: rgba(10, 11, 13, 200); }
QLabel#loadingLabel { font-size: 18px; font-weight: bold; color: #ffffff; }
QWidget#previewWindow, QWidget#descWindow, QWidget#aboutWindow { background: #262a2f; }
)";

// The style sheet's tones as the application's palette, so that every window
// (panels and alerts as well) draws light text on a dark ground.
QPalette InterfacePalette(QPalette palette) {
    // The text tone is reused for every role that draws text, so the palette and the style sheet's
    // base QWidget colour agree. The dimmed tone is used only for the disabled group further down.
    const QColor text(0xe6, 0xe8, 0xeb), dimmed(0x6c, 0x70, 0x79);
    // A table of role and colour pairs applied in one loop. Adding a role needs only a new line
    // here; the loop below needs no change.
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, QColor(0x26, 0x2a, 0x2f)},
        {QPalette::WindowText, text},
        {QPalette::Base, QColor(0x17, 0x19, 0x1c)},
        {QPalette::AlternateBase, QColor(0x1e, 0x21, 0x25)},
        {QPalette::Text, text},
        {QPalette::Button, QColor(0x3a, 0x3f, 0x47)},
        {QPalette::ButtonText, text},
        {QPalette::BrightText, QColor(0xff, 0xff, 0xff)},
        {QPalette::ToolTipBase, QColor(0x2a, 0x2e, 0x34)},
        {QPalette::ToolTipText, text},
        {QPalette::PlaceholderText, QColor(0x8d, 0x92, 0x9b)},
        {QPalette::Light, QColor(0x4a, 0x50, 0x5a)},
        {QPalette::Midlight, QColor(0x3b, 0x40, 0x48)},
        {QPalette::Mid, QColor(0x2f, 0x33, 0x3a)},
        {QPalette::Dark, QColor(0x15, 0x17, 0x1a)},
        {QPalette::Shadow, QColor(0x0b, 0x0c, 0x0e)},
    };
    // setColor without a group sets the colour in every group (active, inactive and disabled).
    // This pass therefore fills every state first.
    for (const auto& r : roles) palette.setColor(r.role, r.color);
    // Must run after the loop above. The all-groups setColor there would otherwise overwrite the
    // dimmed disabled text with the normal text tone.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    // The palette is taken by value and returned changed, so the caller decides where it is
    // applied; LoadMainInterface makes it the application palette.
    return palette;
}

// Fusion, with the small arrows of spin boxes and choices drawn as plain
// triangles in the interface's tone.
class InterfaceStyle : public QProxyStyle {
public:
    // The Fusion style made by the factory becomes the proxy's base style, and the proxy takes
    // ownership of it. Every element this class does not override is drawn by Fusion.
    InterfaceStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Only the six up, down, plus and minus indicators are repainted here. Every other element
    // goes to Fusion unchanged.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // direction is -1 for an upward triangle, 1 for a downward one, and 0 when the element is
        // not one of the six indicators.
        int direction = 0;
        if (element == PE_IndicatorSpinUp || element == PE_IndicatorArrowUp ||
            element == PE_IndicatorSpinPlus)
            direction = -1;
        else if (element == PE_IndicatorSpinDown || element == PE_IndicatorArrowDown ||
                 element == PE_IndicatorSpinMinus)
            direction = 1;
        // Elements other than the six indicators return here after the base style has drawn them,
        // so nothing of this class touches them.
        if (direction == 0) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The triangle is centred in the indicator's rectangle, whatever size the spin box or
        // combo box gives it.
        const QRectF r = option->rect;
        // The width is capped at 8 and kept 2 pixels narrower than the rectangle; the height is
        // half the width plus 1. A 14 wide rectangle gives w = 8, h = 5; a 6 wide one gives w = 4,
        // h = 3.
        const double w = std::min(8.0, r.width() - 2), h = w / 2 + 1;
        const QPointF c = r.center();
        // For an upward triangle the base lies h/2 below the centre and the apex h/2 above it;
        // down swaps them. With centre (10,10), w = 8 and h = 5, up is (6,12.5), (14,12.5),
        // (10,7.5).
        QPolygonF triangle;
        if (direction < 0)
            triangle << QPointF(c.x() - w / 2, c.y() + h / 2)
                     << QPointF(c.x() + w / 2, c.y() + h / 2) << QPointF(c.x(), c.y() - h / 2);
        else
            triangle << QPointF(c.x() - w / 2, c.y() - h / 2)
                     << QPointF(c.x() + w / 2, c.y() - h / 2) << QPointF(c.x(), c.y() + h / 2);
        // save and restore keep the antialiasing, the empty pen and the fill from leaking into
        // whatever the caller paints next with the same painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        // The fill follows the option's enabled state, so a disabled spin box or combo box shows a
        // darker arrow.
        painter->setBrush((option->state & State_Enabled) ? QColor(230, 232, 236)
                                                          : QColor(96, 100, 108));
        painter->drawPolygon(triangle);
        painter->restore();
    }
};

// Closing the preview sheet with its window's button is its Cancel.
class CloseIsCancel : public QObject {
public:
    // The delegate is held through a QPointer, so a close after the delegate is destroyed calls
    // nothing. The parent is the sheet, so the filter is destroyed with it.
    CloseIsCancel(QVRAppDelegate& delegate, QObject* parent)
        : QObject(parent), m_delegate(&delegate) {}
    // Returning false lets the close go on. The sheet still closes, and cancelGIF is called
    // alongside it on every close event, not in place of it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && m_delegate) m_delegate->cancelGIF();
        return false;
    }

private:
    QPointer<QVRAppDelegate> m_delegate;
};

// A square icon button for the play row. NoFocus keeps it out of the tab order, so a click does
// not take keyboard focus away from the video or text field.
QToolButton* MakeButton(QWidget* parent, const QString& name, InterfaceIcon icon,
                        const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(MakeInterfaceIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(34, 30);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Like MakeButton, but the icon is loaded from a named image file through platform::ImageNamed
// rather than drawn. It has a smaller 16 pixel icon in a 30 by 30 button.
QToolButton* MakeImageButton(QWidget* parent, const QString& name, const QString& image,
                             const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon(QPixmap::fromImage(platform::ImageNamed(image))));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(30, 30);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The dynamic "class" property is what the style sheet's QLabel.heading and QLabel.caption rules
// key on. kind should be one of those two words for the label to take their look.
QLabel* MakeLabel(QWidget* parent, const QString& text, const char* kind) {
    auto* label = new QLabel(text, parent);
    label->setProperty("class", QString::fromLatin1(kind));
    return label;
}

// Returns the same typed pointer, so creating, naming and keeping a control fit in one expression.
// The name feeds the style sheet's #name rules and findChild lookups; tieOptionsToDefaults finds
// framerateLabel this way.
template <class Control>
Control* Named(Control* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

// The loop choices: stored value and text.
struct LoopChoice {
    int value;
    const char* text;
};
// A stored loop count missing from this list, such as 7, is added to the end of the popup by
// tieOptionsToDefaults, so any stored value can still be shown and kept.
constexpr LoopChoice kLoopChoices[] = {{0, "Forever"}, {1, "1"},   {2, "2"},  {3, "3"},
                                       {5, "5"},       {10, "10"}, {20, "20"}};

}  // namespace

// Sets only the object name and title. Every child, style and connection is added afterwards by
// LoadMainInterface.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("window"));
    setWindowTitle(QStringLiteral("Loopsmith"));
}

// Only direct children that are top-level windows are deleted here: the Qt::Dialog sheet, the
// Qt::Window description window and the about window. Embedded widgets are left to QObject's own
// teardown.
MainWindow::~MainWindow() {
    // The windows that belong to this one (the preview sheet, the description
    // and about windows) go first, while the interface's style, a child
    // object too, is still there: a window closed on its way out asks it.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow()) delete child;
}

// The signal is emitted before the base class handles the event, so receivers see the window while
// it is still open. LoadMainInterface connects it to the delegate's windowWillClose.
void MainWindow::closeEvent(QCloseEvent* event) {
    emit windowWillClose(this);
    QMainWindow::closeEvent(event);
}

namespace {

// Carries the state shared between the build steps. out collects every control for connectOutlets;
// video and selectBox are kept for later steps. buildStage must run before buildToolbar and
// buildPreviewSheet, which use video. buildOptions must run before tieOptionsToDefaults, which
// reads its controls.
struct Builder {
    // Captured by reference in the lambdas below, with &d passed as each connection's context
    // object, so those connections end when the delegate is destroyed.
    QVRAppDelegate& d;
    MainWindow* window = nullptr;
    // Value-initialised so any outlet a build step does not set stays null.
    QVRAppDelegateOutlets out{};  // handed to the delegate once built
    // Set by buildStage. buildToolbar, buildLayerTools and buildPreviewSheet read it afterwards.
    MyOpenGLView* video = nullptr;
    // Set by buildOptions and woken last in LoadMainInterface through awakeFromNib.
    SelectBox* selectBox = nullptr;

    void buildToolbar();
    QWidget* buildStage(QWidget* parent);
    QWidget* buildPlayTools(QWidget* stage);
    QWidget* buildLayerTools(QWidget* stage);
    QWidget* buildOptions(QWidget* parent);
    void buildPreviewSheet();
    void buildDescriptionWindow();
    void buildAboutWindow();
    void buildMenus();
    void tieOptionsToDefaults();
};

// The menus: the window's standard commands, the text layer's style, the
// simple player and help.
void Builder::buildMenus() {
    // The menus are added after the toolbar and other windows, so they come after the standard
    // File menu in the bar in the order their items appear below.
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(platform::AddCloseWindowCommand(window));
    file->addSeparator();
    // A QPointer, so Quit after the window is gone does nothing instead of touching a deleted
    // window.
    QPointer<MainWindow> main(window);
    file->addAction(platform::AddQuitCommand(window, [main] {
        // As closing the main window: the delegate ends the program.
        if (main) main->close();
    }));
    // Each item names its menu, its action's object name, its text, and the delegate method it
    // calls with the action as sender.
    struct Item {
        const char* menu;
        const char* name;
        const char* text;
        void (QVRAppDelegate::*action)(QObject*);
    };
    // Items of one menu must stay next to each other. The loop opens a new menu whenever the name
    // differs from the previous item's, so a separated Format item would make a second Format
    // menu.
    const Item items[] = {
        {"Format", "showFontsItem", "Show Fonts", &QVRAppDelegate::orderFrontFontPanel},
        {"Format", "backgroundColorItem", "Text Background Color...",
         &QVRAppDelegate::orderBackgroundColorPanel},
        {"Player", "playerBrowseItem", "Choose a File for the Player...",
         &QVRAppDelegate::qbplaybrowse},
        {"Player", "playerPlayItem", "Play in the Simple Player", &QVRAppDelegate::qbplay},
        {"Help", "aboutItem", "About Loopsmith", &QVRAppDelegate::showAbout},
        {"Help", "websiteItem", "Postvane Website", &QVRAppDelegate::showWebsite},
        {"Help", "helpItem", "Loopsmith Help", &QVRAppDelegate::showLoopsmithHelp},
    };
    QMenu* menu = nullptr;
    for (const Item& item : items) {
        // Compares with the last menu made, not with every menu so far, which is why the item
        // order above matters.
        if (menu == nullptr || menu->title() != QString::fromLatin1(item.menu)) {
            menu = bar->addMenu(QString::fromLatin1(item.menu));
            // The object name is the lower-cased menu name plus "Menu", e.g. "Format" becomes
            // "formatMenu".
            menu->setObjectName(QString::fromLatin1(item.menu).toLower() + QStringLiteral("Menu"));
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        // The member pointer is copied out of the local array so the lambda does not refer to
        // items after this function returns.
        const auto method = item.action;
        QObject::connect(action, &QAction::triggered, &d,
                         [&d = d, method, action] { (d.*method)(action); });
    }
}

// The toolbar's three editing items call into the video view, so this step needs video set by
// buildStage.
void Builder::buildToolbar() {
    auto* toolbar = new QToolBar(window);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(20, 20));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // PreventContextMenu stops the context menu that would otherwise open on a right click over
    // the toolbar.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    // Kept in out so the delegate can reach the toolbar once connectOutlets runs.
    out.toolbar = toolbar;

    QAction* open =
        toolbar->addAction(MakeInterfaceIcon(InterfaceIcon::Open), QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("openItem"));
    open->setShortcut(QKeySequence::Open);
    open->setToolTip(QStringLiteral("Open a video"));
    // Open is bound to the platform's standard Open shortcut and calls the delegate's test method.
    QObject::connect(open, &QAction::triggered, &d, [&d = d] { d.test(); });
    toolbar->addSeparator();

    // Like the menu items, but these call methods of the video view rather than of the delegate.
    struct Item {
        const char* name;
        const char* text;
        InterfaceIcon icon;
        void (MyOpenGLView::*action)(QObject*);
        const char* tip;
    };
    const Item items[] = {
        {"cropItem", "Crop", InterfaceIcon::Crop, &MyOpenGLView::crop,
         "Choose the part of the picture the GIF keeps"},
        {"textItem", "Text", InterfaceIcon::Text, &MyOpenGLView::createText,
         "Lay a text label over the video"},
        {"watermarkItem", "Watermark", InterfaceIcon::Watermark, &MyOpenGLView::createWatermark,
         "Lay a picture over the video"},
    };
    for (const Item& item : items) {
        QAction* action =
            toolbar->addAction(MakeInterfaceIcon(item.icon), QString::fromLatin1(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setToolTip(QString::fromLatin1(item.tip));
        // A dynamic property set to true on each of the three video view actions, and on no other
        // action built here.
        action->setProperty("targetsVideoView", true);
        // The connection's context is video, so it ends when the view is destroyed. The QPointer
        // also guards the call itself.
        QPointer<MyOpenGLView> view(video);
        const auto method = item.action;
        QObject::connect(action, &QAction::triggered, video, [view, method, action] {
            if (view) (view.data()->*method)(action);
        });
    }
}

// A column of the timeline slider, one row of playback buttons, status and volume, and the path
// label beneath.
QWidget* Builder::buildPlayTools(QWidget* stage) {
    auto* tools = new QWidget(stage);
    tools->setObjectName(QStringLiteral("playToolView"));
    auto* column = new QVBoxLayout(tools);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    // No marks and no band until a video gives the timeline its length.
    auto* slider = new ZRTexturedSlider(tools, 0.0);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setFixedHeight(24);
    slider->setFocusPolicy(Qt::NoFocus);
    column->addWidget(slider);
    out.slider = slider;
    // The slider's action signal is forwarded to the delegate's sliderChanged with the slider as
    // sender.
    QObject::connect(slider, &ZRTexturedSlider::action, &d,
                     [&d = d](ZRTexturedSlider* sender) { d.sliderChanged(sender); });

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    column->addLayout(row);
    // Each call makes a button, connects it to the given delegate method and appends it to the
    // row, so the row's left to right order is the order of these calls.
    const auto button = [&](const char* name, InterfaceIcon icon, const char* tip,
                            void (QVRAppDelegate::*action)(QObject*)) {
        QToolButton* b =
            MakeButton(tools, QString::fromLatin1(name), icon, QString::fromLatin1(tip));
        QObject::connect(b, &QToolButton::clicked, &d, [&d = d, b, action] { (d.*action)(b); });
        row->addWidget(b);
        return b;
    };
    out.pre5Button = button("pre5Button", InterfaceIcon::StepBack, "Back one group of pictures",
                            &QVRAppDelegate::prev5Seconds);
    out.playButton = button("playButton", InterfaceIcon::Play, "Play", &QVRAppDelegate::play);
    out.pauseButton = button("pauseButton", InterfaceIcon::Pause, "Pause", &QVRAppDelegate::pause);
    // Play and pause are both in the row, but pause starts hidden, so only Play shows at start.
    out.pauseButton->hide();
    out.stopButton = button("stopButton", InterfaceIcon::Stop, "Stop and go back to the start",
                            &QVRAppDelegate::stop);
    out.next5Button = button("next5Button", InterfaceIcon::StepForward,
                             "Forward one group of pictures", &QVRAppDelegate::next5Seconds);
    // A wider gap separates the transport buttons from the three trim buttons.
    row->addSpacing(14);
    out.setBeginButton = button("setBeginButton", InterfaceIcon::MarkStart, "Start the GIF here",
                                &QVRAppDelegate::setTrimLeft);
    out.playSelButton = button("playSelButton", InterfaceIcon::PlaySelection,
                               "Play the marked stretch", &QVRAppDelegate::playSelection);
    out.setEndButton = button("setEndButton", InterfaceIcon::MarkEnd, "End the GIF here",
                              &QVRAppDelegate::setTrimRight);
    // The stretch pushes the status, the volume buttons and the volume slider to the right edge.
    row->addStretch(1);

    // Placeholder time text until a video is open.
    auto* status = new QLabel(QStringLiteral("00:00:00/00:00:00"), tools);
    status->setObjectName(QStringLiteral("playStatus"));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(status);
    out.playStatusField = status;
    row->addSpacing(10);

    QToolButton* louder =
        MakeImageButton(tools, QStringLiteral("volumeOnButton"),
                        QStringLiteral("TexturedSliderSpeakerLoud.png"), QStringLiteral("Louder"));
    QToolButton* quieter = MakeImageButton(tools, QStringLiteral("volumeOffButton"),
                                           QStringLiteral("TexturedSliderSpeakerQuiet.png"),
                                           QStringLiteral("Quieter"));
    // Each volume button passes itself as the sender to its own delegate method.
    QObject::connect(louder, &QToolButton::clicked, &d, [&d = d, louder] { d.volumeOn(louder); });
    QObject::connect(quieter, &QToolButton::clicked, &d,
                     [&d = d, quieter] { d.volumeOff(quieter); });
    // Louder starts hidden, so only the quieter button shows next to the volume slider.
    louder->hide();
    row->addWidget(louder);
    row->addWidget(quieter);
    out.volumeOnButton = louder;
    out.volumeOffButton = quieter;

    auto* volume = new QSlider(Qt::Horizontal, tools);
    volume->setObjectName(QStringLiteral("sliderVolume"));
    // The range is in decibels, from -30 to 10, as the tooltip says.
    volume->setRange(-30, 10);
    // The delegate's value is rounded to a whole step, and QSlider clamps anything outside -30 to
    // 10. It is set before the connection below, so building does not call sliderVolumeChanged.
    volume->setValue(static_cast<int>(std::lround(d.sliderVolumeValue())));
    volume->setFixedWidth(90);
    volume->setToolTip(QStringLiteral("Volume (dB)"));
    volume->setFocusPolicy(Qt::NoFocus);
    row->addWidget(volume);
    out.sliderVolume = volume;
    QObject::connect(volume, &QSlider::valueChanged, &d,
                     [&d = d, volume] { d.sliderVolumeChanged(volume); });

    auto* path = new QLabel(QStringLiteral("No video open"), tools);
    path->setObjectName(QStringLiteral("label"));
    // Ignored width means a long path never widens the layout. That matters because the window's
    // size is fixed from its size hint at the end of LoadMainInterface.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path);
    out.label = path;
    return tools;
}

// The layer editing tools. They are placed in the same rectangle as the play tools by buildStage
// and start hidden.
QWidget* Builder::buildLayerTools(QWidget* stage) {
    auto* tools = new QWidget(stage);
    tools->setObjectName(QStringLiteral("toolbarView"));
    // The hint on a line of its own, so that the buttons never squeeze it.
    auto* column = new QVBoxLayout(tools);
    // Vertical margins centre the hint and button row within the band shared with the play tools.
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    auto* hint =
        new QLabel(QStringLiteral("Drag the frame or its corners, then press Done."), tools);
    hint->setProperty("class", QStringLiteral("caption"));
    column->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    row->addStretch(1);
    auto* font = new QPushButton(QStringLiteral("Font"), tools);
    font->setObjectName(QStringLiteral("fontButton"));
    font->setToolTip(QStringLiteral("Choose the text's font and colour"));
    auto* background = new QPushButton(QStringLiteral("Background"), tools);
    background->setObjectName(QStringLiteral("backgroundColorButton"));
    background->setToolTip(QStringLiteral("Choose the colour behind the text"));
    // Both colour buttons call the same delegate methods as the Format menu's items, passing the
    // button as sender.
    QObject::connect(font, &QPushButton::clicked, &d,
                     [&d = d, font] { d.orderFrontFontPanel(font); });
    QObject::connect(background, &QPushButton::clicked, &d,
                     [&d = d, background] { d.orderBackgroundColorPanel(background); });
    row->addWidget(font);
    row->addWidget(background);
    auto* remove = new QPushButton(MakeInterfaceIcon(InterfaceIcon::Remove, 16),
                                   QStringLiteral("Remove"), tools);
    remove->setObjectName(QStringLiteral("removeButton"));
    auto* done =
        new QPushButton(MakeInterfaceIcon(InterfaceIcon::Done, 16), QStringLiteral("Done"), tools);
    done->setObjectName(QStringLiteral("doneButton"));
    // setDefault makes Done the button that Return presses when the layer tools have focus.
    done->setDefault(true);
    row->addWidget(remove);
    row->addWidget(done);
    // One QPointer guards both the Done and Remove connections, and video is also their context
    // object.
    QPointer<MyOpenGLView> view(video);
    QObject::connect(done, &QPushButton::clicked, video, [view, done] {
        if (view) view->doneAction(done);
    });
    QObject::connect(remove, &QPushButton::clicked, video, [view, remove] {
        if (view) view->removeAction(remove);
    });
    // Hidden at start; the video view is handed both this view and the play tools in buildStage.
    tools->hide();
    return tools;
}

// Builds the fixed-size stage: the video view, the play tools and layer tools in one shared band,
// the text field and the hint arrow.
QWidget* Builder::buildStage(QWidget* parent) {
    constexpr int m = MainWindow::kStageMargin;
    constexpr int w = MainWindow::kVideoWidth, h = MainWindow::kVideoHeight;
    constexpr int tools = MainWindow::kPlayToolHeight;
    auto* stage = new QWidget(parent);
    stage->setObjectName(QStringLiteral("videoStage"));
    stage->setAttribute(Qt::WA_StyledBackground, true);
    // The height adds up as m + h + 8 + tools + 8. The tools band sits at y 8 with height tools,
    // and the video at y 8 + tools + 8. With m = 10, h = 360 and tools = 60, that makes 446.
    stage->setFixedSize(w + 2 * m, m + h + 8 + tools + 8);

    video = new MyOpenGLView(stage);
    video->setObjectName(QStringLiteral("openGLView"));
    video->setFixedSize(w, h);
    // SetViewFrame places the view from an NSMakeRect-style rectangle rather than from Qt's move
    // and resize.
    SetViewFrame(video, NSMakeRect(m, 8 + tools + 8, w, h));
    out.openGLView = video;

    QWidget* playTools = buildPlayTools(stage);
    SetViewFrame(playTools, NSMakeRect(m, 8, w, tools));
    QWidget* layerTools = buildLayerTools(stage);
    // The same rectangle as the play tools, so the two bands overlap and the visible one decides
    // what the band shows.
    SetViewFrame(layerTools, NSMakeRect(m, 8, w, tools));

    // A child of the stage rather than of the video view, hidden until needed and handed to the
    // video view below.
    auto* text = new QLineEdit(QStringLiteral("Your text"), stage);
    text->setObjectName(QStringLiteral("helpTextField"));
    text->setAlignment(Qt::AlignCenter);
    text->setFrame(true);
    text->resize(220, 40);
    text->hide();
    out.helpTextField = text;

    video->setHelpTextField(text);
    video->setToolbarView(layerTools);
    video->setPlayToolView(playTools);
    // Whenever the video view's editing state changes, the delegate re-checks which toolbar items
    // are enabled.
    QObject::connect(video, &MyOpenGLView::editingChanged, &d,
                     [&d = d] { d.validateToolbarItems(); });

    // The hint arrow is transparent for mouse events, so clicks pass through to the widgets
    // beneath it.
    auto* arrow = new QLabel(stage);
    arrow->setObjectName(QStringLiteral("arrowImageView"));
    arrow->setPixmap(MakeHintArrow(QStringLiteral("Open a video to begin")));
    arrow->adjustSize();
    arrow->move(m + 4, 4);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Raised because it is made after the other stage children, and it must stay drawn on top of
    // the video view.
    arrow->raise();
    out.arrowImageView = arrow;
    return stage;
}

// The fixed 250 wide options column on the right: size, frame timing, loops and the create button.
QWidget* Builder::buildOptions(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("optionsView"));
    panel->setFixedWidth(250);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    column->addWidget(MakeLabel(panel, QStringLiteral("GIF size"), "heading"));
    auto* size = new QGridLayout;
    size->setHorizontalSpacing(8);
    size->setVerticalSpacing(6);
    // The validator accepts up to 5 digits and also the empty string. "12345" is accepted, while
    // "123456", "-1" and "1.5" are refused.
    const auto sizeField = [&](const char* name) {
        auto* field = Named(new QLineEdit(panel), QString::fromLatin1(name));
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,5}")), field));
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(80);
        return field;
    };
    QLineEdit* width = sizeField("widthTextField");
    QLineEdit* height = sizeField("heightTextField");
    size->addWidget(MakeLabel(panel, QStringLiteral("Width"), "caption"), 0, 0);
    size->addWidget(width, 0, 1);
    size->addWidget(MakeLabel(panel, QStringLiteral("px"), "caption"), 0, 2);
    size->addWidget(MakeLabel(panel, QStringLiteral("Height"), "caption"), 1, 0);
    size->addWidget(height, 1, 1);
    size->addWidget(MakeLabel(panel, QStringLiteral("px"), "caption"), 1, 2);
    // Checkable, so it keeps its on or off state; it spans both rows in column 3. Column 4
    // stretches and takes the spare width, so the fields keep their fixed width.
    auto* link = Named(new QToolButton(panel), QStringLiteral("linkRelativeButton"));
    link->setCheckable(true);
    link->setIconSize(QSize(20, 20));
    link->setFixedSize(30, 30);
    link->setToolTip(QStringLiteral("Keep the ratio of width and height"));
    link->setFocusPolicy(Qt::NoFocus);
    size->addWidget(link, 0, 3, 2, 1, Qt::AlignVCenter);
    size->setColumnStretch(4, 1);
    column->addLayout(size);
    out.widthTextField = width;
    out.heightTextField = height;
    out.linkRelativeButton = link;
    // editingFinished fires only on Return or focus loss with acceptable text, so the delegate
    // sees one value per edit rather than each keystroke.
    QObject::connect(width, &QLineEdit::editingFinished, &d,
                     [&d = d, width] { d.optionWidthChanged(width); });
    QObject::connect(height, &QLineEdit::editingFinished, &d,
                     [&d = d, height] { d.optionHeightChanged(height); });
    QObject::connect(link, &QToolButton::clicked, &d,
                     [&d = d, link] { d.linkRelativeToggle(link); });

    column->addSpacing(6);
    column->addWidget(MakeLabel(panel, QStringLiteral("Frames"), "heading"));
    auto* timing = new QHBoxLayout;
    timing->setSpacing(10);
    // The box is 44 high, like modeBox below. The stretch between the two captions places one at
    // the top and one at the bottom of that height.
    selectBox = Named(new SelectBox(panel), QStringLiteral("selectBox"));
    selectBox->setFixedSize(24, 44);
    selectBox->setToolTip(
        QStringLiteral("Time the frames by a frame rate or by a count and a delay"));
    timing->addWidget(selectBox, 0, Qt::AlignTop);
    auto* modes = new QVBoxLayout;
    modes->setSpacing(0);
    modes->addWidget(MakeLabel(panel, QStringLiteral("By frame rate"), "caption"));
    modes->addStretch(1);
    modes->addWidget(MakeLabel(panel, QStringLiteral("By frame count and delay"), "caption"));
    auto* modeBox = new QWidget(panel);
    modeBox->setFixedHeight(44);
    modeBox->setLayout(modes);
    modes->setContentsMargins(0, 2, 0, 2);
    timing->addWidget(modeBox, 1);
    column->addLayout(timing);
    // The box's change signal carries the box itself, which is passed on to the delegate as
    // sender.
    QObject::connect(selectBox, &SelectBox::selectBoxChanged, &d,
                     [&d = d](SelectBox* sender) { d.selectBoxChanged(sender); });

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // 1 to 30 frames per second; tieOptionsToDefaults clamps the stored rate to the same range.
    auto* rate = Named(new QSlider(Qt::Horizontal, panel), QStringLiteral("sliderFramerate"));
    rate->setRange(1, 30);
    auto* rateText = Named(new QLabel(panel), QStringLiteral("framerateLabel"));
    rateText->setMinimumWidth(44);
    // Count from 1 to 9999. Delay from 1 to 6000 in hundredths of a second, so 6000 is 60 seconds.
    auto* count = Named(new QSpinBox(panel), QStringLiteral("frameCountField"));
    count->setRange(1, 9999);
    count->setSuffix(QStringLiteral(" frames"));
    auto* delay = Named(new QSpinBox(panel), QStringLiteral("frameDelayField"));
    delay->setRange(1, 6000);
    delay->setSuffix(QStringLiteral(" /100 s"));
    grid->addWidget(MakeLabel(panel, QStringLiteral("Rate"), "caption"), 0, 0);
    grid->addWidget(rate, 0, 1);
    grid->addWidget(rateText, 0, 2);
    grid->addWidget(MakeLabel(panel, QStringLiteral("Count"), "caption"), 1, 0);
    grid->addWidget(count, 1, 1, 1, 2);
    grid->addWidget(MakeLabel(panel, QStringLiteral("Delay"), "caption"), 2, 0);
    grid->addWidget(delay, 2, 1, 1, 2);
    column->addLayout(grid);
    out.sliderFramerate = rate;
    out.frameCountField = count;
    out.frameDelayField = delay;

    column->addSpacing(6);
    column->addWidget(MakeLabel(panel, QStringLiteral("Playback"), "heading"));
    auto* loopsRow = new QHBoxLayout;
    // Each item keeps its loop value as item data. tieOptionsToDefaults stores that data, not the
    // shown text, so "Forever" is stored as 0.
    auto* loops = Named(new QComboBox(panel), QStringLiteral("loopsPopUp"));
    for (const LoopChoice& choice : kLoopChoices)
        loops->addItem(QString::fromLatin1(choice.text), choice.value);
    loopsRow->addWidget(MakeLabel(panel, QStringLiteral("Loops"), "caption"));
    loopsRow->addWidget(loops, 1);
    column->addLayout(loopsRow);
    out.loopsPopUp = loops;

    column->addStretch(1);
    auto* create = Named(new QPushButton(QStringLiteral("Create GIF…"), panel),
                         QStringLiteral("createButton"));
    create->setMinimumHeight(38);
    column->addWidget(create);
    out.createButton = create;
    // Create passes itself as sender to the delegate's createGIF. The button stays enabled here;
    // the delegate may change that through its outlet.
    QObject::connect(create, &QPushButton::clicked, &d, [&d = d, create] { d.createGIF(create); });
    return panel;
}

// The controls that show and set the GIF options kept in the user defaults.
void Builder::tieOptionsToDefaults() {
    // Called after connectOutlets, since it reads out and ends by asking the delegate to update
    // the width and height.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QSlider* rate = out.sliderFramerate.data();
    // Found by the name Named gave it in buildOptions. If the lookup fails, showRate does nothing.
    auto* rateText = window->findChild<QLabel*>(QStringLiteral("framerateLabel"));
    const auto showRate = [rateText](int value) {
        if (rateText) rateText->setText(QStringLiteral("%1 fps").arg(value));
    };
    // A non-finite stored rate gives 5. Otherwise it is clamped to 1 to 30 and rounded: 12.6
    // becomes 13, 45 becomes 30, and 0 becomes 1.
    const float storedRate = defaults.floatForKey(QStringLiteral("framerate"));
    rate->setValue(std::isfinite(storedRate)
                       ? static_cast<int>(std::lround(std::clamp(storedRate, 1.0f, 30.0f)))
                       : 5);
    // The label is filled once here, because setting the value above happens before the connection
    // below and so does not reach it.
    showRate(rate->value());
    // Every later move stores the rate as an integer under "framerate" and updates the label.
    QObject::connect(rate, &QSlider::valueChanged, rate, [showRate](int value) {
        UserDefaults::standardUserDefaults().setIntegerForKey(value, QStringLiteral("framerate"));
        showRate(value);
    });

    // The stored integer is clamped to the field's own range: a stored 0 becomes 1, and a stored
    // 20000 count becomes 9999. The value is set before connecting, so building writes nothing
    // back.
    const auto tieSpin = [&](QSpinBox* field, const QString& key) {
        const int64_t stored = defaults.integerForKey(key);
        field->setValue(
            static_cast<int>(std::clamp<int64_t>(stored, field->minimum(), field->maximum())));
        QObject::connect(field, &QSpinBox::valueChanged, field, [key](int value) {
            UserDefaults::standardUserDefaults().setIntegerForKey(value, key);
        });
    };
    tieSpin(out.frameCountField.data(), QStringLiteral("framecount"));
    tieSpin(out.frameDelayField.data(), QStringLiteral("delay"));

    QComboBox* loops = out.loopsPopUp.data();
    // kLoopChoices gives 7 items at indices 0 to 6. A stored 7 is not found, so an item "7" is
    // appended at index 7 and selected.
    const int storedLoops = static_cast<int>(defaults.integerForKey(QStringLiteral("loops")));
    int index = loops->findData(storedLoops);
    if (index < 0) {
        loops->addItem(QString::number(storedLoops), storedLoops);
        index = loops->count() - 1;
    }
    loops->setCurrentIndex(index);
    // currentIndexChanged reports -1 when the combo box has no current item. That case is skipped,
    // so no loop count is stored for it.
    QObject::connect(loops, &QComboBox::currentIndexChanged, loops, [loops](int i) {
        if (i >= 0)
            UserDefaults::standardUserDefaults().setIntegerForKey(loops->itemData(i).toInt(),
                                                                  QStringLiteral("loops"));
    });

    // Left to the delegate once the rate, count, delay and loop controls hold their stored values.
    d.updateWidthAndHeight();
}

// A Qt::Dialog child of the main window, so it closes with it and is deleted in MainWindow's
// destructor.
void Builder::buildPreviewSheet() {
    auto* sheet = new QWidget(window, Qt::Dialog);
    sheet->setObjectName(QStringLiteral("previewWindow"));
    sheet->setWindowTitle(QStringLiteral("GIF Preview"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    // The filter's parent is the sheet, so it lives exactly as long as the sheet it watches.
    sheet->installEventFilter(new CloseIsCancel(d, sheet));
    platform::AddCloseWindowCommand(sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);
    // The preview pane is given the video view and sized 400 by 300 inside the sheet.
    auto* pane = Named(new PreviewGIFView(sheet), QStringLiteral("GIFImageView"));
    pane->setFixedSize(400, 300);
    pane->setVideoView(video);
    column->addWidget(pane, 0, Qt::AlignHCenter);
    out.GIFImageView = pane;

    auto* row = new QHBoxLayout;
    auto* cancel =
        Named(new QPushButton(QStringLiteral("Cancel"), sheet), QStringLiteral("cancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, &d, [&d = d, cancel] { d.cancelGIF(cancel); });
    row->addWidget(cancel);
    row->addStretch(1);

    auto* share = Named(new QWidget(sheet), QStringLiteral("shareView"));
    auto* shareRow = new QHBoxLayout(share);
    shareRow->setContentsMargins(0, 0, 0, 0);
    shareRow->setSpacing(6);
    // The five buttons differ only in text, object name and the "tag" property (0 to 4). All of
    // them call the same shareGIF.
    const char* const services[] = {"Messages", "Facebook", "Twitter", "Weibo", "Mail"};
    for (int tag = 0; tag < 5; ++tag) {
        auto* button = new QPushButton(QString::fromLatin1(services[tag]), share);
        button->setObjectName(
            QStringLiteral("share%1Button").arg(QString::fromLatin1(services[tag])));
        button->setProperty("tag", tag);
        QObject::connect(button, &QPushButton::clicked, &d,
                         [&d = d, button] { d.shareGIF(button); });
        shareRow->addWidget(button);
    }
    row->addWidget(share);
    out.shareView = share;

    auto* save =
        Named(new QPushButton(QStringLiteral("Save GIF…"), sheet), QStringLiteral("saveButton"));
    QObject::connect(save, &QPushButton::clicked, &d, [&d = d, save] { d.saveGIF(save); });
    row->addWidget(save);
    out.saveButton = save;
    column->addLayout(row);
    // The fixed size comes from the layout's size hint, widened to at least 440. The cover below
    // needs this size to be known first.
    sheet->setFixedSize(sheet->sizeHint().expandedTo(QSize(440, 0)));

    auto* cover = Named(new QWidget(sheet), QStringLiteral("loadingView"));
    cover->setAttribute(Qt::WA_StyledBackground, true);
    // The cover is outside the layout and sized to the sheet's full rectangle after the size is
    // fixed. It is raised above the pane and buttons and hidden until needed.
    cover->setGeometry(sheet->rect());
    auto* coverColumn = new QVBoxLayout(cover);
    auto* coverText =
        Named(new QLabel(QStringLiteral("Saving .."), cover), QStringLiteral("loadingLabel"));
    coverText->setAlignment(Qt::AlignCenter);
    coverColumn->addWidget(coverText);
    cover->raise();
    cover->hide();
    out.loadingView = cover;
    out.loadingLabel = coverText;
    sheet->hide();
    out.previewWindow = sheet;
}

// A separate Qt::Window owned by the main window, with its own close command, kept hidden until
// shown.
void Builder::buildDescriptionWindow() {
    auto* desc = new QWidget(window, Qt::Window);
    desc->setObjectName(QStringLiteral("descWindow"));
    desc->setWindowTitle(QStringLiteral("Describe your GIF"));
    desc->setAttribute(Qt::WA_StyledBackground, true);
    platform::AddCloseWindowCommand(desc);
    auto* column = new QVBoxLayout(desc);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(
        MakeLabel(desc, QStringLiteral("A few words to go with the GIF:"), "caption"));
    auto* text = Named(new QPlainTextEdit(desc), QStringLiteral("descTextView"));
    text->setFixedSize(360, 100);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel =
        Named(new QPushButton(QStringLiteral("Cancel"), desc), QStringLiteral("cancelDescButton"));
    auto* send =
        Named(new QPushButton(QStringLiteral("Share"), desc), QStringLiteral("sendButton"));
    // Cancel and Share each pass themselves as sender to their own delegate method.
    QObject::connect(cancel, &QPushButton::clicked, &d,
                     [&d = d, cancel] { d.cancelAddDesc(cancel); });
    QObject::connect(send, &QPushButton::clicked, &d, [&d = d, send] { d.addDescAndSend(send); });
    row->addWidget(cancel);
    row->addWidget(send);
    column->addLayout(row);
    desc->hide();
    out.descWindow = desc;
    out.descTextView = text;
}

// The about window is an AboutWindow holding two labels, hidden until the Help menu's item asks
// for it.
void Builder::buildAboutWindow() {
    auto* about = new AboutWindow(window);
    about->setObjectName(QStringLiteral("aboutWindow"));
    about->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(about);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(MakeLabel(about, QStringLiteral("Loopsmith"), "heading"));
    column->addWidget(MakeLabel(
        about, QStringLiteral("Cuts a stretch out of a video and makes it an animated GIF."),
        "caption"));
    about->hide();
    out.aboutWindow = about;
}

}  // namespace

// Builds the whole interface in a fixed order. The stage comes before the toolbar and preview
// sheet, which use video. connectOutlets runs after every build step. tieOptionsToDefaults runs
// after connectOutlets, and the size is fixed last.
std::unique_ptr<MainWindow> LoadMainInterface(QVRAppDelegate& delegate) {
    auto window = std::make_unique<MainWindow>();
    // The style's parent is the window, so it is destroyed with the window; setStyle does not take
    // ownership.
    auto* style = new InterfaceStyle;
    style->setParent(window.get());
    // The palette is set application-wide, so windows outside this one, such as panels and alerts,
    // take the dark tones too.
    QApplication::setPalette(InterfacePalette(QApplication::palette()));
    window->setStyle(style);
    window->setStyleSheet(QString::fromLatin1(kStyleSheet));
    // Aggregate initialisation: the delegate and the window, with out, video and selectBox left
    // empty.
    Builder b{delegate, window.get()};
    b.out.window = window.get();
    // Both outlets name the same main window.
    b.out.composerWindow = window.get();
    auto* content = new QWidget(window.get());
    content->setObjectName(QStringLiteral("contentView"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stage goes first at the top of the row, so video exists for every later step.
    QWidget* stage = b.buildStage(content);
    row->addWidget(stage, 0, Qt::AlignTop);
    row->addWidget(b.buildOptions(content));
    window->setCentralWidget(content);
    b.buildToolbar();
    b.buildPreviewSheet();
    b.buildDescriptionWindow();
    b.buildAboutWindow();
    b.buildMenus();
    // All outlets are filled by now. The delegate receives them before anything calls into it
    // through the options.
    delegate.connectOutlets(b.out);

    QObject::connect(window.get(), &MainWindow::windowWillClose, &delegate,
                     [&delegate](QWidget* closing) { delegate.windowWillClose(closing); });
    b.tieOptionsToDefaults();
    // A widget's style is not passed on to its children: the controls with
    // arrows take it themselves.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (qobject_cast<QAbstractSpinBox*>(child) != nullptr ||
            qobject_cast<QComboBox*>(child) != nullptr)
            child->setStyle(style);
    // The window has one size: the player's pictures are made at the video
    // view's size.
    window->layout()->activate();
    window->setFixedSize(window->sizeHint());
    // The select box is woken only after every control exists and holds its stored value.
    b.selectBox->awakeFromNib();
    return window;
}

// Start-up order: class setup, the delegate's init, the interface, the delegate's awakeFromNib
// once its outlets are set, showing the window, then the launch notification.
LoopsmithApplication::LoopsmithApplication() {
    QVRAppDelegate::initialize();
    m_delegate = std::make_unique<QVRAppDelegate>();
    m_delegate->init();
    m_window = LoadMainInterface(*m_delegate);
    m_delegate->awakeFromNib();
    m_window->show();
    m_delegate->applicationDidFinishLaunching();
}

// The delegate is released before the window explicitly, whatever order the two members are
// declared in.
LoopsmithApplication::~LoopsmithApplication() {
    m_delegate.reset();
    m_window.reset();
}
