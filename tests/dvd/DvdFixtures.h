// DVD fixtures made at test time: MPEG-2 program streams written with the
// libavformat "dvd" muxer (mpeg2video, ac3, mp2, pcm_dvd and dvdsub encoders)
// and VIDEO_TS title sets authored from them by dvdauthor.
//
// Every fixture is made once per process (cached) in a folder made with
// mkdtemp under the fixture library's TempDir(). Writers throw
// std::runtime_error naming the step that failed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dvdfix {

// One program stream: 352x288 PAL MPEG-2 video at 25 fps plus the audio
// streams asked for, all 48 kHz carrying fixtures::ExpectedSample.
struct ProgramSpec {
    int frames = 50;  // 2 s
    int gop = 12;
    int firstFrame = 0;         // bar-code index of the first picture
    int ac3Streams = 1;         // private stream 1, sub-streams 0x80, 0x81, ...
    bool mp2 = true;            // MPEG audio stream 0xC0
    int lpcmChannels = 2;       // 0: no LPCM stream; sub-stream 0xA0
    int lpcmBits = 16;          // 16 or 24
    bool subpicture = false;    // one dvdsub stream, sub-stream 0x20
    bool dts = false;           // one DTS stream (libavcodec's dca encoder), sub-stream 0x88
    std::string muxer = "dvd";  // or "vob", or "mpeg2video" for an elementary stream (.m2v)
};

// Writes the program stream (.mpg); cached by its parameters.
std::string ProgramStream(const ProgramSpec& spec);

// A title set authored by dvdauthor (PAL).
struct TitleSet {
    std::string folder;             // the VIDEO_TS folder
    std::string ifo;                // VTS_01_0.IFO
    std::vector<std::string> vobs;  // VTS_01_1.VOB, ...
};

// Authors a title set (PAL, once per process for the same programs): each
// title plays its programs one after another, the first title with chapters
// every second when `chapters` is set. Audio declared: AC-3 (en), MPEG-1
// layer 2 (de), LPCM (fr); one subpicture stream (en).
TitleSet AuthorTitleSet(const std::vector<std::vector<ProgramSpec>>& titles, bool chapters);

// Three titles in one title set: title 0 one program with chapters at 0 and
// 1 s (two cells), title 1 another program (one cell), title 2 two programs
// one after the other (two VOB ids). Audio: AC-3 (en), MPEG-1 layer 2 (de),
// LPCM 16-bit stereo (fr); one subpicture stream (en).
const TitleSet& AuthoredSet();

// A copy of AuthoredSet() whose VTS_01_1.VOB is split in two files
// (VTS_01_1.VOB and VTS_01_2.VOB) at a sector boundary inside title 1.
const TitleSet& SplitSet();
// The sector at which SplitSet() splits the VOB.
int64_t SplitSector();

// A copy of AuthoredSet() with lower-case file names, in a folder whose name
// holds a '.'.
const TitleSet& LowerCaseSet();

// Payload bytes of every stream of a program stream or VOB as libavformat's
// demuxer gives them (no parsing), keyed by the stream's id: 0xE0 video,
// 0xC0 MPEG audio, 0x80.. AC-3, 0xA0.. LPCM (its 3-byte audio header kept at
// the start of each packet), 0x20.. subpicture.
struct Demuxed {
    std::map<int, std::vector<uint8_t>> bytes;
    std::map<int, std::vector<std::vector<uint8_t>>> packets;
    std::map<int, std::vector<int64_t>> pts;  // 90 kHz; AV_NOPTS_VALUE when absent
};
Demuxed DemuxWithLibav(const std::vector<std::string>& files);

// Whole file contents; throws when unreadable.
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A new empty folder (mkdtemp) under the fixture TempDir().
std::string NewFolder(const std::string& hint);

}  // namespace dvdfix
