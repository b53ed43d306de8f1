#pragma once

#include "data/paged_array.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Allocates the large arrays of a result (a column's values, a dictionary's texts, a grid's
// index vectors) as whole pages from the system, small ones as usual. A million-row result
// reads into over a hundred megabytes: in small pages, faulting them in costs more than
// reading the rows (see allocatePages).
template <class T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        if (n * sizeof(T) < kPagedBytes)
            return std::allocator<T>().allocate(n);
        if (void* block = platform::allocatePages(n * sizeof(T)))
            return static_cast<T*>(block);
        throw std::bad_alloc();
    }

    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kPagedBytes)
            std::allocator<T>().deallocate(p, n);
        else
            platform::freePages(p, n * sizeof(T));
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
