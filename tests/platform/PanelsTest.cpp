// Panels and alerts: the rules every service keeps, the scripted service the
// application's tests use, and the Qt dialogs behind the default one.
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QAbstractProxyModel>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform;
using Kind = ScriptedPanelService::Kind;
using platform_test::SpinUntil;

namespace {

// A name that already ends in an allowed extension, in any letter case, is kept. Otherwise the
// extension is appended, even after a different one ("a.png" becomes "a.png.gif"), and a trailing
// dot is reused rather than doubled. Neither a bare name "gif" nor a dot in a folder name counts
// as an extension.
TEST(PanelRules, SavePanelsForceTheExtension) {
    const QStringList gif{QStringLiteral("gif")};
    struct {
        const char* chosen;
        const char* result;
    } cases[] = {
        {"/tmp/a", "/tmp/a.gif"},
        {"/tmp/a.gif", "/tmp/a.gif"},
        {"/tmp/a.GIF", "/tmp/a.GIF"},
        {"/tmp/a.png", "/tmp/a.png.gif"},
        {"/tmp/a.", "/tmp/a.gif"},
        {"/tmp/gif", "/tmp/gif.gif"},
        {"/tmp/my.gifs/clip", "/tmp/my.gifs/clip.gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForceExtension(QString::fromLatin1(c.chosen), gif).toStdString(), c.result)
            << c.chosen;
    // With no allowed types the chosen path is returned untouched.
    EXPECT_EQ(ForceExtension(QStringLiteral("/tmp/a.png"), {}), QStringLiteral("/tmp/a.png"));
}

// Only the last suffix is matched, ignoring case; a name that is just "vob" has no suffix, and an
// empty list passes nothing over.
TEST(PanelRules, OpenPanelsPassOverExtensionsInAnyCase) {
    const QStringList vob{QStringLiteral("vob")};
    EXPECT_TRUE(IsPassedOver(QStringLiteral("VTS_01_1.VOB"), vob));
    EXPECT_TRUE(IsPassedOver(QStringLiteral("clip.vob"), vob));
    EXPECT_FALSE(IsPassedOver(QStringLiteral("clip.vob.mp4"), vob));
    EXPECT_FALSE(IsPassedOver(QStringLiteral("vob"), vob));
    EXPECT_FALSE(IsPassedOver(QStringLiteral("clip.mp4"), vob));
    EXPECT_FALSE(IsPassedOver(QStringLiteral("clip.vob"), {}));
}

// Queued answers are used first in, first out, one per request.
TEST(ScriptedPanels, AnswersInOrderAndRecordsWhatWasAsked) {
    ScriptedPanelService panels;
    panels.answerOpenPanel({QStringLiteral("/videos/clip.mp4")});
    panels.answerSavePanel(QStringLiteral("/out/loop"));
    panels.answerAlert(QStringLiteral("Cancel"));

    OpenPanelRequest open;
    open.passedOverExtensions = {QStringLiteral("vob")};
    open.directory = QStringLiteral("/videos");
    EXPECT_EQ(panels.runOpenPanel(open), QStringList{QStringLiteral("/videos/clip.mp4")});

    SavePanelRequest save;
    save.title = QStringLiteral("Choose a name for GIF");
    save.prompt = QStringLiteral("OK");
    save.allowedFileTypes = {QStringLiteral("gif")};
    // The scripted answer goes through the same extension rule as a real panel: "/out/loop" comes
    // back as "/out/loop.gif".
    EXPECT_EQ(panels.runSavePanel(save), QStringLiteral("/out/loop.gif"));

    AlertRequest alert;
    alert.text = QStringLiteral("Can not share file large than 5 MB. Save it at local disk?");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    // An alert answered by a label returns that label's index among the buttons: "Cancel" is 1.
    EXPECT_EQ(panels.runAlert(alert), 1);

    // Every request is recorded with its defaults filled in, such as the title "Warning" and
    // single selection.
    ASSERT_EQ(panels.requests().size(), 3u);
    EXPECT_EQ(panels.requests()[0].kind, Kind::OpenPanel);
    EXPECT_EQ(panels.requests()[0].open.passedOverExtensions, QStringList{QStringLiteral("vob")});
    EXPECT_EQ(panels.requests()[0].open.directory, QStringLiteral("/videos"));
    EXPECT_FALSE(panels.requests()[0].open.allowsMultipleSelection);
    EXPECT_EQ(panels.requests()[1].save.allowedFileTypes, QStringList{QStringLiteral("gif")});
    EXPECT_EQ(panels.requests()[1].save.title, QStringLiteral("Choose a name for GIF"));
    EXPECT_EQ(panels.requests()[2].alert.title, QStringLiteral("Warning"));
    EXPECT_EQ(panels.requests()[2].alert.text, alert.text);
    EXPECT_EQ(panels.requests()[2].alert.buttons, alert.buttons);
    EXPECT_TRUE(panels.problems().isEmpty()) << panels.problems().join("; ").toStdString();
    EXPECT_EQ(panels.pendingAnswers(), 0u);
}

TEST(ScriptedPanels, CancelAndMissingAnswers) {
    ScriptedPanelService panels;
    // A cancel suits any kind of request: panels return no value, and an alert takes its "Cancel"
    // button, index 1 here.
    panels.answerCancel();
    panels.answerCancel();
    panels.answerCancel();
    EXPECT_FALSE(panels.runOpenPanel({}).has_value());
    EXPECT_FALSE(panels.runSavePanel({}).has_value());
    AlertRequest okCancel;
    okCancel.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    EXPECT_EQ(panels.runAlert(okCancel), 1);
    EXPECT_TRUE(panels.problems().isEmpty());

    // Asked with nothing queued: panels cancel, alerts take the default, and
    // the test hears of it.
    EXPECT_FALSE(panels.runOpenPanel({}).has_value());
    EXPECT_EQ(panels.runAlert(okCancel), 0);
    EXPECT_EQ(panels.problems().size(), 2);
}

// An answer of the wrong kind is used up, not kept: the open panel is cancelled, and the problem
// names the kind that was queued.
TEST(ScriptedPanels, AnAnswerOfTheWrongKindIsAProblemNotAnAnswer) {
    ScriptedPanelService panels;
    panels.answerSavePanel(QStringLiteral("/out/a.gif"));
    EXPECT_FALSE(panels.runOpenPanel({}).has_value());
    ASSERT_EQ(panels.problems().size(), 1);
    EXPECT_TRUE(panels.problems()[0].contains(QStringLiteral("save panel")));

    panels.answerAlert(QStringLiteral("Retry"));
    AlertRequest ok;  // has "OK" only
    // A label that is not among the alert's buttons gives the first button and a second problem.
    EXPECT_EQ(panels.runAlert(ok), 0);
    EXPECT_EQ(panels.problems().size(), 2);
}

TEST(ScriptedPanels, SinglePanelsGiveOnePathAndAlertsAlwaysHaveAButton) {
    ScriptedPanelService panels;
    panels.answerOpenPanel({QStringLiteral("/a.mp4"), QStringLiteral("/b.mp4")});
    // Without multiple selection only the first of the queued paths is returned.
    EXPECT_EQ(panels.runOpenPanel({}), QStringList{QStringLiteral("/a.mp4")});
    panels.answerOpenPanel({});
    EXPECT_FALSE(panels.runOpenPanel({}).has_value());  // nothing chosen is a cancel

    panels.answerAlert(0);
    AlertRequest none;
    // An alert with no buttons is given a single "OK", and the request is recorded with it.
    none.buttons.clear();
    EXPECT_EQ(panels.runAlert(none), 0);
    EXPECT_EQ(panels.requests().back().alert.buttons, QStringList{QStringLiteral("OK")});
}

TEST(ScriptedPanels, FontAndColourPanelsSendTheChoiceToTheirTarget) {
    ScriptedPanelService panels;
    QFont chosenFont;
    QColor chosenColor;
    QFont big(QStringLiteral("DejaVu Sans"), 30);

    panels.answerFontPanel(big);
    // A queued font is delivered to the target at the moment the panel is brought forward.
    panels.orderFrontFontPanel(QFont(), [&](const QFont& f) { chosenFont = f; });
    EXPECT_EQ(chosenFont, big);

    // Prepared but not shown: nothing is chosen, the queued colour waits.
    panels.answerColorPanel(Qt::red);
    // setColorPanel only records the colour, title and target; the queued answer waits until the
    // panel is brought forward.
    panels.setColorPanel(Qt::white, QStringLiteral("Foreground Color"),
                         [&](const QColor& c) { chosenColor = c; });
    EXPECT_FALSE(chosenColor.isValid());
    EXPECT_EQ(panels.colorPanelTitle(), QStringLiteral("Foreground Color"));
    EXPECT_EQ(panels.colorPanelColor(), QColor(Qt::white));
    EXPECT_EQ(panels.pendingAnswers(), 1u);

    panels.orderFrontColorPanel();
    EXPECT_EQ(chosenColor, QColor(Qt::red));
    EXPECT_EQ(panels.requests().back().kind, Kind::ColorPanel);
    EXPECT_EQ(panels.requests().back().colorPanelTitle, QStringLiteral("Foreground Color"));

    // A panel that stays open: the user picks again later.
    QColor background;
    panels.setColorPanel(Qt::white, QStringLiteral("Background Color"),
                         [&](const QColor& c) { background = c; });
    // While the panel is open a later choice goes to the target set last; earlier targets hear
    // nothing.
    panels.userChoosesColor(Qt::green);
    EXPECT_EQ(background, QColor(Qt::green));
    EXPECT_EQ(chosenColor, QColor(Qt::red));  // the old target hears nothing
    EXPECT_TRUE(panels.problems().isEmpty());
}

TEST(ScriptedPanels, CanStandInForTheSharedService) {
    auto scripted = std::make_shared<ScriptedPanelService>();
    // Installs the scripted service for the whole process; the same request through shared()
    // reaches it.
    PanelService::setShared(scripted);
    scripted->answerAlert(QStringLiteral("OK"));
    AlertRequest alert;
    alert.text = QStringLiteral("Unknown video format, please add another video file.");
    EXPECT_EQ(PanelService::shared().runAlert(alert), 0);
    EXPECT_EQ(scripted->requests().size(), 1u);
    // Passing nullptr returns the Qt-backed service, leaving the shared default as later tests
    // expect.
    PanelService::setShared(nullptr);
    EXPECT_EQ(dynamic_cast<QtPanelService*>(&PanelService::shared()) != nullptr, true);
}

// Runs `act` on the modal dialog of type T while one is up, every 10 ms
// until it has gone (a file dialog may still be reading its folder and turn
// the first accept down). Stops when the returned object is destroyed.
template <typename T>
std::unique_ptr<QTimer> WhenModal(std::function<void(T*)> act) {
    // The timer keeps polling until the returned pointer is destroyed or replaced.
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    // The timer is also the connection's context, so the connection goes away with it; the action
    // is copied into the slot.
    QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [act] {
        // Whatever window is modal is checked on each tick; qobject_cast skips other kinds, and
        // the action runs again on each tick while the dialog stays up.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) act(dialog);
    });
    poll->start();
    return poll;
}

// What a user typing the name does: selectFile() leaves the name field alone
// while it has the focus.
void TypeFileName(QFileDialog* dialog, const QString& path) {
    // Falls back to selectFile() when the dialog has no field with that object name.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
}

TEST(QtPanels, AlertsAreTitledWarningAndAnswerThePressedButton) {
    QtPanelService panels;
    QString title, text;
    QStringList labels;
    // Records what the box shows, then presses "Cancel".
    auto answer = WhenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons()) labels << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Cancel")) b->click();
    });
    AlertRequest alert;
    alert.text = QStringLiteral("Can not share file large than 5 MB. Save it at local disk?");
    alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    // Pressing "Cancel" returns its index, 1.
    EXPECT_EQ(panels.runAlert(alert), 1);
    EXPECT_EQ(title, QStringLiteral("Warning"));
    EXPECT_EQ(text, alert.text);
    EXPECT_TRUE(labels.contains(QStringLiteral("OK")));

    // Replacing the pointer deletes the old timer, so only the new action runs; the box's default
    // button gives index 0.
    answer = WhenModal<QMessageBox>([](QMessageBox* box) { box->defaultButton()->click(); });
    EXPECT_EQ(panels.runAlert(alert), 0);
}

TEST(QtPanels, SavePanelStartsInTheFolderAndForcesGif) {
    QTemporaryDir dir;
    QtPanelService panels;
    QString startFolder;
    // Notes the folder the dialog opened in, types a name without the extension, and accepts.
    auto answer = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        startFolder = dialog->directory().absolutePath();
        TypeFileName(dialog, dir.filePath(QStringLiteral("clip.png")));
        static_cast<QDialog*>(dialog)->accept();
    });
    SavePanelRequest save;
    save.title = QStringLiteral("Save GIF");
    save.prompt = QStringLiteral("OK");
    save.directory = dir.path();
    save.allowedFileTypes = {QStringLiteral("gif")};
    const std::optional<QString> path = panels.runSavePanel(save);
    ASSERT_TRUE(path.has_value());
    // The typed "clip.png" comes back as "clip.png.gif".
    EXPECT_EQ(*path, dir.filePath(QStringLiteral("clip.png.gif")));
    EXPECT_EQ(startFolder, QDir(dir.path()).absolutePath());

    // Rejecting the dialog makes the panel return no value.
    answer = WhenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(panels.runSavePanel(save).has_value());
}

TEST(QtPanels, ANameThatGetsItsExtensionAddedIsAskedAboutBeforeReplacing) {
    QTemporaryDir dir;
    {
        // The file that the name will become after the extension is added; it already exists.
        QFile existing(dir.filePath(QStringLiteral("clip.png.gif")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    SavePanelRequest save;
    save.directory = dir.path();
    save.allowedFileTypes = {QStringLiteral("gif")};
    QtPanelService panels;

    // Typed "clip.png", declined the replacement, then cancelled the panel.
    int panelsShown = 0, questions = 0;
    QString question;
    // The button the poll presses in the replace question; the second run switches it to Yes.
    QMessageBox::StandardButton reply = QMessageBox::No;
    bool cancelNext = true;
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    QObject::connect(poll.get(), &QTimer::timeout, poll.get(), [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog's own check only sees "clip.png", which does not exist, so this box can only
        // come from the service asking about "clip.png.gif".
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++questions;
            question = box->text();
            box->button(reply)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // The second time the panel appears after a decline, it is cancelled when cancelNext
            // is set.
            if (++panelsShown > 1 && cancelNext) {
                dialog->reject();
                return;
            }
            TypeFileName(dialog, dir.filePath(QStringLiteral("clip.png")));
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    poll->start();
    // Declining the replacement reopens the panel rather than returning; the cancel then gives no
    // value.
    EXPECT_FALSE(panels.runSavePanel(save).has_value());
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(question.contains(QStringLiteral("clip.png.gif"))) << question.toStdString();
    EXPECT_GE(panelsShown, 2);

    // The same, agreeing to replace it.
    panelsShown = questions = 0;
    reply = QMessageBox::Yes;
    cancelNext = false;
    // Agreeing to the replacement returns the extended path, with one question asked.
    EXPECT_EQ(panels.runSavePanel(save), dir.filePath(QStringLiteral("clip.png.gif")));
    EXPECT_EQ(questions, 1);
}

TEST(QtPanels, OpenPanelLeavesPassedOverFilesOut) {
    QTemporaryDir dir;
    for (const char* name : {"clip.mp4", "VTS_01_1.VOB", "title.vob"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QtPanelService panels;
    QStringList listed;
    bool looked = false;
    auto answer = WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The dialog lists files through its proxy model, so the proxy shows what the user would
        // see.
        QAbstractProxyModel* shown = dialog->proxyModel();
        // Lists the folder only once, though the action runs on each tick.
        if (shown != nullptr && !looked) {
            looked = true;
            // The folder is read in the background: wait for its three files.
            auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
            // The file model loads the folder in the background; waits up to 3 s until all three
            // files are in the source model before reading the proxy.
            SpinUntil(
                [&] {
                    const QModelIndex folder = files->index(dir.path());
                    return files->rowCount(folder) == 3;
                },
                3000);
            // Maps the folder into the proxy, so the rows counted are those left after filtering.
            const QModelIndex folder = shown->mapFromSource(files->index(dir.path()));
            for (int row = 0; row < shown->rowCount(folder); ++row)
                listed << shown->index(row, 0, folder).data().toString();
        }
        TypeFileName(dialog, dir.filePath(QStringLiteral("clip.mp4")));
        static_cast<QDialog*>(dialog)->accept();
    });
    OpenPanelRequest open;
    open.directory = dir.path();
    open.passedOverExtensions = {QStringLiteral("vob")};
    const std::optional<QStringList> chosen = panels.runOpenPanel(open);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringList{dir.filePath(QStringLiteral("clip.mp4"))});
    // Both ".VOB" and ".vob" files are left out; only the mp4 is listed.
    EXPECT_EQ(listed, QStringList{QStringLiteral("clip.mp4")});
}

TEST(QtPanels, FontAndColourPanelsStayOpenAndReportChanges) {
    QtPanelService panels;
    QFont picked;
    QFont start(QStringLiteral("DejaVu Sans"), 14);
    // The font panel is a window that stays up and contains a font chooser; changes in the chooser
    // go straight to the target.
    panels.orderFrontFontPanel(start, [&](const QFont& f) { picked = f; });
    ASSERT_NE(panels.fontPanel(), nullptr);
    EXPECT_TRUE(panels.fontPanel()->isVisible());
    // Showing the panel must not call the target: picked is still a default font.
    EXPECT_FALSE(picked != QFont());  // showing it chose nothing
    auto* chooser = panels.fontPanel()->findChild<QFontDialog*>();
    ASSERT_NE(chooser, nullptr);
    QFont bold = start;
    bold.setBold(true);
    chooser->setCurrentFont(bold);
    EXPECT_TRUE(picked.bold());

    QColor color;
    panels.setColorPanel(Qt::yellow, QStringLiteral("Background Color"),
                         [&](const QColor& c) { color = c; });
    ASSERT_NE(panels.colorPanel(), nullptr);
    // Preparing the colour panel creates it hidden, with the given title and no call to the
    // target.
    EXPECT_FALSE(panels.colorPanel()->isVisible());  // prepared, not shown
    EXPECT_EQ(panels.colorPanel()->windowTitle(), QStringLiteral("Background Color"));
    EXPECT_FALSE(color.isValid());
    panels.orderFrontColorPanel();
    EXPECT_TRUE(panels.colorPanel()->isVisible());
    // A change in the visible colour panel reaches the target at once.
    static_cast<QColorDialog*>(panels.colorPanel())->setCurrentColor(Qt::magenta);
    EXPECT_EQ(color, QColor(Qt::magenta));

    // The font panel's text colour button opens the colour panel.
    panels.colorPanel()->hide();
    // Clicks any button whose label starts with "Text Color"; afterwards the hidden colour panel
    // must be visible again.
    for (QPushButton* b : panels.fontPanel()->findChildren<QPushButton*>())
        if (b->text().startsWith(QStringLiteral("Text Color"))) b->click();
    EXPECT_TRUE(panels.colorPanel()->isVisible());
}

TEST(Sheets, ASheetIsModalToItsWindowAndEndsHidden) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QWidget sheet;
    sheet.resize(200, 100);
    // The sheet becomes a separate window owned by its parent and modal only to that window.
    BeginSheet(&sheet, &window);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.isWindow());
    EXPECT_EQ(sheet.parentWidget(), &window);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EndSheet(&sheet);
    EXPECT_FALSE(sheet.isVisible());
    // Null sheets are accepted by both calls.
    BeginSheet(nullptr, &window);
    EndSheet(nullptr);
}

}  // namespace
