// Helpers of the stage option suites.
#include "StageTestSupport.h"

#include <fstream>

#include "Fixtures.h"
#include "MediaLibrary.h"
#include "core/ConverterImpl.h"
#include "transcode/FrameCoding.h"
#include "transcode/TranscodeStageImpl.h"

namespace stagetest {

// A new converter for each call. The IFOInfo array and its count are passed only when titles is
// given, otherwise null and 0. The total and current times are read after the run ends.
RunOutcome Convert(const std::vector<std::string>& words, std::vector<IFOInfo>* titles) {
    InitMediaLibrary();
    std::unique_ptr<CConverter> c(CreateConverter());
    convtest::Args args(words);
    RunOutcome r;
    c->ConvertFiles(args.argc(), args.argv(), titles ? titles->data() : nullptr,
                    titles ? static_cast<int>(titles->size()) : 0);
    c->GetLastResult(&r.result);
    r.total = c->GetTotalTime();
    r.current = c->GetCurrentTime();
    return r;
}

Probed ProbeOutput(const std::string& path) {
    Probed p;
    AVFormatContext* ic = nullptr;
    // When the file cannot be opened, p is returned with ok false. After this, icOwner closes the
    // context on every return path.
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return p;
    const qbav::InputFormatPtr icOwner(ic);
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        return p;
    }
    p.format = ic->iformat->name;
    // The container duration is in microseconds, so 2500000 becomes 2.5 s. An unknown duration is
    // reported as 0.
    p.duration = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration / 1e6;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVStream* st = ic->streams[i];
        ProbedStream s;
        s.type = st->codecpar->codec_type;
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        s.frameRate = st->avg_frame_rate;
        if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "filename", nullptr, 0))
            s.filenameTag = e->value;
        if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "mimetype", nullptr, 0))
            s.mimetypeTag = e->value;
        if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0))
            s.language = e->value;
        if (st->codecpar->extradata)
            s.extradata.assign(st->codecpar->extradata,
                               st->codecpar->extradata + st->codecpar->extradata_size);
        p.streams.push_back(s);
    }
    for (unsigned i = 0; i < ic->nb_chapters; i++) {
        const AVChapter* ch = ic->chapters[i];
        ProbedChapter c;
        // Chapter bounds are converted through the chapter's time base, so a start of 90000 at
        // 1/90000 is 1.0 s.
        c.start = ch->start * av_q2d(ch->time_base);
        c.end = ch->end * av_q2d(ch->time_base);
        if (const AVDictionaryEntry* e = av_dict_get(ch->metadata, "title", nullptr, 0))
            c.title = e->value;
        p.chapters.push_back(c);
    }
    if (const AVDictionaryEntry* e = av_dict_get(ic->metadata, "title", nullptr, 0))
        p.title = e->value;
    const qbav::PacketPtr pktOwner(av_packet_alloc());
    AVPacket* pkt = pktOwner.get();
    // Every packet is read to total the packet and byte counts of each stream. p.streams follows
    // the order of ic->streams, so stream_index indexes it directly.
    while (av_read_frame(ic, pkt) >= 0) {
        ProbedStream& s = p.streams[pkt->stream_index];
        s.packets++;
        s.bytes += pkt->size;
        av_packet_unref(pkt);
    }
    p.ok = true;
    return p;
}

std::string FreshPath(const std::string& name) {
    const std::string path = fixtures::TempDir() + "/" + name;
    // Removing any leftover file keeps a test from probing an output from an earlier run. Failure
    // here, for example when there is no such file, is ignored.
    std::remove(path.c_str());
    return path;
}

void WriteTextFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // this returns.
    std::ofstream(path, std::ios::binary) << text;
}

// The file transcode stage does the real work for inputs and file options. Outputs are handled
// here instead.
OutputSnapshotStage::OutputSnapshotStage() : m_real(qbconv::CreateFileTranscodeStage()) {}

int OutputSnapshotStage::OpenInput(qbconv::ConverterState& c, qbopt::ParseContext& ctx,
                                   qbopt::FileOptions& o, const char* name) {
    return m_real->OpenInput(c, ctx, o, name);
}

// Records the output's name, its per-file options, both option sets as "k=v;" text and the codec
// names, without opening anything. o is then reset with the option sets before the next file's
// words are parsed.
int OutputSnapshotStage::OpenOutput(qbconv::ConverterState& c, qbopt::ParseContext&,
                                    qbopt::FileOptions& o, const char* name) {
    SeenOutput s;
    s.name = name;
    s.options = o;
    s.codecDict = convtest::DictText(c.option_sets.Codec());
    s.formatDict = convtest::DictText(c.option_sets.Format());
    s.videoCodec = c.video_codec_name;
    s.audioCodec = c.audio_codec_name;
    s.subtitleCodec = c.subtitle_codec_name;
    outputs.push_back(std::move(s));
    o.Reset(false, &c.option_sets);
    return 0;
}

int OutputSnapshotStage::HandleFileOption(qbconv::ConverterState& c, qbopt::ParseContext& ctx,
                                          qbopt::FileOptions& o, const char* opt, const char* arg) {
    return m_real->HandleFileOption(c, ctx, o, opt, arg);
}

int OutputSnapshotStage::InputFileCount() const { return m_real->InputFileCount(); }
// Counts only outputs recorded since the last Release. Outputs from earlier stay in `outputs` for
// the caller.
int OutputSnapshotStage::OutputFileCount() const {
    return static_cast<int>(outputs.size() - m_outputBase);
}

void OutputSnapshotStage::Release(qbconv::ConverterState& c) {
    m_real->Release(c);
    // Marks where the next run's outputs begin, so OutputFileCount restarts at 0.
    m_outputBase = outputs.size();
}

// The converter takes ownership of the stage. `seen` stays valid because conv lives until the end
// of this function, after the outputs are copied. The log capture starts before the run so it
// catches every line.
SnapshotRun ConvertWithSnapshot(const std::vector<std::string>& words) {
    InitMediaLibrary();
    auto stage = std::make_unique<OutputSnapshotStage>();
    OutputSnapshotStage* seen = stage.get();
    qbconv::CConverterImpl conv(std::move(stage));
    convtest::LogCapture log;
    convtest::Args args(words);
    conv.ConvertFiles(args.argc(), args.argv(), nullptr, 0);
    SnapshotRun r;
    conv.GetLastResult(&r.result);
    r.outputs = seen->outputs;
    r.log = log.All();
    r.lines = log.Lines();
    return r;
}

std::string DictValue(const std::string& dict, const std::string& key) {
    size_t pos = 0;
    while (pos < dict.size()) {
        const size_t end = dict.find(';', pos);
        const std::string pair = dict.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) == key) return pair.substr(eq + 1);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return "<none>";
}

std::string LastText(const qbopt::PerStreamList& list) {
    return list.entries.empty() ? "<none>" : list.entries.back().text;
}

}  // namespace stagetest
