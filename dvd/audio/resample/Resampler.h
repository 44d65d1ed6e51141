// Polyphase resampler of interleaved 16-bit stereo (48,000 to 44,100 Hz by
// default, or between other rates): input is taken in blocks of 16,384
// frames, and each full block yields the outputs its history allows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ResampleFilter.h"

class Resampler {
public:
    static constexpr int kBlockFrames = 16384;
    // Receives the outputs of one block: length bytes of interleaved stereo.
    using Sink = std::function<void(int length, const int16_t* samples)>;

    Resampler();

    void SetSink(Sink sink) { m_sink = std::move(sink); }

    // Builds the filter for the quality (1..4; others count as 1) and the
    // rates, and resets the position, the history and the limit. False when
    // the rates cannot be converted (the resampler then takes no input).
    bool resample_init(int quality, int inRate = 48000, int outRate = 44100);

    // Takes length bytes of interleaved stereo 16-bit samples at the input
    // rate; any number of frames, processed block by block.
    void resample_feed(int length, const int16_t* samples);

    // Completes the block being filled (with silence when it is not full) and
    // produces the outputs it allows, which go to the sink.
    void resample_process();

    // The end of the input: produces the outputs it defines that are still
    // due (those whose time lies before the input's end, the filter reading
    // silence past it), then starts afresh as resample_init does.
    void resample_flush();

    bool Ready() const { return m_ready; }
    int InputRate() const { return m_filter.InRate(); }
    int OutputRate() const { return m_filter.OutRate(); }
    int Quality() const { return m_filter.Quality(); }
    const ResampleFilter& Filter() const { return m_filter; }
    // Input frames taken and output frames produced since resample_init.
    int64_t InputFrames() const { return m_written; }
    int64_t OutputFrames() const { return m_next; }
    // Input frames of the block being filled.
    int PendingFrames() const { return static_cast<int>(m_written - m_limit); }

private:
    // floor(M k / L) for output k, and its phase (M k) mod L.
    int64_t FloorInput(int64_t k, int* phase) const;
    // The first input frame of output k, and its phase.
    int64_t FirstInput(int64_t k, int* phase) const;
    // Back to input frame 0 and output 0 with a silent history.
    void ResetPosition();
    // Produces outputs from the next one on while their last input frame
    // lies below inputEnd and their number below outputEnd.
    void Produce(int64_t inputEnd, int64_t outputEnd);

    ResampleFilter m_filter;
    bool m_ready = false;
    std::vector<double> m_x;  // interleaved history and block; m_x[0] is input frame m_base
    int64_t m_base = 0;
    int64_t m_written = 0;       // input frames taken
    int64_t m_limit = 0;         // input frames processed (multiple of kBlockFrames)
    int64_t m_next = 0;          // next output number
    std::vector<int16_t> m_out;  // outputs of one block
    Sink m_sink;
};
