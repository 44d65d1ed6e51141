// Helpers of the converter suites: argument vectors, a capture of FFmpeg's
// log, and a transcode stage that records the files and their options.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "commandline/LogCallback.h"
#include "options/FileOptions.h"
#include "options/OptionSets.h"
#include "records/ConverterState.h"
#include "transcode/TranscodeStage.h"

namespace convtest {

// A writable argv built from texts; argv[0] is the program name.
class Args {
public:
    Args(std::initializer_list<const char*> args) {
        m_texts.emplace_back("qbconvert");
        for (const char* a : args) m_texts.emplace_back(a);
        Build();
    }
    explicit Args(const std::vector<std::string>& args) {
        m_texts.emplace_back("qbconvert");
        m_texts.insert(m_texts.end(), args.begin(), args.end());
        Build();
    }
    int argc() const { return static_cast<int>(m_texts.size()); }
    char** argv() { return m_ptrs.data(); }

private:
    void Build() {
        for (std::string& t : m_texts) m_ptrs.push_back(t.data());
        m_ptrs.push_back(nullptr);
    }
    std::vector<std::string> m_texts;
    std::vector<char*> m_ptrs;
};

struct LogLine {
    int level;
    std::string text;
};

// Collects every message FFmpeg's log gets while it lives (one at a time).
class LogCapture {
public:
    LogCapture() : m_previous(qbcmd::CurrentLogCallback()) {
        Instance() = this;
        qbcmd::InstallLogCallback(Callback);
    }
    ~LogCapture() {
        qbcmd::InstallLogCallback(m_previous);
        Instance() = nullptr;
    }
    std::vector<LogLine> Lines() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    // Level of the first message equal to `text`, or -100 when none.
    int LevelOf(const std::string& text) {
        for (const LogLine& l : Lines())
            if (l.text == text) return l.level;
        return -100;
    }
    bool Has(const std::string& text) { return LevelOf(text) != -100; }
    bool HasPart(const std::string& part) {
        for (const LogLine& l : Lines())
            if (l.text.find(part) != std::string::npos) return true;
        return false;
    }
    std::string All() {
        std::string s;
        for (const LogLine& l : Lines()) s += "[" + std::to_string(l.level) + "] " + l.text;
        return s;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
    }

private:
    static LogCapture*& Instance() {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static void Callback(void*, int level, const char* fmt, va_list vl) {
        LogCapture* self = Instance();
        if (!self) return;
        char buf[2048];
        std::vsnprintf(buf, sizeof(buf), fmt, vl);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_lines.push_back({level, buf});
    }
    std::mutex m_lock;
    std::vector<LogLine> m_lines;
    qbcmd::LogCallback m_previous;
};

// What the recording stage saw of one opened file.
struct OpenedFile {
    std::string name;
    qbopt::FileOptions options;
    std::string codecDict;    // the codec option set as "k=v;" pairs
    std::string formatDict;   // the format option set
    int64_t scalerFlags = 0;  // the scaler object's sws_flags
    IFOInfo title;            // inputs: the title record taken
};

inline std::string DictText(AVDictionary* d) {
    std::string s;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)))
        s += std::string(e->key) + "=" + e->value + ";";
    return s;
}

// Records inputs and outputs with their options; Transcode runs `transcode`
// (default: done at once).
class RecordingStage final : public qbconv::TranscodeStage {
public:
    std::vector<OpenedFile> inputs, outputs, fileOptions;
    std::vector<std::string> fileOptionWords;
    std::function<int(qbconv::ConverterState&)> transcode;
    int transcodeCalls = 0;
    int releaseCalls = 0;
    qbconv::ConverterOptionBlock blockAtTranscode{};

    int OpenInput(qbconv::ConverterState& c, qbopt::ParseContext&, qbopt::FileOptions& o,
                  const char* name) override {
        inputs.push_back(Snapshot(c, o, name));
        inputs.back().title = c.TakeNextTitle();
        o.Reset(true, &c.option_sets);
        return 0;
    }
    int OpenOutput(qbconv::ConverterState& c, qbopt::ParseContext&, qbopt::FileOptions& o,
                   const char* name) override {
        outputs.push_back(Snapshot(c, o, name));
        o.Reset(false, &c.option_sets);
        return 0;
    }
    int HandleFileOption(qbconv::ConverterState&, qbopt::ParseContext&, qbopt::FileOptions&,
                         const char* opt, const char* arg) override {
        fileOptionWords.push_back(std::string(opt) + "=" + arg);
        return 0;
    }
    // Files of the running run only: a release closes them.
    int InputFileCount() const override { return static_cast<int>(inputs.size() - m_inputBase); }
    int OutputFileCount() const override { return static_cast<int>(outputs.size() - m_outputBase); }
    int Transcode(qbconv::ConverterState& c) override {
        transcodeCalls++;
        blockAtTranscode = c.options;
        return transcode ? transcode(c) : 0;
    }
    void Release(qbconv::ConverterState&) override {
        releaseCalls++;
        m_inputBase = inputs.size();
        m_outputBase = outputs.size();
    }

private:
    static OpenedFile Snapshot(qbconv::ConverterState& c, const qbopt::FileOptions& o,
                               const char* name) {
        OpenedFile f;
        f.name = name;
        f.options = o;
        f.codecDict = DictText(c.option_sets.Codec());
        f.formatDict = DictText(c.option_sets.Format());
        av_opt_get_int(c.option_sets.Scaler(), "sws_flags", 0, &f.scalerFlags);
        return f;
    }
    size_t m_inputBase = 0;
    size_t m_outputBase = 0;
};

}  // namespace convtest
