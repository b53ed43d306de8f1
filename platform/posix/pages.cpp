#include "platform/platform.h"

#include "platform/copied_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

namespace {

// The size of a huge page on the x86-64 and arm64 systems this runs on.
constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
}

} // namespace

// Mapped with a huge page's worth to spare and trimmed to a huge-page boundary, so that every
// whole huge page of the block can be one.
void* allocatePages(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * HugePage)
        return nullptr;
    const std::size_t size = roundUp(bytes, HugePage);
    void* mapped =
        ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(start, HugePage);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + HugePage - aligned)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE); // a hint: where the system says no, small pages serve
#endif
    return block;
}

void freePages(void* block, std::size_t bytes) {
    if (block)
        ::munmap(block, roundUp(bytes, HugePage));
}

void* resizePages(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (!block)
        return allocatePages(newBytes);
    if (newBytes == 0 || newBytes > SIZE_MAX - 2 * HugePage)
        return nullptr;
    if (roundUp(newBytes, HugePage) == roundUp(oldBytes, HugePage))
        return block;
#ifdef __linux__
    void* moved = ::mremap(block, roundUp(oldBytes, HugePage), roundUp(newBytes, HugePage), MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(moved, roundUp(newBytes, HugePage), MADV_HUGEPAGE);
#endif
    return moved;
#else
    return resizePagesByCopy(block, oldBytes, newBytes);
#endif
}

} // namespace platform
