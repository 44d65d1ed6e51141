// Position text.
#include "app/FormatHMS.h"

#include <cmath>
#include <cstdint>
#include <limits>

QString FormatHMS(double seconds) {
    int64_t s = 0;
    // Out-of-range values would make the truncation undefined.
    constexpr double kLimit = 9.0e15;
    if (std::isfinite(seconds) && std::fabs(seconds) < kLimit) s = static_cast<int64_t>(seconds);
    // For 3725.9 this gives s = 3725 and "01:02:05"; 360000 gives "100:00:00".
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60),
                             static_cast<long long>(s % 60));
}
