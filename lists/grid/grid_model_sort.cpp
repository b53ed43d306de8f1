#include "lists/grid/grid_model.h"
#include "lists/grid/grid_model_p.h"

#include "data/task_control.h"
#include "lists/grid/collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

namespace {

struct SortEntry {
    uint64_t key;
    uint32_t row;
};

// Stable LSD radix sort on keys in [0, maxKey]: linear in the rows, a few passes of 11 bits,
// so sorting a million rows costs a few milliseconds per key instead of a comparison sort.
template <class Entry>
void radixSortStable(LargeVector<Entry>& entries, LargeVector<Entry>& scratch, uint64_t maxKey) {
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t{1} << kBits;
    scratch.resize(entries.size());
    std::vector<size_t> count(kBuckets);
    for (int shift = 0; shift < 64 && (maxKey >> shift) != 0; shift += kBits) {
        stopIfCancelled(); // a pass over a million rows takes milliseconds
        std::fill(count.begin(), count.end(), 0);
        for (const Entry& e : entries)
            ++count[(e.key >> shift) & (kBuckets - 1)];
        size_t sum = 0;
        for (size_t& c : count)
            sum += std::exchange(c, sum);
        for (const Entry& e : entries)
            scratch[count[(e.key >> shift) & (kBuckets - 1)]++] = e;
        entries.swap(scratch);
    }
}

uint64_t orderedBits(double v) {
    const auto bits = std::bit_cast<uint64_t>(v == 0.0 ? 0.0 : v); // -0 sorts with 0
    constexpr uint64_t sign = uint64_t{1} << 63;
    return (bits & sign) ? ~bits : bits | sign;
}

} // namespace

const LargeVector<uint32_t>& GridModel::Rows::ranks(int storeColumn) const {
    ColumnCache& c = cache(storeColumn);
    if (!c.ranks)
        c.ranks = ColumnCache::makeRanks(store->column(static_cast<size_t>(storeColumn)).dictionary());
    return *c.ranks;
}

namespace {

// The collation keys of a range of distinct texts, end to end.
class KeyRun {
public:
    KeyRun() = default;
    KeyRun(const TextDictionary& dict, uint32_t begin, uint32_t end)
        : m_begin(begin) {
        Collation collation{QLocale()};
        size_t textBytes = 0;
        for (uint32_t id = begin; id < end; ++id)
            textBytes += dict.view(id).size();
        m_bytes.reserve(2 * textBytes + 2 * size_t{end - begin}); // keys run about 1.7 times the text
        m_starts.reserve(end - begin);
        for (uint32_t id = begin; id < end; ++id) {
            if ((id & 4095) == 0)
                stopIfCancelled(); // a cancelled read or sort stops here too
            m_starts.push_back(m_bytes.size());
            collation.appendKey(dict.view(id), m_bytes);
        }
    }
    const uint8_t* key(uint32_t id) const { return m_bytes.data() + m_starts[id - m_begin]; }

private:
    uint32_t m_begin = 0;
    std::vector<uint8_t> m_bytes;
    LargeVector<size_t> m_starts;
};

// A text's place among the keys: the key's first sixteen bytes as two big-endian words, zeros
// after its end. The words order as their keys do, and a word whose last byte is zero holds
// its key's end, so equal words of that kind mean equal keys: only texts that share sixteen
// bytes of key need the rest compared, which reads the keys' array out of order.
struct KeyEntry {
    uint64_t key; // the first word, what the radix sort orders by
    uint64_t next;
    uint32_t row; // the text's id
};

KeyEntry entryOf(const uint8_t* key, uint32_t id) {
    std::array<uint64_t, 2> word{};
    bool ended = false;
    for (int i = 0; i < 16; ++i) {
        const uint8_t byte = ended ? 0 : key[i];
        ended = byte == 0;
        word[i / 8] = word[i / 8] << 8 | byte;
    }
    return {word[0], word[1], id};
}

class KeyOrder {
public:
    KeyOrder(const std::array<KeyRun, 2>& runs, uint32_t mid)
        : m_runs(runs)
        , m_mid(mid) {}

    int compare(const KeyEntry& a, const KeyEntry& b) const {
        if (a.key != b.key)
            return a.key < b.key ? -1 : 1;
        if ((a.key & 0xFF) == 0)
            return 0;
        if (a.next != b.next)
            return a.next < b.next ? -1 : 1;
        if ((a.next & 0xFF) == 0)
            return 0;
        return std::strcmp(tail(a.row), tail(b.row));
    }
    // For the standard algorithms: looks for a cancel every 65,536 comparisons.
    auto less(size_t& compared) const {
        return [this, &compared](const KeyEntry& a, const KeyEntry& b) {
            if ((++compared & 0xFFFF) == 0)
                stopIfCancelled();
            return compare(a, b) < 0;
        };
    }

private:
    const char* tail(uint32_t id) const {
        const KeyRun& run = m_runs[id < m_mid ? 0 : 1];
        return reinterpret_cast<const char*>(run.key(id)) + 16;
    }
    const std::array<KeyRun, 2>& m_runs;
    uint32_t m_mid;
};

// Orders a range of keys by their first words, a linear radix sort, then each run of a shared
// first word by the rest of its keys.
void orderKeys(LargeVector<KeyEntry>& entries, const KeyOrder& order) {
    LargeVector<KeyEntry> scratch;
    radixSortStable(entries, scratch, UINT64_MAX);
    size_t compared = 0;
    for (auto run = entries.begin(); run != entries.end();) {
        const auto next =
            std::find_if(run, entries.end(), [&](const KeyEntry& e) { return e.key != run->key; });
        if (next - run > 1 && (run->key & 0xFF) != 0)
            std::sort(run, next, order.less(compared));
        run = next;
    }
}

} // namespace

// A first sort by a column of a million distinct texts waits for this: the keys are made and
// ordered in two halves at once, then merged. They go once the ranks are made; only the ranks
// stay, four bytes per distinct text.
std::shared_ptr<const LargeVector<uint32_t>> GridModel::ColumnCache::makeRanks(const TextDictionary& dict) {
    constexpr uint32_t kHalvedFrom = 65536;
    const uint32_t n = dict.size();
    const uint32_t mid = n < kHalvedFrom ? n : n / 2;
    std::array<KeyRun, 2> keys;
    std::array<LargeVector<KeyEntry>, 2> halves;
    const KeyOrder order(keys, mid);
    const auto makeHalf = [&](int half) {
        const uint32_t begin = half ? mid : 0, end = half ? n : mid;
        keys[half] = KeyRun(dict, begin, end);
        halves[half].reserve(end - begin);
        for (uint32_t id = begin; id < end; ++id)
            halves[half].push_back(entryOf(keys[half].key(id), id));
        orderKeys(halves[half], order);
    };
    if (mid == n)
        makeHalf(0);
    else
        grid_model_detail::onTwoThreads(makeHalf);
    LargeVector<KeyEntry> merged(n);
    size_t compared = 0;
    std::merge(halves[0].begin(), halves[0].end(), halves[1].begin(), halves[1].end(), merged.begin(),
               order.less(compared));
    auto ranks = std::make_shared<LargeVector<uint32_t>>(n, 0);
    for (uint32_t i = 1; i < n; ++i) {
        const bool same = order.compare(merged[i], merged[i - 1]) == 0;
        (*ranks)[merged[i].row] = same ? (*ranks)[merged[i - 1].row] : i;
    }
    return ranks;
}

void grid_model_detail::onTwoThreads(const std::function<void(int)>& work) {
    TaskControl* control = TaskControl::current();
    std::exception_ptr helperFailed;
    std::thread helper([&] {
        std::optional<TaskControl::Scope> scope;
        if (control)
            scope.emplace(*control);
        try {
            work(1);
        } catch (...) {
            helperFailed = std::current_exception();
        }
    });
    try {
        work(0);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailed)
        std::rethrow_exception(helperFailed);
}

uint64_t GridModel::Rows::key(const Column& col, int storeColumn, uint32_t row) const {
    switch (col.kind()) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
        return ranks(storeColumn)[col.textId(row)];
    case ColumnKind::Float:
        return orderedBits(col.real(row));
    case ColumnKind::DateTime:
        return static_cast<uint64_t>(col.msecs(row)) ^ (uint64_t{1} << 63);
    default:
        return static_cast<uint32_t>(col.integer(row)) ^ 0x80000000U;
    }
}

void GridModel::Derivation::resort() {
    m_rows.sortedAll.clear();
    m_rows.sortedIsIdentity = true;
    const size_t n = m_rows.store ? m_rows.store->rowCount() : 0;
    std::vector<SortKey> keys = m_choice.groupKeys;
    keys.insert(keys.end(), m_choice.sort.begin(), m_choice.sort.end());
    std::erase_if(keys, [&](const SortKey& k) { return bound(k.column) == nullptr; });
    if (keys.empty() || n == 0)
        return;
    LargeVector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0U);
    LargeVector<SortEntry> entries, scratch;
    entries.reserve(n);
    std::vector<uint32_t> nulls;
    // Least significant key first; each pass is stable, so earlier keys win and ties keep
    // the order the previous pass (or the query) gave them.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        stopIfCancelled();
        const int s = m_rows.binding[static_cast<size_t>(k->column)];
        const Column& col = m_rows.store->column(static_cast<size_t>(s));
        if (col.isText())
            m_rows.ranks(s);
        entries.clear();
        nulls.clear();
        uint64_t low = UINT64_MAX, high = 0;
        for (uint32_t row : order) {
            if (col.isNull(row)) {
                nulls.push_back(row);
                continue;
            }
            const uint64_t value = m_rows.key(col, s, row);
            low = std::min(low, value);
            high = std::max(high, value);
            entries.push_back({value, row});
        }
        const bool ascending = k->order == Qt::AscendingOrder;
        for (SortEntry& e : entries)
            e.key = ascending ? e.key - low : high - e.key;
        radixSortStable(entries, scratch, entries.empty() ? 0 : high - low);
        size_t out = 0;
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
    m_rows.sortedAll = std::move(order);
    m_rows.sortedIsIdentity = false;
}

void GridModel::sortClick(int c, Qt::KeyboardModifiers modifiers) {
    if (c < 0 || c >= columnCount())
        return;
    const auto toggled = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    if (isGrouped(c)) {
        for (SortKey& k : m_choice.groupKeys) {
            if (k.column == c)
                k.order = toggled(k.order);
        }
        update(Stage::Sort);
        emit stateChanged();
        return;
    }
    std::vector<SortKey> keys = m_choice.sort;
    const auto it = std::find_if(keys.begin(), keys.end(), [c](const SortKey& k) { return k.column == c; });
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
        const Qt::SortOrder order = it != keys.end() ? toggled(it->order) : Qt::AscendingOrder;
        keys = {{c, order}};
    }
    setSortKeys(std::move(keys));
}

void GridModel::setSortKeys(std::vector<SortKey> keys) {
    std::erase_if(keys, [&](const SortKey& k) {
        return k.column < 0 || k.column >= columnCount() || isGrouped(k.column);
    });
    if (keys == m_choice.sort)
        return;
    update(Stage::Sort, [&] { m_choice.sort = std::move(keys); });
    emit stateChanged();
}

std::optional<Qt::SortOrder> GridModel::sortOrder(int c) const {
    for (const auto* list : {&m_choice.groupKeys, &m_choice.sort}) {
        for (const SortKey& k : *list) {
            if (k.column == c)
                return k.order;
        }
    }
    return std::nullopt;
}
