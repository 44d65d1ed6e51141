// The media file decoder: opens a file, describes it, and delivers decoded
// video frames at a chosen size and pixel format and audio blocks of a chosen
// length and sample format, one item per read, with seeking in between and
// embedded, outer or ASS/SSA subtitles burnt into the pictures.
#pragma once

#include <memory>
#include <string>

#include "IFOInfo.h"
#include "MediaFormat.h"

// Default font for subtitles rendered through libass.
struct SSubtitleFont {
    std::string strFontName;  // font family; empty: libass's own default
    int iFontSize = 0;        // stored, not used
};

class CFileDecoder {
public:
    virtual ~CFileDecoder() {}

    // Opens a media file (or a DVD title set's ".ifo" with optional title
    // options). 0, or -1.
    virtual int Open(const char* szPath, const IFOInfo* pTitleOptions) = 0;
    virtual int GetMediaFileInfo(SMediaFileInfo* pInfo) = 0;
    virtual int GetMediaFileInfoEx(SMediaFileInfoEx* pInfo) = 0;
    // Choosing another video stream is not supported: always -1.
    virtual int SetVideoStream(int iPos) = 0;
    // Position in the audio stream list; -1 turns audio off. 0, or -1.
    virtual int SetAudioStream(int iPos) = 0;
    // With a path: an outer media file or an ASS/SSA script; without one, the
    // position in the subtitle stream list (-1: subtitles off). 0, or -1.
    virtual int SetSubtitleStream(int iPos, const char* szPath) = 0;
    // iconv name of the code page of text subtitles; null for none. 0.
    virtual int SetSubtitleCodePage(const char* szCodePage) = 0;
    virtual int SetSubtitleFont(const SSubtitleFont& font) = 0;
    // Picture format (null keeps the current one), audio block format (null
    // or nSamples <= 0 keeps audio as it is) and EAspectMode. Zero sizes,
    // colour format -1, rate 0 and channels 0 are replaced by the source's in
    // the caller's records. 0, or -1.
    virtual int SetOutputFormat(SVideoFormat* pVideo, SAudioFormat* pAudio, int iAspectMode) = 0;
    // Seconds from the file's start. After it the next picture read is the one
    // shown at that time. >= 0, or a negative FFmpeg error.
    virtual int Seek(double dbSeconds) = 0;
    // One picture (iType 1) or one audio block (iType 2) into the given
    // buffers; a null buffer skips that kind. 0, QB_E_END_OF_STREAM, or -1
    // after ten read errors in one call.
    virtual int ReadFrame(void* pVideoBuffer, void* pAudioBuffer, SFrameInfo* pFrameInfo) = 0;
    virtual int Close() = 0;
};

// A new decoder, or null while the media library is not initialised.
CFileDecoder* CreateFileDecoder();

// Owner of a decoder: closes it, then deletes it.
struct FileDecoderCloser {
    void operator()(CFileDecoder* p) const {
        p->Close();
        delete p;
    }
};
using FileDecoderPtr = std::unique_ptr<CFileDecoder, FileDecoderCloser>;
