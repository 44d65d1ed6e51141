// Registered defaults against persisted values, and how values read by type.
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

namespace {

// The application's defaults, as it registers them.
QVariantMap AppDefaults() {
    // The values mix int, float (hwscale) and bool (relative). The typed reads in the tests depend
    // on each key's registered type.
    return QVariantMap{
        {"framerate", 5},   {"framecount", 40}, {"delay", 20}, {"width", 240}, {"height", 180},
        {"hwscale", 0.75f}, {"custom", 1},      {"loops", 0},  {"quality", 1}, {"relative", true},
    };
}

// Each test gets a fresh temporary directory. iniPath names the settings file in it; writeIni
// seeds that file with raw text. readIni returns its bytes, or an empty array when the file does
// not exist yet.
class UserDefaultsTest : public ::testing::Test {
protected:
    QString iniPath() const { return m_dir.filePath("defaults.ini"); }
    void writeIni(const QByteArray& text) {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray readIni() {
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly)) return QByteArray();
        return file.readAll();
    }
    QTemporaryDir m_dir;
};

// Registered defaults answer typed reads, but synchronize must not write them out. Typed reads
// convert: integerForKey on the float 0.75 gives 0 and on true gives 1. A missing key gives an
// invalid QVariant, 0 and false.
TEST_F(UserDefaultsTest, RegisteredDefaultsReadWithTheirTypesAndAreNeverWritten) {
    {
        UserDefaults defaults(iniPath());
        defaults.registerDefaults(AppDefaults());
        EXPECT_EQ(defaults.integerForKey("framecount"), 40);
        EXPECT_EQ(defaults.integerForKey("width"), 240);
        EXPECT_FLOAT_EQ(defaults.floatForKey("framerate"), 5.0f);
        EXPECT_FLOAT_EQ(defaults.floatForKey("hwscale"), 0.75f);
        EXPECT_EQ(defaults.integerForKey("hwscale"), 0);
        EXPECT_TRUE(defaults.boolForKey("relative"));
        EXPECT_EQ(defaults.integerForKey("relative"), 1);
        EXPECT_EQ(defaults.integerForKey("loops"), 0);
        EXPECT_FALSE(defaults.objectForKey("missing").isValid());
        EXPECT_EQ(defaults.integerForKey("missing"), 0);
        EXPECT_FALSE(defaults.boolForKey("missing"));
        EXPECT_TRUE(defaults.synchronize());
    }
    // Read after the inner scope has destroyed the defaults object, so anything written on
    // destruction is already in the file.
    EXPECT_FALSE(readIni().contains("framecount"));
}

TEST_F(UserDefaultsTest, PersistedValuesWinAndSurviveARestart) {
    {
        UserDefaults defaults(iniPath());
        defaults.registerDefaults(AppDefaults());
        // Only explicitly set keys persist. The file must get width=400 but no height, which
        // exists only as a registered default.
        defaults.setIntegerForKey(400, "width");
        defaults.setBoolForKey(false, "relative");
        defaults.setFloatForKey(12.5f, "framerate");
        EXPECT_EQ(defaults.integerForKey("width"), 400);
        EXPECT_FALSE(defaults.boolForKey("relative"));
        EXPECT_TRUE(defaults.synchronize());
    }
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("width=400")) << ini.constData();
    EXPECT_FALSE(ini.contains("height")) << ini.constData();

    // A fresh instance on the same file sees persisted values over the registered ones. height,
    // never written, still comes from registration.
    UserDefaults again(iniPath());
    again.registerDefaults(AppDefaults());
    EXPECT_EQ(again.integerForKey("width"), 400);
    EXPECT_EQ(again.integerForKey("height"), 180);
    EXPECT_FALSE(again.boolForKey("relative"));
    EXPECT_FLOAT_EQ(again.floatForKey("framerate"), 12.5f);

    // Removing the persisted width uncovers the registered 240 again rather than leaving the key
    // empty.
    again.removeObjectForKey("width");
    EXPECT_EQ(again.integerForKey("width"), 240);
}

TEST_F(UserDefaultsTest, TextFromTheFileTakesTheTypeOfItsRegisteredDefault) {
    // What another run of the program left in the file: all text.
    writeIni("[General]\nrelative=false\nwidth=320\nframerate=7.5\nhwscale=0.5\ncustom=0\n");
    UserDefaults defaults(iniPath());
    defaults.registerDefaults(AppDefaults());
    EXPECT_EQ(defaults.objectForKey("relative").typeId(), QMetaType::Bool);
    EXPECT_FALSE(defaults.objectForKey("relative").toBool());
    EXPECT_EQ(defaults.objectForKey("width"), QVariant(qlonglong(320)));
    EXPECT_EQ(defaults.objectForKey("hwscale").typeId(), QMetaType::Float);
    EXPECT_FLOAT_EQ(defaults.floatForKey("framerate"), 7.5f);
    EXPECT_EQ(defaults.integerForKey("framerate"), 7);
    EXPECT_EQ(defaults.integerForKey("custom"), 0);
}

// One row per value type for the free conversion functions. Doubles truncate toward zero: 5.9→5
// and −5.9→−5. " 12.7px" gives 12 and 12.7, so leading spaces and trailing text are tolerated.
// "YES" is true but 0 as a number. "0x10" and "inf" read as 0, and 1e30 saturates to INT64_MAX.
TEST(UserDefaultsConversions, TypedReadsOfEveryKindOfValue) {
    struct Case {
        QVariant value;
        int64_t integer;
        bool boolean;
        double real;
    } cases[] = {
        {QVariant(), 0, false, 0.0},           {QVariant(5), 5, true, 5.0},
        {QVariant(5.9), 5, true, 5.9},         {QVariant(-5.9), -5, true, -5.9},
        {QVariant(0.75f), 0, true, 0.75},      {QVariant(true), 1, true, 1.0},
        {QVariant(false), 0, false, 0.0},      {QVariant("12"), 12, true, 12.0},
        {QVariant(" 12.7px"), 12, true, 12.7}, {QVariant("true"), 1, true, 1.0},
        {QVariant("false"), 0, false, 0.0},    {QVariant("YES"), 0, true, 0.0},
        {QVariant("no"), 0, false, 0.0},       {QVariant("0"), 0, false, 0.0},
        {QVariant("007"), 7, true, 7.0},       {QVariant("-0"), 0, false, 0.0},
        {QVariant("abc"), 0, false, 0.0},      {QVariant("0x10"), 0, false, 0.0},
        {QVariant("inf"), 0, false, 0.0},      {QVariant(1e30), INT64_MAX, true, 1e30},
    };
    for (const Case& c : cases) {
        // The value's text form is attached to each check so a failure names the offending row.
        const std::string shown = c.value.toString().toStdString();
        EXPECT_EQ(IntegerValue(c.value), c.integer) << shown;
        EXPECT_EQ(BoolValue(c.value), c.boolean) << shown;
        EXPECT_DOUBLE_EQ(DoubleValue(c.value), c.real) << shown;
    }
}

TEST_F(UserDefaultsTest, ReadsFromAWorkerWhileTheMainThreadWrites) {
    // The GIF writer reads the options on its own thread.
    UserDefaults defaults(iniPath());
    defaults.registerDefaults(AppDefaults());
    std::atomic<bool> bad{false};
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            const int64_t w = defaults.integerForKey("width");
            // Any value other than the registered 240 or one of the writer's 1000–2999 would be a
            // torn or corrupted read.
            if (w != 240 && (w < 1000 || w >= 3000)) bad = true;
        }
    });
    for (int i = 0; i < 2000; ++i) defaults.setIntegerForKey(1000 + i, "width");
    reader.join();
    EXPECT_FALSE(bad);
    // The last write of the loop is 1000 + 1999.
    EXPECT_EQ(defaults.integerForKey("width"), 2999);
}

TEST_F(UserDefaultsTest, StandardDefaultsCanBePointedAtAFile) {
    // Redirects the shared instance to the fixture's file, so the write lands in the temporary
    // directory. standardUserDefaults returns the same object on every call.
    UserDefaults::setStandardUserDefaultsFile(iniPath());
    UserDefaults& standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(&standard, &UserDefaults::standardUserDefaults());
    standard.setIntegerForKey(2, "custom");
    EXPECT_TRUE(standard.synchronize());
    EXPECT_TRUE(readIni().contains("custom=2"));
}

}  // namespace
