#include "platform/platform.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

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

// Windows moves no pages between blocks: a new block and a copy.
void* resizePages(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (!block)
        return allocatePages(newBytes);
    void* grown = allocatePages(newBytes);
    if (!grown)
        return nullptr;
    std::memcpy(grown, block, std::min(oldBytes, newBytes));
    freePages(block, oldBytes);
    return grown;
}

} // namespace platform
