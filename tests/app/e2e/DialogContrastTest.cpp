// The panels and alerts of the real window on an X server (Xvfb) are
// readable: the open panel, the "Warning" alert after opening a file that is
// no video, and the save panel, each taken from the server's pixels, with
// the contrast between the text and its ground measured inside the labels
// and the file list (at least 4.5:1).
#include "E2ESupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

using namespace e2e;

namespace {

constexpr double kReadable = 4.5;

// Relative luminance of an sRGB colour.
double Luminance(const QColor& c) {
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text inside a rectangle of a shot: its ground is the commonest colour, its
// colour the one that stands out most from the ground once a tenth of its
// pixels (all that are not ground), and at least three, are counted. Thin
// text whose strokes reach their colour in a few pixels only is read at the
// colour most of its strokes show, whatever the rasteriser's hinting.
constexpr double kTextShare = 0.1;
constexpr int kTextPixels = 3;

struct TextOnGround {
    QColor ground, text;
    double contrast = 0;
};

TextOnGround Measure(const QImage& shot, const QRect& area) {
    TextOnGround m;
    const QRect r = area.intersected(shot.rect());
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[shot.pixel(x, y)];
    if (counts.empty()) return m;
    QRgb commonest = counts.begin()->first;
    for (const auto& [rgb, n] : counts)
        if (n > counts[commonest]) commonest = rgb;
    m.ground = QColor(commonest);
    m.text = m.ground;
    std::vector<std::pair<double, QRgb>> byContrast;
    for (const auto& [rgb, n] : counts)
        byContrast.emplace_back(Contrast(QColor(rgb), m.ground), rgb);
    std::sort(byContrast.rbegin(), byContrast.rend());
    const int ink = r.width() * r.height() - counts[commonest];
    const int wanted = std::max(kTextPixels, static_cast<int>(std::ceil(ink * kTextShare)));
    int pixels = 0;
    for (const auto& [contrast, rgb] : byContrast) {
        m.contrast = contrast, m.text = QColor(rgb);
        pixels += counts[rgb];
        if (pixels >= wanted) break;
    }
    return m;
}

// The dialog's own pixels as the X server shows them, kept under the name in
// the screenshot folder when one is given.
QImage Shoot(QWidget* dialog, const char* name) {
    const QImage shot = dialog->windowHandle()
                            ->screen()
                            ->grabWindow(dialog->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    const QString folder = qEnvironmentVariable("LOOPSMITH_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        shot.save(folder + QLatin1Char('/') + QLatin1String(name));
    return shot;
}

// Where a widget (or a rectangle inside it) lies in its dialog.
QRect InDialog(QWidget* widget, QWidget* dialog, const QRect& r) {
    return QRect(widget->mapTo(dialog, r.topLeft()), r.size());
}

// The text of a label of the dialog against its ground.
void ExpectReadableLabel(const QImage& shot, QWidget* dialog, QLabel* label, const char* what) {
    ASSERT_NE(label, nullptr) << what;
    ASSERT_TRUE(label->isVisible()) << what;
    const TextOnGround m = Measure(shot, InDialog(label, dialog, label->contentsRect()));
    EXPECT_GE(m.contrast, kReadable)
        << what << ": " << m.contrast << ", text " << m.text.name().toStdString() << " on "
        << m.ground.name().toStdString();
}

// The file list a panel shows (as a list or with details).
QAbstractItemView* FileList(QFileDialog* dialog) {
    for (const char* name : {"listView", "treeView"}) {
        auto* view = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(name));
        if (view && view->isVisible()) return view;
    }
    return nullptr;
}

// The first entry of a file panel's list against the list's ground.
void ExpectReadableList(const QImage& shot, QFileDialog* dialog) {
    QAbstractItemView* list = FileList(dialog);
    ASSERT_NE(list, nullptr) << "no file list shown";
    const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
    ASSERT_TRUE(first.isValid()) << "the folder shows no entries";
    const QRect item = list->visualRect(first).adjusted(list->iconSize().width() + 6, 0, 0, 0);
    const TextOnGround m = Measure(shot, InDialog(list->viewport(), dialog, item));
    EXPECT_GE(m.contrast, kReadable) << "file list: text " << m.text.name().toStdString() << " on "
                                     << m.ground.name().toStdString();
}

// Runs act on the modal dialog of type T once it is shown and drawn, inside
// the dialog's own event loop; a dialog that never comes is a failure.
template <class T>
void WhenShown(std::function<void(T*)> act) {
    auto* poll = new QTimer;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, since] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) {
            if (since->elapsed() < 20000) return;
            poll->deleteLater();
            poll->stop();
            ADD_FAILURE() << "the dialog was not shown";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        poll->stop();
        poll->deleteLater();
        RunFor(400);
        act(dialog);
    });
    poll->start(50);
}

// Shows the dialog the folder's entries and waits until they are listed and drawn.
bool ShowFolder(QFileDialog* dialog, const QString& folder) {
    dialog->setDirectory(folder);
    QAbstractItemView* list = FileList(dialog);
    if (!list || !WaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; }))
        return false;
    RunFor(300);
    return true;
}

// Writes a small file into the folder.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file panel shown on `folder`: its labels and its list readable in a shot
// saved as `shotName`.
void ExpectReadablePanel(QFileDialog* panel, const QString& folder, const char* shotName,
                         const char* which) {
    if (!ShowFolder(panel, folder)) {
        ADD_FAILURE() << "the " << which << " panel does not list the folder";
        return;
    }
    const QImage shot = Shoot(panel, shotName);
    ExpectReadableLabel(shot, panel, panel->findChild<QLabel*>(QStringLiteral("lookInLabel")),
                        "Look in");
    ExpectReadableLabel(shot, panel, panel->findChild<QLabel*>(QStringLiteral("fileNameLabel")),
                        "File name");
    ExpectReadableList(shot, panel);
}

class DialogContrast : public XServerApplication {
protected:
    void SetUp() override {
        XServerApplication::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(m_folder.isValid());
    }
    // The Qt panels in place of the scripted ones.
    static void useRealPanels() { platform::PanelService::setShared(nullptr); }

    QTemporaryDir m_folder;
};

TEST_F(DialogContrast, TheOpenPanelAndTheAlertForAFileThatIsNoVideo) {
    const QString notes = m_folder.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(notes, "no video in here\n"));
    launchShown();
    useRealPanels();

    bool panelSeen = false, alertSeen = false;
    QString alertText;
    WhenShown<QFileDialog>([&](QFileDialog* panel) {
        panelSeen = true;
        ExpectReadablePanel(panel, m_folder.path(), "open-panel.png", "open");
        WhenShown<QMessageBox>([&](QMessageBox* alert) {
            alertSeen = true;
            alertText = alert->text();
            const QImage shot = Shoot(alert, "alert.png");
            ExpectReadableLabel(
                shot, alert, alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")), "alert");
            alert->buttons().first()->click();
        });
        // The name typed as the user would; the panel checks it on accepting.
        if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("notes.txt"));
        static_cast<QDialog*>(panel)->accept();
    });
    d().test();
    app_test::DrainEvents();
    EXPECT_TRUE(panelSeen);
    EXPECT_TRUE(alertSeen);
    EXPECT_EQ(alertText.toStdString(), "Unknown video format, please add another video file.");
}

TEST_F(DialogContrast, TheSavePanel) {
    ASSERT_TRUE(WriteFile(m_folder.filePath(QStringLiteral("earlier.gif")), "GIF89a"));
    launchShown();
    openAndPlay(TwoSeconds(false));
    d().createGIF();
    ASSERT_TRUE(WaitFor(
        [&] { return d().outlets().previewWindow && d().outlets().previewWindow->isVisible(); }));
    useRealPanels();

    bool panelSeen = false;
    WhenShown<QFileDialog>([&](QFileDialog* panel) {
        panelSeen = true;
        ExpectReadablePanel(panel, m_folder.path(), "save-panel.png", "save");
        panel->reject();
    });
    d().outlets().saveButton->click();
    app_test::DrainEvents();
    EXPECT_TRUE(panelSeen);
    EXPECT_FALSE(d().isWritingGIF());
}

// The video's path under the timeline: the placeholder before a video is
// open, then the path.
TEST_F(DialogContrast, TheVideoPathLabel) {
    launchShown();
    QLabel* path = d().outlets().label;
    ASSERT_NE(path, nullptr);
    ExpectReadableLabel(Shoot(&window(), "path-label.png"), &window(), path, "placeholder");
    openAndPlay(TwoSeconds(false));
    d().pause();
    RunFor(300);
    ASSERT_NE(path->text(), QStringLiteral("No video open"));
    ExpectReadableLabel(Shoot(&window(), "path-label-video.png"), &window(), path, "video path");
}

}  // namespace
