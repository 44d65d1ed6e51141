// The overlay layers land in the GIF (and the preview) where they are on
// screen, for videos of every shape: the view shows a 4:3 or portrait video
// between bars, and what a crop frames, where a watermark and a text label
// sit and how large they are is measured on the view's own pixels and found
// again in the GIF at its scale.
#include "GIFRoadSupport.h"
#include "QtImageCompare.h"

#include <QLineEdit>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

using namespace gifroad;
using platform::NSMakeRect;
using platform::NSRect;

namespace {

struct Shape {
    const char* name;
    int width, height;  // the video's
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// Pixels of an RGB image that pass a test, as their bounding box (Qt
// coordinates) inside the area; a null rectangle when none does.
QRect BoxOf(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    QRect box;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

QImage FromGIF(const gif_test::ReadFrame& f) {
    return QImage(f.rgb.data(), f.width, f.height, f.width * 3, QImage::Format_RGB888).copy();
}

bool Magenta(QColor c) { return c.red() > 170 && c.green() < 100 && c.blue() > 170; }
bool NotRed(QColor c) { return c.red() < 205 || c.green() > 50 || c.blue() > 50; }

class Placement : public GIFRoad, public testing::WithParamInterface<Shape> {
protected:
    void SetUp() override {
        GIFRoad::SetUp();
        const Shape s = GetParam();
        launch();
        openAndPlay(fixtures::WriteMedia(e2e::Spec(50, false, s.width, s.height),
                                         std::string("placement-") + s.name));
        if (HasFatalFailure()) return;
        d().pause();
        seekWithSlider(1.0);
        // The paused frame on screen, and the picture between the bars.
        ASSERT_TRUE(e2e::WaitFor([&] {
            screen = shot();
            picture = BoxOf(screen, screen.rect(), [](QColor c) {
                return std::max({c.red(), c.green(), c.blue()}) > 90;
            });
            shown = e2e::ShownFrameIndex(view(), picture);
            return shown >= 0;
        })) << "no frame on screen";
    }

    QImage shot() { return app_test::Render(view()).convertToFormat(QImage::Format_RGB888); }
    // A rectangle of the screen (Qt coordinates of the view) in the
    // superview's unflipped coordinates, where the layers live.
    NSRect onStage(const QRect& r) {
        const NSRect F = view()->frame();
        const NSRect inView = platform::RectFromQt(QRectF(r), MainWindow::kVideoHeight);
        return NSMakeRect(inView.origin.x + F.origin.x, inView.origin.y + F.origin.y,
                          inView.size.width, inView.size.height);
    }
    // A rectangle of the screen at the scale of a picture of the size that
    // shows what `picture` shows.
    QRectF scaled(const QRect& r, double width, double height) const {
        const double kx = width / picture.width(), ky = height / picture.height();
        return QRectF((r.x() - picture.x()) * kx, (r.y() - picture.y()) * ky, r.width() * kx,
                      r.height() * ky);
    }
    // The preview of a GIF of one frame, the frame on screen, width x height.
    void preview(int width, int height) {
        useSize(width, height);
        useFrameCount(1, 20);
        const double t = (shown + 0.25) / kRate;
        setMarks(t, t + 0.04);
        d().createGIF();
    }
    // Saves it and reads its frame back.
    QImage save(const char* name) {
        const QString path = folder.path(QString::fromLatin1(name));
        saveAs(path);
        EXPECT_TRUE(waitForWrite());
        const gif_test::ReadGIF gif = gif_test::ReadBack(path);
        EXPECT_EQ(gif.frames.size(), 1u);
        return gif.frames.empty() ? QImage() : FromGIF(gif.frames[0]);
    }

    QImage screen;
    QRect picture;  // Qt coordinates of the view
    int shown = -1;
};

// Edges of two boxes within the tolerance.
void ExpectSameBox(const QRectF& expected, const QRect& found, double tolerance, const char* what) {
    ASSERT_FALSE(found.isNull()) << what << " not found";
    EXPECT_NEAR(found.left(), expected.left(), tolerance) << what;
    EXPECT_NEAR(found.right() + 1, expected.right(), tolerance) << what;
    EXPECT_NEAR(found.top(), expected.top(), tolerance) << what;
    EXPECT_NEAR(found.bottom() + 1, expected.bottom(), tolerance) << what;
}

TEST_P(Placement, TheCropStartsOnThePictureAndTheGIFShowsWhatItFrames) {
    view()->crop();
    LayerView* crop = view()->layer();
    ASSERT_NE(crop, nullptr);
    const NSRect start = crop->layerObj()->rectForKey("rect");
    const NSRect expected = onStage(picture);
    EXPECT_NEAR(start.origin.x, expected.origin.x, 1) << app_test::S(start);
    EXPECT_NEAR(start.origin.y, expected.origin.y, 1) << app_test::S(start);
    EXPECT_NEAR(start.size.width, expected.size.width, 1) << app_test::S(start);
    EXPECT_NEAR(start.size.height, expected.size.height, 1) << app_test::S(start);

    // A region off the centre: parts of all four quadrants and their codes.
    const QRect framed(picture.x() + picture.width() * 3 / 10, picture.y() + picture.height() / 5,
                       (picture.width() / 2) & ~1, (picture.height() / 2) & ~1);
    crop->setLayerObjWithRect(onStage(framed));
    view()->doneAction();
    preview(framed.width() / 2, framed.height() / 2);
    const QImage gif = save("framed.gif");
    ASSERT_FALSE(gif.isNull());
    const QImage region =
        shot().copy(framed).scaled(gif.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_GE(qt_test::Psnr(region, gif), 24.0) << "the GIF shows another region than the one framed";
}

TEST_P(Placement, AWatermarkAndATextLabelKeepTheirPlaceAndSize) {
    const int w = static_cast<int>(std::lround(picture.width() / 2.0)), h = picture.height() / 2;
    // The watermark in the flat band at the bottom of the picture.
    const QString mark = folder.path("mark.png");
    ASSERT_TRUE(gif_test::SolidImage(40, 24, 0xffff00ff).save(mark));
    panels->answerOpenPanel({mark});
    view()->createWatermark();
    ASSERT_NE(view()->layer(), nullptr);
    view()->layer()->setLayerObjWithRect(
        onStage(QRect(picture.x() + picture.width() / 16,
                      picture.bottom() + 1 - picture.height() / 16 - 24, 40, 24)));
    view()->doneAction();

    // The label in the flat band at the top of the red quarter.
    view()->createText();
    LayerView* text = view()->layer();
    ASSERT_NE(text, nullptr);
    d().outlets().helpTextField->setText(QStringLiteral("Hi"));
    const NSRect grown = text->layerObj()->rectForKey("rect");
    text->setLayerObjWithRect(
        onStage(QRect(picture.x() + picture.width() / 12 - 8, picture.y() + 6 - 8,
                      static_cast<int>(grown.size.width), static_cast<int>(grown.size.height))));
    view()->doneAction();

    const QImage onScreen = shot();
    const QRect band(picture.x() + 2, picture.y() + 2, picture.width() / 2 - 8,
                     picture.height() * 14 / 100);
    const QRect markOnScreen = BoxOf(onScreen, picture, Magenta);
    const QRect labelOnScreen = BoxOf(onScreen, band, NotRed);
    ASSERT_FALSE(markOnScreen.isNull());
    ASSERT_FALSE(labelOnScreen.isNull());
    ASSERT_GT(labelOnScreen.width(), 10);

    // The preview pane shows them at its own scale.
    preview(w, h);
    ASSERT_TRUE(sheetShown());
    PreviewGIFView* pane = d().outlets().GIFImageView;
    d().notiUpdateGIF(d().GIFTimer());
    const QImage inPane = app_test::Render(pane).convertToFormat(QImage::Format_RGB888);
    const double pw = pane->width(), ph = pane->height();
    ExpectSameBox(scaled(markOnScreen, pw, ph), BoxOf(inPane, inPane.rect(), Magenta), 2,
                  "watermark in the preview");
    ExpectSameBox(scaled(labelOnScreen, pw, ph),
                  BoxOf(inPane, scaled(band, pw, ph).toAlignedRect(), NotRed), 2,
                  "text label in the preview");

    // The GIF, at half the size of the picture on screen.
    const QImage gif = save("layers.gif");
    ASSERT_FALSE(gif.isNull());
    ExpectSameBox(scaled(markOnScreen, w, h), BoxOf(gif, gif.rect(), Magenta), 2, "watermark");
    ExpectSameBox(scaled(labelOnScreen, w, h),
                  BoxOf(gif, scaled(band, w, h).toAlignedRect(), NotRed), 2, "text label");
}

INSTANTIATE_TEST_SUITE_P(Shapes, Placement,
                         testing::Values(Shape{"FourThree", 320, 240},
                                         Shape{"SixteenNine", 320, 180},
                                         Shape{"Portrait", 180, 320}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
