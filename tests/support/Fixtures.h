// Test-support library: media fixtures written at test time with the
// libavformat/libavcodec encoders, and readers that tell which frame and
// which samples a test got back.
//
// Every fixture is written once per process into TempDir() and cached by its
// parameters: calling the same function twice returns the same path without
// writing anything. Writers throw std::runtime_error (with the encoder or
// muxer named) when something is missing or fails, so a test that uses a
// fixture fails with a clear message.
//
// Video pictures
// --------------
// Every video frame i is PaintFrame(i): the picture is split into four
// quadrants (width/2 x height/2 each) with saturated backgrounds
//   top-left  red    (255,   0,   0)   Quadrant::TopLeft     0
//   top-right green  (  0, 255,   0)   Quadrant::TopRight    1
//   bottom-left blue (  0,   0, 255)   Quadrant::BottomLeft  2
//   bottom-right yellow (255, 255, 0)  Quadrant::BottomRight 3
// and each quadrant carries the same bar code of i: one row of kCodeCells
// equal cells, black (0,0,0) for 0 and white (255,255,255) for 1:
//   [black guard] [12 data bits, most significant first] [4 check bits] [black guard]
// The check bits are CheckBits(i) (a CRC-4 of the data, x^4+x+1, xor 0x5),
// so all-black and all-white rows are never valid codes.
// In each quadrant the code hugs the picture's centre lines: it spans
// 27%..95% of the quadrant width measured from the picture's outer edge
// (so 5% of the quadrant away from the vertical centre line) and 30%..90% of
// the quadrant height measured from the outer edge. So each quadrant alone
// decodes, and a centre crop that keeps 75% of the width or height (the fill
// mode between 4:3 and 16:9) leaves every code whole.
//
// The readers find the code anywhere inside the region they are given: they
// look for runs of unsaturated pixels bounded by saturated background on both
// sides, split each run into kCodeCells cells, read each cell's luma and keep
// the rows whose guards and check bits are right; the value read by most rows
// wins. They return -1 when no row decodes (black bars, a flat colour, another
// kind of picture).
//
// Timing
// ------
// Video frame i has the presentation time T0 + i / frameRate (rounded to the
// container's time base: 1 ms in Matroska), where T0 is the container's start
// time: the MediaSpec's startTime in MP4 and Matroska; in an MPEG program stream
// the muxer's own delay is added (0.54 s for Mpeg2DvdSub: 0.5 s preload plus
// one frame of B-frame reordering), and every stream, cues included, moves by
// it. Frame 0 is a key frame and then every gopSize-th frame (scene-cut key
// frames are off). Audio sample n plays at startTime + n / sampleRate; for an
// encoder with priming (AAC: 1024 samples) MP4 hides the priming with its edit
// list when the file starts at 0; otherwise (other start times, containers
// without edit lists such as Matroska) the writer moves the
// audio packets up by the priming, so the first 1024 decoded samples are the
// encoder's lead-in and sample n >= 1024 is still pattern sample n at n / rate.
// Lossy streams may decode to up to one codec frame more than were put in
// (the last frame's padding).
//
// Audio
// -----
// Channel c carries a sine of ToneFrequency(c) Hz at about -10 dBFS:
//   ExpectedSample(n, c, rate) = round(10362 * sin(2*pi * f_c * n / rate))
// with f_c from {439, 617, 797, 1031, 1213, 1409, 1601, 1801} Hz (c mod 8).
// These frequencies share no factor with 2, 3, 5 or 7, so at 44.1 and 48 kHz
// the integer pattern repeats exactly once per second and never sooner.
// Lossless fixtures (WAV, FLAC) decode to exactly these samples; lossy ones
// (AAC, MP3) are encoded from them and are checked by tone or correlation
// against the pattern, or compared with DecodeAudio's oracle decode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

#include "LibavOwners.h"

namespace fixtures {

// ---------------------------------------------------------------------------
// Temporary folder
// ---------------------------------------------------------------------------

// The per-process fixture folder (created on first use under $TMPDIR or /tmp,
// removed when the process exits normally).
const std::string& TempDir();

// ---------------------------------------------------------------------------
// General writer
// ---------------------------------------------------------------------------

// A text cue: shown from start to end with this UTF-8 text. Times are seconds
// from the start of the streams: the writer adds the MediaSpec's startTime (and an
// MPEG program stream its muxer delay, see Timing).
struct TextCue {
    double start;
    double end;
    std::string text;
};

// A bitmap cue: one solid rectangle of one colour, in picture coordinates.
struct BitmapCue {
    double start;
    double end;
    int x, y, width, height;
    uint8_t r, g, b;  // opaque
};

struct SubtitleSpec {
    std::string codec;                  // encoder name: "subrip" (text) or "dvdsub" (bitmap)
    std::string language;               // stream metadata "language" ("" for none)
    std::vector<TextCue> textCues;      // for text codecs
    std::vector<BitmapCue> bitmapCues;  // for bitmap codecs
};

// Encoder settings the writer chooses: libx264 preset veryfast, CRF 16 (20
// above 640x480), scene cuts off, x264's own 3 B-frames unless bFrames is
// false; mpeg4, mpeg2video and mjpeg at qscale 2 with 2 B-frames where
// asked; the aac encoder with its fast coder. The bar code survives all of
// them (and scaling down to 160x120 after decoding).
struct MediaSpec {
    std::string container = "mp4";  // libavformat short name ("mp4", "matroska", "wav", ...)
    std::string extension = "mp4";  // file name extension without the dot

    // Video; empty codec means no video stream.
    std::string videoCodec;  // encoder name ("libx264", "mpeg4", "mpeg2video", "mjpeg")
    int width = 320;
    int height = 240;
    AVRational frameRate{25, 1};
    int frameCount = 100;
    int gopSize = 12;     // 1 = all-intra
    bool bFrames = true;  // false turns B-frames off
    AVRational sampleAspect{1, 1};
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int threads = 0;  // encoder threads; 0 = 1 up to 640x480, all cores above

    // Seconds every stream's times are moved by: the container's start time.
    double startTime = 0.0;

    // Audio; empty codec means no audio stream.
    std::string audioCodec;  // "aac", "libmp3lame", "flac", "pcm_s16le", ...
    int sampleRate = 48000;
    int channels = 2;
    uint64_t channelMask = 0;       // AV_CH_LAYOUT_*; 0 = the default layout for channels
    double audioDuration = -1.0;    // seconds; < 0 = the video's duration (frameCount / frameRate)
    int64_t audioBitRate = 192000;  // lossy codecs only

    std::vector<SubtitleSpec> subtitles;
};

// Writes the file described by spec (once per process; later calls with the
// same spec return the cached path). nameHint becomes the start of the file
// name. Throws std::runtime_error when an encoder or the muxer is missing or
// any step fails.
std::string WriteMedia(const MediaSpec& spec, const std::string& nameHint = "media");

// An audio-only spec: `codec` in `container` (file name extension
// `extension`), sampleRate Hz, `channels` channels in their default layout,
// `seconds` long; every other field at its default.
MediaSpec AudioOnlySpec(const std::string& container, const std::string& extension,
                        const std::string& codec, int sampleRate, int channels, double seconds);

// A video spec: `frames` pictures of `codec` in `container` (file name
// extension `extension`), no sound; every other field at its default.
MediaSpec VideoSpec(const std::string& container, const std::string& extension,
                    const std::string& codec, int frames);

// Duration of the video part of a spec in seconds (frameCount / frameRate).
double VideoDuration(const MediaSpec& spec);
// Duration of the audio part in seconds (audioDuration, or the video's).
double AudioDuration(const MediaSpec& spec);
// Number of audio samples per channel the writer puts in (round(duration * rate)).
int64_t AudioSampleCount(const MediaSpec& spec);
// True when the encoder exists in this libavcodec.
bool HasEncoder(const char* name);

// ---------------------------------------------------------------------------
// Ready-made fixtures (each *Spec() gives the exact parameters)
// ---------------------------------------------------------------------------

// H.264 (libx264, CRF 16) + AAC in MP4: 320x240 yuv420p, 25 fps, 100 frames
// (4 s), GOP 12 with B-frames (x264's default of 3), SAR 1:1; AAC 44.1 kHz
// stereo 4 s at 192 kb/s. The MP4 edit list hides the AAC priming, so
// decoded sample n is at n / 44100 s.
MediaSpec H264AacMp4Spec();
std::string H264AacMp4();

// MPEG-4 Part 2 (mpeg4, qscale 2) + AAC in MP4: 320x240, 25 fps, 100 frames,
// GOP 12 with 2 B-frames; AAC 48 kHz stereo 4 s.
MediaSpec Mpeg4AacMp4Spec();
std::string Mpeg4AacMp4();

// All-intra H.264 + AAC in MP4: as H264AacMp4 but GOP 1 (every frame a key
// frame, no B-frames), 50 frames (2 s), AAC 48 kHz stereo 2 s.
MediaSpec AllIntraMp4Spec();
std::string AllIntraMp4();

// Video only: H.264 in MP4, 320x240, 25 fps, 100 frames, GOP 12, B-frames on,
// no audio stream.
MediaSpec VideoOnlyMp4Spec();
std::string VideoOnlyMp4();

// Audio only, MP3 (libmp3lame 192 kb/s) in an .mp3 file: 44.1 kHz stereo, 4 s.
// The LAME header tells the demuxer to skip the codec delay; it then reports a
// start time of 1105/44100 s (25,057 us) although decoded sample k is pattern
// sample k.
MediaSpec Mp3AudioSpec();
std::string Mp3Audio();

// Audio only, WAV: pcm_s16le 48 kHz stereo, 4 s (192,000 samples per channel),
// exactly ExpectedSample.
MediaSpec Wav48kSpec();
std::string Wav48k();

// Audio only, FLAC: 48 kHz 5.1 (FL FR FC LFE BL BR, AV_CH_LAYOUT_5POINT1_BACK
// order as FFmpeg's "5.1"), s16, 3 s (144,000 samples per channel), exactly
// ExpectedSample per channel.
MediaSpec Flac51Spec();
std::string Flac51();

// Matroska: H.264 320x240 25 fps 125 frames (5 s), GOP 12, B-frames on; FLAC
// 48 kHz stereo 5 s (exactly ExpectedSample); one SubRip stream (language
// "eng") with SrtCues(): each cue one packet at its start with the duration
// end - start, decoding to the plain text (no style tags).
MediaSpec MkvSrtSpec();
std::string MkvSrt();

// Matroska with two SubRip streams: as MkvSrt, first stream "eng" with
// SrtCues(), second "ger" with SecondSrtCues().
MediaSpec MkvTwoSubtitlesSpec();
std::string MkvTwoSubtitles();

// Matroska whose streams start at 1.4 s: H.264 320x240 25 fps 100 frames,
// GOP 12, B-frames on; FLAC 48 kHz stereo 4 s. Frame i is at 1.4 + i/25 s;
// the container's start_time is 1,400,000 us and its duration 5,400,000 us
// (Matroska's segment duration counts from time 0).
MediaSpec MkvStart14Spec();
std::string MkvStart14();

// MPEG program stream (.mpg, "vob" muxer, no navigation packs): MPEG-2 video
// 720x576 yuv420p, 25 fps, 75 frames (3 s), GOP 12 with 2 B-frames, SAR 16:15
// (4:3 display; the stream's own sample_aspect_ratio is 0:1, the codec
// parameters carry 16:15), qscale 2; one DVD subpicture stream (dvdsub) with
// DvdSubCues(). No audio. Container start time 0.54 s (see Timing): frame i at
// 0.54 + i/25, cue k's packet at 0.54 + start. The program stream carries no
// palette, so FFmpeg's decoder guesses one: the rectangle decodes as opaque
// (254, 254, 254). The subpicture's display end is quantised to 1024/90 ms
// units: end_display_time 989 ms for the 1.0 s cue and 796 ms for the 0.8 s one.
MediaSpec Mpeg2DvdSubSpec();
std::string Mpeg2DvdSub();

// Benchmark material: H.264 (preset veryfast, CRF 20) + AAC 48 kHz stereo in
// MP4, 1280x720, 30 fps, GOP 30, B-frames on, `seconds` long (frame count
// round(seconds * 30)).
MediaSpec Benchmark720pSpec(double seconds = 10.0);
std::string Benchmark720p(double seconds = 10.0);

// Cue lists. Times are seconds from the start of the streams (see TextCue).
// SrtCues():       [0.5, 1.5) "First cue", [2.0, 3.0) "Second cue: Grüße",
//                  [3.5, 4.5) "Third cue"
// SecondSrtCues(): [1.0, 2.0) "Zweite Spur eins", [3.0, 4.0) "Zweite Spur zwei"
const std::vector<TextCue>& SrtCues();
const std::vector<TextCue>& SecondSrtCues();
// DvdSubCues(): [0.5, 1.5) and [2.0, 2.8), both a solid rectangle at
// x 40, y 512, 640 x 48 in the 720x576 picture, colour DvdSubColour().
// The rectangle lies below the bottom quadrants' bar codes.
const std::vector<BitmapCue>& DvdSubCues();
// White (255, 255, 255): in a container that keeps the palette (Matroska) it
// decodes as ffffffff; in the program stream as fffefefe (guessed palette).
void DvdSubColour(uint8_t& r, uint8_t& g, uint8_t& b);

// ---------------------------------------------------------------------------
// Subtitle text files
// ---------------------------------------------------------------------------

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// An ASS script (PlayResX 320, PlayResY 240, style "Default": font "DejaVu
// Sans", size 48, primary colour &H00FF00FF (magenta 255,0,255), black
// outline 2, no shadow, bottom centre) with AssCues() as Dialogue lines, stored
// in the given encoding: Utf8 without a byte-order mark; the others start with
// EF BB BF, FF FE, FE FF, FF FE 00 00, 00 00 FE FF respectively, followed by
// the same text in that encoding.
std::string AssScript(TextEncoding encoding);
// The script's text (UTF-8, no byte-order mark).
const std::string& AssScriptText();
// AssCues(): [0.5, 1.5) "Hello ASS", [2.0, 3.0) "Größe ändern", [3.5, 4.5) "Third line"
const std::vector<TextCue>& AssCues();
// Magenta, the script's text colour.
void AssTextColour(uint8_t& r, uint8_t& g, uint8_t& b);

// A SubRip file in Windows-1251 (no byte-order mark) with Cp1251Cues().
std::string SrtCp1251();
// Cp1251Cues() (texts as UTF-8): [0.5, 1.5) "Привет, мир", [2.0, 3.0) "Вторая строка"
const std::vector<TextCue>& Cp1251Cues();

// ---------------------------------------------------------------------------
// Damaged copies
// ---------------------------------------------------------------------------

// A copy of the first `bytes` bytes of the file (all of it when larger).
std::string TruncatedCopy(const std::string& path, int64_t bytes);
// A copy of the first fraction (0..1) of the file's bytes.
std::string TruncatedFractionCopy(const std::string& path, double fraction);
// A copy with `flips` single-bit flips spread evenly over the bytes after the
// first headerBytes: the file past the header is cut into `flips` equal
// stretches and one random bit of one random byte of each is inverted
// (std::mt19937 seeded with seed, so the same arguments give the same file).
std::string BitFlippedCopy(const std::string& path, uint32_t seed, int flips = 64,
                           int64_t headerBytes = 4096);

// ---------------------------------------------------------------------------
// Bar code
// ---------------------------------------------------------------------------

enum Quadrant { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

inline constexpr int kDataBits = 12;
inline constexpr int kMaxFrameIndex = (1 << kDataBits) - 1;
inline constexpr int kCodeCells = 1 + kDataBits + 4 + 1;

// Background colour of a quadrant.
void QuadrantColour(int quadrant, uint8_t& r, uint8_t& g, uint8_t& b);
// The 4 check bits of a frame index.
int CheckBits(int index);
// Where the code of a quadrant lies in a width x height picture.
void CodeRect(int quadrant, int width, int height, int& x, int& y, int& w, int& h);

// Paints the picture of frame `index` (0..kMaxFrameIndex; taken modulo 4096)
// into a packed RGB24 buffer.
void PaintFrame(int index, uint8_t* rgb24, int stride, int width, int height);
// The same as a new tightly packed buffer (stride width * 3).
std::vector<uint8_t> PaintFrame(int index, int width, int height);

// Reads the frame index from a whole packed RGB24 picture; -1 when unreadable.
int ReadFrameIndex(const uint8_t* rgb24, int stride, int width, int height);
// Reads it from the region (x, y, w, h) of a larger RGB24 picture (the inner
// picture of a letterboxed frame, one quadrant, ...). Only the region's pixels
// are looked at; it must lie inside the picture.
int ReadFrameIndexInRegion(const uint8_t* rgb24, int stride, int x, int y, int w, int h);
// Reads it from YUV 4:2:0 planes (BT.601, limited range).
int ReadFrameIndexYUV420P(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                          const uint8_t* v, int vStride, int width, int height);
// Reads it from a decoded frame of any pixel format at its own size.
int ReadFrameIndex(const AVFrame* frame);

// Which quadrant colour covers most of the region: a Quadrant value, or -1
// when no quadrant colour covers at least a quarter of it.
int DominantQuadrant(const uint8_t* rgb24, int stride, int x, int y, int w, int h);

// Converts a decoded frame of any pixel format to packed RGB24 (stride
// width * 3) at width x height (0 for either: the frame's own size).
std::vector<uint8_t> FrameToRGB24(const AVFrame* frame, int width = 0, int height = 0);

// ---------------------------------------------------------------------------
// Audio pattern
// ---------------------------------------------------------------------------

inline constexpr int kToneAmplitude = 10362;  // -10 dBFS of 32767
int ToneFrequency(int channel);
int16_t ExpectedSample(int64_t sampleIndex, int channel, int sampleRate);

// Frequency (Hz, resolution about 1 Hz) with the most energy between 50 Hz and
// 4 kHz in `count` samples taken every `step` values from data.
double DominantFrequency(const float* data, int count, int step, int sampleRate);
double DominantFrequency(const int16_t* data, int count, int step, int sampleRate);
// Amplitude of the `frequency` Hz component, in the data's own units (int16
// sample values, or -1..1 for float).
double ToneAmplitude(const float* data, int count, int step, int sampleRate, double frequency);
double ToneAmplitude(const int16_t* data, int count, int step, int sampleRate, double frequency);
// Normalised correlation (-1..1) of `count` samples (every `step` values) with
// channel's pattern starting at sample firstIndex. Float data is in [-1, 1].
double PatternCorrelation(const float* data, int count, int step, int channel, int64_t firstIndex,
                          int sampleRate);
double PatternCorrelation(const int16_t* data, int count, int step, int channel, int64_t firstIndex,
                          int sampleRate);
// The first sample index in [from, to] at which the samples best match the
// pattern of channel (highest correlation). A pure tone correlates almost as
// well one whole cycle (rate / ToneFrequency samples) away, so lossy data is
// placed unambiguously only within a window shorter than one cycle.
int64_t BestPatternOffset(const int16_t* data, int count, int step, int channel, int sampleRate,
                          int64_t from, int64_t to);
// For lossless data: the index in [0, sampleRate) at which all `count` samples
// equal channel's pattern exactly (the pattern repeats every second, so the
// true index is this plus whole seconds), or -1 when nowhere.
int64_t FindExactPatternIndex(const int16_t* data, int count, int step, int channel,
                              int sampleRate);

// ---------------------------------------------------------------------------
// Oracle decoding with a bare libav loop
// ---------------------------------------------------------------------------

// The bare loop: the best stream of one type of a file, decoded in file order
// with nothing of the media library in between. The constructor opens the
// file, reads its stream information and opens the stream's decoder (and
// allocates the packet and the frame the loop uses); it throws
// std::runtime_error when any of that fails or there is no such stream.
class BareDecoder {
public:
    // threads: the decoder's thread_count (1, libavcodec's default; 0 lets it choose).
    BareDecoder(const std::string& path, AVMediaType type, int threads = 1);
    ~BareDecoder();
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    // Feeds every packet of the stream and then its end, calling got(frame)
    // for each decoded frame until got returns false. A packet the decoder
    // refuses as invalid data is skipped; any other decoding error throws.
    void Decode(const std::function<bool(AVFrame*)>& got);

    AVFormatContext* Input() const { return m_input.get(); }
    AVCodecContext* Codec() const { return m_codec.get(); }
    AVStream* Stream() const { return m_input->streams[m_index]; }
    int StreamIndex() const { return m_index; }

private:
    qbav::InputFormatPtr m_input;
    qbav::CodecContextPtr m_codec;
    qbav::PacketPtr m_packet;
    qbav::FramePtr m_frame;
    int m_index = -1;
};

struct DecodedVideoFrame {
    double time;  // best-effort timestamp in seconds (file time, start time included)
    int64_t pts;  // in the stream's time base
    bool key;     // a key frame
    int index;    // ReadFrameIndex of the picture, -1 when unreadable
};

// Decodes the best video stream of a file with every frame: its time, key flag
// and bar-code index. Throws when the file cannot be opened or has no video.
std::vector<DecodedVideoFrame> DecodeVideo(const std::string& path);

struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    double firstTime = 0.0;        // time of the first decoded sample, seconds
    std::vector<int16_t> samples;  // interleaved, converted to s16 without resampling
};

// Decodes the best audio stream of a file (after the container's priming
// handling). Throws when the file cannot be opened or has no audio.
DecodedAudio DecodeAudio(const std::string& path);

// ---------------------------------------------------------------------------
// Test environment
// ---------------------------------------------------------------------------

// The native 16-bit samples of a raw file, such as SDL's disk audio driver
// writes (a last odd byte is left out); empty when the file cannot be read.
std::vector<int16_t> ReadSamples(const std::string& path);

// Sets the headless environment for one test and restores it afterwards:
// QT_QPA_PLATFORM=offscreen, SDL_AUDIODRIVER=disk, SDL_VIDEODRIVER=dummy,
// SDL_DISKAUDIOFILE=<Folder()>/sdl-audio.raw. Folder() is a fresh folder under
// TempDir(), removed with everything in it by the destructor.
class ScopedEnvironment {
public:
    ScopedEnvironment();
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets (value non-null) or unsets (null) a variable until destruction.
    void Set(const char* name, const char* value);
    const std::string& Folder() const { return m_folder; }
    const std::string& DiskAudioFile() const { return m_diskAudio; }

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> m_saved;
    std::string m_folder;
    std::string m_diskAudio;
};

}  // namespace fixtures
