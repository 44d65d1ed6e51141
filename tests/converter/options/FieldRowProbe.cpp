// A row over a field whose type is FIELD_TYPE, compiled by field_row_check.sh:
// it compiles for the row's own type and must not for any other.
#include <cstddef>
#include <cstdint>

#include "options/OptionRow.h"

namespace {

struct Block {
    FIELD_TYPE value{};
};

constexpr qbopt::OptionRow kRow = QBOPT_FIELD_ROW(
    "n", qbopt::OPT_TAKES_ARG | qbopt::OPT_INT32 | qbopt::OPT_INSTANCE_OFFSET, Block, value, "n");

}  // namespace

int main() { return kRow.offset == offsetof(Block, value) ? 0 : 1; }
