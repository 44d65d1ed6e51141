// The engine facade: open sequence, decode steps, frame hand-out with
// frame-rate conversion and PCM share, seeking and re-synchronisation.
#include "engine/MPEG2Dec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/FrameRateConversion.h"
#include "subpicture/PictureView.h"

namespace dvdengine {

MPEG2Dec::MPEG2Dec()
    : m_ac3(m_input.Dispatch().Sync(), m_sink, m_audioContext),
      m_mpa(m_input.Dispatch().Sync(), m_sink, m_audioContext),
      m_subpictureConsumer(m_subpicture,
                           [this] {
                               // Subpicture times are placed on the title's time line: the audio
                               // time stamp in seconds plus the durations of the cells before the
                               // current VOB.
                               return double(m_input.AudioPresentationTime()) / 1000.0 +
                                      CellsBeforeCurrent();
                           }),
      m_pcmOut(kPcmOutputValues) {
    // These lambdas read the members at call time, so the consumers see the rate that is set
    // during open.
    m_audioContext.audioPtsMs = [this] { return m_input.AudioPresentationTime(); };
    m_audioContext.streamFrameRate = [this] { return m_streamRate; };
    m_video.SetSource(&m_videoSource);
    m_video.SetSink(&m_store);
    m_store.SetHooks(this);
    m_input.Dispatch().SetConsumers(&m_ac3, &m_mpa, &m_subpictureConsumer, &m_sink);
    m_pcm.SetGate([this] { return Running() && m_input.AudioEnabled(); });
}

MPEG2Dec::~MPEG2Dec() { MPEG2DecClose(); }

// Mode 2, or audio mode 2 (saving AC-3), hands out no PCM.
bool MPEG2Dec::AudioWanted() const { return m_mode != 2 && m_options.audioMode != 2; }

int MPEG2Dec::MPEG2DecAspectIndex() const {
    const auto& seq = m_video.Sequence();
    // MPEG-2 aspect codes are returned less one; for MPEG-1, code 1 gives 0 and every other code
    // gives 1.
    if (seq.mpeg2) return seq.aspect_ratio_information - 1;
    return seq.aspect_ratio_information == 1 ? 0 : 1;
}

int MPEG2Dec::MPEG2DecSamplesPerFrame() const {
    // When frames are converted, the share follows the target rate, so the PCM matches the frames
    // actually handed out.
    const double fps = m_targetRate > 0 ? m_targetRate : m_streamRate;
    return SamplesPerFrame(m_path.OutputRate(), fps, m_framesDelivered, m_samplesDelivered);
}

// Mode 2 needs only a queued picture; mode 3 needs only one frame's PCM, since Count holds two
// values per stereo frame; mode 1 needs both unless audio is not wanted. Any other mode, or an
// ended title, never decodes here.
bool MPEG2Dec::MPEG2DecNeedsData() const {
    const bool empty = m_store.QueueLength() == 0;
    if (m_ended) return false;
    switch (m_mode) {
    case 2:
        return empty;
    case 3:
        return m_pcm.Count() < 2 * MPEG2DecSamplesPerFrame();
    case 1:
        if (!AudioWanted()) return empty;
        return empty || m_pcm.Count() < 2 * MPEG2DecSamplesPerFrame();
    default:
        return false;
    }
}

// The resampler first queues its remaining output and is reset; then the queue is trimmed, or
// padded with silence, to the PCM of queuedFrames + 1 frames. Example: two queued frames at 44,100
// Hz and 25 fps give 3 × 1,764 frames, which is 10,584 values.
void MPEG2Dec::AlignAudio(int queuedFrames) {
    if (!AudioWanted()) return;
    m_path.resample_flush();
    m_path.resample_init();
    const double fps = m_targetRate > 0 ? m_targetRate : m_streamRate;
    const int n = std::min(PcmQueue::kCapacity,
                           int(double(queuedFrames + 1) * m_path.OutputRate() / fps) * 2);
    const int have = m_pcm.Count();
    if (have > n) {
        // Keeps the first n values.
        std::vector<int16_t> keep(m_pcm.Data(), m_pcm.Data() + n);
        m_pcm.Clear();
        m_pcm.append_pcm(n * 2, keep.data());
    } else if (have < n) {
        std::vector<int16_t> zeros(size_t(n - have), 0);
        m_pcm.append_pcm((n - have) * 2, zeros.data());
    }
    // The sync is told the change in frames, which is negative when values were trimmed.
    m_input.Dispatch().Sync().AddProducedSamples((n - have) / 2);
}

void MPEG2Dec::DrawOverlay(dvdvideo::PictureView& view) {
    if (m_options.subpictureTrack < 0 || !m_subpicture.has_canvas()) return;
    const double t = double(int64_t(view.frameIndex) - m_markPictures + 1) / m_streamRate +
                     double(m_markVideoPts) / 1000.0 + CellsBeforeCurrent();
    if (!m_subpicture.shows_at(t)) return;
    YuvPictureView v;
    v.y = view.plane[0];
    v.u = view.plane[1];
    v.v = view.plane[2];
    v.yStride = view.stride[0];
    v.uStride = view.stride[1];
    v.vStride = view.stride[2];
    v.width = view.width;
    v.height = view.height;
    m_subpicture.overlay_subpicture(v);
}

// The sum stops at the first cell whose VOB id is not below the current one, so only the leading
// run of earlier cells counts.
double MPEG2Dec::CellsBeforeCurrent() const {
    const dvd::DVDTitleInfo* title = m_reader.Title();
    if (!title) return 0.0;
    const int vob = m_input.VobNumber();
    double sum = 0.0;
    for (const dvd::DVDCellInfo& cell : title->pCells) {
        if (int(cell.wVobId) >= vob) break;
        sum += cell.dbDuration;
    }
    return sum;
}

// For a VOB with no cell in the title, this falls back to the start of the current VOB.
double MPEG2Dec::VobStart(int vob) const {
    const dvd::DVDTitleInfo* title = m_reader.Title();
    if (!title) return 0.0;
    double sum = 0.0;
    for (const dvd::DVDCellInfo& cell : title->pCells) {
        if (int(cell.wVobId) == vob) return sum;
        sum += cell.dbDuration;
    }
    return CellsBeforeCurrent();
}

double MPEG2Dec::MPEG2DecGetTime() const {
    const double fps = m_targetRate > 0 ? m_targetRate : m_streamRate;
    // Example: a base of 12.0 s and 50 frames at 25 fps give 14.0 s.
    return m_positionBase + double(m_framesDelivered) / fps;
}

int MPEG2Dec::MPEG2DecDecodeStep() {
    if (!m_video.find_picture_header()) return 0;
    if (m_video.Picture().picture_coding_type == dvdvideo::kPictureI) {
        m_markPictures = m_video.FrameCount();
        m_markVideoPts = m_input.VideoPresentationTime();
        m_input.Dispatch().Sync().SetMark(m_markPictures, m_markVideoPts);
    }
    m_video.decode_picture();
    // Returns 0 when no picture header was found or when decoding stopped.
    return Running() ? 1 : 0;
}

void MPEG2Dec::ResetState() {
    DecodeStatus() = 0;
    m_input.Reset();
    m_input.SetAudioEnabled(false);
    m_store.reset_output_queues();
    m_held = dvdvideo::OutputFrame{};
    m_haveHeld = false;
    m_pcm.Clear();
    // The resampler's history is reset together with the emptied queue.
    m_path.resample_init();
    m_subpicture.reset_subpicture(MPEG2DecGetWidth(), MPEG2DecGetHeight());
    // The counters start again, so MPEG2DecGetTime counts from the new position base.
    m_framesDelivered = m_samplesDelivered = 0;
    m_markPictures = m_markVideoPts = 0;
    m_ended = false;
    m_video.ResetPictures();
}

int MPEG2Dec::SeekCore(int64_t sector) {
    ResetState();
    // A failed reader seek leaves the state reset and returns 0.
    if (m_reader.DVDReaderSeek(sector) < 0) return 0;
    m_video.video_bitreader_init();
    do {
        if (!m_video.find_picture_header()) return 0;
    } while (m_video.Picture().picture_coding_type != dvdvideo::kPictureI && Running());
    if (!Running()) return 0;
    m_seekPts = m_input.VideoPresentationTime();
    m_seekVob = m_input.VobNumber();
    m_markPictures = m_video.FrameCount();
    m_markVideoPts = m_input.VideoPresentationTime();
    m_input.Dispatch().Sync().SetMark(m_markPictures, m_markVideoPts);
    m_input.SetAudioEnabled(m_mode != 2 || m_options.audioMode == 2);
    m_video.decode_picture();
    if (!Running()) return 0;
    // The title may end anywhere after the I picture: what is decoded is handed on.
    bool found = false;
    do {
        found = m_video.find_picture_header();
    } while (found && m_video.Picture().picture_coding_type == dvdvideo::kPictureB && Running());
    if (found && Running()) m_video.decode_picture();
    // Fills the queues until the current mode needs no more data.
    while (Running() && MPEG2DecNeedsData())
        if (!MPEG2DecDecodeStep()) break;
    if (Running()) return 1;
    // Any stop other than end of input fails the seek; at end of input the seek succeeds only if a
    // frame was queued.
    if (!AtEndOfInput()) return 0;
    FinishTitle();
    return m_store.QueueLength() > 0 ? 1 : 0;
}

bool MPEG2Dec::AtEndOfInput() const {
    // The larger of the video and input status words must be the end-of-input code.
    return std::max(m_video.Status(), m_input.DecodeStatus()) == dvdvideo::kStatusEndOfInput;
}

// The end of the input: the last reference picture goes out, nothing more is decoded.
void MPEG2Dec::FinishTitle() {
    DecodeStatus() = 0;
    m_video.FlushReference();
    // NeedsData then returns false, so no further decoding is attempted.
    m_ended = true;
}

// Seeks and places the first frame on the title's time line: the VOB's start
// in the title plus the I picture's time stamp past the VOB's first one.
bool MPEG2Dec::SeekAndPlace(int64_t sector) {
    m_failed = false;
    if (!SeekCore(sector)) return false;
    const int vob = m_seekVob;
    // The first time stamp of each VOB is cached in m_vobFirstPts.
    if (!m_vobFirstPts.count(vob)) {
        int64_t first = -1;
        if (const dvd::DVDTitleInfo* title = m_reader.Title())
            for (const dvd::DVDCellInfo& cell : title->pCells)
                if (int(cell.wVobId) == vob) {
                    first = cell.llFirstSector;
                    break;
                }
        // When the target is not the VOB's first sector, one seek there learns its time stamp and
        // a second seek returns to the target; if the learning seek fails, no entry is stored.
        if (first >= 0 && first != sector) {
            // Learnt once per VOB from the start of its first cell.
            if (SeekCore(first) && m_seekVob == vob) m_vobFirstPts[vob] = m_seekPts;
            if (!SeekCore(sector)) return false;
        } else {
            m_vobFirstPts[vob] = m_seekPts;
        }
    }
    const auto it = m_vobFirstPts.find(m_seekVob);
    // Without a usable first time stamp the offset is 0.
    const int64_t firstPts = it != m_vobFirstPts.end() && it->second >= 0 ? it->second : m_seekPts;
    // Example: a VOB starting 600.0 s into the title, with a first stamp of 1,000 ms and a seek
    // stamp of 31,000 ms, gives a base of 630.0 s.
    const double offset = m_seekPts >= 0 ? double(m_seekPts - firstPts) / 1000.0 : 0.0;
    m_positionBase = std::max(0.0, VobStart(m_seekVob) + offset);
    return true;
}

int MPEG2Dec::MPEG2DecOpen(const std::vector<std::string>& vobs, dvd::TitleList* list,
                           const EngineOptions& options, double* frameRate, int* chroma, int* width,
                           int* height) {
    MPEG2DecClose();
    m_opening = true;
    m_failed = false;
    m_vobFirstPts.clear();
    m_positionBase = 0.0;
    m_options = options;
    m_list = list;
    // Saving AC-3 requires an AC-3 track; 65 is returned before the reader is touched.
    if (options.audioMode == 2 && options.audioCoding != 0) return 65;
    // Codings the engine reports as unsupported are decoded with any coding,
    // but DTS (through libdca) only as DTS: other codings may share its
    // track number.
    int codingCode = options.audioCoding + 1;
    // Example: audioCoding 3 gives code 4, which is sent as 0.
    if (codingCode == 2 || codingCode == 4 || codingCode == 6) codingCode = 0;
    dvd::DispatchOptions dispatch;
    dispatch.audioTrack = options.audioTrack;
    dispatch.subpictureTrack = options.subpictureTrack;
    dispatch.codingCode = codingCode;
    dispatch.saveAc3 = options.audioMode == 2;
    dispatch.ac3SavePath = options.audioOutputPath;
    m_input.Dispatch().SetOptions(dispatch);
    m_audioContext.avDelayFix = options.avDelayFix != 0;
    m_ac3.Decoder().SetGain(options.ac3Gain);
    m_ac3.Decoder().SetSurroundFilter(options.surroundFilter != 0);
    // Audio mode 0 gives word 1 (44,100 Hz), mode 4 gives word 5 (48,000 Hz), and save mode 2
    // gives word 3.
    m_path.SetAudioOutput(options.audioMode + 1);

    if (!m_reader.DVDReaderOpen(vobs, options.readMode, options.reserve, options.angle, list,
                                options.title, options.bufferMB, options.bufferOnDisk != 0,
                                options.reserved))
        return -1;
    const dvd::DVDTitleInfo* title = m_reader.Title();
    if (!title || title->pCells.empty()) {
        m_reader.DVDReaderClose();
        return -1;
    }
    m_open = true;

    m_input.Reset();
    m_input.SetPackMode(false);
    DecodeStatus() = 0;
    m_video.video_bitreader_init();
    bool packSeen = false;
    if (!m_video.OpenSequence(&packSeen)) {
        // A status below 50 returns 66; otherwise the result is 67.
        const bool sizeZero = m_video.Status() < 50;
        MPEG2DecClose();
        return sizeZero ? 66 : 67;
    }
    m_input.SetPackMode(packSeen);
    m_audioContext.mpeg2 = m_video.Sequence().mpeg2;
    m_streamRate = dvdvideo::StreamFrameRate(m_video.Sequence());
    // Pictures read by this scan are not handed out, because SeekAndPlace below starts again from
    // the first cell.
    if (options.detectPulldown && std::fabs(m_streamRate - 30000.0 / 1001.0) < 0.01) {
        // Film with 3:2 pulldown repeats fields: a look at the next ten pictures.
        bool film = options.forceFilm != 0;
        for (int i = 0; i < 10 && !film && m_video.find_picture_header(); ++i)
            film = m_video.Picture().repeat_first_field != 0;
        // 24000/1001 then drives both the frame clock and the PCM share.
        if (film) m_streamRate = 24000.0 / 1001.0;
    }
    // Codes outside 0..4 give 0, which means no conversion.
    m_targetRate = FrameRateOfCode(options.frameRateCode);

    m_store.SetGeometry(m_video.Geometry());
    dvdvideo::FrameStoreSettings settings;
    // Modes past 3 would show the previous picture under every index: as decoded.
    settings.fieldMode = options.fieldMode >= 1 && options.fieldMode <= 3 ? options.fieldMode : 0;
    settings.lumaAdjust = options.lumaAdjust != 0;
    settings.lumaGain = options.lumaGain;
    settings.lumaOffset = options.lumaOffset;
    settings.frameRate = m_streamRate;
    m_store.SetSettings(settings);

    SubpictureSettings sub;
    sub.track = options.subpictureTrack;
    sub.titlePalette = options.titlePalette != 0;
    uint8_t palette[16][3];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = title->palette[size_t(i)][size_t(c)];
    sub.title = SubpicturePalette::FromTitle(palette);
    sub.shift = options.subpictureShift;
    m_subpicture.configure(sub);

    // m_opening stays true through this seek.
    const bool result = SeekAndPlace(title->pCells.front().llFirstSector);
    m_opening = false;
    // The outputs are written even when the seek failed, before the engine closes.
    if (frameRate) *frameRate = m_streamRate;
    if (chroma) *chroma = m_video.Sequence().chroma_format;
    if (width) *width = MPEG2DecGetWidth();
    if (height) *height = MPEG2DecGetHeight();
    if (!result) {
        MPEG2DecClose();
        return 68;
    }
    return 0;
}

bool MPEG2Dec::TakeNextFrame() {
    // With an empty queue the held frame, if there is one, serves another output.
    if (m_store.QueueLength() == 0) return m_haveHeld;
    // With one frame queued and enough PCM for this frame, the held frame is shown again and the
    // queued frame stays in the queue.
    if (m_store.QueueLength() == 1 && m_haveHeld && AudioWanted() && m_mode != 3 &&
        m_pcm.Count() >= 2 * MPEG2DecSamplesPerFrame() && !m_ended)
        return true;
    m_store.TakeFrame(m_held);
    m_haveHeld = true;
    return true;
}

bool MPEG2Dec::Resync() {
    // Starts from the failed sector, or from the reader's position when no failed sector is
    // reported.
    int64_t sector = m_reader.DVDReaderGetFailedSector();
    if (sector < 0) sector = m_reader.DVDReaderGetLBA();
    for (int i = 1; i <= 20; ++i) {
        // The steps add up: 512, 1,536, 3,072 sectors and so on, reaching 107,520 sectors past the
        // start on the twentieth try.
        sector += int64_t(i) * 512;
        if (SeekAndPlace(sector)) return true;
        // A closed reader ends the attempts.
        if (!m_reader.IsOpen()) return false;
    }
    return false;
}

int MPEG2Dec::MPEG2DecNextFrame(EngineFrame* frame, int* width, int* height, const int16_t** pcm,
                                int* pcmCount) {
    // These are cleared first, so every early return yields no PCM.
    if (pcm) *pcm = nullptr;
    if (pcmCount) *pcmCount = 0;
    if (!m_open) return 0;
    while (MPEG2DecNeedsData()) {
        if (MPEG2DecDecodeStep()) continue;
        const int status = std::max(m_video.Status(), m_input.DecodeStatus());
        if (status == dvdvideo::kStatusReadFailure) {
            // The time is read before Resync, because its seeks reset the position base and the
            // frame count.
            const double failedAt = MPEG2DecGetTime();
            if (Resync()) continue;
            // Where the title stopped, for the caller's recovery.
            m_positionBase = failedAt;
            m_framesDelivered = 0;
            // The title stays open for a reopen further on.
            FreeBuffers();
            m_open = false;
            m_failed = true;
            return 0;
        }
        // The end of the title (or a stop): hand on what is queued.
        if (status == dvdvideo::kStatusEndOfInput) FinishTitle();
        // Any other stop ends decoding, while whatever is queued is still handed out.
        m_ended = true;
    }
    // In mode 3 the title ends only once its PCM has also been handed out.
    if (m_ended && m_store.QueueLength() == 0 && (m_mode != 3 || m_pcm.Count() == 0)) {
        return EndTitle();
    }
    if (width) *width = MPEG2DecGetWidth();
    if (height) *height = MPEG2DecGetHeight();

    if (m_mode != 3) {
        // The time of the front queued frame, or 0 when the queue is empty.
        const double t = m_store.QueueLength() ? m_store.Queue().front().time : 0.0;
        switch (ChooseFrameAction(m_streamRate, m_targetRate, m_framesDelivered, t)) {
        case FrameAction::kTake:
            TakeNextFrame();
            break;
        case FrameAction::kDropThenTake: {
            dvdvideo::OutputFrame dropped;
            // The front frame is discarded, then the queue is refilled before the next frame is
            // taken.
            m_store.TakeFrame(dropped);
            while (MPEG2DecNeedsData()) {
                if (MPEG2DecDecodeStep()) continue;
                if (AtEndOfInput()) {
                    FinishTitle();
                    break;
                }
                // A stop other than end of input ends the title here.
                return EndTitle();
            }
            if (m_store.QueueLength() == 0 && !m_haveHeld) {
                return EndTitle();
            }
            TakeNextFrame();
            break;
        }
        case FrameAction::kRepeat:
            // A repeat reuses the held frame; a frame is taken only if none is held yet.
            if (!m_haveHeld) TakeNextFrame();
            break;
        }
        if (!m_haveHeld) {
            return EndTitle();
        }
        if (frame) {
            frame->y = m_held.plane[0];
            frame->u = m_held.plane[1];
            frame->v = m_held.plane[2];
            frame->number = m_held.frameIndex;
            frame->time = m_held.time;
        }
    }

    if (m_mode != 2 && AudioWanted()) {
        const int k = MPEG2DecSamplesPerFrame();
        // Two values per stereo frame, capped at the size of the output buffer.
        const int values = std::min(2 * k, kPcmOutputValues);
        const int have = std::min(values, m_pcm.Count());
        if (have > 0) std::memcpy(m_pcmOut.data(), m_pcm.Data(), size_t(have) * 2);
        // A short queue at the end of the title is completed with silence.
        std::fill(m_pcmOut.begin() + have, m_pcmOut.begin() + values, int16_t(0));
        // Only the values that were copied are removed from the queue.
        m_pcm.Consume(have);
        if (pcm) *pcm = m_pcmOut.data();
        if (pcmCount) *pcmCount = values;
        // The full share k is counted, so the next share makes up the rounding against the frame
        // clock.
        m_samplesDelivered += k;
    }
    ++m_framesDelivered;
    return 1;
}

int MPEG2Dec::MPEG2DecSeek(int64_t sector) {
    if (!m_reader.IsOpen()) return 0;
    // Prebuffering is turned off before the seek.
    m_reader.DVDReaderSetPrebuffer(false);
    const int r = SeekAndPlace(sector) ? 1 : 0;
    // A failed seek leaves m_open unchanged, so a title that was open stays open.
    m_open = r != 0 || m_open;
    return r;
}

int MPEG2Dec::MPEG2DecReopen() {
    // Only a title closed by a read failure can be reopened.
    if (!m_reader.IsOpen() || !m_failed) return 0;
    if (!m_reader.DVDReaderReopen()) return 0;
    const dvd::DVDTitleInfo* title = m_reader.Title();
    // The reader is placed at the start of the first cell.
    if (title && !title->pCells.empty())
        m_reader.DVDReaderSeek(title->pCells.front().llFirstSector);
    m_failed = false;
    m_open = true;
    return 1;
}

// The end of the title: the buffers go, the reader stays for seeks back.
int MPEG2Dec::EndTitle() {
    FreeBuffers();
    m_open = false;
    // Clearing m_failed makes MPEG2DecReopen refuse after a normal end.
    m_failed = false;
    return 0;
}

void MPEG2Dec::FreeBuffers() {
    m_store.reset_output_queues();
    m_held = dvdvideo::OutputFrame{};
    m_haveHeld = false;
    m_subpicture.release();
    // The reader is left open here; MPEG2DecClose is what closes it as well.
    m_pcm.Clear();
}

void MPEG2Dec::MPEG2DecClose() {
    FreeBuffers();
    m_reader.DVDReaderClose();
    m_open = false;
}

}  // namespace dvdengine
