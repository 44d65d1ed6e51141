// A file that appears at its destination whole or not at all.
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>

namespace platform {

// The bytes go into a hidden temporary file in the destination's folder,
// which replaces the destination (renamed over it) only at commit, once
// everything has reached the disk. On any failure, or when the object goes
// without a commit, the temporary file is removed and the destination is left
// as it was. The file keeps the mode of the file it replaces, or gets the
// usual mode of a new file.
class AtomicFile {
public:
    // what names the file in the reasons given: "GIF" gives "Could not write
    // the GIF: ...".
    explicit AtomicFile(const QString& destination, const QString& what = QStringLiteral("file"));
    ~AtomicFile();  // removes the temporary file unless it was committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False with the reason.
    bool open(QString* error);
    FILE* file() const { return m_file; }
    // Flushes, closes and renames. False with the reason (the temporary file is gone then).
    bool commit(QString* error);
    // Size of the committed file.
    int64_t size() const { return m_size; }
    const QString& temporaryPath() const { return m_tempPath; }

private:
    void discard();

    QString m_destination;
    QString m_what;
    QString m_tempPath;
    FILE* m_file = nullptr;
    int64_t m_size = 0;
    bool m_committed = false;
};

}  // namespace platform
