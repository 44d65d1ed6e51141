// AC-3 transform delay.
#include "audio/ac3/Ac3Overlap.h"

#include <cstring>

namespace ac3 {

void Overlap::Reset() { std::memset(m_delay, 0, sizeof(m_delay)); }

}  // namespace ac3
