// The process-wide instance of a replaceable service: tests put their own in
// place; without one (or after null was put in place) the default kind is
// made on first use. Not guarded by a lock.
#pragma once

#include <memory>

namespace platform {

// Where the instance of the service is kept.
template <class Service>
std::shared_ptr<Service>& SharedServiceSlot() {
    static std::shared_ptr<Service> slot;
    return slot;
}

// The instance in place, a new Default when there is none.
template <class Service, class Default>
Service& SharedService() {
    std::shared_ptr<Service>& slot = SharedServiceSlot<Service>();
    if (!slot) slot = std::make_shared<Default>();
    return *slot;
}

}  // namespace platform
