// The desktop around the application: file manager, browser, temporary
// folder, sharing services, dates, JSON replies and the log.
#include "platform/Dates.h"
#include "platform/Json.h"
#include "platform/ScriptedPanels.h"
#include "platform/Sharing.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using namespace platform;

namespace {

TEST(Workspace, RevealAsksTheFileManagerForTheFile) {
    QStringList asked;
    QList<QUrl> opened;
    // The first callable receives the URIs and a completion callback reporting whether the file
    // was shown; the second opens a URL and reports success.
    DesktopWorkspace workspace(
        [&](const QStringList& uris, std::function<void(bool)> done) {
            asked = uris;
            done(true);
        },
        [&](const QUrl& url) {
            opened << url;
            return true;
        });
    workspace.selectFile(QStringLiteral("/tmp/some dir/clip #1.gif"));
    // Path characters are percent-encoded in the file URI: a space becomes %20 and # becomes %23.
    EXPECT_EQ(asked, QStringList{QStringLiteral("file:///tmp/some%20dir/clip%20%231.gif")});
    // Once the file manager reports success, no folder is opened as a fallback.
    EXPECT_TRUE(opened.isEmpty());
}

TEST(Workspace, WithoutAFileManagerTheFoldersOpens) {
    QList<QUrl> opened;
    DesktopWorkspace workspace(
        [](const QStringList&, std::function<void(bool)> done) { done(false); },
        [&](const QUrl& url) {
            opened << url;
            return true;
        });
    workspace.selectFile(QStringLiteral("/tmp/out/loop.gif"));
    // When the file manager reports failure, the file's parent folder is opened instead.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/out"))});
    workspace.selectFile(QString());  // nothing to reveal
    EXPECT_EQ(opened.size(), 1);

    EXPECT_TRUE(workspace.openURL(QUrl(QStringLiteral("https://example.org/help"))));
    EXPECT_EQ(opened.back(), QUrl(QStringLiteral("https://example.org/help")));
    // An empty URL is refused.
    EXPECT_FALSE(workspace.openURL(QUrl()));
}

// A desktop where neither a file manager nor the folder can be shown: the
// user is told where the file is; every other way tells nothing.
TEST(Workspace, WhatCannotBeRevealedIsToldWithItsPath) {
    auto panels = std::make_shared<ScriptedPanelService>();
    // The scripted panel service stands in for real dialogs and records each request.
    PanelService::setShared(panels);
    struct Case {
        bool shown, folderOpens;
        size_t alerts;
    } cases[] = {{true, true, 0}, {false, true, 0}, {false, false, 1}};
    for (const Case& c : cases) {
        const size_t before = panels->requests().size();
        // The answer is queued before `selectFile` so the alert it raises is answered.
        if (c.alerts) panels->answerAlert(QStringLiteral("OK"));
        DesktopWorkspace refusing(
            [&](const QStringList&, std::function<void(bool)> done) { done(c.shown); },
            [&](const QUrl&) { return c.folderOpens; });
        refusing.selectFile(QStringLiteral("/tmp/out dir/loop.gif"));
        // Comparing with the count taken before the case isolates the requests made by this case.
        ASSERT_EQ(panels->requests().size() - before, c.alerts) << c.shown << c.folderOpens;
        if (!c.alerts) continue;
        const ScriptedPanelService::Request& asked = panels->requests().back();
        ASSERT_EQ(asked.kind, ScriptedPanelService::Kind::Alert);
        EXPECT_EQ(asked.alert.title.toStdString(), "Warning");
        EXPECT_EQ(asked.alert.text.toStdString(), "No file manager could show the file.");
        EXPECT_EQ(asked.alert.informativeText.toStdString(),
                  "It is saved as /tmp/out dir/loop.gif");
    }
    EXPECT_TRUE(panels->problems().isEmpty()) << panels->problems().join("; ").toStdString();
    // Resetting the shared service keeps the script out of later tests.
    PanelService::setShared(nullptr);
}

TEST(Workspace, RelativePathsAreRevealedAsAbsoluteOnes) {
    QStringList asked;
    DesktopWorkspace workspace(
        [&](const QStringList& uris, std::function<void(bool)> done) {
            asked = uris;
            done(true);
        },
        [](const QUrl&) { return true; });
    workspace.selectFile(QStringLiteral("loop.gif"));
    EXPECT_EQ(
        asked,
        QStringList{QUrl::fromLocalFile(QDir::current().absoluteFilePath("loop.gif")).toString()});
}

TEST(Workspace, TheSharedOneCanBeReplaced) {
    auto recording = std::make_shared<RecordingWorkspace>();
    Workspace::setShared(recording);
    Workspace::shared().selectFile(QStringLiteral("/tmp/a.gif"));
    EXPECT_EQ(recording->selectedFiles, QStringList{QStringLiteral("/tmp/a.gif")});
    // Passing `nullptr` restores the default desktop workspace.
    Workspace::setShared(nullptr);
    EXPECT_NE(dynamic_cast<DesktopWorkspace*>(&Workspace::shared()), nullptr);
}

TEST(TemporaryDirectory, EndsInASlashAndExists) {
    const QString tmp = TemporaryDirectory();
    EXPECT_TRUE(tmp.endsWith(u'/'));
    EXPECT_FALSE(tmp.endsWith(QStringLiteral("//")));
    EXPECT_TRUE(QFileInfo(tmp).isDir());
}

TEST(Sharing, ThisDesktopOffersNoneUntilAProviderIsGiven) {
    // With no provider installed, every service lookup gives `nullptr`.
    EXPECT_FALSE(SharingServicesAvailable());
    EXPECT_EQ(SharingServiceNamed(QStringLiteral("com.apple.share.Mail.compose")), nullptr);

    auto provider = std::make_shared<RecordingSharingProvider>(
        QStringList{QStringLiteral("com.apple.share.Mail.compose"),
                    QStringLiteral("com.apple.share.Twitter.post")});
    SetSharingServiceProvider(provider);
    EXPECT_TRUE(SharingServicesAvailable());
    // A name the provider does not list gives `nullptr` even when a provider is set.
    EXPECT_EQ(SharingServiceNamed(QStringLiteral("com.apple.share.Facebook.post")), nullptr);
    std::shared_ptr<SharingService> mail =
        SharingServiceNamed(QStringLiteral("com.apple.share.Mail.compose"));
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->name(), QStringLiteral("com.apple.share.Mail.compose"));
    QImage picture(4, 4, QImage::Format_RGB32);
    mail->performWithItems(
        {QStringLiteral("From Postvane http://x/index.php/upload/gif/42"), picture});
    // The provider records each perform call with its service name and items; here a text and a
    // 4×4 picture.
    ASSERT_EQ(provider->performed().size(), 1u);
    EXPECT_EQ(provider->performed()[0].service, QStringLiteral("com.apple.share.Mail.compose"));
    EXPECT_EQ(provider->performed()[0].items.size(), 2);
    EXPECT_EQ(provider->performed()[0].items[1].value<QImage>().size(), QSize(4, 4));

    SetSharingServiceProvider(nullptr);
    EXPECT_FALSE(SharingServicesAvailable());
}

TEST(Dates, PatternsFollowTheUnicodeForm) {
    const QDateTime afternoon(QDate(2013, 3, 7), QTime(13, 5, 9), QTimeZone::utc());
    const QDateTime midnight(QDate(2013, 12, 31), QTime(0, 0, 0), QTimeZone::utc());
    struct {
        QDateTime date;
        const char* pattern;
        const char* text;
    } cases[] = {
        {afternoon, "yyyy-MM-dd hh:mm:ss", "2013-03-07 01:05:09"},  // 12-hour clock, no mark
        {afternoon, "yyyy-MM-dd HH:mm:ss", "2013-03-07 13:05:09"},
        {afternoon, "h:mm a", "1:05 PM"},
        {midnight, "hh:mm a", "12:00 AM"},
        {midnight, "yy/M/d", "13/12/31"},
        {afternoon, "'at' HH'h' ''ok''", "at 13h 'ok'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringFromDate(c.date, QString::fromLatin1(c.pattern)).toStdString(), c.text)
            << c.pattern;
    EXPECT_EQ(DateDescription(afternoon).toStdString(), "2013-03-07 13:05:09 +0000");
    const QDateTime local(QDate(2013, 3, 7), QTime(13, 5, 9), QTimeZone(3600));
    // The description is in UTC: 13:05 at +01:00 prints as 12:05 +0000.
    EXPECT_EQ(DateDescription(local).toStdString(), "2013-03-07 12:05:09 +0000");
}

TEST(Json, ObjectsAndArraysParseEverythingElseIsNothing) {
    const QVariant reply = JSONObjectWithData(R"({"id": 42, "name": "loop"})");
    ASSERT_EQ(reply.typeId(), QMetaType::QVariantMap);
    // The number 42 is read back through `toString`, so it compares as "42".
    EXPECT_EQ(reply.toMap().value("id").toString(), QStringLiteral("42"));
    EXPECT_EQ(JSONObjectWithData(R"({"id": "a1b2"})").toMap().value("id").toString(),
              QStringLiteral("a1b2"));

    // An array parses, but has no members to ask for.
    const QVariant list = JSONObjectWithData("[1, 2]");
    EXPECT_EQ(list.typeId(), QMetaType::QVariantList);
    EXPECT_FALSE(list.toMap().value("id").isValid());

    // Scalars, cut-off or non-JSON text, and trailing text after an object all give an invalid
    // variant.
    for (const char* bad : {"", "42", "\"id\"", "{\"id\": ", "<html>", "{\"id\": 42} trailing"})
        EXPECT_FALSE(JSONObjectWithData(bad).isValid()) << bad;
}

TEST(SystemLog, LinesGoToTheSinkFromAnyThread) {
    QStringList lines;
    // The sink replaces the default log output until it is reset.
    SetSystemLogSink([&](const QString& line) { lines << line; });
    SystemLog("previewGIF:%d,%f", 20, 0.2);
    // The trailing newline is not part of the recorded line.
    SystemLog("w > %s\n", "/tmp/a.gif");
    // A line logged from another thread reaches the same sink; joining before the check ensures it
    // has arrived.
    std::thread worker([] { SystemLog("SetSize %dx%d fail", 240, 180); });
    worker.join();
    // The sink is removed before `lines` is compared, so no later message can change it.
    SetSystemLogSink(nullptr);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("previewGIF:20,0.200000"),
                                  QStringLiteral("w > /tmp/a.gif"),
                                  QStringLiteral("SetSize 240x180 fail")}));
}

}  // namespace
