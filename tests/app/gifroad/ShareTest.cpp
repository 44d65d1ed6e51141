// The sharing road with sharing services the tests provide: the description
// window, the temporary GIF, the size rule with its save-as offer, the post
// and the upload's reply that sends it through the service of the tag.
#include "GIFRoadSupport.h"

#include "app/gif/GIFWriter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <unistd.h>

using namespace gifroad;
using app_test::DrainEvents;
using gif_test::ReadBack;

namespace {

// Five sharing service names, in the order of the share tags 0 to 4. The recording provider is
// built from this list, and TheTagChoosesTheService expects every tag outside 0 to 3 to fall on
// the last name.
const QStringList kServices{"com.apple.share.Messages.compose", "com.apple.share.Facebook.post",
                            "com.apple.share.Twitter.post", "com.apple.share.SinaWeibo.post",
                            "com.apple.share.Mail.compose"};

// Each test starts with a new recording provider installed as the platform's sharing provider and
// with no temporary GIFs left from earlier tests. Counts such as performed().size() and
// temporaryGIFs().size() therefore start at zero.
class Share : public GIFRoad {
protected:
    void SetUp() override {
        GIFRoad::SetUp();
        provider = std::make_shared<platform::RecordingSharingProvider>(kServices);
        platform::SetSharingServiceProvider(provider);
        // Earlier tests leave their shared GIFs in the temporary directory. Clearing them here
        // lets TwoSharesInTheSameSecond expect exactly two files and lets the failure and cancel
        // tests expect none.
        for (const QString& name : temporaryGIFs())
            QFile::remove(platform::TemporaryDirectory() + name);
    }

    QAbstractButton* shareButton(int tag) {
        // A child whose "tag" property is unset reads as 0 through QVariant::toInt, so it would
        // also match tag 0. The first match in findChildren order is returned.
        for (QAbstractButton* b : d().outlets().shareView->findChildren<QAbstractButton*>())
            if (b->property("tag").toInt() == tag) return b;
        return nullptr;
    }
    // The share control of the tag, the description typed, the send button.
    void share(int tag, const QString& description) {
        QAbstractButton* button = shareButton(tag);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(d().outlets().descWindow->isVisible());
        EXPECT_EQ(d().outlets().descTextView->toPlainText().toStdString(), "From Postvane");
        d().outlets().descTextView->setPlainText(description);
        d().outlets().descWindow->findChild<QAbstractButton*>("sendButton")->click();
    }
    // A real GIF padded with zeros to exactly `bytes`.
    QString gifOfSize(const QString& name, qint64 bytes) {
        const QString path = folder.path(name);
        gif_test::PaintedDecoder decoder;
        const GIFSnapshot snapshot =
            gif_test::MakeSnapshot(gif_test::FrameCountOptions(2, 20, 64, 48), 0, 1);
        const GIFWriteResult r = WriteGIF(decoder, snapshot, path);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        QFile file(path);
        // The limit tests look only at byte counts. Growing the written GIF keeps a file that
        // begins with the real GIF while landing exactly on 5242880 or 5242879 bytes.
        EXPECT_TRUE(file.resize(bytes));
        return path;
    }
    void showCover() {
        d().outlets().loadingView->show();
        ASSERT_TRUE(coverShown());
    }
    // A post prepared as after a share.
    void preparePost(int64_t tag) {
        d().setPostTag(tag);
        // The description has the shape "text,timestamp,tag.", the shape the main test matches by
        // regex. For example, tag 3 gives "Look,2026-01-01 10:00:00 +0000,3.".
        d().setPostGIFDesc(QStringLiteral("Look,2026-01-01 10:00:00 +0000,%1.").arg(tag));
        // A non-null image matters here, because the reply test expects no post once the image is
        // cleared.
        d().setPostGIFImage(gif_test::SolidImage(8, 8, 0xff336699));
    }
    const std::vector<platform::RecordingSharingProvider::Performed>& performed() const {
        return provider->performed();
    }

    std::shared_ptr<platform::RecordingSharingProvider> provider;
};

// The test walks the whole road. Tag 2 starts a write to a temporary path. The finished write
// shows the sheet and fills the post's description and image. Only the upload's JSON reply then
// performs the post through tag 2's service, with the text plus link and the image as items.
TEST_F(Share, TheShareRoadPreparesThePostAndTheReplySendsIt) {
    useFrameCount(4, 20);
    useSize(160, 120);
    launch();
    EXPECT_TRUE(d().outlets().saveButton->isHidden());
    EXPECT_FALSE(d().outlets().shareView->isHidden());
    openWithMarks(FourSeconds(), 0.42, 2.42);
    d().createGIF();
    const GIFFramePlan p = plan();
    app_test::ClearLog();
    share(2, QStringLiteral("Look at this"));
    EXPECT_FALSE(d().outlets().descWindow->isVisible());
    ASSERT_TRUE(d().isWritingGIF());
    EXPECT_TRUE(coverShown());
    EXPECT_EQ(d().outlets().loadingLabel->text().toStdString(), "Saving ..");
    EXPECT_EQ(d().postTag(), 2);
    EXPECT_FALSE(d().GIFTimer().isValid());
    const QString path = d().sharePath();
    EXPECT_TRUE(path.startsWith(platform::TemporaryDirectory()));
    const QString name = QFileInfo(path).fileName();
    // A share name is the local date and time, then an optional space and counter when that
    // second's name is taken, then ".gif". The same-second test shows this as "2026-03-04 18:05:09
    // 2.gif".
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d( \\d+)?\\.gif$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_TRUE(app_test::Log().contains(path));

    ASSERT_TRUE(waitForWrite());
    // The post waits for the upload's reply; this desktop uploads nothing, so
    // the cover goes.
    EXPECT_TRUE(sheetShown());
    EXPECT_FALSE(coverShown());
    EXPECT_EQ(d().outlets().loadingLabel->text().toStdString(), "Sharing ..");
    EXPECT_TRUE(
        QRegularExpression("^Look at this,\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000,2\\.$")
            .match(d().postGIFDesc())
            .hasMatch())
        << d().postGIFDesc().toStdString();
    EXPECT_EQ(d().postGIFImage().size(), QSize(160, 120));
    EXPECT_TRUE(workspace->selectedFiles.isEmpty());
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(performed().empty());
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(static_cast<int64_t>(gif.frames.size()), p.count);
    // Frame i of the file must show the source frame at the plan's i-th frame time. This checks
    // both the frame count and the timing of the written GIF against the plan taken before the
    // share.
    for (size_t i = 0; i < gif.frames.size(); ++i)
        EXPECT_EQ(gif.frames[i].index(), FrameAt(p.frameTime(static_cast<int64_t>(i)))) << i;

    // The id "abc_123-X" uses only letters, digits, underscore and hyphen, so it is accepted. It
    // is appended to the link base after "index.php/upload/gif/", and the text item is the
    // description, a space, then that link.
    d().connectionDidReceiveData(R"({"id": "abc_123-X"})");
    ASSERT_EQ(performed().size(), 1u);
    EXPECT_EQ(performed()[0].service.toStdString(), "com.apple.share.Twitter.post");
    ASSERT_EQ(performed()[0].items.size(), 2);
    EXPECT_EQ(performed()[0].items[0].toString(),
              d().postGIFDesc() + " http://www.postvane.com/index.php/upload/gif/abc_123-X");
    EXPECT_EQ(performed()[0].items[1].value<QImage>(), d().postGIFImage());
}

// An empty description behaves like cancel: the window closes, no write starts and the preview
// keeps running. The second half checks the same through the cancel button on tag 1, and no
// temporary file appears either way.
TEST_F(Share, AnEmptyDescriptionOrCancelSharesNothing) {
    launch();
    openWithMarks(FourSeconds(), 0.42, 2.42);
    d().createGIF();
    share(0, QString());
    EXPECT_FALSE(d().outlets().descWindow->isVisible());
    EXPECT_FALSE(d().isWritingGIF());
    EXPECT_TRUE(d().GIFTimer().isValid()) << "the preview goes on";
    shareButton(1)->click();
    d().outlets().descWindow->findChild<QAbstractButton*>("cancelDescButton")->click();
    EXPECT_FALSE(d().outlets().descWindow->isVisible());
    EXPECT_FALSE(d().isWritingGIF());
    EXPECT_TRUE(temporaryGIFs().isEmpty());
}

// A share whose GIF cannot be made leaves no temporary file behind.
TEST_F(Share, AFailedShareShowsTheAlertAndLeavesNoTemporaryFile) {
    // At 5 frames a second, one frame lasts 0.2 s. The marks 1.0 to 1.19 select only 0.19 s, so
    // the write fails with the too-short alert checked below.
    useFrameRate(5);
    launch();
    openWithMarks(FourSeconds(), 1.0, 1.19);
    d().createGIF();
    // Alert answers are queued before the call that raises the alert.
    panels->answerAlert("OK");
    share(3, QStringLiteral("Nothing"));
    ASSERT_TRUE(waitForWrite());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text.toStdString(),
              "The selection is too short for one GIF frame at this frame rate.");
    EXPECT_FALSE(coverShown());
    EXPECT_TRUE(temporaryGIFs().isEmpty());
    EXPECT_TRUE(d().postGIFImage().isNull());
}

// TemporaryGIFPath creates the file it names, as the isFile loop below checks. A second call in
// the same second finds the name taken and adds " 2". The morning case shows the 24-hour clock
// with a leading zero, "06".
TEST_F(Share, TwoSharesInTheSameSecondKeepTheirOwnFiles) {
    // A 24-hour clock, and a number when the second is taken.
    const QDateTime evening(QDate(2026, 3, 4), QTime(18, 5, 9));
    const QDateTime morning(QDate(2026, 3, 4), QTime(6, 5, 9));
    const QString dir = platform::TemporaryDirectory();
    const QString a = QVRAppDelegate::TemporaryGIFPath(evening);
    const QString b = QVRAppDelegate::TemporaryGIFPath(evening);
    const QString c = QVRAppDelegate::TemporaryGIFPath(morning);
    EXPECT_EQ(a, dir + "2026-03-04 18:05:09.gif");
    EXPECT_EQ(b, dir + "2026-03-04 18:05:09 2.gif");
    EXPECT_EQ(c, dir + "2026-03-04 06:05:09.gif");
    for (const QString& path : {a, b, c})
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    // A link left under the name is not followed.
    const QString target = folder.path("elsewhere.gif");
    // A symbolic link at the next name counts as taken even though its target does not exist. The
    // call returns the " 2" name, and the target stays absent, so nothing was written through the
    // link.
    const QByteArray link = QFile::encodeName(dir + "2026-03-04 19:00:00.gif");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
    EXPECT_EQ(QVRAppDelegate::TemporaryGIFPath(QDateTime(QDate(2026, 3, 4), QTime(19, 0, 0))),
              dir + "2026-03-04 19:00:00 2.gif");
    EXPECT_FALSE(QFileInfo::exists(target));
    QFile::remove(dir + "2026-03-04 19:00:00.gif");
    for (const QString& name : temporaryGIFs()) QFile::remove(dir + name);

    // Two shares one after the other: both GIFs stay.
    useFrameCount(2, 20);
    useSize(64, 48);
    launch();
    openWithMarks(FourSeconds(), 0.42, 1.42);
    d().createGIF();
    // The second share starts only after the first write has finished. Each share must still get
    // its own path, even when both fall in the same second.
    share(0, QStringLiteral("one"));
    ASSERT_TRUE(waitForWrite());
    const QString first = d().sharePath();
    share(4, QStringLiteral("two"));
    ASSERT_TRUE(waitForWrite());
    const QString second = d().sharePath();
    EXPECT_NE(first, second);
    EXPECT_EQ(temporaryGIFs().size(), 2);
    EXPECT_EQ(ReadBack(first).frames.size(), 2u);
    EXPECT_EQ(ReadBack(second).frames.size(), 2u);
}

// 5242880 bytes is 5 × 1024 × 1024, the smallest size refused; the last part shares 5242879.
// Alerts add up across the parts: one each in the first three parts, then the offer and the copy
// failure in the fourth, giving five in all.
TEST_F(Share, AGIFOfFiveMegabytesOrMoreIsOfferedForSavingElsewhere) {
    launch();
    const QString big = gifOfSize("big.gif", 5242880);
    const QString expectedText = "Can not share file large than 5 MB. Save it at local disk?";
    preparePost(1);
    const QString post = d().postGIFDesc();

    // Declined: the cover goes, nothing else happens.
    showCover();
    panels->answerAlert("Cancel");
    d().shareWrittenGIF(big);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title.toStdString(), "Warning");
    EXPECT_EQ(alerts()[0].text, expectedText);
    EXPECT_EQ(alerts()[0].buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_TRUE(savePanels().empty());
    EXPECT_FALSE(coverShown());

    // The save panel cancelled: the same.
    showCover();
    panels->answerAlert("OK");
    panels->answerCancel();
    d().shareWrittenGIF(big);
    ASSERT_EQ(savePanels().size(), 1u);
    EXPECT_EQ(savePanels()[0].title.toStdString(), "Save GIF");
    EXPECT_EQ(savePanels()[0].prompt.toStdString(), "OK");
    EXPECT_EQ(savePanels()[0].allowedFileTypes, QStringList{"gif"});
    EXPECT_FALSE(coverShown());
    EXPECT_TRUE(workspace->selectedFiles.isEmpty());

    // Saved over a file the user agreed to replace: replaced, and shown.
    const QString copy = folder.path("copy.gif");
    ASSERT_TRUE(gif_test::WriteText(copy, "an older file"));
    showCover();
    app_test::ClearLog();
    panels->answerAlert("OK");
    // The save panel answers with an existing file. The copy replaces that file's text with the
    // big GIF's bytes, reveals it in the workspace, and logs destination then source.
    panels->answerSavePanel(copy);
    d().shareWrittenGIF(big);
    EXPECT_EQ(gif_test::ReadAll(copy), gif_test::ReadAll(big));
    EXPECT_EQ(workspace->selectedFiles, QStringList{copy});
    EXPECT_FALSE(coverShown());
    EXPECT_TRUE(app_test::Log().contains(copy + "," + big));

    // A copy that fails says why and shows nothing.
    showCover();
    panels->answerAlert("OK");
    panels->answerSavePanel(folder.path("missing/copy.gif"));
    panels->answerAlert("OK");
    d().shareWrittenGIF(big);
    ASSERT_EQ(alerts().size(), 5u);
    EXPECT_TRUE(alerts()[4].text.startsWith("Could not create the GIF"))
        << alerts()[4].text.toStdString();
    EXPECT_EQ(workspace->selectedFiles, QStringList{copy});
    EXPECT_FALSE(coverShown());
    // The failed copy does not create the missing parent folder.
    EXPECT_FALSE(QFileInfo::exists(folder.path("missing")));
    // Nothing was posted on the way.
    EXPECT_EQ(d().postGIFDesc(), post);
    EXPECT_TRUE(performed().empty());
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join("; ").toStdString();

    // One byte less is shared.
    const QString small = gifOfSize("small.gif", 5242879);
    d().setPostGIFDesc("Small");
    d().setPostGIFImage(QImage());
    showCover();
    d().shareWrittenGIF(small);
    EXPECT_EQ(alerts().size(), 5u);
    EXPECT_EQ(d().outlets().loadingLabel->text().toStdString(), "Sharing ..");
    EXPECT_TRUE(d().postGIFDesc().startsWith("Small,"));
    // The tag is still 1 from preparePost(1), so the rebuilt description ends with ",1.".
    EXPECT_TRUE(d().postGIFDesc().endsWith(",1."));
    EXPECT_EQ(d().postGIFImage().size(), QSize(64, 48));
}

// The upload hook records the path and text it is given and returns `started`. Later the test sets
// `started` to false, so the upload refuses to start.
TEST_F(Share, WithAnUploadTheCoverShowsUntilItsReply) {
    launch();
    const QString gif = gifOfSize("post.gif", 3000);
    QStringList uploads;
    bool started = true;
    d().setPostUpload([&](const QString& path, const QString& text) {
        uploads << path << text;
        return started;
    });
    d().setPostTag(0);
    d().setPostGIFDesc("Hello");
    showCover();
    d().doShareImage(gif);
    EXPECT_TRUE(coverShown());
    EXPECT_EQ(d().outlets().loadingLabel->text().toStdString(), "Sharing ..");
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0], gif);
    EXPECT_EQ(uploads[1], d().postGIFDesc());
    d().connectionDidReceiveResponse("200 OK");
    EXPECT_TRUE(coverShown());
    d().connectionDidReceiveData(R"({"id": 42})");
    EXPECT_FALSE(coverShown());
    ASSERT_EQ(performed().size(), 1u);
    EXPECT_EQ(performed()[0].service.toStdString(), "com.apple.share.Messages.compose");
    EXPECT_EQ(performed()[0].items[0].toString(),
              d().postGIFDesc() + " http://www.postvane.com/index.php/upload/gif/42");
    d().connectionDidFinishLoading();

    // A failed upload, or one that cannot start, takes the cover away.
    showCover();
    d().doShareImage(gif);
    EXPECT_TRUE(coverShown());
    // A failed connection hides the cover without posting; the count of 1 checked at the end
    // confirms this.
    d().connectionDidFailWithError("The network connection was lost.");
    EXPECT_FALSE(coverShown());
    started = false;
    showCover();
    d().doShareImage(gif);
    EXPECT_FALSE(coverShown());
    EXPECT_EQ(performed().size(), 1u);
}

// Each reply is fed to a freshly prepared tag-3 post, and the cover always goes. Only an id that
// is a whole number, or a non-empty string of letters, digits, underscore and hyphen, produces a
// post. Fractions, booleans, null, objects, arrays, strings holding slash, dot, space, question
// mark, percent or colon, a missing id, non-object JSON and non-JSON all post nothing.
TEST_F(Share, TheRepliesIdIsTakenOnlyAsAURLSafeToken) {
    launch();
    struct Case {
        const char* reply;
        const char* link;  // null: no post
    };
    const Case cases[] = {
        {R"({"id": 42})", "42"},
        {R"({"id": "Ab9_-z"})", "Ab9_-z"},
        {R"({"id": 7, "other": "x"})", "7"},
        {R"({"id": "../../etc/passwd"})", nullptr},
        {R"({"id": "a b"})", nullptr},
        {R"({"id": "x?y=1"})", nullptr},
        {R"({"id": "a/b"})", nullptr},
        {R"({"id": "%2e%2e"})", nullptr},
        {R"j({"id": "javascript:alert(1)"})j", nullptr},
        {R"({"id": ""})", nullptr},
        {R"({"id": true})", nullptr},
        {R"({"id": 4.5})", nullptr},
        {R"({"id": null})", nullptr},
        {R"({"id": {"a": 1}})", nullptr},
        {R"({"id": ["x"]})", nullptr},
        {R"({"noid": "x"})", nullptr},
        {R"(["x"])", nullptr},
        {"not json", nullptr},
        {"", nullptr},
    };
    // performed() keeps every earlier post, so the expected count grows by one for each accepted
    // case.
    size_t posts = 0;
    for (const Case& c : cases) {
        preparePost(3);
        showCover();
        d().connectionDidReceiveData(QByteArray(c.reply));
        EXPECT_FALSE(coverShown()) << c.reply;
        if (c.link == nullptr) {
            EXPECT_EQ(performed().size(), posts) << c.reply;
            continue;
        }
        ASSERT_EQ(performed().size(), ++posts) << c.reply;
        EXPECT_EQ(performed().back().service.toStdString(), "com.apple.share.SinaWeibo.post");
        EXPECT_EQ(
            performed().back().items[0].toString().toStdString(),
            (d().postGIFDesc() + " http://www.postvane.com/index.php/upload/gif/").toStdString() +
                c.link);
    }

    // The link's base is a setting.
    Defaults().setObjectForKey(QStringLiteral("https://share.example/"),
                               QVRAppDelegate::ShareLinkBaseKey());
    // With a link base set in the defaults, the link becomes that base followed by
    // "index.php/upload/gif/" and the id.
    preparePost(0);
    d().connectionDidReceiveData(R"({"id": "q1"})");
    ASSERT_EQ(performed().size(), posts + 1);
    EXPECT_EQ(performed().back().items[0].toString(),
              d().postGIFDesc() + " https://share.example/index.php/upload/gif/q1");

    // No image prepared, or no services: no post.
    d().setPostGIFImage(QImage());
    // With no image prepared, this reply posts nothing. Then, with an image but no provider
    // installed, the next reply posts nothing either, so the count stays one above.
    d().connectionDidReceiveData(R"({"id": "q2"})");
    preparePost(0);
    platform::SetSharingServiceProvider(nullptr);
    d().connectionDidReceiveData(R"({"id": "q3"})");
    EXPECT_EQ(performed().size(), posts + 1);
}

// Tags 0 to 3 pick their own names, and 4, 7 and -1 all pick the fifth. Both the static mapping
// and the post made through a reply are checked.
TEST_F(Share, TheTagChoosesTheService) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "com.apple.share.Messages.compose"}, {1, "com.apple.share.Facebook.post"},
        {2, "com.apple.share.Twitter.post"},     {3, "com.apple.share.SinaWeibo.post"},
        {4, "com.apple.share.Mail.compose"},     {7, "com.apple.share.Mail.compose"},
        {-1, "com.apple.share.Mail.compose"},
    };
    launch();
    for (const auto& [tag, service] : cases) {
        EXPECT_EQ(QVRAppDelegate::SharingServiceNameForTag(tag).toStdString(), service) << tag;
        preparePost(tag);
        d().connectionDidReceiveData(R"({"id": "t"})");
        ASSERT_FALSE(performed().empty());
        EXPECT_EQ(performed().back().service.toStdString(), service) << tag;
    }
    // Each share control sets its own tag.
    for (int tag = 0; tag < 5; ++tag) {
        shareButton(tag)->click();
        EXPECT_EQ(d().postTag(), tag);
        d().cancelAddDesc();
    }
}

}  // namespace
