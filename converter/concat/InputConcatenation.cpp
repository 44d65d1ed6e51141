// The concatenation interface over the chained sources and the input switch.
#include "concat/InputConcatenation.h"

#include "concat/ConcatSelection.h"
#include "concat/InputSwitch.h"

namespace qbconv {

namespace {

// Forwards both steps of the concatenation interface to free functions and keeps no state of its
// own.
class InputConcatenation final : public Concatenation {
public:
    int LinkStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                    AVFormatContext* oc, const char* filename, AVMediaType type) override {
        return LinkConcatenated(conv, lists, o, oc, filename, type);
    }
    int SwitchToNextInputs(ConverterState& conv, LoopParts& parts) override {
        // The qualified name reaches the free function; unqualified, the call would find this
        // member and recurse into it.
        return qbconv::SwitchToNextInputs(conv, parts);
    }
};

}  // namespace

// Each call returns a new, separately owned object.
std::unique_ptr<Concatenation> CreateInputConcatenation() {
    return std::make_unique<InputConcatenation>();
}

}  // namespace qbconv
