// The converter's option table.
#pragma once

#include "options/OptionRow.h"

namespace qbconv {

// 130 rows: the shared rows, then the transcoder's rows with "concat" after "y".
qbopt::OptionTable ConverterOptionTable();

}  // namespace qbconv
