// Row form of the option tables read by the converter, the global-state
// transcoder and the simple player: flag bits, value slots and handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "options/PerStreamList.h"

namespace qbopt {

enum OptionFlag : uint32_t {
    OPT_TAKES_ARG = 0x1,
    OPT_SWITCH = 0x2,
    OPT_ADVANCED = 0x4,
    OPT_TEXT = 0x8,
    OPT_VIDEO = 0x10,
    OPT_AUDIO = 0x20,
    OPT_CAPTURE = 0x40,
    OPT_INT32 = 0x80,
    OPT_FLOAT32 = 0x100,
    OPT_SUBTITLE = 0x200,
    OPT_INT64 = 0x400,
    OPT_THEN_EXIT = 0x800,
    OPT_DATA = 0x1000,
    OPT_CONTEXT_HANDLER = 0x2000,
    OPT_FILE_OFFSET = 0x4000,
    OPT_PER_STREAM = 0x8000,
    OPT_DURATION = 0x10000,
    OPT_FLOAT64 = 0x20000,
    OPT_INSTANCE_OFFSET = 0x40000,
};

// Bits that give a row a stored value instead of a handler.
constexpr uint32_t OPT_VALUE_TYPES =
    OPT_SWITCH | OPT_TEXT | OPT_INT32 | OPT_INT64 | OPT_DURATION | OPT_FLOAT32 | OPT_FLOAT64;

// The type of the field a row with these flags stores into.
template <uint32_t Flags>
using RowSlot = std::conditional_t<
    (Flags & OPT_PER_STREAM) != 0, PerStreamList,
    std::conditional_t<
        (Flags & OPT_TEXT) != 0, std::string,
        std::conditional_t<
            (Flags & (OPT_INT64 | OPT_DURATION)) != 0, int64_t,
            std::conditional_t<(Flags & OPT_FLOAT32) != 0, float,
                               std::conditional_t<(Flags & OPT_FLOAT64) != 0, double, int32_t>>>>>;

// A slot type fits the field of that type; a 64-bit integer slot also fits
// an unsigned 64-bit field (same size and representation: the file size
// limit).
template <typename Slot, typename Field>
inline constexpr bool StoresInto = std::is_same_v<Slot, Field> || (std::is_same_v<Slot, int64_t> &&
                                                                   std::is_same_v<Field, uint64_t>);

// A field's byte offset in its record, made only by QBOPT_FIELD_ROW once
// the field's type is the row's.
class FieldRef {
public:
    constexpr size_t Offset() const { return m_offset; }

    template <uint32_t Flags, typename Field>
    static constexpr FieldRef Checked(size_t offset) {
        static_assert((Flags & OPT_VALUE_TYPES) != 0, "a field row needs a value type");
        static_assert(StoresInto<RowSlot<Flags>, Field>,
                      "the field's type is not the one the row's flags store");
        return FieldRef(offset);
    }

private:
    explicit constexpr FieldRef(size_t offset) : m_offset(offset) {}
    size_t m_offset;
};

// The row `name` storing into `field` of `Record` (FileOptions with
// OPT_FILE_OFFSET or OPT_PER_STREAM, the tool's block with
// OPT_INSTANCE_OFFSET); compiles only when the field has the row's type.
#define QBOPT_FIELD_ROW(name, flags, Record, field, ...)                                       \
    ::qbopt::OptionRow::Field(                                                                 \
        name, flags,                                                                           \
        ::qbopt::FieldRef::Checked<(flags), decltype(Record::field)>(offsetof(Record, field)), \
        __VA_ARGS__)

struct ParseContext;

// Handler of a row without a value type. `ctx` carries the current
// FileOptions (ctx.fileOptions, null outside a parse) and the tool object
// (ctx.tool). Negative results are errors.
using OptionHandler = int (*)(ParseContext& ctx, const char* opt, const char* arg);

// One row. The value slot is one of: a byte offset (into FileOptions with
// OPT_FILE_OFFSET or OPT_PER_STREAM, into the tool's option block with
// OPT_INSTANCE_OFFSET), an absolute address (no offset flag), or a handler.
// Text slots are std::string; per-stream slots are PerStreamList; switches
// and OPT_INT32 are int32_t; OPT_INT64 and OPT_DURATION are int64_t.
struct OptionRow {
    const char* name = nullptr;
    uint32_t flags = 0;
    size_t offset = 0;
    void* address = nullptr;
    OptionHandler handler = nullptr;
    const char* help = nullptr;
    const char* argName = nullptr;

    bool HasValue() const { return (flags & OPT_VALUE_TYPES) != 0; }
    bool TakesArg() const { return (flags & OPT_TAKES_ARG) != 0; }

    static constexpr OptionRow Field(const char* n, uint32_t f, FieldRef field, const char* h,
                                     const char* a = nullptr) {
        return OptionRow{n, f, field.Offset(), nullptr, nullptr, h, a};
    }
    static constexpr OptionRow Address(const char* n, uint32_t f, void* addr, const char* h,
                                       const char* a = nullptr) {
        return OptionRow{n, f, 0, addr, nullptr, h, a};
    }
    static constexpr OptionRow Handler(const char* n, uint32_t f, OptionHandler fn, const char* h,
                                       const char* a = nullptr) {
        return OptionRow{n, f, 0, nullptr, fn, h, a};
    }
};

using OptionTable = std::span<const OptionRow>;

}  // namespace qbopt
