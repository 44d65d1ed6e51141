// The catch-all option routine over the codec, format and scaler classes.
#include "options/OptionSets.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace qbopt {

namespace {

// av_opt_find takes a pointer to an object. With AV_OPT_SEARCH_FAKE_OBJ, that pointer is the
// address of an AVClass pointer, which is why the local copy exists.
const AVOption* FindClassOption(const AVClass* cls, const char* name, bool children) {
    const AVClass* c = cls;
    return av_opt_find(
        &c, name, nullptr, 0,
        children ? AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ : AV_OPT_SEARCH_FAKE_OBJ);
}

// The object made here is the one SetGeneric passes scaler options to through av_opt_set.
SwsContext* MakeScaler() {
    return sws_getContext(16, 16, static_cast<AVPixelFormat>(0), 16, 16,
                          static_cast<AVPixelFormat>(0), SWS_BICUBIC, nullptr, nullptr, nullptr);
}

}  // namespace

OptionSets::OptionSets() : m_scaler(MakeScaler()) {}

OptionSets::~OptionSets() { Release(); }

void OptionSets::Reset() {
    av_dict_free(&m_codec);
    av_dict_free(&m_format);
    // Reset puts a fresh scaler in place. Release leaves it null, and Scaler() then makes a new
    // one when first asked.
    m_scaler.reset(MakeScaler());
}

void OptionSets::Release() {
    av_dict_free(&m_codec);
    av_dict_free(&m_format);
    m_scaler.reset();
}

SwsContext* OptionSets::Scaler() {
    if (!m_scaler) m_scaler.reset(MakeScaler());
    return m_scaler.get();
}

int OptionSets::SetGeneric(const char* opt, const char* arg) {
    // Option words longer than 127 characters are cut off for the codec lookup only. The ':'
    // suffix is also dropped for that lookup ("b:a" is searched as "b"). The dictionaries and the
    // other lookups use the full `opt`.
    char stripped[128];
    std::strncpy(stripped, opt, sizeof(stripped) - 1);
    stripped[sizeof(stripped) - 1] = 0;
    if (char* colon = std::strchr(stripped, ':')) *colon = 0;

    bool found = false;
    const AVOption* o = FindClassOption(avcodec_get_class(), stripped, true);
    // This fallback drops a leading v, a or s and searches the codec class without its children,
    // so "vfoo" is tried as "foo".
    if (!o && (stripped[0] == 'v' || stripped[0] == 'a' || stripped[0] == 's'))
        o = FindClassOption(avcodec_get_class(), stripped + 1, false);
    if (o) {
        // Flag-type options are appended, so repeated uses add up. Other options are overwritten
        // by their last value.
        av_dict_set(&m_codec, opt, arg, o->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0);
        found = true;
    }
    // One word may land in several sets. It counts as found if any of them knows it.
    if ((o = FindClassOption(avformat_get_class(), opt, true))) {
        av_dict_set(&m_format, opt, arg, o->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0);
        found = true;
    }
    if (FindClassOption(sws_get_class(), opt, true)) {
        // The scaler value is applied at once. If it fails, the codec and format entries already
        // stored for this word stay in place.
        int ret = av_opt_set(Scaler(), opt, arg, 0);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error setting option %s.\n", opt);
            return ret;
        }
        found = true;
    }
    if (!found) {
        av_log(nullptr, AV_LOG_ERROR, "Unrecognized option '%s'\n", opt);
        return AVERROR_OPTION_NOT_FOUND;
    }
    return 0;
}

}  // namespace qbopt
