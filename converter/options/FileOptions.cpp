// Reset of the per-file option record.
#include "options/FileOptions.h"

#include "options/OptionSets.h"

namespace qbopt {

void FileOptions::Reset(bool inputOpened, OptionSets* sets) {
    const int64_t keptRecording = inputOpened ? recording_time : kNoRecordingLimit;
    *this = FileOptions{};
    recording_time = keptRecording;
    if (sets) sets->Reset();
}

}  // namespace qbopt
