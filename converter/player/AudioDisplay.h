// Which samples of the visualisation ring the audio display shows.
#pragma once

#include <cstdint>
#include <vector>

namespace qbplay {

// The ring index the display starts at: `used` samples per channel end
// about where the listener is now. writeRemainder: bytes the callback has
// not handed on; sinceCallbackUs: time since the last callback (negative:
// no callback yet).
int AudioDisplayStart(int ringWriteIndex, int channels, int used, int writeRemainder,
                      int64_t sinceCallbackUs, int targetRate);
// For waves: the index near start, searched back over 1,000 samples, where
// the wave crosses zero most steeply.
int WaveStart(const std::vector<int16_t>& ring, int start, int channels);

}  // namespace qbplay
