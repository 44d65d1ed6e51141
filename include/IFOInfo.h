// Options for decoding one DVD title.
#pragma once

struct IFOInfo {
    IFOInfo();

    int iTitle;            // index in the title list, from 0
    int iAngle;            // angle to keep; 0 keeps every cell
    int iAudioTrack;       // audio stream number 0 to 7
    int iSubpictureTrack;  // subpicture stream 0 to 31; negative: none
    int iReadMode;         // 4: sectors unparsed; else through the pack parser
    int iAudioCoding;      // 0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS
    int iSubpictureShift;  // rows the subpicture overlay is moved
    int bTitlePalette;     // 1: title palette; 0: fixed grey palette
    int iReserved1;
    int iAudioMode;      // 0, 1, 3: 44.1 kHz; 2: AC-3 to file; 4: 48 kHz passed on
    int iFrameRateCode;  // 0 23.976, 1 24, 2 25, 3 29.97, 4 30
    int bDetectPulldown;
    int bForceFilm;
    double dbAC3Gain;
    int iReserved2;
    int bLumaAdjust;
    int iLumaGain;  // 1/128 steps
    int iLumaOffset;
    int bAVDelayFix;
    int iFieldMode;
    int iReserved3;
    int bSurroundFilter;
    int iBufferMB;  // title buffer in MiB; 0 counts as 1
    int bBufferOnDisk;
    char szReserved[256];
};
