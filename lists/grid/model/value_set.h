#pragma once

#include "data/column_store.h"
#include "data/large_allocator.h"
#include "data/shared_vector.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// Texts end to end as UTF-8, one allocation however many: a value list may hold ten million
// of them, which as strings of their own cost the window thread as much to copy or free as
// to make.
class TextRun {
public:
    TextRun() { m_offsets.push_back(0); }
    void append(std::string_view utf8);
    void reserve(size_t texts, size_t bytes);
    size_t size() const { return m_offsets.size() - 1; }
    std::string_view view(size_t i) const {
        return {m_arena.data() + m_offsets[i], m_offsets[i + 1] - m_offsets[i]};
    }
    QString string(size_t i) const;
    bool operator==(const TextRun& other) const;

private:
    LargeVector<char> m_arena;
    LargeVector<size_t> m_offsets;
};

// An iterator over an indexed container that hands out its elements by value.
template <class C, class T>
class IndexIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = T;

    IndexIterator() = default;
    IndexIterator(const C* c, size_t i)
        : m_c(c)
        , m_i(i) {}
    T operator*() const { return (*m_c)[m_i]; }
    IndexIterator& operator++() {
        ++m_i;
        return *this;
    }
    IndexIterator operator++(int) {
        IndexIterator old = *this;
        ++m_i;
        return old;
    }
    bool operator==(const IndexIterator& o) const { return m_i == o.m_i; }

private:
    const C* m_c = nullptr;
    size_t m_i = 0;
};

// The values of a value list condition (texts as shown), made once and then only read, so that
// its copies (every choice the grid hands to a worker holds one) share it. A text column's
// verdict per dictionary id is kept with it for the result it was made for: the same list
// over the same rows is tested again (another condition added, a filter keystroke) without
// looking ten million values up again on the window thread.
class ValueSet {
public:
    ValueSet();
    ValueSet(std::vector<QString> values); // NOLINT: the values as a list of texts
    ValueSet(std::initializer_list<QString> values);
    explicit ValueSet(TextRun texts);

    size_t size() const { return m_data->texts.size(); }
    bool empty() const { return size() == 0; }
    QString operator[](size_t i) const { return m_data->texts.string(i); }
    std::string_view utf8(size_t i) const { return m_data->texts.view(i); }
    IndexIterator<ValueSet, QString> begin() const { return {this, 0}; }
    IndexIterator<ValueSet, QString> end() const { return {this, size()}; }
    bool contains(std::string_view utf8) const;
    bool operator==(const ValueSet& other) const;

    // One verdict per distinct text of the store's column, made the first time it is asked
    // for over that result (it stops when its task is cancelled).
    SharedVector<std::vector<uint8_t>> tableFor(const ColumnStorePtr& store, int storeColumn) const;

private:
    struct Data {
        TextRun texts;
        LargeVector<uint32_t> buckets; // open addressing: text index + 1, 0 when free
        mutable std::mutex lock;
        mutable std::weak_ptr<const ColumnStore> tableStore;
        mutable int tableColumn = -1;
        mutable SharedVector<std::vector<uint8_t>> table;
    };
    static std::shared_ptr<const Data> make(TextRun texts);

    std::shared_ptr<const Data> m_data;
};

// One entry of a column's value list: the text shown (empty for the nulls, "(Blanks)"), and
// how many rows passing the other filters hold it.
struct ListedValue {
    QString text;
    bool null = false;
    uint64_t count = 0;
    bool operator==(const ListedValue&) const = default;
};

// A column's value list: its texts in the column's order, each with its count, then the nulls'
// entry when there are nulls. Where it was counted from goes with it, so that a list made of
// its entries can be tested against those rows before it is handed to the window thread.
class ListedValues {
public:
    size_t size() const { return m_texts.size() + (m_nulls ? 1 : 0); }
    bool empty() const { return size() == 0; }
    bool isNull(size_t i) const { return i == m_texts.size(); }
    std::string_view text(size_t i) const { return isNull(i) ? std::string_view() : m_texts.view(i); }
    uint64_t count(size_t i) const { return isNull(i) ? m_nulls : m_counts[i]; }
    ListedValue operator[](size_t i) const;
    IndexIterator<ListedValues, ListedValue> begin() const { return {this, 0}; }
    IndexIterator<ListedValues, ListedValue> end() const { return {this, size()}; }

    void reserve(size_t texts, size_t bytes);
    void add(std::string_view utf8, uint64_t count);
    // Adds to the last entry's count: a text the column keeps twice.
    void addToLast(uint64_t count) { m_counts.back() += count; }
    void setNulls(uint64_t count) { m_nulls = count; }

    std::weak_ptr<const ColumnStore> store;
    int storeColumn = -1;

private:
    TextRun m_texts;
    LargeVector<uint64_t> m_counts;
    uint64_t m_nulls = 0;
};
