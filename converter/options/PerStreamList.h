// Per-stream option values: each entry pairs a stream specifier with a value;
// users take the last entry whose specifier matches their stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

namespace qbopt {

struct SpecifiedValue {
    std::string specifier;  // empty: every stream
    std::string text;       // OPT_TEXT rows
    union {
        int32_t i32;  // OPT_INT32, OPT_SWITCH
        int64_t i64;  // OPT_INT64
        float f32;    // OPT_FLOAT32
        double f64;   // OPT_FLOAT64
    } number{};
};

struct PerStreamList {
    std::vector<SpecifiedValue> entries;

    int Count() const { return static_cast<int>(entries.size()); }
    SpecifiedValue& Add(std::string specifier);
    void Clear() { entries.clear(); }

    // The last entry whose specifier matches `st` of `fmt`, or null. An
    // invalid specifier sets *error to a negative code (logged for `fmt`)
    // and gives null; *error is 0 otherwise.
    const SpecifiedValue* Match(AVFormatContext* fmt, AVStream* st, int* error) const;
};

}  // namespace qbopt
