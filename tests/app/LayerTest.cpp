// Overlay layers: the model's handles, editing with the mouse (moves,
// resizes, clamping), text layers following their field, and the video
// view's editing actions around them.
#include "AppTestSupport.h"
#include "VideoWindowFixture.h"

#include "app/LayerObject.h"
#include "app/LayerView.h"
#include "app/MyOpenGLView.h"
#include "app/ViewGeometry.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"
#include "platform/Text.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using namespace app_test;

namespace {

NSRect RectOf(const LayerView* view, const char* key) {
    return view->layerObj()->rectForKey(QLatin1String(key));
}

TEST(LayerObject, HandlesOfARectangleFollowTheTable) {
    LayerObject layer;
    layer.setControlDictWithRect(NSMakeRect(20, 40, 400, 300), QString());
    struct {
        const char* key;
        NSRect rect;
    } cases[] = {
        {"rect", NSMakeRect(20, 40, 400, 300)},     {"topLeft", NSMakeRect(12, 332, 16, 16)},
        {"bottom", NSMakeRect(28, 32, 384, 16)},    {"left", NSMakeRect(12, 48, 16, 284)},
        {"leftBottom", NSMakeRect(12, 32, 16, 16)}, {"top", NSMakeRect(28, 332, 384, 16)},
        {"right", NSMakeRect(412, 48, 16, 284)},    {"rightBottom", NSMakeRect(412, 32, 16, 16)},
        {"topRight", NSMakeRect(412, 332, 16, 16)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(layer.rectForKey(QLatin1String(c.key))), S(c.rect)) << c.key;
    EXPECT_EQ(layer.objectForKey(QStringLiteral("rect")).toString(),
              QStringLiteral("{{20, 40}, {400, 300}}"));

    // A corner named as the key is stored enlarged; an edge never is.
    layer.setControlDictWithRect(NSMakeRect(20, 40, 400, 300), QStringLiteral("topRight"));
    EXPECT_EQ(S(layer.rectForKey(QStringLiteral("topRight"))), S(NSMakeRect(409, 329, 22, 22)));
    EXPECT_EQ(S(layer.rectForKey(QStringLiteral("topLeft"))), S(NSMakeRect(12, 332, 16, 16)));
    layer.setControlDictWithRect(NSMakeRect(20, 40, 400, 300), QStringLiteral("right"));
    EXPECT_EQ(S(layer.rectForKey(QStringLiteral("right"))), S(NSMakeRect(412, 48, 16, 284)));
}

TEST(LayerObject, TextLayersStoreNoHandles) {
    LayerObject layer;
    layer.setType(LayerObject::Text);
    layer.setControlDictWithRect(NSMakeRect(12, 32, 136, 40), QStringLiteral("topLeft"));
    EXPECT_EQ(layer.controlDict().keys(), QStringList{QStringLiteral("rect")});
}

// A window with the video view at the frame (20, 40, 400, 300) of its
// 440 × 380 content, the text field, the editing toolbar (with a remove
// button) and the playback controls.
class LayerEditing : public VideoWindowTest {
protected:
    void SetUp() override {
        VideoWindowTest::SetUp();
        field = new QLineEdit(window.get());
        field->setGeometry(300, 0, 120, 24);
        toolbar = new QWidget(window.get());
        toolbar->setGeometry(10, 340, 200, 30);
        removeButton = new QPushButton(QStringLiteral("Remove"), toolbar);
        removeButton->setGeometry(0, 0, 80, 30);
        QObject::connect(removeButton.data(), &QPushButton::clicked, video,
                         [this] { video->removeAction(); });
        tools = new QWidget(window.get());
        tools->setGeometry(220, 340, 200, 30);
        video->setHelpTextField(field);
        video->setToolbarView(toolbar);
        video->setPlayToolView(tools);
        window->show();
    }

    // A press, drags by the given steps and a release, in the layer view's
    // (the window's) unflipped coordinates.
    static void Drag(LayerView* view, NSPoint from, const std::vector<NSPoint>& steps) {
        Press(view, from);
        NSPoint p = from;
        for (const NSPoint& d : steps) {
            p = NSMakePoint(p.x + d.x, p.y + d.y);
            DragTo(view, p);
        }
        Release(view, p);
    }

    QPointer<QLineEdit> field;
    QPointer<QWidget> toolbar;
    QPointer<QPushButton> removeButton;
    QPointer<QWidget> tools;
};

TEST_F(LayerEditing, CropStartsOverTheWholePictureAndIsEditedOnScreen) {
    ASSERT_EQ(S(video->frame()), S(NSMakeRect(20, 40, 400, 300)));
    int editing = 0;
    QObject::connect(video, &MyOpenGLView::editingChanged, video, [&editing] { ++editing; });
    video->crop();
    LayerView* crop = video->layer();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(video->layers(), QList<LayerView*>{crop});
    EXPECT_EQ(S(RectOf(crop, "rect")), S(NSMakeRect(20, 40, 400, 300)));
    EXPECT_EQ(S(RectOf(crop, "topLeft")), S(NSMakeRect(12, 332, 16, 16)));
    EXPECT_EQ(S(RectOf(crop, "bottom")), S(NSMakeRect(28, 32, 384, 16)));

    // On top of the video, covering the window, with the toolbar inside.
    EXPECT_EQ(crop->parentWidget(), window.get());
    EXPECT_TRUE(crop->isVisible());
    EXPECT_EQ(crop->geometry(), window->rect());
    EXPECT_EQ(toolbar->parentWidget(), crop);
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(tools->isVisible());
    EXPECT_TRUE(video->isCropping());
    EXPECT_FALSE(video->validateToolbarItem());
    EXPECT_EQ(editing, 1);

    video->doneAction();
    EXPECT_FALSE(crop->isVisible());
    EXPECT_FALSE(crop->layerObj()->isEditing());
    EXPECT_TRUE(tools->isVisible());
    EXPECT_TRUE(video->validateToolbarItem());
    EXPECT_FALSE(video->isCropping());
    EXPECT_EQ(video->layer(), nullptr);
    EXPECT_EQ(editing, 2);

    // Crop again: the same layer, with the rectangle it had.
    video->crop();
    EXPECT_EQ(video->layer(), crop);
    EXPECT_EQ(video->layers().size(), 1);
    EXPECT_TRUE(crop->layerObj()->isEditing());
    video->doneAction();
    EXPECT_EQ(video->layers().size(), 1);
}

TEST_F(LayerEditing, PressingACornerEnlargesItUntilReleasedInside) {
    video->crop();
    LayerView* crop = video->layer();
    Press(crop, NSMakePoint(20, 340));  // the top-left corner
    EXPECT_EQ(crop->controlName(), QStringLiteral("topLeft"));
    EXPECT_EQ(S(RectOf(crop, "topLeft")), S(NSMakeRect(9, 329, 22, 22)));
    Release(crop, NSMakePoint(20, 340));
    EXPECT_EQ(S(RectOf(crop, "topLeft")), S(NSMakeRect(12, 332, 16, 16)));
    EXPECT_TRUE(crop->controlName().isNull());

    // Dragged up past the bounds: the rectangle stops while the pointer goes
    // on, so the release lands outside the corner, which stays enlarged.
    Drag(crop, NSMakePoint(20, 340), {NSMakePoint(0, 20)});
    const NSRect r = RectOf(crop, "rect");
    EXPECT_EQ(S(RectOf(crop, "topLeft")),
              S(NSMakeRect(r.origin.x - 11, r.origin.y + r.size.height - 11, 22, 22)));
    // Stored again without that key: back to 16 × 16.
    crop->setLayerObjWithRect(r);
    EXPECT_EQ(RectOf(crop, "topLeft").size.width, 16);
}

TEST_F(LayerEditing, DragsAreClampedToTheVideoOrEightPastItForTextAndWatermarks) {
    // Crop: moved left and down far past the edges, it stays on the picture.
    video->crop();
    LayerView* crop = video->layer();
    crop->setLayerObjWithRect(NSMakeRect(100, 100, 100, 50));
    Drag(crop, NSMakePoint(150, 125), {NSMakePoint(-30, 0), NSMakePoint(-200, -300)});
    EXPECT_EQ(S(RectOf(crop, "rect")), S(NSMakeRect(20, 40, 100, 50)));
    video->doneAction();

    // Watermark: 8 past the edges.
    LayerView* mark = addWatermark(50, 20);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(20, 40, 50, 20)));
    Drag(mark, NSMakePoint(45, 50), {NSMakePoint(-100, -100)});
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(12, 32, 50, 20)));
    Drag(mark, NSMakePoint(37, 42), {NSMakePoint(1000, 1000)});
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(378, 328, 50, 20)));
    video->doneAction();

    // Text: the same bounds as a watermark.
    video->createText();
    LayerView* text = video->layer();
    const NSRect start = RectOf(text, "rect");
    const NSPoint inside =
        NSMakePoint(start.origin.x + 3, start.origin.y + 3);  // in "rect", beside the field
    Drag(text, inside, {NSMakePoint(-50, -50)});
    EXPECT_EQ(S(RectOf(text, "rect")), S(NSMakeRect(12, 32, start.size.width, start.size.height)));
    Drag(text, inside, {NSMakePoint(500, 0)});
    EXPECT_EQ(RectOf(text, "rect").origin.x, 428 - start.size.width);
}

TEST_F(LayerEditing, ALayerWiderThanTheBoundsIsNarrowedAndThenPulledIn) {
    LayerView* mark = addWatermark(500, 100);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(20, 40, 500, 100)));
    Press(mark, NSMakePoint(200, 90));
    ASSERT_EQ(mark->controlName(), QStringLiteral("rect"));
    DragTo(mark, NSMakePoint(201, 90));
    // Right edge onto the bounds' (428), then narrowed to their width (416):
    // it sticks out on the left for this event.
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(-72, 40, 416, 100)));
    DragTo(mark, NSMakePoint(202, 90));
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(12, 40, 416, 100)));
    Release(mark, NSMakePoint(202, 90));
}

TEST_F(LayerEditing, ADragThatLeavesNoWidthOrHeightChangesNothing) {
    LayerView* mark = addWatermark(50, 20);
    ASSERT_NE(mark, nullptr);
    const NSRect before = RectOf(mark, "rect");
    Press(mark, NSMakePoint(15, 50));  // the left edge handle
    ASSERT_EQ(mark->controlName(), QStringLiteral("left"));
    DragTo(mark, NSMakePoint(75, 50));  // further right than the layer is wide
    EXPECT_EQ(S(RectOf(mark, "rect")), S(before));
    Release(mark, NSMakePoint(75, 50));

    Press(mark, NSMakePoint(45, 60));  // the top edge handle
    ASSERT_EQ(mark->controlName(), QStringLiteral("top"));
    DragTo(mark, NSMakePoint(45, 55));  // a resize that leaves some height works
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(20, 40, 50, 15)));
    DragTo(mark, NSMakePoint(45, 35));  // down by more than is left
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(20, 40, 50, 15)));
    Release(mark, NSMakePoint(45, 35));

    // A press outside every rectangle takes nothing; its drag does nothing.
    Drag(mark, NSMakePoint(300, 250), {NSMakePoint(20, 20)});
    EXPECT_EQ(S(RectOf(mark, "rect")), S(NSMakeRect(20, 40, 50, 15)));
}

TEST_F(LayerEditing, OverlappingHandlesGoToTheFirstKeyInDictionaryOrder) {
    LayerView* mark = addWatermark(10, 40);  // narrower than a handle
    ASSERT_NE(mark, nullptr);
    struct {
        NSPoint at;
        const char* taken;
    } cases[] = {
        {NSMakePoint(25, 50), "left"},        // also in "right"
        {NSMakePoint(25, 40), "leftBottom"},  // also in "rightBottom"
        {NSMakePoint(25, 78), "topLeft"},     // also in "topRight"
        {NSMakePoint(35, 50), "right"},       // only there
    };
    for (const auto& c : cases) {
        Press(mark, c.at);
        EXPECT_EQ(mark->controlName().toStdString(), c.taken) << c.at.x << "," << c.at.y;
        Release(mark, c.at);
    }
}

TEST_F(LayerEditing, ATextLayerFollowsItsFieldAndRendersItsText) {
    video->createText();
    LayerView* text = video->layer();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->layerObj()->type(), LayerObject::Text);
    // The field's size grown by 8 on every side, from the video's origin.
    EXPECT_EQ(S(RectOf(text, "rect")), S(NSMakeRect(12, 32, 136, 40)));
    EXPECT_EQ(field->parentWidget(), text);
    EXPECT_EQ(S(ViewFrame(field)), S(NSMakeRect(20, 40, 120, 24)));
    EXPECT_TRUE(text->isObservingText());

    QFont font = field->font();
    font.setPixelSize(18);
    field->setFont(font);
    field->setText(QStringLiteral("Hello there"));
    const AttributedString typed = AttributedStringValue(field);
    const NSSize size = typed.size();
    const NSRect fieldFrame = ViewFrame(field);
    EXPECT_EQ(fieldFrame.origin.x, 20);  // the origin stays
    EXPECT_EQ(fieldFrame.origin.y, 40);
    EXPECT_EQ(fieldFrame.size.width, std::ceil(size.width + 8));
    EXPECT_EQ(fieldFrame.size.height, std::ceil(size.height));
    EXPECT_EQ(S(RectOf(text, "rect")), S(NSInsetRect(fieldFrame, -8, -8)));
    EXPECT_EQ(S(RectOf(text, "textRect")), S(fieldFrame));
    EXPECT_EQ(text->layerObj()
                  ->objectForKey(QStringLiteral("attributed"))
                  .value<AttributedString>()
                  .string,
              QStringLiteral("Hello there"));
    const QImage picture =
        text->layerObj()->objectForKey(QStringLiteral("textImage")).value<QImage>();
    EXPECT_EQ(picture.width(), fieldFrame.size.width);
    EXPECT_EQ(picture.height(), fieldFrame.size.height);
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) inked += qAlpha(picture.pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);

    // Done: the text is kept, the field leaves the window's layers, and the
    // video view draws the text picture itself.
    video->doneAction();
    EXPECT_FALSE(text->isObservingText());
    EXPECT_NE(field->parentWidget(), text);
    EXPECT_FALSE(field->isVisible());
    ASSERT_FALSE(field.isNull());
    field->setText(QStringLiteral("changed later"));
    EXPECT_EQ(text->layerObj()
                  ->objectForKey(QStringLiteral("attributed"))
                  .value<AttributedString>()
                  .string,
              QStringLiteral("Hello there"));
}

TEST_F(LayerEditing, AClickOnTheVideoEditsTheFirstLayerUnderIt) {
    LayerView* mark = addWatermark(20, 20);
    video->doneAction();
    video->createText();
    LayerView* text = video->layer();
    field->setText(QStringLiteral("Overlap"));
    video->doneAction();
    video->crop();
    video->doneAction();
    ASSERT_EQ(video->layers().size(), 3);
    ASSERT_EQ(video->layers().first(), mark);

    // Both the watermark and the text cover (10, 10) of the video view.
    Click(video, NSMakePoint(10, 10));
    EXPECT_EQ(video->layer(), mark);
    EXPECT_TRUE(mark->layerObj()->isEditing());
    EXPECT_TRUE(mark->isVisible());
    EXPECT_TRUE(video->isEditing());
    video->doneAction();

    // A click the text alone covers: the text goes back into its field.
    const NSRect t = RectOf(text, "rect");
    field->setText(QString());
    Click(video, NSMakePoint(t.origin.x + t.size.width - 5 - 20, t.origin.y + 3 - 40));
    EXPECT_EQ(video->layer(), text);
    EXPECT_EQ(field->text(), QStringLiteral("Overlap"));
    EXPECT_EQ(field->parentWidget(), text);
    EXPECT_TRUE(text->isObservingText());
    video->doneAction();

    // A click on the crop area alone picks nothing.
    Click(video, NSMakePoint(390, 290));
    EXPECT_EQ(video->layer(), nullptr);
    EXPECT_FALSE(video->isEditing());
}

TEST_F(LayerEditing, StartingAnEditFinishesTheOneOnScreen) {
    video->crop();
    LayerView* crop = video->layer();
    video->createText();
    LayerView* text = video->layer();
    ASSERT_NE(text, crop);
    EXPECT_FALSE(crop->isVisible());
    EXPECT_FALSE(crop->layerObj()->isEditing());
    EXPECT_EQ(toolbar->parentWidget(), text);
    int onScreen = 0;
    for (QObject* child : window->children())
        if (auto* view = qobject_cast<LayerView*>(child); view != nullptr && view->isVisible())
            ++onScreen;
    EXPECT_EQ(onScreen, 1);

    // And done or remove then leaves nothing over the video.
    video->removeAction();
    DrainEvents();
    for (QObject* child : window->children())
        if (auto* view = qobject_cast<LayerView*>(child)) {
            EXPECT_FALSE(view->isVisible());
        }
    EXPECT_EQ(video->layers(), QList<LayerView*>{crop});
}

TEST_F(LayerEditing, RemoveFromTheToolbarDeletesTheLayerViewAndKeepsTheControls) {
    video->createText();
    QPointer<LayerView> text = video->layer();
    field->setText(QStringLiteral("Gone"));
    ASSERT_EQ(removeButton->window(), window.get());
    // The remove button lies inside the layer view being removed.
    ASSERT_TRUE(text->isAncestorOf(removeButton));
    const QPoint centre = removeButton->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, removeButton->mapToGlobal(centre),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, removeButton->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(removeButton, &press);
    QApplication::sendEvent(removeButton, &release);

    EXPECT_TRUE(video->layers().isEmpty());
    EXPECT_EQ(video->layer(), nullptr);
    EXPECT_FALSE(video->isEditing());
    EXPECT_TRUE(tools->isVisible());
    DrainEvents();
    EXPECT_TRUE(text.isNull());
    // The shared field and toolbar outlive it, out of sight, no longer observed.
    ASSERT_FALSE(field.isNull());
    ASSERT_FALSE(toolbar.isNull());
    EXPECT_FALSE(field->isVisible());
    EXPECT_FALSE(toolbar->isVisible());
    field->setText(QStringLiteral("typed after"));
    video->createText();
    EXPECT_EQ(toolbar->parentWidget(), video->layer());
    EXPECT_EQ(field->parentWidget(), video->layer());
}

TEST_F(LayerEditing, AWatermarkNeedsAPicture) {
    const QString notPicture = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    panels->answerOpenPanel({notPicture});
    panels->answerAlert(QStringLiteral("OK"));
    video->createWatermark();
    EXPECT_EQ(video->layer(), nullptr);
    EXPECT_TRUE(video->layers().isEmpty());
    ASSERT_EQ(panels->requests().size(), 2u);
    EXPECT_FALSE(panels->requests()[0].open.canChooseDirectories);
    EXPECT_FALSE(panels->requests()[0].open.allowsMultipleSelection);
    EXPECT_EQ(panels->requests()[1].alert.text,
              notPicture + QStringLiteral(" is not a valid picture format"));
    EXPECT_EQ(panels->requests()[1].alert.title, QStringLiteral("Warning"));

    // A cancelled panel leaves the edit on screen as it was.
    video->crop();
    LayerView* crop = video->layer();
    panels->answerCancel();
    video->createWatermark();
    EXPECT_EQ(video->layer(), crop);
    EXPECT_TRUE(crop->isVisible());
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join(u'\n').toStdString();
}

TEST_F(LayerEditing, ALayerViewDestroyedElsewhereLeavesTheList) {
    video->crop();
    video->doneAction();
    LayerView* mark = addWatermark(30, 30);
    ASSERT_EQ(video->layers().size(), 2);
    delete mark;  // for example with the window it was shown in
    EXPECT_EQ(video->layers().size(), 1);
    EXPECT_EQ(video->layer(), nullptr);
    EXPECT_FALSE(video->isEditing());
    QImage image = Render(video);  // draws the remaining layers only
    EXPECT_FALSE(image.isNull());
}

}  // namespace
