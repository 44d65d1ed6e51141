// A file that appears whole or not at all: commit, abandon, and refusal.
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using platform::AtomicFile;

namespace {

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// `fputs` returns a nonnegative value on success, so this reports whether the text reached the
// `FILE` the `AtomicFile` writes through.
bool Write(AtomicFile& file, const char* text) { return std::fputs(text, file.file()) >= 0; }

TEST(AtomicFile, CommitReplacesTheDestinationAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.gif"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    AtomicFile file(path, QStringLiteral("GIF"));
    QString error;
    ASSERT_TRUE(file.open(&error)) << error.toStdString();
    ASSERT_TRUE(Write(file, "new bytes"));
    // The destination keeps its old bytes while the new ones sit in the temporary file.
    EXPECT_EQ(Contents(path), QByteArray("old"));  // not before the commit
    ASSERT_TRUE(file.commit(&error)) << error.toStdString();
    EXPECT_EQ(Contents(path), QByteArray("new bytes"));
    // Nine is the length of "new bytes".
    EXPECT_EQ(file.size(), 9);
    // Hidden files are listed too, so a dot-named temporary left behind would make the count 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, WithoutACommitTheDestinationStaysAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.gif"));
    {
        AtomicFile file(path);
        QString error;
        ASSERT_TRUE(file.open(&error));
        ASSERT_TRUE(Write(file, "half"));
        EXPECT_TRUE(QFile::exists(file.temporaryPath()));
    }
    EXPECT_FALSE(QFile::exists(path));
    // Neither the destination nor the temporary file remains.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(AtomicFile, AFolderOrNoNameIsRefusedWithAReasonNamingTheFile) {
    QTemporaryDir dir;
    // One error string serves all three opens; each failed open replaces its text.
    QString error;
    AtomicFile folder(dir.path(), QStringLiteral("GIF"));
    EXPECT_FALSE(folder.open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("is a folder"))) << error.toStdString();
    AtomicFile unnamed(QString(), QStringLiteral("GIF"));
    EXPECT_FALSE(unnamed.open(&error));
    EXPECT_EQ(error, QStringLiteral("No file name was given for the GIF."));
    // The parent folders do not exist, so creating the file fails.
    AtomicFile missing(dir.filePath(QStringLiteral("no/such/folder/c.gif")), QStringLiteral("GIF"));
    EXPECT_FALSE(missing.open(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not create the GIF in")))
        << error.toStdString();
}

}  // namespace
