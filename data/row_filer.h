#pragma once

#include "data/column_store.h"
#include "data/paged_array.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

// Files lines of COPY's text format into a store's columns, a batch of lines at a time:
// each batch is split whole and then filed column by column, so that one column's
// dictionary stays in the cache while its values go in, where row by row the dictionaries
// of all the columns would take turns evicting each other. The lines are filed on the
// thread that reads them: beside the server that produces them, a second client thread
// only cost switches between the three on two cores.
class RowFiler {
public:
    // Each line holds fieldCount fields; the store's columns take those lineFields names, in
    // the store's order. filed, when given, runs after each batch is in the store.
    RowFiler(ColumnStore& store, std::vector<int> lineFields, size_t fieldCount,
             std::function<void()> filed = {});

    // Takes one line (its ending newline may stay on).
    void addLine(const char* line, size_t length);
    // Files what is still batched (at the end, or while the next lines are still to come).
    void finish();

private:
    static constexpr size_t BatchBytes = 64 * 1024;

    void fileBatch();
    void fileColumn(Column& column, size_t field, size_t lines);
    void splitLine(char* line, char* end, std::pair<char*, size_t>* fields) const;

    ColumnStore& m_store;
    const std::vector<int> m_lineFields;
    const size_t m_lineFieldCount;
    const std::function<void()> m_filed;
    PagedArray<char> m_bytes;                       // the lines of the batch, one after another
    PagedArray<int32_t> m_lengths;                  // each line's length
    std::vector<std::pair<char*, size_t>> m_fields; // the batch split: line by line
    std::vector<std::string_view> m_texts;          // one text column of it, null without data
};

// Turns a field of COPY's text format back into its value, in place; returns its length.
// The server escapes a backslash, the tab and newline that would end the field or line, and
// the other control characters that have a letter (\b \f \r \v); a backslash before any other
// character stands for that character.
size_t unescapeCopyText(char* text, size_t length);
