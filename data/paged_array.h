#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Arrays of at least this many bytes take whole pages from the system (see allocatePages). A
// benchmark build with MIRTOLO_PLAIN_MEMORY leaves every array to the system allocator instead
// (realloc, std::allocator), so that scripts/bench --memory plain can weigh what the pages gain.
// What they gain there, medians of 3 in one run each: reading the allocated-units list of
// 2,222,223 rows takes 3,061 ms of processor time and 422 MiB in pages, 4,942 ms and 519 MiB
// from the system allocator; the available-units list of 1,000,000 rows 676 ms and 126 MiB
// against 811 ms and 131 MiB.
#ifdef MIRTOLO_PLAIN_MEMORY
inline constexpr size_t kPagedBytes = SIZE_MAX;
#else
inline constexpr size_t kPagedBytes = size_t{1} << 20;
#endif

// A growing array of plain values, for what a read fills row by row without knowing how many
// rows will come (a column's values, a dictionary's texts). Past a megabyte it lives in pages
// from the system and grows by having them moved (see resizePages), not copied: a million-row
// column then costs one pass over its memory, not the two or three a doubling vector takes.
//
// A stable array (makeStable) never moves, so that another thread may read its values while
// it grows: it reserves address space for as much as the machine could ever hold
// (platform::largestReservation) and then only commits more of it.
// Such a reader reads through data() and operator[] only, which read nothing that growing
// writes; size(), capacity() and back() are the writer's.
template <class T>
class PagedArray {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");

public:
    PagedArray() = default;
    ~PagedArray() { release(); }
    PagedArray(const PagedArray& other) { append(other.data(), other.size()); }
    PagedArray(PagedArray&& other) noexcept { swap(other); }
    PagedArray& operator=(PagedArray other) noexcept {
        swap(other);
        return *this;
    }
    void swap(PagedArray& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_stable, other.m_stable);
        std::swap(m_reservationBytes, other.m_reservationBytes);
        m_reservation.swap(other.m_reservation);
    }

    // From now on the data never moves: the array reserves its address space now and what it
    // holds moves into it. reservationBytes, 0 for the machine's largest, bounds how far it
    // may grow, rounded up as PageReservation rounds it (to whole huge pages on Linux): past
    // that, growing throws std::bad_alloc. So does a system that will not reserve that much
    // (a limit on the address space); the array then stays as it was.
    void makeStable(size_t reservationBytes = 0) {
        if (m_stable)
            return;
        m_stable = true;
        m_reservationBytes = reservationBytes;
        try {
            commit(m_size);
        } catch (const std::bad_alloc&) {
            m_stable = false;
            m_reservationBytes = 0;
            throw;
        }
    }
    bool stable() const { return m_stable; }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    void push_back(T value) { // by value: it may be one of ours, and growing may move them
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = value;
    }
    // values must not lie in this array: growing may move it.
    void append(const T* values, size_t count) {
        if (count == 0)
            return;
        if (count > m_capacity - m_size)
            grow(m_size + count);
        std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }
    void reserve(size_t count) {
        if (count > m_capacity)
            resize(count);
    }
    void clear() { m_size = 0; }

private:
    void grow(size_t needed) {
        if (needed > SIZE_MAX / sizeof(T) / 2)
            throw std::bad_alloc();
        size_t capacity = std::max({needed, m_capacity * 2, size_t{16}});
        if (m_reservation.data()) // the last growth fills what is left, no more
            capacity = std::max(needed, std::min(capacity, m_reservation.size() / sizeof(T)));
        resize(capacity);
    }

    void resize(size_t capacity) {
        if (m_stable) {
            commit(capacity);
            return;
        }
        const size_t oldBytes = m_capacity * sizeof(T), bytes = capacity * sizeof(T);
        void* block = nullptr;
        if (bytes < kPagedBytes) {
            block = std::realloc(m_data, bytes);
        } else if (oldBytes >= kPagedBytes) {
            block = platform::resizePages(m_data, oldBytes, bytes);
        } else if ((block = platform::allocatePages(bytes))) {
            if (m_size)
                std::memcpy(block, m_data, m_size * sizeof(T));
            std::free(m_data);
        }
        if (!block)
            throw std::bad_alloc();
        m_data = static_cast<T*>(block);
        m_capacity = capacity;
    }

    void commit(size_t capacity) {
        if (capacity > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        if (!m_reservation.data()) {
            platform::PageReservation reserved(m_reservationBytes ? m_reservationBytes
                                                                  : platform::largestReservation());
            if (!reserved.data() || !reserved.commit(std::max(capacity, m_size) * sizeof(T)))
                throw std::bad_alloc();
            if (m_size)
                std::memcpy(reserved.data(), m_data, m_size * sizeof(T));
            release();
            m_reservation.swap(reserved);
            m_data = static_cast<T*>(m_reservation.data());
        } else if (!m_reservation.commit(capacity * sizeof(T))) {
            throw std::bad_alloc();
        }
        m_capacity = m_reservation.committed() / sizeof(T);
    }

    // What the array holds outside its reservation.
    void release() {
        if (m_reservation.data())
            return; // the reservation's own
        if (m_capacity * sizeof(T) >= kPagedBytes)
            platform::freePages(m_data, m_capacity * sizeof(T));
        else
            std::free(m_data);
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_stable = false;
    size_t m_reservationBytes = 0;
    platform::PageReservation m_reservation;
};
