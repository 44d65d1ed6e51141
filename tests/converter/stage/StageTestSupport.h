// Helpers of the stage option suites: converter runs over argument words,
// a probe of output files, and a stage that keeps what an output opening saw.
#pragma once

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ConverterTestSupport.h"
#include "Converter.h"
#include "IFOInfo.h"

namespace stagetest {

struct RunOutcome {
    SConvertResult result{};
    double total = 0, current = 0;
};

// One ConvertFiles with "qbconvert" and `words` (titles: the IFOInfo records).
RunOutcome Convert(const std::vector<std::string>& words, std::vector<IFOInfo>* titles = nullptr);

struct ProbedStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    int width = 0, height = 0, sampleRate = 0, channels = 0;
    AVRational frameRate{0, 1};
    int64_t packets = 0, bytes = 0;
    std::string filenameTag, mimetypeTag, language;
    std::vector<uint8_t> extradata;
};

struct ProbedChapter {
    double start = 0, end = 0;
    std::string title;
};

struct Probed {
    bool ok = false;
    std::string format;
    double duration = 0;
    std::vector<ProbedStream> streams;
    std::vector<ProbedChapter> chapters;
    std::string title;
};

// Opens the file with libavformat, reads every packet; ok false when it cannot be opened.
Probed ProbeOutput(const std::string& path);

// A fresh path in the fixture folder (an old file of that name removed).
std::string FreshPath(const std::string& name);

void WriteTextFile(const std::string& path, const std::string& text);

// What one output opening saw: the per-file options, the option sets and the remembered codec
// names.
struct SeenOutput {
    std::string name;
    qbopt::FileOptions options;
    std::string codecDict, formatDict;
    std::string videoCodec, audioCodec, subtitleCodec;
};

// The real stage for inputs and file options; outputs are only recorded,
// and the run does nothing.
class OutputSnapshotStage final : public qbconv::TranscodeStage {
public:
    OutputSnapshotStage();
    std::vector<SeenOutput> outputs;

    int OpenInput(qbconv::ConverterState& c, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                  const char* name) override;
    int OpenOutput(qbconv::ConverterState& c, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                   const char* name) override;
    int HandleFileOption(qbconv::ConverterState& c, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                         const char* opt, const char* arg) override;
    int InputFileCount() const override;
    int OutputFileCount() const override;
    int Transcode(qbconv::ConverterState&) override { return 0; }
    void Release(qbconv::ConverterState& c) override;

private:
    std::unique_ptr<qbconv::TranscodeStage> m_real;
    size_t m_outputBase = 0;
};

// A run through an OutputSnapshotStage: the outputs it saw, the result, and the log.
struct SnapshotRun {
    std::vector<SeenOutput> outputs;
    SConvertResult result{};
    std::string log;
    std::vector<convtest::LogLine> lines;
};
SnapshotRun ConvertWithSnapshot(const std::vector<std::string>& words);

// Value of `key` in a "k=v;" dictionary text, or "<none>".
std::string DictValue(const std::string& dict, const std::string& key);
// Text of the last entry of a per-stream list, or "<none>".
std::string LastText(const qbopt::PerStreamList& list);

}  // namespace stagetest
