// What other threads may ask of a running conversion: pause, stop, the
// termination requests and the two times it reports.
#pragma once

#include <atomic>
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

#include "records/PauseGate.h"

namespace qbconv {

// Owned by the converter object. Every field but interrupt_callback is read
// and written from any thread; the packet loop passes the gate and reads the
// requests on the conversion thread.
struct RunControl {
    PauseGate pause_gate;
    std::atomic<int32_t> stop_requested{0};
    std::atomic<int32_t> termination_count{0};  // read by the interrupt callback on any thread
    std::atomic<double> total_time{0.0};
    std::atomic<double> current_time{0.0};
    AVIOInterruptCB interrupt_callback{};  // set once by the constructor, then only read

    // The main loop's check before each packet: false when a Stop came;
    // else waits while paused, then true.
    bool ShouldContinue() {
        if (stop_requested.load()) return false;
        pause_gate.Pass();
        return true;
    }
};

}  // namespace qbconv
