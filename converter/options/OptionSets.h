// Generic option sets of one tool run: codec options, format options and
// the scaler option object, filled by the catch-all option routine.
#pragma once

#include <memory>

extern "C" {
#include <libavutil/dict.h>
}

#include "LibavOwners.h"

namespace qbopt {

struct ParseContext;

class OptionSets {
public:
    OptionSets();
    ~OptionSets();
    OptionSets(const OptionSets&) = delete;
    OptionSets& operator=(const OptionSets&) = delete;

    // Empties both dictionaries and makes a new scaler object.
    void Reset();
    // Frees everything; later calls work on empty sets again.
    void Release();

    AVDictionary*& Codec() { return m_codec; }
    AVDictionary*& Format() { return m_format; }
    // Never null: a released object is made again on demand.
    SwsContext* Scaler();

    // The catch-all option routine: looks `opt` up among the codec, format
    // and scaler options and stores `arg` where it is known. Returns 0, or a
    // negative code after logging (unknown option, bad scaler value).
    int SetGeneric(const char* opt, const char* arg);

private:
    AVDictionary* m_codec = nullptr;
    AVDictionary* m_format = nullptr;
    qbav::SwsPtr m_scaler;
};

}  // namespace qbopt
