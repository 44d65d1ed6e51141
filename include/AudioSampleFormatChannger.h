// Converts blocks of mono 44.1 kHz audio from one FFmpeg sample format to
// another.
#pragma once

class CAudioSampleFormatChannger {
public:
    virtual ~CAudioSampleFormatChannger() {}

    // Converts nSamples samples; the number written, or a negative FFmpeg error.
    virtual int Convert(const void* pIn, void* pOut, int nSamples) = 0;
};

// A converter between two FFmpeg sample formats, or null while the media
// library is not initialised or when the formats cannot be converted.
CAudioSampleFormatChannger* CreateAudioSampleFormatChannger(int iInFormat, int iOutFormat);
