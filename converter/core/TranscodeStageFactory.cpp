// Builds the transcode stage every new converter gets from the stage parts.
#include "core/TranscodeStageFactory.h"

#include "concat/InputConcatenation.h"
#include "encode/EncodingCoding.h"
#include "transcode/FrameCoding.h"
#include "transcode/TranscodeStageImpl.h"

namespace qbconv {

std::unique_ptr<TranscodeStage> CreateTranscodeStage() {
    return CreateFileTranscodeStage(CreateEncodingCoding(), CreateInputConcatenation());
}

}  // namespace qbconv
