// First-error record of an option parse.
#include "options/ParseContext.h"

namespace qbopt {

int ParseContext::Fail(int code, const char* option, std::string message) {
    if (failure.code == 0) {
        failure.code = code;
        failure.option = option ? option : "";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        failure.message = std::move(message);
    }
    return code;
}

}  // namespace qbopt
