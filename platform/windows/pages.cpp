#include "platform/platform.h"

#include "platform/copied_pages.h"

#include <windows.h>

namespace platform {

// Large pages would need a privilege desktop users lack; committed pages straight from the
// system still spare the heap's copying and fragmentation.
void* allocatePages(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* block, std::size_t /*bytes*/) {
    if (block)
        ::VirtualFree(block, 0, MEM_RELEASE);
}

// Windows moves no pages between blocks.
void* resizePages(void* block, std::size_t oldBytes, std::size_t newBytes) {
    return block ? resizePagesByCopy(block, oldBytes, newBytes) : allocatePages(newBytes);
}

} // namespace platform
