#pragma once

#include "data/large_allocator.h"
#include "data/paged_array.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The kinds a query binds its columns as.
enum class ColumnKind { Text, Memo, Integer, Float, Date, DateTime, Boolean };

// The data layer's name of a kind, as error texts show it ("WideString", "Integer", ...).
QString columnKindName(ColumnKind kind);

// A column a query binds by name; size is the text length for Text, 0 otherwise.
struct BoundColumn {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    int size = 0;
};

// A bound column as the queries' column lists write it: boundColumn("nr_doc", ColumnKind::Text, 15).
inline BoundColumn boundColumn(const char* name, ColumnKind kind, int size = 0) {
    return {QString::fromLatin1(name), kind, size};
}

// Every distinct text of a column once, in one UTF-8 arena; rows refer to it by id. Views
// repeat a lot (articles, partners, document types), so a filter predicate, a sort key or a
// group bucket is computed per distinct value, not per row. A column whose values are
// mostly unique (document numbers, free texts) gains nothing from that and pays a cache
// miss per value for the look-up, so once it shows itself as such its values are simply
// added: an id then stands for one row's value, and equal texts may have several ids.
class TextDictionary {
public:
    TextDictionary() { m_offsets.push_back(0); }
    uint32_t intern(std::string_view utf8) { return intern(utf8, hash(utf8)); }
    // As intern, with the value's hash known; prefetch(hash) some values ahead hides the
    // cache miss a big dictionary's table costs each look-up.
    uint32_t intern(std::string_view utf8, uint32_t hash);
    void prefetch(uint32_t hash) const;
    static uint32_t hash(std::string_view utf8);
    // False once the values proved mostly unique: each is then added without a look-up.
    bool hashing() const { return m_hashing; }
    uint32_t size() const { return static_cast<uint32_t>(m_offsets.size() - 1); }
    std::string_view view(uint32_t id) const {
        return {m_arena.data() + m_offsets[id], m_offsets[id + 1] - m_offsets[id]};
    }
    QString string(uint32_t id) const;
    size_t bytes() const;
    size_t arenaBytes() const { return m_arena.size(); }
    void reserve(size_t values, size_t arenaBytes);
    // The texts and their offsets never move from now on (see ColumnStore::makeStable).
    void makeStable();

private:
    uint32_t add(std::string_view utf8);
    void grow();
    PagedArray<char> m_arena;
    size_t m_lookups = 0;
    bool m_hashing = true;
    PagedArray<size_t> m_offsets;
    // hash << 32 | (id + 1), 0 when free; size is a power of two. The hash beside the id
    // spares a probe the trip to a second array: big dictionaries miss the cache.
    LargeVector<uint64_t> m_slots;
};

// One result column, typed: texts as dictionary ids, numbers and dates as values, and a
// null mark per row. QString is made only when a cell is shown.
class Column {
public:
    Column(QString name, ColumnKind kind);

    const QString& name() const { return m_name; }
    ColumnKind kind() const { return m_kind; }
    bool isText() const { return m_kind == ColumnKind::Text || m_kind == ColumnKind::Memo; }

    bool isNull(size_t row) const { return (nullWord(row >> 6) >> (row & 63)) & 1U; }
    // Text and Memo.
    uint32_t textId(size_t row) const { return m_ids[row]; }
    const TextDictionary& dictionary() const { return m_dict; }
    std::string_view utf8(size_t row) const { return m_dict.view(m_ids[row]); }
    // Integer and Boolean (0 or 1).
    int32_t integer(size_t row) const { return m_ints[row]; }
    // Float.
    double real(size_t row) const { return m_reals[row]; }
    // Date: the Julian day number, as QDate counts it; the server's infinities are the
    // extremes of int32_t (data/server_dates.h), which date() does not tell apart.
    int32_t julianDay(size_t row) const { return m_ints[row]; }
    QDate date(size_t row) const { return QDate::fromJulianDay(m_ints[row]); }
    // DateTime: milliseconds since 1970-01-01T00:00 of the wall-clock time the server sent, the
    // infinities the extremes of int64_t; dateTime() is invalid for them.
    int64_t msecs(size_t row) const { return m_stamps[row]; }
    QDateTime dateTime(size_t row) const;

    // Any kind as text: the way the row's value reads (a day or stamp as the server writes
    // it), empty for null.
    QString displayText(size_t row) const;
    // Value as a number for Integer, Float, Boolean, Date (Julian day) and DateTime (ms).
    double number(size_t row) const;

    // Appends the server's text form of a value; nullptr appends null. Returns false when the
    // text is not of the column's kind (the value is then stored as null).
    bool append(const char* text, size_t length);
    // Appends texts to a Text or Memo column; a view without data is null.
    void appendTexts(const std::string_view* values, size_t count);
    void reserve(size_t rows);
    // Room for as many rows and text bytes as another column of the same query held.
    void reserveLike(const Column& previous);
    size_t bytes() const;
    // Every array a reader reads never moves from now on (see ColumnStore::makeStable).
    void makeStable();

private:
    void pushNull(bool isNull);
    // A word of null marks is shared by 64 rows: the writer sets the marks of the rows it
    // appends while a reader on another thread may read those of the rows before them, so
    // both go through atomic accesses (plain loads and stores on the machines this runs on).
    uint64_t nullWord(size_t word) const {
        return std::atomic_ref<const uint64_t>(m_nulls[word]).load(std::memory_order_relaxed);
    }

    QString m_name;
    ColumnKind m_kind;
    size_t m_rows = 0;
    PagedArray<uint64_t> m_nulls;
    PagedArray<uint32_t> m_ids;
    TextDictionary m_dict;
    PagedArray<int32_t> m_ints;
    PagedArray<double> m_reals;
    PagedArray<int64_t> m_stamps;
};

// The rows of one query result, column by column.
//
// Reading while it fills. A store made stable before its first row never moves its values
// as it grows, so that one thread (the writer, a read) may append rows while others read the
// rows below a count the writer handed them with a happens-before (a queued signal, a
// mutex; PgQuery::fetchRows's rowsArrived gives it). Such a reader may call, for those rows
// only: column(i), columnCount(), indexOf() and a column's name(), kind() and isText(); the
// per-row accessors isNull, textId, utf8, integer, real, julianDay, date, msecs, dateTime,
// displayText and number; dictionary().view() and dictionary().string() of ids those rows
// hold. Never rowCount(), bytes(), dictionary().size(), hashing(), arenaBytes() or
// dictionary().bytes(), nor anything that appends or reserves: those read what the writer
// changes. Once the read has ended and handed the whole store over, everything may be read.
class ColumnStore {
public:
    ColumnStore() = default;
    explicit ColumnStore(const std::vector<BoundColumn>& columns);

    size_t rowCount() const { return m_rows; }
    size_t columnCount() const { return m_columns.size(); }
    const Column& column(size_t index) const { return m_columns[index]; }
    Column& column(size_t index) { return m_columns[index]; }
    // -1 when there is no column of that name (compared without regard to case).
    int indexOf(const QString& name) const;

    // Ends a row whose columns were appended one by one.
    void commitRow() { ++m_rows; }
    void commitRows(size_t rows) { m_rows += rows; }
    void reserve(size_t rows);
    // Room for what an earlier result of the same query held: a refresh of a large list
    // then fills its columns without copying them over and over as they grow.
    void reserveLike(const ColumnStore& previous);
    size_t bytes() const;
    // Before the first row: from then on the store may be read while it fills (see above).
    // Each array reserves address space for as much as the machine could hold, and commits
    // memory only as it grows, so the rows take no more memory than in a store that moves.
    // False when the system will not reserve that much (a limit on the address space, or
    // many such stores on a machine of very much memory): the store is then not to be read
    // before it is whole.
    bool makeStable();

private:
    std::vector<Column> m_columns;
    size_t m_rows = 0;
};

using ColumnStorePtr = std::shared_ptr<const ColumnStore>;
