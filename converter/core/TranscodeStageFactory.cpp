// Chooses the transcode stage every new converter gets.
#include "core/TranscodeStage.h"
#include "encode/EncodingCoding.h"
#include "transcode/FrameCoding.h"
#include "transcode/TranscodeStageImpl.h"

namespace qbconv {

std::unique_ptr<TranscodeStage> CreateTranscodeStage() {
    return CreateFileTranscodeStage(CreateEncodingCoding());
}

}  // namespace qbconv
