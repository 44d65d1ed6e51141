// The delegate's remaining actions end to end: the font and colour panels
// style the text layer and the GIF shows it; the about window, the web and
// help pages; choosing a file for the simple player.
#include "GIFRoadSupport.h"

#include "platform/Text.h"

#include <QLineEdit>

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
    // Video view 640 x 360 -> GIF 240 x 180: x times 0.375, y times 0.5.
    const int left = static_cast<int>((textRect.origin.x - vx) * 0.375);
    const int right = static_cast<int>(left + textRect.size.width * 0.375);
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
