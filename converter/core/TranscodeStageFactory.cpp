// Chooses the transcode stage every new converter gets.
#include "core/TranscodeStage.h"

namespace qbconv {

std::unique_ptr<TranscodeStage> CreateTranscodeStage() { return CreatePendingTranscodeStage(); }

}  // namespace qbconv
