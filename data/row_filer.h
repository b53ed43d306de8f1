#pragma once

#include "data/column_store.h"
#include "data/paged_array.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Files the rows of a result into their columns on a thread of its own while the thread that
// reads the connection goes on reading: at a million rows the client's parsing and the
// server's sending then share the time instead of taking turns. The reading thread copies
// each row into a batch and frees libpq's copy at once (its memory is then used again
// straight away, as in a plain read); batches go round between the two threads.
// Rows come either as libpq row results (add) or as lines of COPY's text format (addLine).
// Not for use by more than one reading thread.
class RowFiler {
public:
    explicit RowFiler(ColumnStore& store);
    // For lines: each holds fieldCount fields, and the store's columns take those lineFields
    // names, in the store's order.
    RowFiler(ColumnStore& store, std::vector<int> lineFields, size_t fieldCount);
    // Stops filing (what is still queued is dropped) and waits for the filing thread.
    ~RowFiler();
    RowFiler(const RowFiler&) = delete;
    RowFiler& operator=(const RowFiler&) = delete;

    // Copies the rows of a result, the store's columns from the fields fieldOf names.
    void add(const PGresult& rows, const std::vector<int>& fieldOf);
    // Copies one line of COPY text (its ending newline may stay on).
    void addLine(const char* line, size_t length);
    // Waits until every row added is filed; rethrows what filing threw.
    void finish();

private:
    struct Batch {
        PagedArray<char> bytes;
        PagedArray<int32_t> lengths; // per value, -1 for null; for lines, per line
    };
    static constexpr size_t BatchBytes = 64 * 1024;
    static constexpr size_t MaxQueued = 8;

    void handOver();
    void reserveBatch();
    void run();
    void file(Batch& batch);
    void fileValues(const Batch& batch);
    void fileLines(Batch& batch);
    void fileColumn(Column& column, size_t field, size_t lines);
    void splitLine(char* line, char* end, std::pair<char*, size_t>* fields) const;

    ColumnStore& m_store;
    const bool m_lines = false;
    const std::vector<int> m_lineFields;
    const size_t m_lineFieldCount = 0;
    std::vector<std::pair<char*, size_t>> m_fields; // the batch being filed, split: line by line
    std::vector<std::string_view> m_texts;          // one text column of it, null without data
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

// Turns a field of COPY's text format back into its value, in place; returns its length.
// The server escapes a backslash, the tab and newline that would end the field or line, and
// the other control characters that have a letter (\b \f \r \v); a backslash before any other
// character stands for that character.
size_t unescapeCopyText(char* text, size_t length);
