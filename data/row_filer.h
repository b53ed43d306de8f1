#pragma once

#include "data/column_store.h"
#include "data/paged_array.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Files the rows of a result into their columns on a thread of its own while the thread that
// reads the connection goes on reading: at a million rows the client's parsing and the
// server's sending then share the time instead of taking turns. The reading thread copies
// each row's values into a batch and frees the row at once (libpq's memory is then used
// again straight away, as in a plain read); batches go round between the two threads.
// Not for use by more than one reading thread.
class RowFiler {
public:
    explicit RowFiler(ColumnStore& store);
    // Stops filing (what is still queued is dropped) and waits for the filing thread.
    ~RowFiler();
    RowFiler(const RowFiler&) = delete;
    RowFiler& operator=(const RowFiler&) = delete;

    // Copies the rows of a result, the store's columns from the fields fieldOf names.
    void add(const PGresult& rows, const std::vector<int>& fieldOf);
    // Waits until every row added is filed; rethrows what filing threw.
    void finish();

private:
    struct Batch {
        PagedArray<char> bytes;
        PagedArray<int32_t> lengths; // per value, -1 for null
    };
    static constexpr size_t BatchBytes = 64 * 1024;
    static constexpr size_t MaxQueued = 8;

    void handOver();
    void reserveBatch();
    void run();
    void file(const Batch& batch);

    ColumnStore& m_store;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queued;
    std::vector<Batch> m_spare;
    Batch m_filling;
    bool m_closed = false;
    bool m_filingDone = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};
