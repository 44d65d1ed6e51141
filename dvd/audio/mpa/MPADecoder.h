// MPEG-1 and MPEG-2 LSF audio decoder, layers I and II, for the MPEG audio
// streams of a program stream: finds frame headers in payload pieces,
// gathers frames across calls and decodes them into interleaved 16-bit
// stereo. Layer III frames are consumed without output.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "MpaAllocation.h"
#include "MpaBitReader.h"
#include "MpaHeader.h"
#include "MpaRequantise.h"
#include "MpaSynthesis.h"

class MPADecoder {
public:
    // Values (16-bit) the output buffer holds: 32,768 stereo samples.
    static constexpr int kOutputValues = 65536;
    // Input bytes the decoder keeps for later calls at most (see MPADecDecode).
    static constexpr int kMaxBacklog = 262144;

    // Called at the first frame that starts in a call while the notify flag
    // is set: sample rate, stereo samples this call has written before it.
    using StartHook = std::function<void(int sampleRate, int samplesBefore)>;

    MPADecoder();

    // Resets the decoder: header window, header fields, the partly gathered
    // frame, the backlog and the filterbank history.
    void MPADecInit();

    // Writes "%dHz %s" (rate, "Mono" or "Stereo") of the first valid header
    // in data into text (at most textSize bytes); 1 when one was found, else 0.
    // Does not change the decoder.
    int MPADecDescribe(char* text, int textSize, const unsigned char* data, int length) const;

    // Consumes length bytes and decodes every complete frame into Output(),
    // from its start. Returns the bytes of PCM written. *sampleRate gets the
    // rate of the last header seen (0 before any). When the output cannot take
    // another frame, the rest of the input waits in the decoder: HasPending()
    // is then true and further calls (data may be null, length 0) go on with it.
    int MPADecDecode(const unsigned char* data, int length, int* sampleRate, int* notify);

    bool HasPending() const { return !m_backlog.empty(); }
    const int16_t* Output() const { return m_output.data(); }
    void SetStartHook(StartHook hook) { m_startHook = std::move(hook); }
    // Input bytes dropped because the backlog was full (a caller that does
    // not drain HasPending()).
    int64_t DroppedBytes() const { return m_droppedBytes; }

private:
    // Works through data; returns how many bytes were used (less than length
    // only when the output is full).
    int Consume(const unsigned char* data, int length, int* notify);
    void DecodeFrame();
    void DecodeLayer1();
    void DecodeLayer2();
    void PutBlock(const float sb[2][32]);

    uint32_t m_window = mpa::kEmptyWindow;  // last four input bytes, oldest on top
    bool m_haveHeader = false;              // a valid header was seen
    mpa::FrameHeader m_header;              // fields of the last valid header
    uint8_t m_frame[mpa::kMaxFrameBody] = {};
    int m_filled = 0;  // bytes of m_frame gathered
    mpa::BitReader m_bits;
    mpa::Synthesis m_synthesis;
    mpa::Requantiser m_requantiser;
    mpa::SideInfo m_side;
    std::vector<int16_t> m_output;         // kOutputValues
    int m_outCount = 0;                    // values written by the current call
    std::vector<unsigned char> m_backlog;  // input waiting for room in the output
    int64_t m_droppedBytes = 0;
    StartHook m_startHook;
};
