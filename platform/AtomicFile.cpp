// A file that appears at its destination whole or not at all.
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace platform {

namespace {

// Turns an errno value into the C library's message, read in the local 8-bit encoding, for the
// reasons handed back to callers.
QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The mode a newly created file gets from this process.
mode_t NewFileMode() {
    // 022 is the mask used when /proc/self/status cannot be read or has no Umask line. The mask is
    // read from /proc because umask() can only report it by setting it.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The text after "Umask:" is octal, such as "\t0027". stoul skips the leading
            // whitespace and base 8 gives 027.
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            break;
        }
    }
    // Execute bits are never granted. A mask of 027 gives 0666 & ~027 = 0640, and 022 gives 0644.
    return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(const QString& destination, const QString& what)
    : m_destination(destination), m_what(what) {}

// An object that goes without a successful commit removes its temporary file, so the destination
// is never touched.
AtomicFile::~AtomicFile() {
    if (!m_committed) discard();
}

// Both members are cleared, so a second call does nothing. Once the rename has succeeded, the path
// is already empty.
void AtomicFile::discard() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}

bool AtomicFile::open(QString* error) {
    auto fail = [&](const QString& what) {
        if (error != nullptr) *error = what;
        return false;
    };
    if (m_destination.isEmpty())
        return fail(QStringLiteral("No file name was given for the %1.").arg(m_what));
    const QFileInfo info(m_destination);
    if (info.isDir()) return fail(QStringLiteral("\"%1\" is a folder.").arg(m_destination));
    // A hidden name in the same folder, so that the rename cannot cross file systems.
    QByteArray name = QFile::encodeName(info.fileName());
    // Caps the name at 200 bytes, so "." + name + ".XXXXXX" stays at most 208 bytes.
    if (name.size() > 200) name.truncate(200);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    std::string pattern = folder.toStdString() + "/." + name.toStdString() + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // mkostemp replaces the six X characters with unique ones and creates the file exclusively,
    // with mode 0600. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("Could not create the %1 in \"%2\": %3")
                        .arg(m_what, QFile::decodeName(folder), ErrnoText(errno)));
    // The path is recorded straight after creation, so every later failure, and the destructor,
    // unlinks the file.
    m_tempPath = QFile::decodeName(path.data());
    struct stat old {};
    const QByteArray dest = QFile::encodeName(m_destination);
    // An existing regular destination lends its permission bits, including setuid, setgid and
    // sticky. A missing or non-regular destination gets the new-file mode instead. Without this,
    // the replacement would keep mkostemp's 0600.
    const mode_t mode = ::stat(dest.constData(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : NewFileMode();
    ::fchmod(fd, mode);
    // The stream owns fd only if fdopen succeeds. On failure fd is closed here, and discard then
    // only unlinks, because m_file is still null.
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        // errno is saved before close and unlink can overwrite it.
        const int err = errno;
        ::close(fd);
        discard();
        return fail(QStringLiteral("Could not create the %1: %2").arg(m_what, ErrnoText(err)));
    }
    return true;
}

// The steps run in the order flush, fsync, close, rename, so the rename only ever exposes bytes
// that are complete and on disk.
bool AtomicFile::commit(QString* error) {
    auto fail = [&](const QString& what) {
        discard();
        if (error != nullptr) *error = what;
        return false;
    };
    if (m_file == nullptr) return fail(QStringLiteral("The %1's file is not open.").arg(m_what));
    // errno is cleared so that a stream error recorded without an errno is reported as EIO.
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
        const int err = errno;
        return fail(QStringLiteral("Could not write the %1: %2")
                        .arg(m_what, ErrnoText(err != 0 ? err : EIO)));
    }
    // File systems that cannot sync say so with EINVAL; anything else is a write error.
    if (::fsync(::fileno(m_file)) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(QStringLiteral("Could not write the %1: %2").arg(m_what, ErrnoText(errno)));
    struct stat st {};
    // The size is read from the descriptor before closing. If fstat fails, m_size keeps its
    // earlier value.
    if (::fstat(::fileno(m_file), &st) == 0) m_size = st.st_size;
    const int closed = std::fclose(m_file);
    // The stream is cleared before the result is checked, so the discard inside fail does not
    // close it a second time.
    m_file = nullptr;
    if (closed != 0)
        return fail(QStringLiteral("Could not write the %1: %2").arg(m_what, ErrnoText(errno)));
    const QByteArray from = QFile::encodeName(m_tempPath), to = QFile::encodeName(m_destination);
    // rename replaces the destination in one step. This works because the temporary file sits in
    // the same folder.
    if (::rename(from.constData(), to.constData()) != 0)
        return fail(QStringLiteral("Could not save the %1 as \"%2\": %3")
                        .arg(m_what, m_destination, ErrnoText(errno)));
    m_tempPath.clear();
    // Marks the commit so the destructor skips discard.
    m_committed = true;
    return true;
}

}  // namespace platform
