// The hours:minutes:seconds text of a playback position.
#pragma once

#include <QString>

// "%02d:%02d:%02d" of the whole seconds (truncated); hours are not limited to
// two digits. A value that is not a finite number reads as 0.
QString FormatHMS(double seconds);
