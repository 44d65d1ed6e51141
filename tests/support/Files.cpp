// The temporary folder, the ready-made fixtures, subtitle text files,
// damaged copies and the scoped test environment.
#include "Fixtures.h"
#include "FixturesInternal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace fixtures {

namespace fs = std::filesystem;

namespace {

// Makes one folder with mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset or empty. It
// records the creating process so that only that process deletes the folder.
struct TempFolder {
    std::string path;
    pid_t owner = 0;
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/loopsmith-fixtures-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer is
        // passed and pattern then becomes the path.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("fixtures: cannot create a temporary folder from " + pattern);
        path = pattern;
        owner = getpid();
    }
    ~TempFolder() {
        if (getpid() != owner) return;  // a forked child leaves the parent's folder alone
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(path, ec);
    }
};

// Returns the whole file as bytes, and throws only when the file cannot be opened.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("fixtures: cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // The stream is closed before the check, so a failure while flushing on close is also
    // reported.
    out.close();
    if (!out) throw std::runtime_error("fixtures: cannot write " + path);
}

void WriteAll(const std::string& path, const std::string& bytes) {
    WriteAll(path, bytes.data(), bytes.size());
}

// Decodes UTF-8 into code points (the fixture texts are valid UTF-8).
std::u32string Utf8ToCodePoints(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The length is taken from the lead byte alone: below 0x80 is 1 byte, 110xxxxx is 2,
        // 1110xxxx is 3, and anything else is 4. For example, "ü" is C3 BC: C3 >> 5 is 6, so n =
        // 2, cp starts as 0x03 and becomes (0x03 << 6) | 0x3C = 0xFC.
        int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// Returns the text in the requested encoding. The UTF-16 and UTF-32 forms start with a byte order
// mark in the chosen byte order, and the UTF-8 BOM form prefixes EF BB BF.
std::string Encode(const std::string& utf8, TextEncoding enc) {
    std::string out;
    // Writes one 16-bit unit, low byte first when le is true and high byte first otherwise.
    auto put16 = [&](uint16_t v, bool le) {
        out.push_back(char(le ? v & 0xFF : v >> 8));
        out.push_back(char(le ? v >> 8 : v & 0xFF));
    };
    auto put32 = [&](uint32_t v, bool le) {
        for (int k = 0; k < 4; ++k) out.push_back(char((v >> (le ? 8 * k : 8 * (3 - k))) & 0xFF));
    };
    switch (enc) {
    case TextEncoding::Utf8:
        return utf8;
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + utf8;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool le = enc == TextEncoding::Utf16LE;
        put16(0xFEFF, le);
        for (char32_t cp : Utf8ToCodePoints(utf8)) {
            // Code points above the BMP become surrogate pairs. For example, U+1F600 minus 0x10000
            // is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                put16(uint16_t(0xD800 + (cp >> 10)), le);
                put16(uint16_t(0xDC00 + (cp & 0x3FF)), le);
            } else {
                put16(uint16_t(cp), le);
            }
        }
        return out;
    }
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE: {
        const bool le = enc == TextEncoding::Utf32LE;
        // In little-endian form the mark is written as FF FE 00 00.
        put32(0xFEFF, le);
        for (char32_t cp : Utf8ToCodePoints(utf8)) put32(cp, le);
        return out;
    }
    }
    // Reached only for a value outside the listed enumerators, which then gets the text unchanged.
    return utf8;
}

// The returned names serve AssScript as both cache key and file name parts, so each must stay
// distinct.
const char* EncodingName(TextEncoding enc) {
    switch (enc) {
    case TextEncoding::Utf8:
        return "utf8";
    case TextEncoding::Utf8Bom:
        return "utf8bom";
    case TextEncoding::Utf16LE:
        return "utf16le";
    case TextEncoding::Utf16BE:
        return "utf16be";
    case TextEncoding::Utf32LE:
        return "utf32le";
    case TextEncoding::Utf32BE:
        return "utf32be";
    }
    return "?";
}

// Windows-1251 for ASCII and the basic Cyrillic letters.
std::string ToCp1251(const std::string& utf8) {
    std::string out;
    for (char32_t cp : Utf8ToCodePoints(utf8)) {
        // Maps U+0410..U+044F as one contiguous run onto 0xC0..0xFF, with Ё and ё handled on their
        // own; any other non-ASCII character throws. For example, П (U+041F) becomes 0xC0 + 0x0F =
        // 0xCF.
        if (cp < 0x80)
            out.push_back(char(cp));
        else if (cp >= 0x410 && cp <= 0x44F)
            out.push_back(char(0xC0 + (cp - 0x410)));
        else if (cp == 0x401)
            out.push_back(char(0xA8));
        else if (cp == 0x451)
            out.push_back(char(0xB8));
        else
            throw std::runtime_error("fixtures: character not in the CP1251 table");
    }
    return out;
}

std::string AssTime(double t) {
    // Rounds to centiseconds, with hours left unpadded. For example, 3.5 gives 350 cs, which
    // prints as "0:00:03.50".
    long cs = std::lround(t * 100);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld.%02ld", cs / 360000, cs / 6000 % 60,
                  cs / 100 % 60, cs % 100);
    return buf;
}

std::string SrtTime(double t) {
    // Rounds to milliseconds. For example, 1.5 gives 1500 ms, which prints as "00:00:01,500".
    long ms = std::lround(t * 1000);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld,%03ld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string StemOf(const std::string& path) { return fs::path(path).stem().string(); }

std::string ExtensionOf(const std::string& path) {
    std::string e = fs::path(path).extension().string();
    // Strips the leading dot: "clip.mp4" gives "mp4", and a name with no extension gives "".
    return e.empty() ? e : e.substr(1);
}

}  // namespace

const std::string& TempDir() {
    // The function-local static creates the folder on the first call only, and its destructor
    // removes it at program exit.
    static TempFolder folder;
    return folder.path;
}

// ---------------------------------------------------------------------------
// Ready-made fixtures
// ---------------------------------------------------------------------------

MediaSpec AudioOnlySpec(const std::string& container, const std::string& extension,
                        const std::string& codec, int sampleRate, int channels, double seconds) {
    // Fields not set here keep their MediaSpec defaults, so no video codec is set.
    MediaSpec s;
    s.container = container;
    s.extension = extension;
    s.audioCodec = codec;
    s.sampleRate = sampleRate;
    s.channels = channels;
    s.audioDuration = seconds;
    return s;
}

MediaSpec VideoSpec(const std::string& container, const std::string& extension,
                    const std::string& codec, int frames) {
    MediaSpec s;
    s.container = container;
    s.extension = extension;
    s.videoCodec = codec;
    s.frameCount = frames;
    return s;
}

MediaSpec H264AacMp4Spec() {
    // Several specs below start from this one, so changing it also changes those fixtures.
    MediaSpec s = VideoSpec("mp4", "mp4", "libx264", 100);
    s.gopSize = 12;
    s.bFrames = true;
    s.audioCodec = "aac";
    s.sampleRate = 44100;
    s.channels = 2;
    return s;
}
std::string H264AacMp4() { return WriteMedia(H264AacMp4Spec(), "h264_aac"); }

MediaSpec Mpeg4AacMp4Spec() {
    MediaSpec s = H264AacMp4Spec();
    s.videoCodec = "mpeg4";
    s.sampleRate = 48000;
    return s;
}
std::string Mpeg4AacMp4() { return WriteMedia(Mpeg4AacMp4Spec(), "mpeg4_aac"); }

MediaSpec AllIntraMp4Spec() {
    MediaSpec s = H264AacMp4Spec();
    s.frameCount = 50;
    // A GOP size of 1 with B-frames off makes every video frame a key frame.
    s.gopSize = 1;
    s.bFrames = false;
    s.sampleRate = 48000;
    return s;
}
std::string AllIntraMp4() { return WriteMedia(AllIntraMp4Spec(), "all_intra"); }

MediaSpec VideoOnlyMp4Spec() {
    MediaSpec s = H264AacMp4Spec();
    s.audioCodec.clear();
    return s;
}
std::string VideoOnlyMp4() { return WriteMedia(VideoOnlyMp4Spec(), "video_only"); }

MediaSpec Mp3AudioSpec() { return AudioOnlySpec("mp3", "mp3", "libmp3lame", 44100, 2, 4.0); }
std::string Mp3Audio() { return WriteMedia(Mp3AudioSpec(), "audio"); }

MediaSpec Wav48kSpec() { return AudioOnlySpec("wav", "wav", "pcm_s16le", 48000, 2, 4.0); }
std::string Wav48k() { return WriteMedia(Wav48kSpec(), "audio48k"); }

MediaSpec Flac51Spec() {
    MediaSpec s = AudioOnlySpec("flac", "flac", "flac", 48000, 6, 3.0);
    // The six channels get an explicit 5.1 layout with back surrounds, rather than one derived
    // from the channel count.
    s.channelMask = AV_CH_LAYOUT_5POINT1_BACK;
    return s;
}
std::string Flac51() { return WriteMedia(Flac51Spec(), "surround51"); }

MediaSpec MkvSrtSpec() {
    MediaSpec s = H264AacMp4Spec();
    s.container = "matroska";
    s.extension = "mkv";
    s.frameCount = 125;
    s.audioCodec = "flac";
    s.sampleRate = 48000;
    // Text cues go in the third slot and bitmap cues in the fourth, as Mpeg2DvdSubSpec shows.
    s.subtitles.push_back(SubtitleSpec{"subrip", "eng", SrtCues(), {}});
    return s;
}
std::string MkvSrt() { return WriteMedia(MkvSrtSpec(), "srt"); }

MediaSpec MkvTwoSubtitlesSpec() {
    MediaSpec s = MkvSrtSpec();
    s.subtitles.push_back(SubtitleSpec{"subrip", "ger", SecondSrtCues(), {}});
    return s;
}
std::string MkvTwoSubtitles() { return WriteMedia(MkvTwoSubtitlesSpec(), "two_subs"); }

MediaSpec MkvStart14Spec() {
    MediaSpec s = MkvSrtSpec();
    s.frameCount = 100;
    // Drops the inherited subtitle track while keeping the Matroska and FLAC settings, and adds a
    // 1.4 s start time.
    s.subtitles.clear();
    s.startTime = 1.4;
    return s;
}
std::string MkvStart14() { return WriteMedia(MkvStart14Spec(), "start14"); }

MediaSpec Mpeg2DvdSubSpec() {
    MediaSpec s = VideoSpec("vob", "mpg", "mpeg2video", 75);
    s.width = 720;
    s.height = 576;
    s.gopSize = 12;
    s.bFrames = true;
    // A 16/15 sample aspect with 720x576 pixels.
    s.sampleAspect = AVRational{16, 15};
    s.subtitles.push_back(SubtitleSpec{"dvdsub", "", {}, DvdSubCues()});
    return s;
}
std::string Mpeg2DvdSub() { return WriteMedia(Mpeg2DvdSubSpec(), "mpeg2_dvdsub"); }

MediaSpec Benchmark720pSpec(double seconds) {
    MediaSpec s = H264AacMp4Spec();
    s.width = 1280;
    s.height = 720;
    s.frameRate = AVRational{30, 1};
    // The frame count is the duration rounded at 30 fps. For example, 2.5 s gives 75 frames.
    s.frameCount = int(std::lround(seconds * 30));
    s.gopSize = 30;
    s.sampleRate = 48000;
    return s;
}
std::string Benchmark720p(double seconds) {
    return WriteMedia(Benchmark720pSpec(seconds), "bench720p");
}

const std::vector<TextCue>& SrtCues() {
    // Built once and returned by reference, so callers can compare against the same data the
    // fixture was written from.
    static const std::vector<TextCue> cues = {
        {0.5, 1.5, "First cue"}, {2.0, 3.0, "Second cue: Grüße"}, {3.5, 4.5, "Third cue"}};
    return cues;
}

const std::vector<TextCue>& SecondSrtCues() {
    static const std::vector<TextCue> cues = {{1.0, 2.0, "Zweite Spur eins"},
                                              {3.0, 4.0, "Zweite Spur zwei"}};
    return cues;
}

void DvdSubColour(uint8_t& r, uint8_t& g, uint8_t& b) {
    r = 255;
    g = 255;
    b = 255;
}

const std::vector<BitmapCue>& DvdSubCues() {
    // Both cues take their colour from DvdSubColour, so changing that one function changes both
    // cues.
    static const std::vector<BitmapCue> cues = [] {
        uint8_t r, g, b;
        DvdSubColour(r, g, b);
        return std::vector<BitmapCue>{{0.5, 1.5, 40, 512, 640, 48, r, g, b},
                                      {2.0, 2.8, 40, 512, 640, 48, r, g, b}};
    }();
    return cues;
}

// ---------------------------------------------------------------------------
// Subtitle text files
// ---------------------------------------------------------------------------

const std::vector<TextCue>& AssCues() {
    static const std::vector<TextCue> cues = {
        {0.5, 1.5, "Hello ASS"}, {2.0, 3.0, "Größe ändern"}, {3.5, 4.5, "Third line"}};
    return cues;
}

// Matches the style's PrimaryColour &H00FF00FF. ASS colours are &HAABBGGRR, which gives red 255,
// green 0, blue 255.
void AssTextColour(uint8_t& r, uint8_t& g, uint8_t& b) {
    r = 255;
    g = 0;
    b = 255;
}

const std::string& AssScriptText() {
    static const std::string text = [] {
        std::string s =
            "[Script Info]\n"
            "; Test fixture\n"
            "ScriptType: v4.00+\n"
            "PlayResX: 320\n"
            "PlayResY: 240\n"
            "WrapStyle: 0\n"
            "\n"
            "[V4+ Styles]\n"
            "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
            "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
            "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
            "Style: Default,DejaVu Sans,48,&H00FF00FF,&H00FF00FF,&H00000000,&H00000000,0,0,0,0,"
            "100,100,0,0,1,2,0,2,10,10,10,1\n"
            "\n"
            "[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
        // Writes one Dialogue line per AssCues entry on layer 0 with the Default style, with times
        // from AssTime.
        for (const TextCue& c : AssCues())
            s += "Dialogue: 0," + AssTime(c.start) + "," + AssTime(c.end) + ",Default,,0,0,0,," +
                 c.text + "\n";
        return s;
    }();
    return text;
}

std::string AssScript(TextEncoding encoding) {
    const std::string name = EncodingName(encoding);
    // Both the key and the file stem carry the encoding name, so each encoding gets its own key
    // and file.
    return CachedFile("ass|" + name, "script-" + name, "ass", [&](const std::string& path) {
        WriteAll(path, Encode(AssScriptText(), encoding));
    });
}

const std::vector<TextCue>& Cp1251Cues() {
    static const std::vector<TextCue> cues = {{0.5, 1.5, "Привет, мир"},
                                              {2.0, 3.0, "Вторая строка"}};
    return cues;
}

std::string SrtCp1251() {
    return CachedFile("srt|cp1251", "cyrillic-cp1251", "srt", [](const std::string& path) {
        std::string s;
        int n = 1;
        // Numbers the SRT blocks from 1, each followed by a blank line. The whole text then passes
        // through ToCp1251, so any cue outside ASCII and basic Cyrillic throws.
        for (const TextCue& c : Cp1251Cues())
            s += std::to_string(n++) + "\n" + SrtTime(c.start) + " --> " + SrtTime(c.end) + "\n" +
                 c.text + "\n\n";
        WriteAll(path, ToCp1251(s));
    });
}

// ---------------------------------------------------------------------------
// Damaged copies
// ---------------------------------------------------------------------------

std::string TruncatedCopy(const std::string& path, int64_t bytes) {
    // A negative length becomes 0, which yields an empty copy.
    if (bytes < 0) bytes = 0;
    return CachedFile("trunc|" + path + "|" + std::to_string(bytes),
                      StemOf(path) + "-cut" + std::to_string(bytes), ExtensionOf(path),
                      [&](const std::string& out) {
                          std::vector<uint8_t> data = ReadAll(path);
                          // A length past the end of the file copies it whole.
                          size_t n = std::min<size_t>(data.size(), size_t(bytes));
                          WriteAll(out, data.data(), n);
                      });
}

std::string TruncatedFractionCopy(const std::string& path, double fraction) {
    // For example, a 1000-byte file at 0.25 keeps floor(250.0) = 250 bytes. Fractions outside 0..1
    // are clamped first.
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto size = int64_t(fs::file_size(path));
    return TruncatedCopy(path, int64_t(std::floor(double(size) * f)));
}

std::string BitFlippedCopy(const std::string& path, uint32_t seed, int flips, int64_t headerBytes) {
    const std::string key = "flip|" + path + "|" + std::to_string(seed) + "|" +
                            std::to_string(flips) + "|" + std::to_string(headerBytes);
    // Leaves the first headerBytes untouched, splits the rest into n equal slices and flips one
    // random bit in each slice. A fixed seed gives the same damage every time.
    return CachedFile(key, StemOf(path) + "-flip" + std::to_string(seed), ExtensionOf(path),
                      [&](const std::string& out) {
                          std::vector<uint8_t> data = ReadAll(path);
                          const int64_t size = int64_t(data.size());
                          const int64_t start = std::clamp<int64_t>(headerBytes, 0, size);
                          const int64_t span = size - start;
                          if (flips > 0 && span > 0) {
                              // Capping at the span ensures every slice holds at least one byte,
                              // so lo <= hi - 1.
                              const int64_t n = std::min<int64_t>(flips, span);
                              std::mt19937 rng(seed);
                              for (int64_t k = 0; k < n; ++k) {
                                  // For example, a 1100-byte file with start 100 and 4 flips gives
                                  // the slices [100,350), [350,600), [600,850) and [850,1100).
                                  const int64_t lo = start + span * k / n;
                                  const int64_t hi = start + span * (k + 1) / n;  // exclusive
                                  std::uniform_int_distribution<int64_t> at(lo, hi - 1);
                                  std::uniform_int_distribution<int> bit(0, 7);
                                  const int64_t pos = at(rng);
                                  data[size_t(pos)] ^= uint8_t(1u << bit(rng));
                              }
                          }
                          WriteAll(out, data.data(), data.size());
                      });
}

// ---------------------------------------------------------------------------
// Test environment
// ---------------------------------------------------------------------------

std::vector<int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads the raw file as native-endian int16 values and drops an odd trailing byte. A file that
    // cannot be read yields no samples.
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

ScopedEnvironment::ScopedEnvironment() {
    static std::atomic<int> counter{0};
    // Each instance gets its own numbered folder under TempDir. SDL's disk audio driver writes
    // into sdl-audio.raw there, which ReadSamples can read.
    m_folder = TempDir() + "/env-" + std::to_string(++counter);
    fs::create_directories(m_folder);
    m_diskAudio = m_folder + "/sdl-audio.raw";
    Set("QT_QPA_PLATFORM", "offscreen");
    Set("SDL_AUDIODRIVER", "disk");
    Set("SDL_VIDEODRIVER", "dummy");
    Set("SDL_DISKAUDIOFILE", m_diskAudio.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    // Puts back the values recorded on the first Set of each name, unsetting names that were
    // absent.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->had)
            setenv(it->name.c_str(), it->value.c_str(), 1);
        else
            unsetenv(it->name.c_str());
    }
    std::error_code ec;
    // Removes the folder, including the disk audio file.
    fs::remove_all(m_folder, ec);
}

void ScopedEnvironment::Set(const char* name, const char* value) {
    bool known = false;
    // Only the first Set of a name records the prior value, so repeated Sets still restore the
    // value from before this object.
    for (const Saved& s : m_saved) known = known || s.name == name;
    if (!known) {
        const char* old = std::getenv(name);
        m_saved.push_back(Saved{name, old != nullptr, old ? old : ""});
    }
    // A null value unsets the variable instead of setting it.
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

}  // namespace fixtures
