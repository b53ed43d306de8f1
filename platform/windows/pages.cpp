#include "platform/platform.h"

#include "platform/copied_pages.h"

#include <windows.h>

#include <algorithm>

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

void discardPages(void* /*block*/, std::size_t /*bytes*/) {}

// Windows moves no pages between blocks.
void* resizePages(void* block, std::size_t oldBytes, std::size_t newBytes) {
    return block ? resizePagesByCopy(block, oldBytes, newBytes) : allocatePages(newBytes);
}

PageReservation::PageReservation(std::size_t bytes) {
    if (bytes == 0)
        return;
    m_block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (m_block)
        m_size = bytes;
}

PageReservation::~PageReservation() {
    if (m_block)
        ::VirtualFree(m_block, 0, MEM_RELEASE);
}

void PageReservation::swap(PageReservation& other) noexcept {
    std::swap(m_block, other.m_block);
    std::swap(m_size, other.m_size);
    std::swap(m_committed, other.m_committed);
}

// In steps of 64 KiB, the granularity the system hands out address space in: committing
// page by page would cost a call per four kilobytes of a growing array.
bool PageReservation::commit(std::size_t bytes) {
    if (bytes <= m_committed)
        return true;
    if (!m_block || bytes > m_size)
        return false;
    constexpr std::size_t Unit = std::size_t{64} << 10;
    const std::size_t target = std::min((bytes + Unit - 1) / Unit * Unit, m_size);
    char* const from = static_cast<char*>(m_block) + m_committed;
    if (!::VirtualAlloc(from, target - m_committed, MEM_COMMIT, PAGE_READWRITE))
        return false;
    m_committed = target;
    return true;
}

// The commit limit: physical memory plus the paging files, as far as they may grow.
std::size_t largestReservation() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status))
        return 0;
    return static_cast<std::size_t>(status.ullTotalPageFile);
}

} // namespace platform
