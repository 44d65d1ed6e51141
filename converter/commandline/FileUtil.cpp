// Whole-file reader and the file-name error report.
#include "commandline/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace qbcmd {

// The size comes from seeking to the end. A negative ftell gives AVERROR(EIO). `out` is assigned
// only on full success.
int ReadWholeFile(const char* path, std::string& out) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (!f) {
        // errno is saved before av_log can change it.
        const int err = errno;
        av_log(nullptr, AV_LOG_ERROR, "Cannot read file '%s': %s\n", path, std::strerror(err));
        return AVERROR(err);
    }
    std::fseek(f.get(), 0, SEEK_END);
    const long size = std::ftell(f.get());
    std::fseek(f.get(), 0, SEEK_SET);
    if (size < 0) return AVERROR(EIO);
    std::string buf(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(buf.data(), 1, buf.size(), f.get());
    // A short read with the stream's error flag set reports errno, or EIO when errno is 0. Without
    // it, the file shrank after sizing, giving AVERROR_EOF.
    if (got != buf.size()) {
        if (std::ferror(f.get())) {
            const int err = errno ? errno : EIO;
            av_log(nullptr, AV_LOG_ERROR, "Error while reading file '%s': %s\n", path,
                   std::strerror(err));
            return AVERROR(err);
        }
        return AVERROR_EOF;
    }
    out = std::move(buf);
    return 0;
}

void ReportFileError(const char* filename, int err) {
    char text[128];
    // av_strerror fails for codes it does not know. The fallback passes the negated code to
    // strerror.
    if (av_strerror(err, text, sizeof(text)) < 0)
        std::snprintf(text, sizeof(text), "%s", std::strerror(AVUNERROR(err)));
    av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", filename, text);
}

}  // namespace qbcmd
