/*
 * Resizes a page block by allocating first and freeing last.
 */
#include "platform/copied_pages.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace platform {

void* resizePagesByCopy(void* block, std::size_t oldBytes, std::size_t newBytes) {
    void* grown = allocatePages(newBytes);
    if (!grown)
        return nullptr;
    // The smaller size fits both blocks: going from 8192 to 4096 bytes copies 4096.
    std::memcpy(grown, block, std::min(oldBytes, newBytes));
    freePages(block, oldBytes);
    return grown;
}

} // namespace platform
