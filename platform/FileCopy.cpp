// Copying a file through an atomic file.
#include "platform/FileCopy.h"

#include "platform/AtomicFile.h"

#include <QFile>

#include <cstdio>
#include <vector>

namespace platform {

// The source is read in 64 KiB chunks into an AtomicFile. Every early return leaves the AtomicFile
// uncommitted, so its destructor removes the temporary file and the destination keeps its old
// contents.
bool CopyFileReplacing(const QString& source, const QString& destination, const QString& what,
                       QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Could not read \"%1\": %2").arg(source, in.errorString());
        return false;
    }
    AtomicFile out(destination, what);
    if (!out.open(error)) return false;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const qint64 n = in.read(chunk.data(), static_cast<qint64>(chunk.size()));
        if (n < 0) {
            *error = QStringLiteral("Could not read \"%1\": %2").arg(source, in.errorString());
            return false;
        }
        // read returns 0 at the end of the file.
        if (n == 0) break;
        if (std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out.file()) !=
            static_cast<size_t>(n)) {
            *error = QStringLiteral("Could not write \"%1\".").arg(destination);
            return false;
        }
    }
    // commit flushes, syncs and renames, and writes its own reason into error on failure.
    return out.commit(error);
}

}  // namespace platform
