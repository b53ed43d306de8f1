/*
 * Turns a column store into the rows a grid displays, through a chain of stages: sort all records,
 * filter them, cut them into groups, then lay out the visible rows. Changes to data, sort, filter
 * or grouping run inside update(), which restarts the chain at the earliest stage affected and
 * signals before and after. A record is a row number of the store, a position is an index into
 * m_filtered, and a display row is an index into m_display; m_recordPosition and m_recordDisplay
 * map records back to the other two. Focus and bookmark are held as records, so they follow their
 * row through sorting, filtering and grouping.
 */
#include "lists/grid/grid_model.h"

#include "data/app_error.h"

#include <QCollator>

#include <algorithm>
#include <bit>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace {

// Marks an entry of m_display as a group: 0x80000002 is group 2 of m_groups, plain 2 is record 2.
// Record numbers and group indexes must therefore stay below 2^31.
constexpr uint32_t kGroupBit = 0x80000000U;
// Ends each level's text in a group path, so that the groups "A" / "BC" and "AB" / "C" get
// different paths.
constexpr QChar kPathSeparator(0x1F);

bool isNumeric(ColumnKind kind) {
    return kind == ColumnKind::Integer || kind == ColumnKind::Float;
}

// Operators that are not comparisons give false. An operand equal to the value passes Equal,
// LessOrEqual and GreaterOrEqual.
bool compareNumbers(FilterOperator op, double value, double operand) {
    switch (op) {
    case FilterOperator::Equal:
        return value == operand;
    case FilterOperator::NotEqual:
        return value != operand;
    case FilterOperator::Less:
        return value < operand;
    case FilterOperator::LessOrEqual:
        return value <= operand;
    case FilterOperator::Greater:
        return value > operand;
    case FilterOperator::GreaterOrEqual:
        return value >= operand;
    default:
        return false;
    }
}

// Reads a three-way result against zero: -1 from a collator passes Less, LessOrEqual and NotEqual.
bool compareOrder(FilterOperator op, int cmp) {
    return compareNumbers(op, cmp, 0);
}

// A short date format with a four-digit year, so "01.03.2024" and "3/1/2024" read back as the
// dates they show rather than as dates of the 1900s.
QString fourDigitYear(QString format) {
    // Without this test the "yy" inside an existing "yyyy" would be doubled to eight letters.
    // "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

std::optional<QDate> parseDate(const QLocale& locale, const QString& text) {
    const QString t = text.trimmed();
    // The first valid reading wins, so the order matters: ISO, then the short format with a full
    // year, and only then the plain short format, which could put a full year in the wrong
    // century.
    for (const QDate& d : {QDate::fromString(t, Qt::ISODate),
                           locale.toDate(t, fourDigitYear(locale.dateFormat(QLocale::ShortFormat))),
                           locale.toDate(t, QLocale::ShortFormat), locale.toDate(t, QLocale::LongFormat)}) {
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

std::optional<int64_t> parseStamp(const QLocale& locale, const QString& text) {
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = locale.toDateTime(t, QLocale::ShortFormat);
    if (!dt.isValid()) {
        // A date without a time stands for midnight at the start of that day.
        if (const auto d = parseDate(locale, t))
            dt = QDateTime(*d, QTime(0, 0));
    }
    if (!dt.isValid())
        return std::nullopt;
    // Stamps hold the server's wall-clock time as if it were UTC.
    return QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch();
}

// The typed operand as the column's number (Julian day for dates, ms for date-times).
std::optional<double> parseOperand(const QLocale& locale, ColumnKind kind, const QString& text) {
    bool ok = false;
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float: {
        // The C locale goes first, so "1.5" is one and a half under any locale; the user's own
        // notation is tried only when that reading fails.
        double v = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok)
            v = locale.toDouble(text.trimmed(), &ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    case ColumnKind::Boolean: {
        const QString t = text.trimmed().toCaseFolded();
        if (t == u"true" || t == u"1")
            return 1.0;
        if (t == u"false" || t == u"0")
            return 0.0;
        return std::nullopt;
    }
    case ColumnKind::Date:
        if (const auto d = parseDate(locale, text))
            return static_cast<double>(d->toJulianDay());
        return std::nullopt;
    case ColumnKind::DateTime:
        if (const auto ms = parseStamp(locale, text))
            return static_cast<double>(*ms);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The row travels with its key, so the passes of the sort need not go back to the column.
struct SortEntry {
    uint64_t key;
    uint32_t row;
};

// Stable LSD radix sort on keys in [0, maxKey]: linear in the rows, a few passes of 11 bits,
// so sorting a million rows costs a few milliseconds per key instead of a comparison sort.
void radixSortStable(std::vector<SortEntry>& entries, std::vector<SortEntry>& scratch, uint64_t maxKey) {
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t{1} << kBits;
    scratch.resize(entries.size());
    std::vector<size_t> count(kBuckets);
    // Stops as soon as no higher digit of maxKey is set: 5000 takes two passes, and 0 takes none
    // and leaves the entries as they are. Keys above maxKey would be ordered by their low digits
    // only.
    for (int shift = 0; shift < 64 && (maxKey >> shift) != 0; shift += kBits) {
        std::fill(count.begin(), count.end(), 0);
        for (const SortEntry& e : entries)
            ++count[(e.key >> shift) & (kBuckets - 1)];
        size_t sum = 0;
        // Turns the counts into start positions: counts 3, 0, 2 become 0, 3, 3. The exchange
        // stores the running sum and hands back the old count to add to it.
        for (size_t& c : count)
            sum += std::exchange(c, sum);
        // Going front to back keeps entries with equal digits in their order. Later digits depend
        // on this, and so do the lower sort keys that resort() has already applied.
        for (const SortEntry& e : entries)
            scratch[count[(e.key >> shift) & (kBuckets - 1)]++] = e;
        entries.swap(scratch);
    }
}

// Maps a double to an unsigned integer that sorts the same way. Positive values get the top bit
// set, and negative ones have all bits inverted so that larger magnitudes come first: -2 gives
// 0x3FFF..., -1 gives 0x400F... and 1 gives 0xBFF0...
uint64_t orderedBits(double v) {
    const auto bits = std::bit_cast<uint64_t>(v == 0.0 ? 0.0 : v); // -0 sorts with 0
    constexpr uint64_t sign = uint64_t{1} << 63;
    return (bits & sign) ? ~bits : bits | sign;
}

} // namespace

// ---- per store column caches --------------------------------------------------------------

struct GridModel::ColumnCache {
    // Each half is built on first use by ranks() or folded(). Both are indexed by the text ids of
    // one store's dictionary, so setData() drops the caches together with the store.
    bool ranksReady = false;
    std::vector<uint32_t> ranks; // collation rank per distinct text
    bool foldedReady = false;
    std::string foldedArena; // case-folded UTF-8 per distinct text
    // One entry more than there are texts: text id runs from offset id to offset id + 1. "ab" and
    // "c" give 0, 2, 3.
    std::vector<size_t> foldedOffsets;
};

// A prepared condition: for text columns one verdict per distinct value, for the rest a
// comparison by value or a verdict per distinct value's display text.
struct GridModel::Compiled {
    // Nulls and Values look only at whether a cell is null, Table looks up a text id, Compare
    // tests the number, and Memo judges the display text of columns that hold no text. Always and
    // Never need no column.
    enum class Test { Nothing, Always, Never, Nulls, Values, Table, Compare, Memo };
    Test test = Test::Nothing; // Nothing: no condition, every row passes
    int storeColumn = -1;
    bool nullPasses = false;
    std::vector<uint8_t> table;
    FilterOperator op = FilterOperator::Equal;
    // Must be set when the test is Compare, since apply() dereferences it unchecked. For Memo it
    // is optional.
    std::optional<double> operand;
    std::string foldedOperand;
};

// A record's values copied out by column name, so that the record can be looked for in another
// store after its own is gone. No values at all means there was no record.
struct GridModel::Snapshot {
    struct Value {
        QString name;
        bool null = true;
        std::string text;
        double number = 0;
    };
    std::vector<Value> values;
};

GridModel::GridModel(QObject* parent)
    : QObject(parent) {}

GridModel::~GridModel() = default;

// ---- columns ------------------------------------------------------------------------------

void GridModel::setColumns(std::vector<GridColumn> columns) {
    // Everything here that is indexed by column number, or compiled from it, refers to the old
    // columns and has to go before the chain runs again. The store and its caches stay, as they
    // are indexed by store column.
    update(Stage::Sort, [&] {
        m_columns = std::move(columns);
        m_visualOrder.resize(m_columns.size());
        std::iota(m_visualOrder.begin(), m_visualOrder.end(), 0);
        m_filterRow.assign(m_columns.size(), QString());
        m_rowCompiled.assign(m_columns.size(), Compiled());
        m_conditions.clear();
        m_conditionCompiled.clear();
        m_sort.clear();
        m_groupKeys.clear();
        m_grouped.clear();
        m_expandExceptions.clear();
        m_expandedByDefault = false;
        m_binding.assign(m_columns.size(), -1);
        // -1 marks a column that the store does not supply; bound() turns it into a null pointer.
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_binding[c] = m_store ? m_store->indexOf(m_columns[c].fieldName) : -1;
    });
    emit stateChanged();
}

int GridModel::columnIndex(const QString& fieldName) const {
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    }
    return -1;
}

// The common gate from a grid column to its store column. Null covers an index out of range, a
// missing store and a field the store lacks, so callers test one result for all three.
const Column* GridModel::bound(int c) const {
    if (c < 0 || c >= columnCount() || !m_store)
        return nullptr;
    const int s = m_binding[static_cast<size_t>(c)];
    return s < 0 ? nullptr : &m_store->column(static_cast<size_t>(s));
}

ColumnKind GridModel::columnKind(int c) const {
    const Column* col = bound(c);
    return col ? col->kind() : ColumnKind::Text;
}

void GridModel::setColumnWidth(int c, int width) {
    if (c >= 0 && c < columnCount())
        m_columns[static_cast<size_t>(c)].width = width;
}

void GridModel::setColumnVisible(int c, bool visible) {
    if (c < 0 || c >= columnCount() || m_columns[static_cast<size_t>(c)].visible == visible)
        return;
    m_columns[static_cast<size_t>(c)].visible = visible;
    emit stateChanged();
}

void GridModel::moveColumn(int c, int toVisual) {
    const auto it = std::find(m_visualOrder.begin(), m_visualOrder.end(), c);
    if (it == m_visualOrder.end())
        return;
    const int from = static_cast<int>(it - m_visualOrder.begin());
    // The position found above proves there is at least one column, so the upper limit cannot fall
    // below zero.
    toVisual = std::clamp(toVisual, 0, columnCount() - 1);
    if (from == toVisual)
        return;
    // The target counts after the removal: moving column 0 to position 2 in 0, 1, 2, 3 gives 1, 2,
    // 0, 3.
    m_visualOrder.erase(it);
    m_visualOrder.insert(m_visualOrder.begin() + toVisual, c);
    emit stateChanged();
}

// Columns in display order, without the hidden ones and without the grouped ones, whose values
// appear in the group rows instead.
std::vector<int> GridModel::shownColumns() const {
    std::vector<int> shown;
    for (int c : m_visualOrder) {
        if (m_columns[static_cast<size_t>(c)].visible && !isGrouped(c))
            shown.push_back(c);
    }
    return shown;
}

// ---- data ---------------------------------------------------------------------------------

GridModel::Snapshot GridModel::snapshot(int record) const {
    Snapshot s;
    if (!m_store || record < 0 || static_cast<size_t>(record) >= m_store->rowCount())
        return s;
    const auto r = static_cast<size_t>(record);
    for (size_t i = 0; i < m_store->columnCount(); ++i) {
        const Column& col = m_store->column(i);
        Snapshot::Value v{col.name(), col.isNull(r), {}, 0};
        if (!v.null) {
            // Copied, because the store that owns these bytes may be gone when findRecord()
            // compares them.
            if (col.isText())
                v.text = std::string(col.utf8(r));
            else
                v.number = col.number(r);
        }
        s.values.push_back(std::move(v));
    }
    return s;
}

// Finds the record whose values equal the snapshot's, or -1. Among duplicates the first one met
// from the hint onwards wins.
int GridModel::findRecord(const Snapshot& s, int hint) const {
    if (s.values.empty() || !m_store || m_store->rowCount() == 0)
        return -1;
    // Only columns present in the new store take part, so a query that gained or lost a column can
    // still keep its row. With no column in common, every row matches and the hint row is taken.
    std::vector<std::pair<const Column*, const Snapshot::Value*>> pairs;
    for (const Snapshot::Value& v : s.values) {
        const int i = m_store->indexOf(v.name);
        if (i >= 0)
            pairs.emplace_back(&m_store->column(static_cast<size_t>(i)), &v);
    }
    const auto matches = [&](size_t r) {
        for (const auto& [col, v] : pairs) {
            if (col->isNull(r) != v->null)
                return false;
            if (v->null)
                continue;
            if (col->isText() ? col->utf8(r) != v->text : col->number(r) != v->number)
                return false;
        }
        return true;
    };
    // Start where the record was: a refresh of the same query usually keeps it in place.
    const size_t n = m_store->rowCount();
    // The hint may lie past the end of a shorter result, so it is held to the last row. The search
    // then wraps around: from 7 of 10 rows it visits 7, 8, 9 and then 0 to 6.
    const size_t start = std::min(static_cast<size_t>(std::max(hint, 0)), n - 1);
    for (size_t k = 0; k < n; ++k) {
        const size_t r = (start + k) % n;
        if (matches(r))
            return static_cast<int>(r);
    }
    return -1;
}

void GridModel::setData(ColumnStorePtr store) {
    // Both snapshots have to be taken before update() replaces the store, because they read the
    // old rows.
    const Snapshot focus = snapshot(m_focusRecord);
    const Snapshot mark = snapshot(m_bookmark);
    update(Stage::Sort, [&] {
        m_store = std::move(store);
        m_locale = QLocale();
        m_caches.clear();
        if (m_store)
            m_caches.resize(m_store->columnCount());
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_binding[c] = m_store ? m_store->indexOf(m_columns[c].fieldName) : -1;
        // Compiling comes after the new store, locale, caches and bindings are in place, because
        // compile() reads all four. A compiled filter holds text ids of one store and cannot be
        // carried over to the next.
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_rowCompiled[c] = compileFilterRow(static_cast<int>(c));
        m_conditionCompiled.clear();
        for (const FilterCondition& condition : m_conditions) {
            try {
                m_conditionCompiled.push_back(compile(condition, false));
            } catch (const AppError&) {
                // A condition the new rows cannot satisfy keeps no rows, as it would in SQL.
                Compiled never;
                never.test = Compiled::Test::Never;
                m_conditionCompiled.push_back(std::move(never));
            }
        }
        // The lookup has to happen before the chain runs: restoreFocus() at its end takes
        // m_focusRecord to be a record of the new store.
        m_focusRecord = findRecord(focus, m_focusRecord);
        m_bookmark = findRecord(mark, m_bookmark);
    });
    emit stateChanged();
}

GridModel::ColumnCache& GridModel::cache(int storeColumn) const {
    auto& slot = m_caches[static_cast<size_t>(storeColumn)];
    if (!slot)
        slot = std::make_unique<ColumnCache>();
    return *slot;
}

// Sorts each distinct text once, so that sorting the rows needs only integers. A column with a
// million rows and ten different texts costs ten collation keys.
const std::vector<uint32_t>& GridModel::ranks(int storeColumn) const {
    ColumnCache& c = cache(storeColumn);
    if (c.ranksReady)
        return c.ranks;
    const TextDictionary& dict = m_store->column(static_cast<size_t>(storeColumn)).dictionary();
    const uint32_t n = dict.size();
    QCollator collator{QLocale()};
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    for (uint32_t id = 0; id < n; ++id)
        keys.push_back(collator.sortKey(dict.string(id)));
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    c.ranks.assign(n, 0);
    // Texts that collate as equal share a rank, which makes them ties in a sort and members of one
    // group. Sorted texts a, b, b', c, where b and b' compare equal, get ranks 0, 1, 1, 3; the gap
    // does no harm, as only the order counts.
    for (uint32_t i = 1; i < n; ++i) {
        const bool same = keys[order[i]].compare(keys[order[i - 1]]) == 0;
        c.ranks[order[i]] = same ? c.ranks[order[i - 1]] : i;
    }
    c.ranksReady = true;
    return c.ranks;
}

// The first call folds the whole dictionary into one buffer. The view points into that buffer, so
// it must not be kept past the next setData().
std::string_view GridModel::folded(int storeColumn, uint32_t id) const {
    ColumnCache& c = cache(storeColumn);
    if (!c.foldedReady) {
        const TextDictionary& dict = m_store->column(static_cast<size_t>(storeColumn)).dictionary();
        c.foldedOffsets.assign(1, 0);
        c.foldedOffsets.reserve(dict.size() + 1);
        c.foldedArena.clear();
        for (uint32_t i = 0; i < dict.size(); ++i) {
            c.foldedArena += foldedUtf8(dict.string(i));
            c.foldedOffsets.push_back(c.foldedArena.size());
        }
        c.foldedReady = true;
    }
    return std::string_view(c.foldedArena)
        .substr(c.foldedOffsets[id], c.foldedOffsets[id + 1] - c.foldedOffsets[id]);
}

// An unsigned number that orders the column's values and is equal for equal values, so sorting,
// grouping and the Memo filter can all use it. A null has no key: callers test for it first.
uint64_t GridModel::key(const Column& col, int storeColumn, uint32_t row) const {
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return ranks(storeColumn)[col.textId(row)];
    case ColumnKind::Float:
        return orderedBits(col.real(row));
    case ColumnKind::DateTime:
        // Flipping the sign bit makes signed order unsigned order: -1 becomes 0x7FFF..., 0 becomes
        // 0x8000... The 32-bit kinds below do the same with their own top bit.
        return static_cast<uint64_t>(col.msecs(row)) ^ (uint64_t{1} << 63);
    default:
        return static_cast<uint32_t>(col.integer(row)) ^ 0x80000000U;
    }
}

QString GridModel::cellText(const Column& col, uint32_t row) const {
    if (col.isNull(row))
        return {};
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return col.dictionary().string(col.textId(row));
    case ColumnKind::Integer:
        return QString::number(col.integer(row));
    case ColumnKind::Float: {
        // A copy of the locale, so that leaving out the group separators here does not alter the
        // other formats. The shortest form keeps just the digits needed to read the same value
        // back.
        QLocale l = m_locale;
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(col.real(row), 'f', QLocale::FloatingPointShortest);
    }
    case ColumnKind::Boolean:
        return col.integer(row) ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::Date:
        return m_locale.toString(col.date(row), QLocale::ShortFormat);
    case ColumnKind::DateTime:
        return m_locale.toString(col.dateTime(row), QLocale::ShortFormat);
    }
    return {};
}

// ---- the view chain -----------------------------------------------------------------------

void GridModel::update(Stage from, const std::function<void()>& prepare) {
    // The one path for changes to the rows. The old focus row is noted first, since restoreFocus()
    // falls back to it, and listeners hear aboutToChangeRows before prepare runs, while the model
    // still shows the old state.
    const int oldRow = m_focus;
    emit aboutToChangeRows();
    if (prepare)
        prepare();
    // These comparisons rely on the stages being declared in chain order. Starting at Filter, for
    // example, skips the sort and reuses m_sortedAll, but still redoes groups and display.
    if (from <= Stage::Sort)
        resort();
    if (from <= Stage::Filter)
        refilter();
    if (from <= Stage::Group)
        regroup();
    rebuildDisplay();
    restoreFocus(oldRow);
    emit rowsChanged();
    emit focusChanged(m_focus);
}

void GridModel::resort() {
    m_sortedAll.clear();
    // Stands for the order 0, 1, 2... without storing it. While it is set m_sortedAll is empty, so
    // readers have to test the flag before they index it.
    m_sortedIsIdentity = true;
    const size_t n = m_store ? m_store->rowCount() : 0;
    // Group keys come ahead of the sort keys because regroup() only compares neighbours: the rows
    // of one group must lie together.
    std::vector<SortKey> keys = m_groupKeys;
    keys.insert(keys.end(), m_sort.begin(), m_sort.end());
    // A key whose column the store lacks cannot order anything. It is dropped from this copy only,
    // so it takes effect again when a later store has the field.
    std::erase_if(keys, [&](const SortKey& k) { return bound(k.column) == nullptr; });
    if (keys.empty() || n == 0)
        return;
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0U);
    std::vector<SortEntry> entries, scratch;
    entries.reserve(n);
    std::vector<uint32_t> nulls;
    // Least significant key first; each pass is stable, so earlier keys win and ties keep
    // the order the previous pass (or the query) gave them.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const int s = m_binding[static_cast<size_t>(k->column)];
        const Column& col = m_store->column(static_cast<size_t>(s));
        if (col.isText())
            ranks(s);
        entries.clear();
        nulls.clear();
        uint64_t low = UINT64_MAX, high = 0;
        for (uint32_t row : order) {
            if (col.isNull(row)) {
                nulls.push_back(row);
                continue;
            }
            const uint64_t value = key(col, s, row);
            low = std::min(low, value);
            high = std::max(high, value);
            entries.push_back({value, row});
        }
        const bool ascending = k->order == Qt::AscendingOrder;
        // Keys are shifted to start at 0, which saves passes: 1000 to 1005 become 0 to 5 and need
        // one. Descending order mirrors the keys instead of reversing the result, so ties still
        // keep their earlier order.
        for (SortEntry& e : entries)
            e.key = ascending ? e.key - low : high - e.key;
        radixSortStable(entries, scratch, entries.empty() ? 0 : high - low);
        size_t out = 0;
        // Nulls count as smaller than any value: first when ascending, last when descending. They
        // keep the order in which they were met, as ties do.
        if (ascending) {
            for (uint32_t row : nulls)
                order[out++] = row;
        }
        for (const SortEntry& e : entries)
            order[out++] = e.row;
        if (!ascending) {
            for (uint32_t row : nulls)
                order[out++] = row;
        }
    }
    m_sortedAll = std::move(order);
    m_sortedIsIdentity = false;
}

// Narrows pass, which is indexed by record and not by sorted position. A row that an earlier
// condition rejected stays rejected, so applying several conditions amounts to joining them with
// "and".
void GridModel::apply(const Compiled& c, std::vector<uint8_t>& pass) const {
    using Test = Compiled::Test;
    if (c.test == Test::Nothing || c.test == Test::Always)
        return;
    const size_t n = pass.size();
    if (c.test == Test::Never || c.storeColumn < 0) {
        std::fill(pass.begin(), pass.end(), 0);
        return;
    }
    const Column& col = m_store->column(static_cast<size_t>(c.storeColumn));
    if (c.test == Test::Nulls || c.test == Test::Values) {
        const bool wantNull = c.test == Test::Nulls;
        for (size_t r = 0; r < n; ++r)
            pass[r] = pass[r] && col.isNull(r) == wantNull;
        return;
    }
    if (c.test == Test::Table) {
        // The verdicts were reached in compile(), one per distinct text, so a row costs one lookup
        // here.
        for (size_t r = 0; r < n; ++r) {
            if (pass[r])
                pass[r] = col.isNull(r) ? c.nullPasses : c.table[col.textId(r)];
        }
        return;
    }
    if (c.test == Test::Compare) {
        for (size_t r = 0; r < n; ++r) {
            if (pass[r])
                pass[r] = col.isNull(r) ? c.nullPasses : compareNumbers(c.op, col.number(r), *c.operand);
        }
        return;
    }
    // Memo: the verdict on a value's display text, worked out once per distinct value.
    std::unordered_map<uint64_t, uint8_t> verdicts;
    for (size_t r = 0; r < n; ++r) {
        if (!pass[r])
            continue;
        if (col.isNull(r)) {
            pass[r] = c.nullPasses;
            continue;
        }
        // Equal values share a key, so it identifies the value in the map. Formatting and folding
        // a value's text is the costly part, and it happens once per distinct value.
        const uint64_t k = key(col, c.storeColumn, static_cast<uint32_t>(r));
        auto it = verdicts.find(k);
        if (it == verdicts.end()) {
            const std::string text = foldedUtf8(cellText(col, static_cast<uint32_t>(r)));
            bool ok = false;
            if (c.op == FilterOperator::Equal || c.op == FilterOperator::NotEqual) {
                // Either reading may match: a date typed in ISO form equals the cell by value even
                // though the cell displays it in the locale's format. The comparison below then
                // flips the result for NotEqual.
                const bool equal = text == c.foldedOperand || (c.operand && col.number(r) == *c.operand);
                ok = (c.op == FilterOperator::Equal) == equal;
            } else {
                ok = textMatches(c.op, text, c.foldedOperand);
            }
            it = verdicts.emplace(k, ok ? 1 : 0).first;
        }
        pass[r] = it->second;
    }
}

// A filter row text with wildcards becomes a Like, other text an Equal. An empty text gives the
// default Compiled, whose Nothing test lets every row pass.
GridModel::Compiled GridModel::compileFilterRow(int c) const {
    const QString& text = m_filterRow[static_cast<size_t>(c)];
    if (text.isEmpty())
        return {};
    const FilterOperator op = isWildcardPattern(text) ? FilterOperator::Like : FilterOperator::Equal;
    return compile({column(c).fieldName, op, text}, true);
}

// Prepares a condition for the current store, bindings and locale; the result is valid only for
// these. An ordering operand that cannot be read rejects all rows when it comes from the filter
// row, where it may be half typed, and raises AppError otherwise.
GridModel::Compiled GridModel::compile(const FilterCondition& condition, bool fromFilterRow) const {
    using Test = Compiled::Test;
    Compiled c;
    c.op = condition.op;
    c.nullPasses = nullSatisfies(condition.op);
    const int gridColumn = columnIndex(condition.fieldName);
    const Column* col = bound(gridColumn);
    if (!col) {
        // Without a store nothing can be judged yet, so the condition passes until setData()
        // compiles it again. With a store that lacks the field, no row can satisfy it.
        c.test = m_store ? Test::Never : Test::Always;
        return c;
    }
    c.storeColumn = m_binding[static_cast<size_t>(gridColumn)];
    if (condition.op == FilterOperator::IsNull || condition.op == FilterOperator::IsNotNull) {
        c.test = condition.op == FilterOperator::IsNull ? Test::Nulls : Test::Values;
        return c;
    }
    c.foldedOperand = foldedUtf8(condition.value);
    // Relies on the four ordering operators standing together in the enum, from Less to
    // GreaterOrEqual.
    const bool ordering =
        condition.op >= FilterOperator::Less && condition.op <= FilterOperator::GreaterOrEqual;
    if (col->isText()) {
        const TextDictionary& dict = col->dictionary();
        c.test = Test::Table;
        c.table.resize(dict.size());
        // Ordering uses the locale's collation on the texts as they are, while the other operators
        // compare case-folded text.
        if (ordering) {
            QCollator collator{QLocale()};
            for (uint32_t id = 0; id < dict.size(); ++id)
                c.table[id] = compareOrder(condition.op, collator.compare(dict.string(id), condition.value));
        } else {
            for (uint32_t id = 0; id < dict.size(); ++id)
                c.table[id] = textMatches(condition.op, folded(c.storeColumn, id), c.foldedOperand);
        }
        return c;
    }
    c.operand = parseOperand(m_locale, col->kind(), condition.value);
    if (ordering) {
        if (!c.operand) {
            if (fromFilterRow) {
                c.test = Test::Never;
                return c;
            }
            throw AppError(
                QStringLiteral("'%1' is not a valid value for %2").arg(condition.value, condition.fieldName));
        }
        c.test = Test::Compare;
        return c;
    }
    // Only numbers are matched purely by value. Dates, date-times and booleans go to Memo, which
    // accepts the display text as well, and so do pattern operators and a number's operand that
    // does not parse.
    const bool byValue =
        (condition.op == FilterOperator::Equal || condition.op == FilterOperator::NotEqual) &&
        isNumeric(col->kind()) && c.operand;
    c.test = byValue ? Test::Compare : Test::Memo;
    return c;
}

void GridModel::refilter() {
    const size_t n = m_store ? m_store->rowCount() : 0;
    std::vector<uint8_t> pass(n, 1);
    // Tells whether any condition exists at all. If none does, the sorted order is taken over
    // whole, without testing each row.
    bool any = false;
    for (const Compiled& c : m_rowCompiled) {
        any = any || c.test != Compiled::Test::Nothing;
        apply(c, pass);
    }
    for (const Compiled& c : m_conditionCompiled) {
        any = true;
        apply(c, pass);
    }
    m_filtered.clear();
    m_recordPosition.assign(n, -1);
    if (!any && m_sortedIsIdentity) {
        m_filtered.resize(n);
        std::iota(m_filtered.begin(), m_filtered.end(), 0U);
    } else if (!any) {
        m_filtered = m_sortedAll;
    } else {
        m_filtered.reserve(n);
        // Walks the rows in sorted order but looks each verdict up by record, so m_filtered keeps
        // the sort.
        for (size_t i = 0; i < n; ++i) {
            const uint32_t row = m_sortedIsIdentity ? static_cast<uint32_t>(i) : m_sortedAll[i];
            if (pass[row])
                m_filtered.push_back(row);
        }
    }
    // The inverse of m_filtered: with records 4 and 1 left, in that order, record 4 gets position
    // 0 and record 1 position 1. Records filtered out keep -1.
    for (size_t pos = 0; pos < m_filtered.size(); ++pos)
        m_recordPosition[m_filtered[pos]] = static_cast<int32_t>(pos);
}

void GridModel::regroup() {
    m_groups.clear();
    const size_t depth = m_grouped.size();
    if (depth == 0 || m_filtered.empty())
        return;
    struct Level {
        const Column* col;
        int storeColumn;
    };
    std::vector<Level> levels;
    for (int c : m_grouped)
        levels.push_back({bound(c), m_binding[static_cast<size_t>(c)]});
    std::vector<size_t> open(depth, 0); // index in m_groups of each level's open group
    // Two nulls belong together, and a null never joins a value. A level without a store column
    // sees no difference, so it starts a group only where an outer level does.
    const auto differs = [&](const Level& l, uint32_t a, uint32_t b) {
        if (!l.col)
            return false;
        const bool na = l.col->isNull(a), nb = l.col->isNull(b);
        if (na || nb)
            return na != nb;
        return key(*l.col, l.storeColumn, a) != key(*l.col, l.storeColumn, b);
    };
    for (size_t pos = 0; pos < m_filtered.size(); ++pos) {
        // A change at one level also starts new groups at all levels inside it. For rows (A,1),
        // (A,2), (B,2) the third row opens both a B group and a new 2 group, although its inner
        // value did not change. Groups are stored outer before inner, in row order, which
        // rebuildDisplay() and groupRowContaining() rely on.
        size_t first = 0; // outermost level that starts a new group here
        if (pos > 0) {
            first = depth;
            for (size_t l = 0; l < depth; ++l) {
                if (differs(levels[l], m_filtered[pos - 1], m_filtered[pos])) {
                    first = l;
                    break;
                }
            }
        }
        for (size_t l = first; l < depth; ++l) {
            // The group open at this level ends where the new one begins; end is exclusive. The 0
            // stored as the new group's end only holds the place until this step or the loop after
            // the rows fills it in.
            if (pos > 0)
                m_groups[open[l]].end = static_cast<uint32_t>(pos);
            open[l] = m_groups.size();
            m_groups.push_back({static_cast<uint32_t>(pos), 0, static_cast<int>(l), false});
        }
    }
    for (size_t l = 0; l < depth; ++l)
        m_groups[open[l]].end = static_cast<uint32_t>(m_filtered.size());
    // Building a path formats text for each level, so it is avoided when no group departs from the
    // default.
    const bool exceptions = !m_expandExceptions.isEmpty();
    for (Group& g : m_groups)
        g.expanded = exceptions ? groupExpanded(g) : m_expandedByDefault;
}

// Names a group by its texts from the outermost level down, not by its index, so an expanded group
// is recognised after the groups are rebuilt. The first row can speak for the whole group because
// all its rows share these values.
QString GridModel::groupPath(const Group& g) const {
    QString path;
    const uint32_t row = m_filtered[g.begin];
    for (int l = 0; l <= g.level; ++l) {
        const Column* col = bound(m_grouped[static_cast<size_t>(l)]);
        path += (col ? cellText(*col, row) : QString()) + kPathSeparator;
    }
    return path;
}

// A listed path is the opposite of the default: with groups collapsed by default it is expanded,
// and with groups expanded by default it is collapsed.
bool GridModel::groupExpanded(const Group& g) const {
    return m_expandExceptions.contains(groupPath(g)) != m_expandedByDefault;
}

void GridModel::rebuildDisplay() {
    m_display.clear();
    const size_t n = m_store ? m_store->rowCount() : 0;
    m_recordDisplay.assign(n, -1);
    m_groupDisplay.assign(m_groups.size(), -1);
    if (m_grouped.empty()) {
        m_display = m_filtered;
    } else {
        const int depth = static_cast<int>(m_grouped.size());
        // A collapsed group covering positions 0 to 9 sets this to 10: the groups nested in it
        // begin earlier and are skipped, and the next one, beginning at 10, is shown again.
        uint32_t hiddenUntil = 0; // rows before this position belong to a collapsed group
        for (size_t gi = 0; gi < m_groups.size(); ++gi) {
            const Group& g = m_groups[gi];
            if (g.begin < hiddenUntil)
                continue;
            m_groupDisplay[gi] = static_cast<int32_t>(m_display.size());
            m_display.push_back(kGroupBit | static_cast<uint32_t>(gi));
            if (!g.expanded) {
                hiddenUntil = g.end;
                continue;
            }
            // Only the innermost level adds data rows. An outer group's rows arrive through the
            // groups nested in it, so adding them here too would show them twice.
            if (g.level == depth - 1)
                m_display.insert(m_display.end(), m_filtered.begin() + g.begin, m_filtered.begin() + g.end);
        }
    }
    // The way back from record to display row. Records inside collapsed groups keep -1, which
    // restoreFocus() and gotoBookmark() read as hidden.
    for (size_t i = 0; i < m_display.size(); ++i) {
        if (!(m_display[i] & kGroupBit))
            m_recordDisplay[m_display[i]] = static_cast<int32_t>(i);
    }
}

// ---- display rows -------------------------------------------------------------------------

const GridModel::Group& GridModel::groupOf(int row) const {
    // Valid only for a group row; callers test rowKind() first. For a data row the index would be
    // a record number.
    return m_groups[m_display[static_cast<size_t>(row)] & ~kGroupBit];
}

GridModel::RowKind GridModel::rowKind(int row) const {
    return (m_display[static_cast<size_t>(row)] & kGroupBit) ? RowKind::Group : RowKind::Data;
}

// A group row answers with the first record inside it. Group texts, focus and recordIndex() build
// on this, so callers that must not treat a group as data have to check rowKind() as well.
int GridModel::record(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    const uint32_t v = m_display[static_cast<size_t>(row)];
    return static_cast<int>((v & kGroupBit) ? m_filtered[m_groups[v & ~kGroupBit].begin] : v);
}

// Data rows lie one level below the innermost group: with two grouped columns, groups have levels
// 0 and 1 and data rows level 2.
int GridModel::rowLevel(int row) const {
    return rowKind(row) == RowKind::Group ? groupOf(row).level : static_cast<int>(m_grouped.size());
}

int GridModel::groupColumn(int row) const {
    return rowKind(row) == RowKind::Group ? m_grouped[static_cast<size_t>(groupOf(row).level)] : -1;
}

// Takes the value through recordText(), because displayText() answers group rows with an empty
// text.
QString GridModel::groupText(int row) const {
    if (rowKind(row) != RowKind::Group)
        return {};
    const int c = groupColumn(row);
    return headerText(c) + QStringLiteral(" : ") + recordText(record(row), c);
}

bool GridModel::isExpanded(int row) const {
    return rowKind(row) == RowKind::Group && groupOf(row).expanded;
}

void GridModel::setExpanded(int row, bool expanded) {
    if (row < 0 || row >= rowCount() || rowKind(row) != RowKind::Group || isExpanded(row) == expanded)
        return;
    const QString path = groupPath(groupOf(row));
    update(Stage::Display, [&] {
        // The list holds only groups that differ from the default, so returning to the default
        // removes the path instead of adding it.
        if (expanded == m_expandedByDefault)
            m_expandExceptions.remove(path);
        else
            m_expandExceptions.insert(path);
        // The flag is set directly because a Display update does not run regroup(), which
        // otherwise derives it from the list.
        m_groups[m_display[static_cast<size_t>(row)] & ~kGroupBit].expanded = expanded;
    });
}

void GridModel::expandAll() {
    if (m_expandedByDefault && m_expandExceptions.isEmpty())
        return;
    // The default is changed along with the existing groups, so groups that appear later, after a
    // filter change for instance, open in the same state.
    update(Stage::Display, [&] {
        m_expandedByDefault = true;
        m_expandExceptions.clear();
        for (Group& g : m_groups)
            g.expanded = true;
    });
}

void GridModel::collapseAll() {
    update(Stage::Display, [&] {
        m_expandedByDefault = false;
        m_expandExceptions.clear();
        for (Group& g : m_groups)
            g.expanded = false;
    });
}

int GridModel::displayRowOfRecord(int record) const {
    if (record < 0 || static_cast<size_t>(record) >= m_recordDisplay.size())
        return -1;
    return m_recordDisplay[static_cast<size_t>(record)];
}

bool GridModel::isNull(int row, int c) const {
    const Column* col = bound(c);
    const int r = record(row);
    // The order of these tests matters: record() gives -1 for a row out of range, which has to be
    // caught before rowKind() indexes the display. A false result also guarantees value() a bound
    // column and a real record.
    return !col || r < 0 || rowKind(row) == RowKind::Group || col->isNull(static_cast<size_t>(r));
}

QString GridModel::displayText(int row, int c) const {
    if (row < 0 || row >= rowCount() || rowKind(row) == RowKind::Group)
        return {};
    return recordText(record(row), c);
}

QString GridModel::recordText(int record, int c) const {
    const Column* col = bound(c);
    if (!col || record < 0)
        return {};
    return cellText(*col, static_cast<uint32_t>(record));
}

QVariant GridModel::value(int row, int c) const {
    if (isNull(row, c))
        return {};
    const Column& col = *bound(c);
    const auto r = static_cast<size_t>(record(row));
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return col.dictionary().string(col.textId(r));
    case ColumnKind::Integer:
        return col.integer(r);
    case ColumnKind::Boolean:
        return col.integer(r) != 0;
    case ColumnKind::Float:
        return col.real(r);
    case ColumnKind::Date:
        return col.date(r);
    case ColumnKind::DateTime:
        return col.dateTime(r);
    }
    return {};
}

// ---- focus and navigation -----------------------------------------------------------------

void GridModel::setFocusInternal(int row) {
    // An empty grid has focus -1; otherwise the row is held to the existing ones. The record and
    // the group level are noted with it, since the display row alone means nothing after the next
    // rebuild. Level -1 says that a data row has the focus.
    m_focus = rowCount() == 0 ? -1 : std::clamp(row, 0, rowCount() - 1);
    m_focusRecord = record(m_focus);
    m_focusLevel = m_focus >= 0 && rowKind(m_focus) == RowKind::Group ? groupOf(m_focus).level : -1;
}

int GridModel::groupRowContaining(uint32_t pos, int level) const {
    // The deepest shown group at or above the level whose rows include the position.
    int found = -1;
    // Groups are ordered by first row with outer before inner, so the search can end at the first
    // group past the position, and the last match is the deepest.
    for (size_t gi = 0; gi < m_groups.size(); ++gi) {
        const Group& g = m_groups[gi];
        if (g.begin > pos)
            break;
        if (pos < g.end && g.level <= level && m_groupDisplay[gi] >= 0)
            found = m_groupDisplay[gi];
    }
    return found;
}

// Finds the focused record again after a rebuild. If it was filtered out, the focus stays at the
// old row number and adopts whatever record is there now, so lifting the filter later does not
// bring it back.
void GridModel::restoreFocus(int oldRow) {
    int row = -1;
    if (m_focusRecord >= 0 && static_cast<size_t>(m_focusRecord) < m_recordPosition.size()) {
        const int32_t pos = m_recordPosition[static_cast<size_t>(m_focusRecord)];
        if (pos >= 0) {
            // A focused group row returns to the group of its level that now holds the record, or
            // to the nearest shown group around it. A data row returns to itself, or to the
            // collapsed group that hides it.
            if (m_focusLevel >= 0 && !m_grouped.empty())
                row = groupRowContaining(static_cast<uint32_t>(pos), m_focusLevel);
            else if (m_recordDisplay[static_cast<size_t>(m_focusRecord)] >= 0)
                row = m_recordDisplay[static_cast<size_t>(m_focusRecord)];
            else
                row = groupRowContaining(static_cast<uint32_t>(pos), static_cast<int>(m_grouped.size()));
        }
    }
    setFocusInternal(row >= 0 ? row : std::max(oldRow, 0));
}

// Out-of-range rows are held to the first or last one, and focusChanged is emitted only when the
// row really changes.
void GridModel::setFocusedRow(int row) {
    if (rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    if (row == m_focus)
        return;
    setFocusInternal(row);
    emit focusChanged(m_focus);
}

void GridModel::moveBy(int rows) {
    // The sum is made in 64 bits, so a very large jump cannot overflow before it is clamped.
    // Without a focus the move starts from row 0.
    const long long target = static_cast<long long>(std::max(m_focus, 0)) + rows;
    setFocusedRow(static_cast<int>(std::clamp<long long>(target, 0, std::max(rowCount() - 1, 0))));
}

// Counts from 1 among the filtered records, whether or not they are visible; 0 means no focused
// record. On a group row it is the number of the group's first record.
int GridModel::recordIndex() const {
    const int r = record(m_focus);
    if (r < 0)
        return 0;
    return m_recordPosition[static_cast<size_t>(r)] + 1;
}

void GridModel::saveBookmark() {
    if (m_focusRecord < 0)
        return;
    // Kept as a record rather than a display row, so the mark survives sorting, filtering and
    // grouping.
    m_bookmark = m_focusRecord;
    emit stateChanged();
}

// Returns false, with the focus unmoved, when there is no bookmark or the filter currently hides
// its record. A record inside collapsed groups is still reachable.
bool GridModel::gotoBookmark() {
    if (m_bookmark < 0 || static_cast<size_t>(m_bookmark) >= m_recordPosition.size())
        return false;
    const int32_t pos = m_recordPosition[static_cast<size_t>(m_bookmark)];
    if (pos < 0)
        return false;
    if (m_recordDisplay[static_cast<size_t>(m_bookmark)] < 0) {
        update(Stage::Display, [&] {
            for (Group& g : m_groups) {
                // Opens the collapsed groups of all levels around the position, since one left
                // closed would still hide the row. The position stays valid because a Display
                // update leaves m_filtered alone.
                if (g.begin <= static_cast<uint32_t>(pos) && static_cast<uint32_t>(pos) < g.end &&
                    !g.expanded) {
                    g.expanded = true;
                    const QString path = groupPath(g);
                    if (m_expandedByDefault)
                        m_expandExceptions.remove(path);
                    else
                        m_expandExceptions.insert(path);
                }
            }
        });
    }
    // Read again after the update, which gave the record its display row.
    setFocusedRow(m_recordDisplay[static_cast<size_t>(m_bookmark)]);
    return true;
}

// ---- filter -------------------------------------------------------------------------------

void GridModel::setFilterRowText(int c, const QString& text) {
    if (c < 0 || c >= columnCount() || m_filterRow[static_cast<size_t>(c)] == text)
        return;
    update(Stage::Filter, [&] {
        m_filterRow[static_cast<size_t>(c)] = text;
        // Only this column's text changed, so the other compiled filters stay valid.
        m_rowCompiled[static_cast<size_t>(c)] = compileFilterRow(c);
    });
    emit stateChanged();
}

QString GridModel::filterRowText(int c) const {
    return c >= 0 && c < columnCount() ? m_filterRow[static_cast<size_t>(c)] : QString();
}

void GridModel::setFilterConditions(std::vector<FilterCondition> conditions) {
    // Compiled before update() starts: if a condition raises AppError, the old filter is still in
    // force and no listener has been told of a change.
    std::vector<Compiled> compiled;
    for (const FilterCondition& condition : conditions)
        compiled.push_back(compile(condition, false));
    update(Stage::Filter, [&] {
        m_conditions = std::move(conditions);
        m_conditionCompiled = std::move(compiled);
    });
    emit stateChanged();
}

void GridModel::clearFilter() {
    if (!isFilterActive())
        return;
    update(Stage::Filter, [&] {
        m_filterRow.assign(m_columns.size(), QString());
        m_rowCompiled.assign(m_columns.size(), Compiled());
        m_conditions.clear();
        m_conditionCompiled.clear();
    });
    emit stateChanged();
}

bool GridModel::isFilterActive() const {
    return !m_conditions.empty() ||
           std::any_of(m_filterRow.begin(), m_filterRow.end(), [](const QString& t) { return !t.isEmpty(); });
}

QString GridModel::filterDescription() const {
    QStringList parts;
    // Numbers are described without quotes. A condition on a field the grid does not know has
    // column -1 and is quoted like text.
    const auto quoted = [&](int c) { return c < 0 || !isNumeric(columnKind(c)); };
    for (int c : m_visualOrder) {
        const QString& text = m_filterRow[static_cast<size_t>(c)];
        if (!text.isEmpty()) {
            // Must choose the operator the way compileFilterRow() does, or the description would
            // state a different filter from the one applied.
            const FilterOperator op = isWildcardPattern(text) ? FilterOperator::Like : FilterOperator::Equal;
            parts << conditionDescription(headerText(c), op, text, quoted(c));
        }
    }
    for (const FilterCondition& condition : m_conditions)
        parts << conditionDescription(condition.fieldName, condition.op, condition.value,
                                      quoted(columnIndex(condition.fieldName)));
    return parts.join(QStringLiteral(" and "));
}

// ---- sort and grouping --------------------------------------------------------------------

void GridModel::sortClick(int c, Qt::KeyboardModifiers modifiers) {
    if (c < 0 || c >= columnCount())
        return;
    const auto toggled = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    // A click on a grouped column only flips its direction, whatever modifier is held: its key
    // cannot be removed while the grouping depends on it.
    if (isGrouped(c)) {
        for (SortKey& k : m_groupKeys) {
            if (k.column == c)
                k.order = toggled(k.order);
        }
        update(Stage::Sort);
        emit stateChanged();
        return;
    }
    std::vector<SortKey> keys = m_sort;
    const auto it = std::find_if(keys.begin(), keys.end(), [c](const SortKey& k) { return k.column == c; });
    // Ctrl removes the column from the sort, Shift flips it or appends it as the last key, and a
    // plain click makes it the only key. With A and B both ascending, a plain click on B leaves B
    // alone, descending.
    if (modifiers & Qt::ControlModifier) {
        if (it == keys.end())
            return;
        keys.erase(it);
    } else if (modifiers & Qt::ShiftModifier) {
        if (it != keys.end())
            it->order = toggled(it->order);
        else
            keys.push_back({c, Qt::AscendingOrder});
    } else {
        // The direction is worked out before the list is replaced, because the iterator points
        // into it.
        const Qt::SortOrder order = it != keys.end() ? toggled(it->order) : Qt::AscendingOrder;
        keys = {{c, order}};
    }
    setSortKeys(std::move(keys));
}

void GridModel::setSortKeys(std::vector<SortKey> keys) {
    // A grouped column is already sorted through m_groupKeys. Dropping it here keeps a column from
    // standing in both lists, so sortOrder() has a single answer.
    std::erase_if(keys, [&](const SortKey& k) {
        return k.column < 0 || k.column >= columnCount() || isGrouped(k.column);
    });
    if (keys == m_sort)
        return;
    update(Stage::Sort, [&] { m_sort = std::move(keys); });
    emit stateChanged();
}

std::optional<Qt::SortOrder> GridModel::sortOrder(int c) const {
    for (const auto* list : {&m_groupKeys, &m_sort}) {
        for (const SortKey& k : *list) {
            if (k.column == c)
                return k.order;
        }
    }
    return std::nullopt;
}

bool GridModel::isGrouped(int c) const {
    return std::find(m_grouped.begin(), m_grouped.end(), c) != m_grouped.end();
}

void GridModel::groupBy(int c, int position) {
    if (c < 0 || c >= columnCount())
        return;
    update(Stage::Sort, [&] {
        // Read before the keys are erased below, so a column that is already sorted or grouped
        // keeps its direction.
        Qt::SortOrder order = sortOrder(c).value_or(Qt::AscendingOrder);
        const auto old = std::find(m_grouped.begin(), m_grouped.end(), c);
        if (old != m_grouped.end()) {
            // m_groupKeys and m_grouped run parallel by index, so each change has to reach both.
            // The key goes first, while the iterator still gives its index.
            m_groupKeys.erase(m_groupKeys.begin() + (old - m_grouped.begin()));
            m_grouped.erase(old);
        }
        std::erase_if(m_sort, [c](const SortKey& k) { return k.column == c; });
        const int count = static_cast<int>(m_grouped.size());
        // The position counts after the column itself is taken out: with A, B, C grouped, moving A
        // to 2 gives B, C, A. A negative or too large position appends.
        const int at = position < 0 || position > count ? count : position;
        m_grouped.insert(m_grouped.begin() + at, c);
        m_groupKeys.insert(m_groupKeys.begin() + at, {c, order});
        // The stored paths list one text per level in the old grouping's order, so they would not
        // describe the new groups.
        m_expandExceptions.clear();
        m_expandedByDefault = false;
    });
    emit stateChanged();
}

void GridModel::ungroup(int c, int toVisual) {
    const auto it = std::find(m_grouped.begin(), m_grouped.end(), c);
    if (it == m_grouped.end())
        return;
    update(Stage::Sort, [&] {
        // The column's sort key goes with its group and is not handed on to m_sort, so the rows
        // are no longer ordered by it.
        m_groupKeys.erase(m_groupKeys.begin() + (it - m_grouped.begin()));
        m_grouped.erase(it);
        m_expandExceptions.clear();
        m_expandedByDefault = false;
    });
    // The order of columns does not affect the rows, so the move follows the update and needs no
    // run of the chain.
    if (toVisual >= 0)
        moveColumn(c, toVisual);
    emit stateChanged();
}
