#include "platform/platform.h"

#include "platform/copied_pages.h"

#include <algorithm>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysinfo.h>
#endif

namespace platform {

void discardPages(void* block, std::size_t bytes) {
    constexpr std::size_t Piece = std::size_t{16} << 20;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    while (from < end) {
        const std::size_t piece = std::min<std::size_t>(Piece, end - from);
        ::madvise(reinterpret_cast<void*>(from), piece, MADV_DONTNEED);
        from += piece;
    }
}

namespace {

// The size of a huge page on the x86-64 and arm64 systems this runs on.
constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
}

#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool ThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool ThreadSanitizer = false;
#endif

// Huge pages from a whole huge page on, so that a small array takes no more than it uses.
std::size_t commitUnit(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return bytes >= HugePage ? HugePage : page;
}

// size (a whole number of huge pages) mapped with a huge page's worth to spare and trimmed to a
// huge-page boundary, so that every whole huge page of the block can be one, and hinted so
// (where the system says no, small pages serve); nullptr when the system refuses.
void* mapAligned(std::size_t size, int protection, int flags) {
    void* mapped = ::mmap(nullptr, size + HugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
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
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

} // namespace

void* allocatePages(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * HugePage)
        return nullptr;
    return mapAligned(roundUp(bytes, HugePage), PROT_READ | PROT_WRITE, 0);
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

// PROT_NONE and MAP_NORESERVE: the system counts none of it as memory until committed. The
// huge-page hint holds for what is committed later.
PageReservation::PageReservation(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * HugePage)
        return;
    const std::size_t size = roundUp(bytes, HugePage);
    m_block = mapAligned(size, PROT_NONE, MAP_NORESERVE);
    m_size = m_block ? size : 0;
}

PageReservation::~PageReservation() {
    if (m_block)
        ::munmap(m_block, m_size);
}

void PageReservation::swap(PageReservation& other) noexcept {
    std::swap(m_block, other.m_block);
    std::swap(m_size, other.m_size);
    std::swap(m_committed, other.m_committed);
}

bool PageReservation::commit(std::size_t bytes) {
    if (bytes <= m_committed)
        return true;
    if (!m_block || bytes > m_size)
        return false;
    const std::size_t target = std::min(roundUp(bytes, commitUnit(bytes)), m_size);
    char* const from = static_cast<char*>(m_block) + m_committed;
    if (::mprotect(from, target - m_committed, PROT_READ | PROT_WRITE) != 0)
        return false;
    m_committed = target;
    return true;
}

std::size_t largestReservation() {
    std::size_t bytes = 0;
#ifdef __linux__
    struct sysinfo info {};
    if (::sysinfo(&info) == 0)
        bytes = (static_cast<std::size_t>(info.totalram) + info.totalswap) * info.mem_unit;
#endif
    if (bytes == 0) // the physical memory alone, where the system tells no more
        bytes = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t SanitizerLimit = std::size_t{1} << 30;
    return ThreadSanitizer ? std::min(bytes, SanitizerLimit) : bytes;
}

} // namespace platform
