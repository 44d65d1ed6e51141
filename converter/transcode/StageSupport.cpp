// Shared helpers of the transcode stage.
#include "transcode/StageSupport.h"

extern "C" {
#include <libavutil/error.h>
}

#include "commandline/FileUtil.h"
#include "records/ConverterState.h"
#include "records/TranscodeRecords.h"

namespace qbconv {

// The checks run in order: source stream, window start, window end, all in µs. With start_offset
// 10 s and duration_limit 5 s, a frame at 9 s is refused, one at 12 s is accepted, and one at 15 s
// is refused with limit_reached set.
bool OutputAcceptsInput(const InputStreamEntry& ist, int32_t istIndex, OutputStreamEntry& ost,
                        const OutputFileEntry& out) {
    if (ost.source_stream != istIndex) return false;
    if (out.start_offset && ist.frame_time < out.start_offset) return false;
    if (out.duration_limit != INT64_MAX &&
        ist.frame_time >= out.start_offset + out.duration_limit) {
        ost.limit_reached = 1;
        return false;
    }
    return true;
}

const qbopt::SpecifiedValue* LastMatch(ConverterState& conv, const char* step,
                                       const qbopt::PerStreamList& list, AVFormatContext* fmt,
                                       AVStream* st, bool* failed) {
    int err = 0;
    const qbopt::SpecifiedValue* v = list.Match(fmt, st, &err);
    // A null result with err untouched only means no match. The *failed flag, which may be null,
    // tells callers apart a real specifier failure.
    if (err < 0) {
        conv.Fail(step, err, "", "Invalid stream specifier");
        if (failed) *failed = true;
        return nullptr;
    }
    return v;
}

int FileFailure(ConverterState& conv, const char* step, const std::string& filename, int err) {
    qbcmd::ReportFileError(filename.c_str(), err);
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof(text));
    return conv.Fail(step, err, "", filename + ": " + text, kReasonLogged);
}

std::string SafeBaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // The part after the last '/' is returned: "a/b" gives "b", and a trailing slash gives "".
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base == "." || base == "..") base.clear();
    return base;
}

}  // namespace qbconv
