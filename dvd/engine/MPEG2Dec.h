// The decoding engine of one open DVD title: owns the DVD reader, the stream
// input, the video decoder and frame store, the audio decoders, the PCM path
// and the subpicture decoder, and hands out one picture with its PCM share
// per MPEG2DecNextFrame. One object per open title; single-threaded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/resample/PcmPath.h"
#include "audio/resample/PcmQueue.h"
#include "engine/EngineConsumers.h"
#include "engine/EngineOptions.h"
#include "nav/DVDReader.h"
#include "nav/TitleList.h"
#include "stream/DvdReaderSource.h"
#include "stream/StreamInput.h"
#include "subpicture/SubpictureDecoder.h"
#include "video/DecodeStatus.h"
#include "video/FrameStore.h"
#include "video/VideoDecoder.h"

namespace dvdengine {

// The picture handed out: planes of coded width x coded height (Y) and
// chroma size (U, V), valid until the next call or the close.
struct EngineFrame {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    uint32_t number = 0;
    double time = 0.0;
};

class MPEG2Dec : private dvdvideo::FrameStoreHooks {
public:
    static constexpr int kPcmOutputValues = 200000;

    MPEG2Dec();
    ~MPEG2Dec() override;
    MPEG2Dec(const MPEG2Dec&) = delete;
    MPEG2Dec& operator=(const MPEG2Dec&) = delete;

    // 0 ok; -1 reader or first fill failed; 64..71 as the open results.
    int MPEG2DecOpen(const std::vector<std::string>& vobs, dvd::TitleList* list,
                     const EngineOptions& options, double* frameRate, int* chroma, int* width,
                     int* height);
    // 1 with a frame; 0 at the end or after an unrecoverable read failure.
    // Either frees the buffers and keeps the title open for seeks; after a
    // failure MPEG2DecReopen sets it up again.
    int MPEG2DecNextFrame(EngineFrame* frame, int* width, int* height, const int16_t** pcm,
                          int* pcmCount);
    // Non-zero when decoding restarted at the sector.
    int MPEG2DecSeek(int64_t sector);
    // Title time in seconds of the next frame handed out.
    double MPEG2DecGetTime() const;
    // 1 when the title's reader was set up again after a read failure; 0
    // after the end or a close.
    int MPEG2DecReopen();
    void MPEG2DecClose();
    // True when the last MPEG2DecNextFrame ended on a read failure.
    bool Failed() const { return m_failed; }

    void MPEG2DecSetMode(int mode) { m_mode = mode; }
    int MPEG2DecGetMode() const { return m_mode; }
    int MPEG2DecGetWidth() const { return m_video.Geometry().codedWidth; }
    int MPEG2DecGetHeight() const { return m_video.Geometry().codedHeight; }
    int MPEG2DecAspectIndex() const;
    int MPEG2DecGetPCMCount() const { return m_pcm.Count(); }
    int MPEG2DecGetQueueLength() const { return int(m_store.QueueLength()); }
    int MPEG2DecSamplesPerFrame() const;
    bool MPEG2DecNeedsData() const;
    // The rate of the PCM handed out (44,100 or 48,000).
    int OutputRate() const { return m_path.OutputRate(); }
    // The stream frame rate (film-corrected).
    double StreamFrameRate() const { return m_streamRate; }
    // Conversion target in frames per second, 0 for none.
    double TargetFrameRate() const { return m_targetRate; }
    bool IsOpen() const { return m_open; }
    // Decode status (0 running, 50 and above stop).
    int Status() const { return m_video.Status(); }

private:
    void StopDecoding() override {}
    void AlignAudio(int queuedFrames) override;
    void DrawOverlay(dvdvideo::PictureView& view) override;

    int& DecodeStatus() { return m_video.Status(); }
    bool Running() const { return m_video.Status() < 50 && m_input.DecodeStatus() < 50; }
    int MPEG2DecDecodeStep();
    int SeekCore(int64_t sector);
    bool Resync();
    bool SeekAndPlace(int64_t sector);
    void FreeBuffers();
    int EndTitle();
    bool AtEndOfInput() const;
    void FinishTitle();
    double VobStart(int vob) const;
    void ResetState();
    bool TakeNextFrame();
    double CellsBeforeCurrent() const;
    bool AudioWanted() const;

    EngineOptions m_options;
    int m_mode = 1;
    bool m_open = false;
    bool m_opening = false;
    bool m_ended = false;
    bool m_failed = false;
    double m_streamRate = 25.0;
    double m_targetRate = 0.0;
    int64_t m_framesDelivered = 0;
    int64_t m_samplesDelivered = 0;
    int64_t m_markPictures = 0;
    int64_t m_markVideoPts = 0;
    // Where the last seek restarted: the I picture's time stamp (ms) and VOB.
    int64_t m_seekPts = -1;
    int m_seekVob = -1;
    // Time stamp (ms) of the first picture of each VOB id met so far.
    std::map<int, int64_t> m_vobFirstPts;
    // Title seconds of the first frame handed out after the open or seek.
    double m_positionBase = 0.0;

    dvd::TitleList* m_list = nullptr;
    dvd::DVDReader m_reader;
    dvd::DvdReaderSource m_source{m_reader};
    dvd::StreamInput m_input{&m_source};
    VideoSourceAdapter m_videoSource{m_input};
    mutable dvdvideo::VideoDecoder m_video;  // Status() is not const
    dvdvideo::FrameStore m_store{m_video.Status()};
    PcmQueue m_pcm;
    PcmPath m_path{m_pcm};
    PathSink m_sink{m_path};
    AudioContext m_audioContext;
    Ac3Consumer m_ac3;
    MpaConsumer m_mpa;
    SubpictureDecoder m_subpicture;
    SubpictureConsumer m_subpictureConsumer;

    dvdvideo::OutputFrame m_held;
    bool m_haveHeld = false;
    std::vector<int16_t> m_pcmOut;
};

}  // namespace dvdengine
