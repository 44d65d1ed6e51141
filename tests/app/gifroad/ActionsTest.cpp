// The delegate's remaining actions end to end: the font and colour panels
// style the text layer and the GIF shows it; the about window, the web and
// help pages; choosing a file for the simple player.
#include "GIFRoadSupport.h"

#include "platform/Panels.h"
#include "platform/Text.h"

#include <QAction>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>

namespace gifroad {
namespace {

using platform::NSMakeRect;
using platform::NSRect;
using Kind = platform::ScriptedPanelService::Kind;

class Actions : public GIFRoad {
protected:
    platform::AttributedString fieldText() {
        return platform::AttributedStringValue(d().outlets().helpTextField.data());
    }
    int countRequests(Kind kind) const {
        int n = 0;
        for (const auto& r : panels->requests()) n += r.kind == kind;
        return n;
    }
};

TEST_F(Actions, FontAndColourPanelsStyleTheTextAndTheGIFShowsIt) {
    useFrameCount(2, 20);
    launch();
    openWithMarks(FourSeconds(), 0.42, 1.42);
    const NSRect F = view()->frame();
    const double vx = F.origin.x, vy = F.origin.y;
    view()->createText();
    LayerView* text = view()->layer();
    ASSERT_NE(text, nullptr);
    text->setLayerObjWithRect(NSMakeRect(vx + 200, vy + 296, 240, 64));
    const double widthBefore =
        platform::AttributedStringValue(d().outlets().helpTextField.data()).size().width;

    // The font panel starts at the field's font and prepares the colour panel
    // for the text colour, starting at the text's colour (white).
    d().orderFrontFontPanel();
    ASSERT_EQ(countRequests(Kind::FontPanel), 1);
    EXPECT_EQ(panels->colorPanelTitle(), QStringLiteral("Foreground Color"));
    EXPECT_EQ(panels->colorPanelColor(), QColor(Qt::white));
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPixelSize(34);
    chosen.setBold(true);
    panels->userChoosesFont(chosen);
    panels->userChoosesColor(QColor(0, 0, 255));
    EXPECT_EQ(fieldText().font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fieldText().foregroundColor, QColor(0, 0, 255));

    // The background colour panel: its own title, shown; the text keeps its colour.
    d().orderBackgroundColorPanel();
    EXPECT_EQ(panels->colorPanelTitle(), QStringLiteral("Background Color"));
    panels->userChoosesColor(QColor(255, 255, 255));
    EXPECT_EQ(fieldText().backgroundColor, QColor(255, 255, 255));
    EXPECT_EQ(fieldText().foregroundColor, QColor(0, 0, 255));
    EXPECT_GT(fieldText().size().width, widthBefore);

    view()->doneAction();
    const auto model = text->layerObj();
    const auto attributed = model->objectForKey("attributed").value<platform::AttributedString>();
    EXPECT_EQ(attributed.font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(attributed.foregroundColor, QColor(0, 0, 255));
    EXPECT_EQ(attributed.backgroundColor, QColor(255, 255, 255));
    const NSRect textRect = model->rectForKey("textRect");

    d().createGIF();
    const QString path = folder.path("styled.gif");
    saveAs(path);
    ASSERT_TRUE(waitForWrite());
    const gif_test::ReadGIF gif = gif_test::ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 2u);
    // The 4:3 picture at (80, 0, 480, 360) of the 640 x 360 video view -> GIF
    // 240 x 180: x - 80 and y times 0.5.
    const int left = static_cast<int>((textRect.origin.x - vx - 80) * 0.5);
    const int right = static_cast<int>(left + textRect.size.width * 0.5);
    const int top = static_cast<int>(180 - (textRect.origin.y - vy + textRect.size.height) * 0.5);
    const int bottom = static_cast<int>(top + textRect.size.height * 0.5);
    for (const gif_test::ReadFrame& f : gif.frames) {
        int white = 0, blue = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, 180); ++y)
            for (int x = std::max(left, 0); x < std::min(right, 240); ++x) {
                const uint8_t* px = f.at(x, y);
                if (px[0] > 215 && px[1] > 215 && px[2] > 215) ++white;
                if (px[0] < 60 && px[1] < 60 && px[2] > 195) ++blue;
            }
        EXPECT_GT(white, 30) << "no white background behind the text";
        EXPECT_GT(blue, 10) << "no blue text";
    }
}

// The font panel of the desktop (Qt's font chooser) over the text layer's
// field: it shows the text's family, style and size, and what the user
// changes there changes only that in the text.
class FontPanel : public Actions {
protected:
    void SetUp() override {
        Actions::SetUp();
        launch();
        view()->createText();
        qtPanels = std::make_shared<platform::QtPanelService>();
        platform::PanelService::setShared(qtPanels);
        d().orderFrontFontPanel();
        ASSERT_NE(qtPanels->fontPanel(), nullptr);
        chooser = qtPanels->fontPanel()->findChild<QFontDialog*>();
        ASSERT_NE(chooser, nullptr);
        lists = chooser->findChildren<QListView*>();
        ASSERT_EQ(lists.size(), 3);  // families, styles, sizes
    }
    void TearDown() override {
        platform::PanelService::setShared(nullptr);
        qtPanels.reset();
        Actions::TearDown();
    }
    // Picks the entry in the panel's list of families (0), styles (1) or
    // sizes (2), as a click there does.
    void pick(int list, const QString& entry) {
        QAbstractItemModel* model = lists[list]->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == entry) {
                lists[list]->setCurrentIndex(model->index(row, 0));
                return;
            }
        FAIL() << entry.toStdString() << " is not in list " << list;
    }
    QFont fieldFont() { return d().outlets().helpTextField->font(); }
    std::string panelStyle() { return chooser->currentFont().styleName().toStdString(); }

    std::shared_ptr<platform::QtPanelService> qtPanels;
    QFontDialog* chooser = nullptr;
    QList<QListView*> lists;
};

TEST_F(FontPanel, ShowsTheTextsFamilyStyleAndSize) {
    // The field's font from the window's style: bold, 22 px, in the family
    // the desktop's sans serif stands for.
    const QFont text = fieldFont();
    ASSERT_TRUE(text.bold());
    ASSERT_EQ(text.pixelSize(), 22);
    const QFontInfo face(text);
    const QFont shown = chooser->currentFont();
    EXPECT_EQ(shown.family(), face.family());
    EXPECT_EQ(shown.styleName(), QStringLiteral("Bold"));
    EXPECT_EQ(shown.pointSize(), qRound(face.pointSizeF()));
    EXPECT_TRUE(panels->problems().isEmpty());
}

TEST_F(FontPanel, AChosenFamilyKeepsTheStyleAndTheSize) {
    pick(0, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(panelStyle(), "Bold");
    EXPECT_EQ(fieldFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(fieldFont().bold());
    EXPECT_FALSE(fieldFont().italic());
    EXPECT_EQ(fieldFont().pixelSize(), 22);

    // A style changes the style only, and the next family keeps it where it
    // has it (italic is oblique there) ...
    pick(1, QStringLiteral("Bold Italic"));
    EXPECT_TRUE(fieldFont().bold());
    EXPECT_TRUE(fieldFont().italic());
    EXPECT_EQ(fieldFont().pixelSize(), 22);
    pick(0, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(panelStyle(), "Bold Oblique");
    EXPECT_TRUE(fieldFont().bold());
    EXPECT_TRUE(fieldFont().italic());

    // ... or takes the closest one where it has not: no condensed faces in
    // the monospaced family, so its bold one.
    pick(1, QStringLiteral("Condensed Bold"));
    EXPECT_FALSE(fieldFont().italic());
    pick(0, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(panelStyle(), "Bold");
    EXPECT_EQ(fieldFont().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(fieldFont().bold());
    EXPECT_FALSE(fieldFont().italic());
    EXPECT_EQ(fieldFont().pixelSize(), 22);

    // A size changes the size only.
    pick(2, QStringLiteral("28"));
    EXPECT_EQ(fieldFont().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(fieldFont().bold());
    EXPECT_EQ(QFontInfo(fieldFont()).pointSize(), 28);
}

TEST_F(Actions, AnEmptyTextTakesNoStyleAndThePanelsStartAtWhite) {
    launch();
    d().outlets().helpTextField->setText(QString());
    const platform::AttributedString before = fieldText();
    d().orderBackgroundColorPanel();
    EXPECT_EQ(panels->colorPanelColor(), QColor(Qt::white));
    panels->userChoosesColor(QColor(255, 0, 0));
    d().changeFont(QFont(QStringLiteral("DejaVu Serif")));
    d().changeColor(QColor(0, 255, 0));
    EXPECT_EQ(fieldText(), before);
}

TEST_F(Actions, AboutWindowComesToTheFront) {
    launch();
    ASSERT_TRUE(d().outlets().aboutWindow);
    EXPECT_FALSE(d().outlets().aboutWindow->isVisible());
    d().showAbout();
    EXPECT_TRUE(d().outlets().aboutWindow->isVisible());
}

TEST_F(Actions, WebsiteAndHelpOpenInTheBrowser) {
    launch();
    d().showWebsite();
    d().showLoopsmithHelp();
    ASSERT_EQ(workspace->openedURLs.size(), 2);
    EXPECT_EQ(workspace->openedURLs[0], QUrl(QVRAppDelegate::WebsiteAddress()));
    EXPECT_EQ(workspace->openedURLs[1], QUrl(QVRAppDelegate::HelpAddress()));
    EXPECT_TRUE(workspace->openedURLs[0].isValid());
    EXPECT_NE(workspace->openedURLs[0], workspace->openedURLs[1]);
    EXPECT_TRUE(alerts().empty());
}

// A desktop where nothing opens web pages: the menu items tell the address.
TEST_F(Actions, WhereNoBrowserOpensThePageAnAlertGivesItsAddress) {
    workspace->refusesURLs = true;
    launch();
    panels->answerAlert("OK");
    panels->answerAlert("OK");
    window().findChild<QAction*>("websiteItem")->trigger();
    window().findChild<QAction*>("helpItem")->trigger();
    EXPECT_EQ(workspace->openedURLs.size(), 2);
    const auto told = alerts();
    ASSERT_EQ(told.size(), 2u);
    const QString addresses[] = {QVRAppDelegate::WebsiteAddress(), QVRAppDelegate::HelpAddress()};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(told[i].title.toStdString(), "Warning");
        EXPECT_EQ(told[i].text.toStdString(), "No browser could open the page.");
        EXPECT_EQ(told[i].informativeText.toStdString(),
                  "Its address is " + addresses[i].toStdString());
        EXPECT_EQ(told[i].window, &window());
    }
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join("; ").toStdString();
}

TEST_F(Actions, PlayerBrowsePutsTheChosenFileInTheLabel) {
    launch();
    d().outlets().label->setText(QStringLiteral("before"));
    panels->answerCancel();
    d().qbplaybrowse();
    EXPECT_EQ(d().outlets().label->text(), QStringLiteral("before"));
    panels->answerOpenPanel({QStringLiteral("/videos/one.mkv")});
    d().qbplaybrowse();
    EXPECT_EQ(d().outlets().label->text(), QStringLiteral("/videos/one.mkv"));
    ASSERT_EQ(countRequests(Kind::OpenPanel), 2);
    const platform::OpenPanelRequest& r = panels->requests().back().open;
    EXPECT_TRUE(r.canChooseFiles);
    EXPECT_FALSE(r.canChooseDirectories);
    EXPECT_FALSE(r.allowsMultipleSelection);
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join("; ").toStdString();
}

}  // namespace
}  // namespace gifroad
