/*
 * Runs a callable on a new thread that nobody joins, passing it through a heap copy that the
 * thread frees.
 */
#include "platform/platform.h"

#include <memory>
#include <new>
#include <utility>

#include <windows.h>

namespace platform {

namespace {

DWORD WINAPI runWork(void* parameter) {
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
    (*work)();
    return 0;
}

} // namespace

void runDetached(std::function<void()> work) {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    HANDLE thread = ::CreateThread(nullptr, 0, runWork, owned.get(), 0, nullptr);
    // No thread took the callable, so owned still frees it during the throw.
    if (!thread)
        throw std::bad_alloc();
    owned.release(); // the thread owns it now
    ::CloseHandle(thread);
}

} // namespace platform
