// The GIF options the application reads from the user defaults for the
// snapshot of a preview or a write.
#include "app/GIFSnapshotSource.h"
#include "app/gif/GIFFramePlan.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(GIFOptions, ComeFromTheUserDefaults) {
    QTemporaryDir folder;
    // The defaults live in a file inside a temporary folder, so the shared user defaults are left
    // untouched.
    platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    defaults.registerDefaults({{QStringLiteral("framerate"), 5},
                               {QStringLiteral("framecount"), 40},
                               {QStringLiteral("delay"), 20},
                               {QStringLiteral("width"), 240},
                               {QStringLiteral("height"), 180},
                               {QStringLiteral("custom"), 1},
                               {QStringLiteral("loops"), 0},
                               {QStringLiteral("quality"), 1}});
    // With nothing stored yet, every field takes its registered value.
    GIFOptions o = GIFOptionsFromDefaults(defaults);
    EXPECT_EQ(o.custom, 1);
    EXPECT_EQ(o.framecount, 40);
    EXPECT_EQ(o.delay, 20);
    EXPECT_FLOAT_EQ(o.framerate, 5.0f);
    EXPECT_EQ(o.width, 240);
    EXPECT_EQ(o.height, 180);
    EXPECT_EQ(o.loops, 0);

    // Stored values take priority over the registered ones. The frame rate is stored as a float
    // and read back exactly.
    defaults.setObjectForKey(0, QStringLiteral("custom"));
    defaults.setFloatForKey(7.5f, QStringLiteral("framerate"));
    defaults.setObjectForKey(400, QStringLiteral("width"));
    defaults.setObjectForKey(5, QStringLiteral("loops"));
    o = GIFOptionsFromDefaults(defaults);
    EXPECT_EQ(o.custom, 0);
    EXPECT_FLOAT_EQ(o.framerate, 7.5f);
    EXPECT_EQ(o.width, 400);
    EXPECT_EQ(o.loops, 5);
    // The 15 equals the new frame rate of 7.5 times the last argument, 2.
    EXPECT_EQ(MakeGIFFramePlan(o, 0, 2).count, 15);
}

}  // namespace
