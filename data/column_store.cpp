/*
 * Turns the text a server sends for each cell into typed column arrays, and reads them back as
 * display text or numbers. A value enters through append or appendTexts, which push one entry to
 * the array of the column's kind and then one null mark, so that a row number indexes both alike.
 * Texts go through the dictionary, which hands back an id to store instead of the bytes. The
 * columns count their own rows; the store's row count moves only when the caller commits, after
 * every column has received its value.
 */
#include "data/column_store.h"

#include "data/server_dates.h"

#include <array>

#include <charconv>
#include <cstring>
#include <new>

QString columnKindName(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("WideString");
    case ColumnKind::Memo:
        return QStringLiteral("WideMemo");
    case ColumnKind::Integer:
        return QStringLiteral("Integer");
    case ColumnKind::Float:
        return QStringLiteral("Float");
    case ColumnKind::Date:
        return QStringLiteral("Date");
    case ColumnKind::DateTime:
        return QStringLiteral("DateTime");
    case ColumnKind::Boolean:
        return QStringLiteral("Boolean");
    }
    // Reached only by a value outside the enumeration, as every kind returns above.
    return QStringLiteral("Unknown");
}

// ---- TextDictionary -------------------------------------------------------------------

namespace {

// A multiplication carries bits upwards only, so the shifts bring the high half back down: the
// table picks a slot by the lowest bits of the hash.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// Copying the bytes allows a read at any address; a text in the middle of a buffer need not be
// aligned for Word.
template <class Word>
Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Eight bytes at a time, the last eight overlapping the ones before rather than copied apart:
// the fetch interns every text value of a result, so this is on the hot path of reading a
// million rows.
uint32_t hashBytes(std::string_view s) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ULL;
    const char* p = s.data();
    const size_t n = s.size();
    uint64_t h = K ^ n;
    if (n >= 8) {
        // The bound is strict so that the last word is left to the line after the loop: 20 bytes
        // are read at 0, 8 and 12, and exactly 8 bytes skip the loop and are read once.
        for (size_t i = 0; i + 8 < n; i += 8)
            h = mix(h ^ load<uint64_t>(p + i)) * K;
        h = mix(h ^ load<uint64_t>(p + n - 8)) * K;
    } else if (n >= 4) {
        h = mix(h ^ (uint64_t{load<uint32_t>(p)} << 32 | load<uint32_t>(p + n - 4))) * K;
    } else if (n > 0) {
        // First, middle and last byte cover every length from 1 to 3; a single byte is simply
        // taken three times.
        const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
        h = mix(h ^ (byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1))) * K;
    }
    return static_cast<uint32_t>(mix(h));
}

} // namespace

// The offsets begin with a 0, so there is always one more of them than values: the new id is the
// count before the append, and its text runs from m_offsets[id] to the end pushed here.
uint32_t TextDictionary::add(std::string_view utf8) {
    const uint32_t id = size();
    m_arena.append(utf8.data(), utf8.size()); // nothing for a null value's empty view
    m_offsets.push_back(m_arena.size());
    return id;
}

uint32_t TextDictionary::hash(std::string_view utf8) {
    return hashBytes(utf8);
}

void TextDictionary::prefetch([[maybe_unused]] uint32_t hash) const {
#if defined(__GNUC__) || defined(__clang__) // a hint only: compilers without it go without
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
#endif
}

uint32_t TextDictionary::intern(std::string_view utf8, uint32_t h) {
    if (!m_hashing)
        return add(utf8);
    constexpr size_t Sample = 65536;
    // Tested once, at look-up 65536: more than 32768 distinct values by then turn hashing off for
    // good, while a column that passes keeps its table however its later values look. Ids already
    // given stay valid, since only the table is dropped.
    if (++m_lookups == Sample && size() * 2 > Sample) {
        m_hashing = false; // mostly unique values: stop looking them up
        // Swapping with an empty vector gives the memory back, which clear() would not.
        LargeVector<uint64_t>().swap(m_slots);
        return add(utf8);
    }
    // Keeps at least half the slots free, so the probe below always meets an empty one and ends.
    // The first call makes the table; with 4096 slots, the call that finds 2048 values stored
    // doubles it.
    if ((size() + 1) * 2 > m_slots.size())
        grow();
    const uint64_t tag = static_cast<uint64_t>(h) << 32;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (slot == 0) {
            const uint32_t id = add(utf8);
            m_slots[i] = tag | (id + 1);
            return id;
        }
        const uint32_t id = static_cast<uint32_t>(slot) - 1;
        // Different texts can share a hash, so a matching tag still needs the bytes compared.
        if ((slot & 0xFFFFFFFF00000000ULL) == tag && view(id) == utf8)
            return id;
    }
}

// Places the entries anew by the hash kept in their upper half, without reading a text. The
// entries are distinct already, so the first free slot will do.
void TextDictionary::grow() {
    const size_t capacity = m_slots.empty() ? 4096 : m_slots.size() * 2;
    LargeVector<uint64_t> table(capacity, 0);
    const size_t mask = capacity - 1;
    for (const uint64_t slot : m_slots) {
        if (slot == 0)
            continue;
        size_t i = (slot >> 32) & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
    m_slots.swap(table);
}

QString TextDictionary::string(uint32_t id) const {
    const std::string_view v = view(id);
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

size_t TextDictionary::bytes() const {
    return m_arena.capacity() + m_offsets.capacity() * sizeof(size_t) + m_slots.capacity() * sizeof(uint64_t);
}

// The hash table may still move: only intern and prefetch, which belong to the writer, look into
// it.
void TextDictionary::makeStable() {
    m_arena.makeStable();
    m_offsets.makeStable();
}

void TextDictionary::reserve(size_t values, size_t arenaBytes) {
    m_arena.reserve(arenaBytes);
    m_offsets.reserve(values + 1);
}

// ---- parsing the server's text forms ---------------------------------------------------

namespace {

// The whole text must be the number: "12x", an empty text and a value out of T's range all fail.
template <class T>
bool parseNumber(const char* text, size_t length, T& value) {
    const auto [end, ec] = std::from_chars(text, text + length, value);
    return ec == std::errc() && end == text + length;
}

} // namespace

// ---- Column -----------------------------------------------------------------------------

Column::Column(QString name, ColumnKind kind)
    : m_name(std::move(name))
    , m_kind(kind) {}

// Call once per row, after its value is pushed. Rows 0, 64, 128 and so on open a new word of
// marks; row 70 is bit 6 of word 1.
void Column::pushNull(bool isNull) {
    if ((m_rows & 63) == 0)
        m_nulls.push_back(0);
    if (isNull) {
        // A separate load and store is enough, because one thread alone writes the marks.
        const std::atomic_ref<uint64_t> word(m_nulls.back());
        word.store(word.load(std::memory_order_relaxed) | uint64_t{1} << (m_rows & 63),
                   std::memory_order_relaxed);
    }
    ++m_rows;
}

// Only the arrays of the column's kind: the others stay empty, and a dictionary's first
// offset would take a reservation of its own.
void Column::makeStable() {
    m_nulls.makeStable();
    switch (m_kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        m_ids.makeStable();
        m_dict.makeStable();
        break;
    case ColumnKind::Float:
        m_reals.makeStable();
        break;
    case ColumnKind::DateTime:
        m_stamps.makeStable();
        break;
    // Integer, Boolean and Date share m_ints.
    default:
        m_ints.makeStable();
    }
}

// A null or unreadable value still pushes a zero, as skipping it would shift every later row
// against its null mark.
bool Column::append(const char* text, size_t length) {
    bool ok = text != nullptr;
    switch (m_kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo: {
        // An empty text with a pointer stays an empty value; only a null pointer becomes a view
        // without data, and so a null.
        const std::string_view value = ok ? std::string_view(text, length) : std::string_view();
        appendTexts(&value, 1);
        return true;
    }
    case ColumnKind::Integer: {
        int32_t v = 0;
        ok = ok && parseNumber(text, length, v);
        m_ints.push_back(ok ? v : 0);
        break;
    }
    case ColumnKind::Boolean: {
        ok = ok && length == 1 && (text[0] == 't' || text[0] == 'f');
        m_ints.push_back(ok && text[0] == 't' ? 1 : 0);
        break;
    }
    case ColumnKind::Float: {
        double v = 0;
        ok = ok && parseNumber(text, length, v);
        m_reals.push_back(ok ? v : 0.0);
        break;
    }
    case ColumnKind::Date: {
        int32_t v = 0;
        ok = ok && serverdates::parseDay({text, length}, v);
        m_ints.push_back(ok ? v : 0);
        break;
    }
    case ColumnKind::DateTime: {
        int64_t v = 0;
        ok = ok && serverdates::parseStamp({text, length}, v);
        m_stamps.push_back(ok ? v : 0);
        break;
    }
    }
    pushNull(!ok);
    // A null that was sent as such is a success; only text that failed to parse returns false.
    return ok || text == nullptr;
}

void Column::appendTexts(const std::string_view* values, size_t count) {
    constexpr size_t Ahead = 8; // a look-up's miss takes about as long as this many hits
    // A ring of the hashes for the next eight values: value i uses slot i % 8.
    std::array<uint32_t, Ahead> hashes{};
    const auto hashAhead = [&](size_t i) {
        if (i < count && m_dict.hashing()) {
            hashes[i % Ahead] = TextDictionary::hash(values[i]);
            m_dict.prefetch(hashes[i % Ahead]);
        }
    };
    for (size_t i = 0; i < Ahead; ++i)
        hashAhead(i);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view value = values[i];
        // Taken before hashAhead, which overwrites this same slot with the hash of value i + 8.
        // Once hashing is off the slots go stale, which does no harm as intern then ignores the
        // hash.
        const uint32_t h = hashes[i % Ahead];
        hashAhead(i + Ahead);
        // Results come sorted, so a value often repeats the one above it.
        if (!m_ids.empty() && m_dict.view(m_ids.back()) == value)
            m_ids.push_back(m_ids.back());
        else
            m_ids.push_back(m_dict.intern(value, h));
        // A null also holds an id, the one an empty text would get, so this mark alone tells the
        // two apart.
        pushNull(value.data() == nullptr);
    }
}

void Column::reserve(size_t rows) {
    // One word for each 64 rows begun: 100 rows need 2. The dictionary is not sized here, since a
    // row count does not tell how many distinct texts will come.
    m_nulls.reserve(rows / 64 + 1);
    switch (m_kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        m_ids.reserve(rows);
        break;
    case ColumnKind::Float:
        m_reals.reserve(rows);
        break;
    case ColumnKind::DateTime:
        m_stamps.reserve(rows);
        break;
    default:
        m_ints.reserve(rows);
    }
}

void Column::reserveLike(const Column& previous) {
    reserve(previous.m_rows);
    if (isText())
        m_dict.reserve(previous.m_dict.size(), previous.m_dict.arenaBytes());
}

size_t Column::bytes() const {
    return m_nulls.capacity() * 8 + m_ids.capacity() * 4 + m_dict.bytes() + m_ints.capacity() * 4 +
           m_reals.capacity() * 8 + m_stamps.capacity() * 8;
}

QDateTime Column::dateTime(size_t row) const {
    if (serverdates::isInfinite(m_stamps[row]))
        return {};
    return QDateTime::fromMSecsSinceEpoch(m_stamps[row], Qt::UTC);
}

QString Column::displayText(size_t row) const {
    // Must come first: a null row holds a zero, which would otherwise read as a real number, day
    // or stamp.
    if (isNull(row))
        return {};
    switch (m_kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return m_dict.string(m_ids[row]);
    case ColumnKind::Integer:
        return QString::number(m_ints[row]);
    case ColumnKind::Boolean:
        return m_ints[row] ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::Float:
        // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 reads 0.3.
        return QString::number(m_reals[row], 'g', 15);
    case ColumnKind::Date:
        return serverdates::dayText(m_ints[row]);
    case ColumnKind::DateTime:
        return serverdates::stampText(m_stamps[row]);
    }
    return {};
}

// Does not look at the null mark: a null row gives 0, so a caller that must tell them apart asks
// isNull first.
double Column::number(size_t row) const {
    switch (m_kind) {
    case ColumnKind::Float:
        return m_reals[row];
    case ColumnKind::DateTime:
        return static_cast<double>(m_stamps[row]);
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return 0;
    default:
        return m_ints[row];
    }
}

// ---- ColumnStore ------------------------------------------------------------------------

ColumnStore::ColumnStore(const std::vector<BoundColumn>& columns) {
    m_columns.reserve(columns.size());
    for (const BoundColumn& c : columns)
        m_columns.emplace_back(c.name, c.kind);
}

// When several columns share a name, the first one wins.
int ColumnStore::indexOf(const QString& name) const {
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name().compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void ColumnStore::reserve(size_t rows) {
    for (Column& c : m_columns)
        c.reserve(rows);
}

void ColumnStore::reserveLike(const ColumnStore& previous) {
    // Columns are paired by position, not by name, and any beyond the shorter store are left
    // alone.
    for (size_t i = 0; i < m_columns.size() && i < previous.m_columns.size(); ++i)
        m_columns[i].reserveLike(previous.m_columns[i]);
}

bool ColumnStore::makeStable() {
    try {
        for (Column& c : m_columns)
            c.makeStable();
    } catch (const std::bad_alloc&) {
        // Columns reached before the failure stay stable and the others still grow by moving; the
        // store can be filled either way.
        return false;
    }
    return true;
}

size_t ColumnStore::bytes() const {
    size_t total = 0;
    for (const Column& c : m_columns)
        total += c.bytes();
    return total;
}
