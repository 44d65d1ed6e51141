// Names of the two-letter language codes of DVD audio and subpicture attributes.
#pragma once

#include <cstdint>

namespace dvd {

// The name for a code given as its two bytes; "" when no row matches.
const char* LanguageName(uint8_t first, uint8_t second);

}  // namespace dvd
