// -attach: attachment streams made from whole files (fonts, pictures) whose
// bytes become the stream's extra data, named by their base name.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// One attachment stream in `oc` per name of o.attachments, in order.
// 0, or negative after a recorded failure.
int AddAttachmentStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                         AVFormatContext* oc, const char* filename);

}  // namespace qbconv
