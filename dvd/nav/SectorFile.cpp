// Sequential sector reading over a list of files.
#include "SectorFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dvd {

// Uses stat, so -1 covers any path stat cannot resolve; the file itself is not opened here.
int64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int64_t(st.st_size);
}

SectorFile::~SectorFile() { SectorFileClose(); }

// With several names nothing is opened yet: m_index starts at -1, so the first Fill opens index 0,
// skipping names that fail to open.
std::unique_ptr<SectorFile> SectorFile::SectorFileOpen(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    std::unique_ptr<SectorFile> f(new SectorFile);
    f->m_names = names;
    if (names.size() == 1 && !f->OpenIndex(0)) return nullptr;
    return f;
}

const std::string& SectorFile::FileName() const {
    static const std::string none;
    return m_index >= 0 && size_t(m_index) < m_names.size() ? m_names[size_t(m_index)] : none;
}

// Closes any open file and clears the buffer state before trying the name; on failure m_index
// still names the failed entry, so Fill's search resumes after it.
bool SectorFile::OpenIndex(int index) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = -1;
    m_index = index;
    m_valid = m_consumed = 0;
    m_bufferStart = 0;
    const int fd = ::open(m_names[size_t(index)].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_errno = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        m_errno = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = int64_t(st.st_size);
    return true;
}

bool SectorFile::OpenFileAt(int index, int64_t offset) {
    if (index < 0 || size_t(index) >= m_names.size()) return false;
    if ((index != m_index || m_fd < 0) && !OpenIndex(index)) return false;
    return SectorFileSeek(offset);
}

bool SectorFile::SectorFileSeek(int64_t offset) {
    if (m_fd < 0 || offset < 0) return false;
    if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0) {
        m_errno = errno;
        return false;
    }
    m_bufferStart = offset;
    m_valid = m_consumed = 0;
    return true;
}

// Buffer start plus consumed bytes is the file offset of the next unread byte; for example 32768 +
// 4096 gives sector 18.
int64_t SectorFile::CurrentSector() const {
    return (m_bufferStart + int64_t(m_consumed)) / int64_t(kSectorSize);
}

// Returns 0 with a fresh buffer, -1 once the list is used up and -2 on a read error; files that
// end or do not open are stepped over in list order.
int SectorFile::Fill() {
    for (;;) {
        if (m_fd < 0) {
            // The next name of the list that opens; names that do not are passed over.
            int next = m_index + 1;
            while (size_t(next) < m_names.size() && !OpenIndex(next)) ++next;
            if (size_t(next) >= m_names.size()) {
                m_index = int(m_names.size()) - 1;
                return -1;
            }
        }
        // Advancing by the old buffer's length keeps m_bufferStart equal to the file offset of
        // m_buffer[0]; right after OpenIndex both are 0.
        m_bufferStart += int64_t(m_valid);
        m_valid = m_consumed = 0;
        ssize_t n;
        do {
            n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_errno = errno;
            return -2;
        }
        if (n > 0) {
            m_valid = size_t(n);
            return 0;
        }
        // End of this file: go on with the next one.
        ::close(m_fd);
        m_fd = -1;
        if (size_t(m_index + 1) >= m_names.size()) return -1;
    }
}

// The returned pointer refers into m_buffer, so the next call that refills it overwrites those
// bytes; a caller wanting n bytes must call again when count comes back smaller.
int SectorFile::SectorFileRead(size_t n, uint8_t** out, size_t* count) {
    *out = nullptr;
    *count = 0;
    if (m_consumed >= m_valid) {
        const int r = Fill();
        if (r < 0) return r;
    }
    // Example: n of 2048 with 1024 bytes left in the buffer gives count 1024; the rest comes from
    // the next Fill.
    const size_t take = n < m_valid - m_consumed ? n : m_valid - m_consumed;
    *out = m_buffer.data() + m_consumed;
    *count = take;
    m_consumed += take;
    return 0;
}

void SectorFile::SectorFileClose() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace dvd
