// Helpers of the platform tests: spinning the main loop.
#pragma once

#include "QtTestSupport.h"

namespace platform_test {

using qt_test::SpinFor;
using qt_test::SpinUntil;

}  // namespace platform_test
