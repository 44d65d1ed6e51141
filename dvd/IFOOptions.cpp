/*
 * Keeps the IFO settings in two shapes and converts between them: the plain IFOInfo record, and
 * the IFOFormatParams block whose fields the option system fills by offset. The kIntWords table
 * links each integer option name to both its IFOInfo member and its IFOFormatParams offset. The
 * dictionary export and the copy back both walk that one list. The AC3 gain, the only double, is
 * handled separately under kGainName. kOptions, exposed through g_IfoFormatClass, declares the
 * same names with their defaults, so a new integer setting needs matching entries in both tables.
 */
#include "IFOOptions.h"

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

// These defaults match kOptions except for iFrameRateCode, which is 3 here and -1 there.
IFOInfo::IFOInfo()
    : iTitle(0),
      iAngle(1),
      iAudioTrack(0),
      iSubpictureTrack(-1),
      iReadMode(0),
      iAudioCoding(0),
      iSubpictureShift(0),
      bTitlePalette(1),
      iReserved1(1),
      iAudioMode(0),
      iFrameRateCode(3),
      bDetectPulldown(1),
      bForceFilm(0),
      dbAC3Gain(3.0),
      iReserved2(3),
      bLumaAdjust(0),
      iLumaGain(128),
      iLumaOffset(0),
      bAVDelayFix(0),
      iFieldMode(4),
      iReserved3(1),
      bSurroundFilter(1),
      iBufferMB(10),
      bBufferOnDisk(0) {
    // Only the first byte is set, which makes szReserved an empty string.
    szReserved[0] = 0;
}

namespace {

// Describes one integer setting from both sides: a member pointer into IFOInfo and a byte offset
// into IFOFormatParams.
struct SIntWord {
    const char* szName;
    int IFOInfo::*pInfoField;
    size_t nParamsOffset;
};

// One identifier names the member in both structs, so a field missing from either one stops the
// build.
#define IFO_WORD(name, field) \
    { name, &IFOInfo::field, offsetof(IFOFormatParams, field) }
const SIntWord kIntWords[] = {
    IFO_WORD("title", iTitle),
    IFO_WORD("angle", iAngle),
    IFO_WORD("audio_track", iAudioTrack),
    IFO_WORD("subpicture_track", iSubpictureTrack),
    IFO_WORD("read_mode", iReadMode),
    IFO_WORD("audio_coding", iAudioCoding),
    IFO_WORD("subpicture_shift", iSubpictureShift),
    IFO_WORD("title_palette", bTitlePalette),
    IFO_WORD("reserved1", iReserved1),
    IFO_WORD("audio_mode", iAudioMode),
    IFO_WORD("frame_rate_code", iFrameRateCode),
    IFO_WORD("detect_pulldown", bDetectPulldown),
    IFO_WORD("force_film", bForceFilm),
    IFO_WORD("reserved2", iReserved2),
    IFO_WORD("luma_adjust", bLumaAdjust),
    IFO_WORD("luma_gain", iLumaGain),
    IFO_WORD("luma_offset", iLumaOffset),
    IFO_WORD("av_delay_fix", bAVDelayFix),
    IFO_WORD("field_mode", iFieldMode),
    IFO_WORD("reserved3", iReserved3),
    IFO_WORD("surround_filter", bSurroundFilter),
    IFO_WORD("buffer_mb", iBufferMB),
    IFO_WORD("buffer_on_disk", bBufferOnDisk),
};
#undef IFO_WORD
constexpr const char* kGainName = "ac3_gain";

// A plain open by name gets the record's defaults, except that the frame-rate
// code is -1: the title keeps its own rate.
#define IFO_INT_OPTION(name, field, def)                                                         \
    {                                                                                            \
        name, nullptr, offsetof(IFOFormatParams, field), AV_OPT_TYPE_INT, {.i64 = def}, INT_MIN, \
            INT_MAX, AV_OPT_FLAG_DECODING_PARAM, nullptr                                         \
    }
// Each integer option accepts any int from INT_MIN to INT_MAX, so no range check happens here. The
// all-null entry ends the list for the option system.
const AVOption kOptions[] = {
    IFO_INT_OPTION("title", iTitle, 0),
    IFO_INT_OPTION("angle", iAngle, 1),
    IFO_INT_OPTION("audio_track", iAudioTrack, 0),
    IFO_INT_OPTION("subpicture_track", iSubpictureTrack, -1),
    IFO_INT_OPTION("read_mode", iReadMode, 0),
    IFO_INT_OPTION("audio_coding", iAudioCoding, 0),
    IFO_INT_OPTION("subpicture_shift", iSubpictureShift, 0),
    IFO_INT_OPTION("title_palette", bTitlePalette, 1),
    IFO_INT_OPTION("reserved1", iReserved1, 1),
    IFO_INT_OPTION("audio_mode", iAudioMode, 0),
    IFO_INT_OPTION("frame_rate_code", iFrameRateCode, -1),
    IFO_INT_OPTION("detect_pulldown", bDetectPulldown, 1),
    IFO_INT_OPTION("force_film", bForceFilm, 0),
    {kGainName,
     nullptr,
     offsetof(IFOFormatParams, dbAC3Gain),
     AV_OPT_TYPE_DOUBLE,
     {.dbl = 3.0},
     -DBL_MAX,
     DBL_MAX,
     AV_OPT_FLAG_DECODING_PARAM,
     nullptr},
    IFO_INT_OPTION("reserved2", iReserved2, 3),
    IFO_INT_OPTION("luma_adjust", bLumaAdjust, 0),
    IFO_INT_OPTION("luma_gain", iLumaGain, 128),
    IFO_INT_OPTION("luma_offset", iLumaOffset, 0),
    IFO_INT_OPTION("av_delay_fix", bAVDelayFix, 0),
    IFO_INT_OPTION("field_mode", iFieldMode, 4),
    IFO_INT_OPTION("reserved3", iReserved3, 1),
    IFO_INT_OPTION("surround_filter", bSurroundFilter, 1),
    IFO_INT_OPTION("buffer_mb", iBufferMB, 10),
    IFO_INT_OPTION("buffer_on_disk", bBufferOnDisk, 0),
    {nullptr, nullptr, 0, AV_OPT_TYPE_INT, {.i64 = 0}, 0, 0, 0, nullptr},
};
#undef IFO_INT_OPTION

}  // namespace

// Built in a lambda so only the listed fields are set and every other AVClass member stays zero.
const AVClass g_IfoFormatClass = [] {
    AVClass c{};
    c.class_name = "ifo";
    c.item_name = av_default_item_name;
    c.option = kOptions;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}();

// Writes the integers in kIntWords order, then the gain as text. It stops at the first failing set
// and returns that code, and entries already added stay in the dictionary.
int IFOInfoToDictionary(const IFOInfo& info, AVDictionary** ppDict) {
    if (!ppDict) return AVERROR(EINVAL);
    for (const SIntWord& word : kIntWords) {
        int ret = av_dict_set_int(ppDict, word.szName, info.*word.pInfoField, 0);
        if (ret < 0) return ret;
    }
    // 17 significant digits bring every finite double back exactly.
    char szGain[40];
    // For example, the default 3.0 prints as "3", because %g drops trailing zeros.
    std::snprintf(szGain, sizeof(szGain), "%.17g", info.dbAC3Gain);
    return av_dict_set(ppDict, kGainName, szGain, 0);
}

// Reads sizeof(int) bytes at each listed offset with memcpy rather than through a typed field.
// Fields outside kIntWords, apart from the gain and szReserved, are left as they were.
void IFOInfoFromFormatParams(const IFOFormatParams& params, IFOInfo* pInfo) {
    if (!pInfo) return;
    const char* pBase = reinterpret_cast<const char*>(&params);
    for (const SIntWord& word : kIntWords) {
        int value;
        std::memcpy(&value, pBase + word.nParamsOffset, sizeof(value));
        pInfo->*word.pInfoField = value;
    }
    pInfo->dbAC3Gain = params.dbAC3Gain;
    // Reset to an empty string, as the constructor does.
    pInfo->szReserved[0] = 0;
}
