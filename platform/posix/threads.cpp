/*
 * Runs work on a new thread that is never joined.
 */
#include "platform/platform.h"

#include <thread>
#include <utility>

namespace platform {

void runDetached(std::function<void()> work) {
    // Destroying a still joinable std::thread would call std::terminate.
    std::thread(std::move(work)).detach();
}

} // namespace platform
