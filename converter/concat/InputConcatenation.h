// The concatenation the converter's stage is built with.
#pragma once

#include <memory>

#include "transcode/Concatenation.h"

namespace qbconv {

// Chained sources over every input (ConcatSelection) and the switch from
// one input to the next (InputSwitch).
std::unique_ptr<Concatenation> CreateInputConcatenation();

}  // namespace qbconv
