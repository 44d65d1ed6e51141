// Hand-over of IFOInfo title options to the "ifo" input format. The options
// travel as private options of the format in an AVDictionary; the format reads
// them back from its private data.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "IFOInfo.h"

// Private data of the "ifo" input format: the 24 carried option words in
// IFOInfo order (a file opened by name alone gets the IFOInfo defaults, with
// frame-rate code -1: no conversion), the title the format has open, and the
// state of the open title.
struct IFOFormatParams {
    const AVClass* pClass;
    int iTitle;
    int iAngle;
    int iAudioTrack;
    int iSubpictureTrack;
    int iReadMode;
    int iAudioCoding;
    int iSubpictureShift;
    int bTitlePalette;
    int iReserved1;
    int iAudioMode;
    int iFrameRateCode;
    int bDetectPulldown;
    int bForceFilm;
    double dbAC3Gain;
    int iReserved2;
    int bLumaAdjust;
    int iLumaGain;
    int iLumaOffset;
    int bAVDelayFix;
    int iFieldMode;
    int iReserved3;
    int bSurroundFilter;
    int iBufferMB;
    int bBufferOnDisk;
    int iOpenTitle;
    void* pTitleState;  // owned by the format, freed by its close
};

// The private class to set as the input format's priv_class, with
// priv_data_size = sizeof(IFOFormatParams).
extern const AVClass g_IfoFormatClass;

// Adds the 24 carried option words of the record to *ppDict. 0 or a negative AVERROR.
int IFOInfoToDictionary(const IFOInfo& info, AVDictionary** ppDict);

// The option words as the format received them, as an IFOInfo (szReserved empty).
void IFOInfoFromFormatParams(const IFOFormatParams& params, IFOInfo* pInfo);
