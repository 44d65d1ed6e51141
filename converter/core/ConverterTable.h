// The option tables of the converter and of the global-state transcoder.
#pragma once

#include "options/OptionRow.h"

namespace qbconv {

// 130 rows: the shared rows, then the transcoder's rows with "concat" after "y".
qbopt::OptionTable ConverterOptionTable();
// 129 rows for the global-state transcoder: the same without "concat"; its
// block rows address one ConverterOptionBlock (ctx.instance) and its help
// adds the codec, format and scaler option classes.
qbopt::OptionTable TranscoderOptionTable();

}  // namespace qbconv
