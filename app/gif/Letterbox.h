// Where a video's picture lies in a view that shows it letterboxed: the
// video's display aspect as the file decoder takes it from the file's
// description, and the rectangle the file player's fit with black bars gives
// the picture inside a frame of the view's size.
#pragma once

#include "MediaFormat.h"
#include "platform/Geometry.h"

// Width over height of the picture as shown: the description's aspect ratio
// ("a:b" with whole a and b of at least 1, or a plain number above 0), else
// its width over its height; 0 when neither is known.
double DisplayAspect(const SMediaFileInfo& info);

// The rectangle (unflipped, origin at the bottom left) a picture of the
// display aspect takes when fitted inside width x height with bars, as the
// player lays it into its frames: the whole area when the aspect is not
// known or within 0.01 of the area's own (or leaves less than a pixel), else
// the full width or height with the other side truncated to whole pixels and
// the bars split as the player splits them.
platform::NSRect LetterboxRect(double aspect, double width, double height);
