// Preset files: option presets (-apre, -vpre, -spre, -fpre; "key=value"
// lines set like command-line options) and encoder presets (-pre; lines
// added to a stream's encoder options without overriding them).
#pragma once

#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
}

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
struct ParseContext;
}  // namespace qbopt

namespace qbconv {

struct ConverterState;

// -apre/-vpre/-spre (a preset name searched with the remembered codec name)
// and -fpre (a file name). 0, or negative after a recorded failure.
int ApplyOptionPreset(ConverterState& conv, qbopt::ParseContext& ctx, const char* opt,
                      const char* arg);

// Opens the encoder preset `name` for `encoderName` (null or empty: none)
// under $QBCONVERT_DATADIR, $HOME/.qbconvert and `systemDir`: "<enc>-<name>.avpreset"
// before "<name>.avpreset" in each. Null when none opens; `tried` names the last.
AVIOContext* OpenEncoderPreset(const std::string& name, const char* encoderName,
                               const AVIOInterruptCB* interrupt, std::string& tried,
                               const char* systemDir = "/usr/local/share/qbconvert");

// Reads an encoder preset into *dict without overwriting keys already there.
// 0; -1 after logging "Invalid line found in the preset file.\n" at fatal level.
int ReadEncoderPreset(AVIOContext* in, AVDictionary** dict);

// The encoder preset of a new output stream (the last matching "pre"), into
// its encoder options. 0, or negative after a recorded failure.
int ApplyEncoderPreset(ConverterState& conv, const qbopt::FileOptions& o, AVFormatContext* oc,
                       OutputStreamEntry& ost);

}  // namespace qbconv
