#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/task_control.h"
#include "lists/grid/model/collation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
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
// Sorts [first, last) through scratch, as large; true when the sorted entries ended there.
template <class Entry>
bool radixPasses(Entry* first, Entry* last, Entry* scratch, uint64_t maxKey) {
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t{1} << kBits;
    const auto n = static_cast<size_t>(last - first);
    std::vector<size_t> count(kBuckets);
    bool inScratch = false;
    for (int shift = 0; shift < 64 && (maxKey >> shift) != 0 && n > 0; shift += kBits) {
        stopIfCancelled(); // a pass over a million rows takes milliseconds
        std::fill(count.begin(), count.end(), 0);
        for (const Entry* e = first; e != last; ++e)
            ++count[(e->key >> shift) & (kBuckets - 1)];
        if (count[(first->key >> shift) & (kBuckets - 1)] == n)
            continue; // every key has these bits: the pass would move nothing
        size_t sum = 0;
        for (size_t& c : count)
            sum += std::exchange(c, sum);
        for (const Entry* e = first; e != last; ++e)
            scratch[count[(e->key >> shift) & (kBuckets - 1)]++] = *e;
        std::swap(first, scratch);
        last = first + n;
        inScratch = !inScratch;
    }
    return inScratch;
}

template <class Entry>
void radixSortStable(LargeVector<Entry>& entries, LargeVector<Entry>& scratch, uint64_t maxKey) {
    scratch.resize(entries.size());
    if (radixPasses(entries.data(), entries.data() + entries.size(), scratch.data(), maxKey))
        entries.swap(scratch);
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

constexpr uint32_t kHalvedFrom = 65536; // fewer distinct texts are ranked on one thread

// Texts whose letters mostly have no ranks are ordered by their collation keys: made and
// ordered in two halves at once, then merged. They go once the ranks are made.
std::shared_ptr<LargeVector<uint32_t>> ranksByKeys(const TextDictionary& dict) {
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

// ---- ranks by letters ---------------------------------------------------------------------

// A text made of ranked letters (Collation::ranks): the ranks of twenty-four of its letters,
// the first ones until a sort reads further ones in place of those it has found shared.
struct LetterEntry {
    uint64_t key; // what the radix sort orders by
    uint64_t next;
    uint64_t last;
    uint32_t id;
    // While sorting: the bytes of the text that the ranks read so far took. Once sorted: 1 when
    // the text collates equal to the one before it.
    uint32_t mark;
};

// The order of texts of ranked letters: by their ranks, twenty-four letters at a time and only as
// far as texts share them, a radix sort when many do; texts of the same ranks throughout (told
// apart by accents or case alone) by the collator.
class LetterSort {
public:
    LetterSort(const TextDictionary& dict, const Collation& collation)
        : m_dict(dict)
        , m_collation(collation) {}

    // Sorts entries that share the ranks of the letters before those they hold; scratch holds
    // as many.
    void sort(LetterEntry* first, LetterEntry* last, LetterEntry* scratch) {
        constexpr ptrdiff_t kRadixFrom = 2048; // fewer sort faster by comparisons
        constexpr ptrdiff_t kAhead = 8;
        if (last - first >= kRadixFrom) {
            if (radixPasses(first, last, scratch, UINT64_MAX))
                std::copy(scratch, scratch + (last - first), first);
            for (LetterEntry* run = first; run != last;) {
                LetterEntry* end =
                    std::find_if(run + 1, last, [&](const LetterEntry& e) { return e.key != run->key; });
                std::sort(run, end, [](const LetterEntry& a, const LetterEntry& b) {
                    return a.next != b.next ? a.next < b.next : a.last < b.last;
                });
                run = end;
            }
        } else {
            std::sort(first, last, [](const LetterEntry& a, const LetterEntry& b) {
                return a.key != b.key ? a.key < b.key : a.next != b.next ? a.next < b.next : a.last < b.last;
            });
        }
        for (LetterEntry* run = first; run != last;) {
            LetterEntry* end = std::find_if(run + 1, last, [&](const LetterEntry& e) {
                return e.key != run->key || e.next != run->next || e.last != run->last;
            });
            if ((m_seen += static_cast<size_t>(end - run)) >= 65536) {
                m_seen = 0;
                stopIfCancelled();
            }
            if (end - run == 1) {
                run->mark = 0;
            } else if ((run->last & 0xFF) == 0) {
                byCollator(run, end); // the texts end within these letters, ranks alike
            } else {
                for (LetterEntry* e = run; e != end; ++e) {
                    // the texts lie scattered over the dictionary: ask for the next ones early
                    if (end - e > kAhead)
                        __builtin_prefetch(text(e[kAhead]).data() + e[kAhead].mark);
                    std::array<uint64_t, 3> words;
                    e->mark +=
                        static_cast<uint32_t>(m_collation.ranks(text(*e).substr(e->mark), words, true));
                    e->key = words[0];
                    e->next = words[1];
                    e->last = words[2];
                }
                sort(run, end, scratch);
            }
            run = end;
        }
    }

private:
    std::string_view text(const LetterEntry& e) const { return m_dict.view(e.id); }

    void byCollator(LetterEntry* first, LetterEntry* last) {
        std::sort(first, last, [this](const LetterEntry& a, const LetterEntry& b) {
            if ((++m_seen & 0xFFFF) == 0)
                stopIfCancelled();
            return m_collation.compare(text(a), text(b)) < 0;
        });
        first->mark = 0;
        for (LetterEntry* e = first + 1; e != last; ++e)
            e->mark = m_collation.compare(text(e[-1]), text(*e)) == 0 ? 1 : 0;
    }

    const TextDictionary& m_dict;
    const Collation& m_collation;
    size_t m_seen = 0;
};

// Texts with a letter without rank: their keys, in the order of the keys.
struct KeyedTexts {
    std::vector<uint32_t> ids;
    std::vector<uint8_t> bytes;
    LargeVector<size_t> starts;
    const char* key(size_t i) const { return reinterpret_cast<const char*>(bytes.data() + starts[i]); }

    void make(const TextDictionary& dict, const Collation& collation) {
        starts.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            if ((i & 4095) == 0)
                stopIfCancelled();
            starts.push_back(bytes.size());
            collation.appendKey(dict.view(ids[i]), bytes);
        }
        std::vector<uint32_t> order(ids.size());
        std::iota(order.begin(), order.end(), 0U);
        std::sort(order.begin(), order.end(),
                  [this](uint32_t a, uint32_t b) { return std::strcmp(key(a), key(b)) < 0; });
        std::vector<uint32_t> sortedIds(ids.size());
        LargeVector<size_t> sortedStarts(ids.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sortedIds[i] = ids[order[i]];
            sortedStarts[i] = starts[order[i]];
        }
        ids = std::move(sortedIds);
        starts = std::move(sortedStarts);
    }
};

// Most texts of a column are made of ranked letters: those are ordered by their ranks, the
// texts of the same ranks alone by the collator, and the few others by their keys, then put
// in their places among the rest by the collator. Two threads each take the texts on one side
// of a pivot, so that their sorted halves follow each other, with no merge. Null when too many
// texts have letters without ranks for that to pay.
std::shared_ptr<LargeVector<uint32_t>> ranksByLetters(const TextDictionary& dict) {
    const uint32_t n = dict.size();
    const bool split = n >= kHalvedFrom;
    const auto onBoth = [split](const std::function<void(int)>& work) {
        if (split) {
            grid_model_detail::onTwoThreads(work);
        } else {
            work(0);
            work(1);
        }
    };
    std::array<std::unique_ptr<Collation>, 2> collations;
    for (auto& c : collations)
        c = std::make_unique<Collation>(QLocale());

    // The pivot: the median first word of a sample, so that the sides come out near halves.
    uint64_t pivot = UINT64_MAX; // above every word of ranks: one side takes all
    if (split) {
        std::vector<uint64_t> sample;
        for (uint32_t id = 0; id < n; id += n / 1024) {
            std::array<uint64_t, 3> words;
            if (collations[0]->ranks(dict.view(id), words) != Collation::npos)
                sample.push_back(words[0]);
        }
        if (!sample.empty()) {
            std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
            pivot = sample[sample.size() / 2];
        }
    }

    // Each thread reads the ranks of half the texts, by id, into the two sides.
    std::array<std::array<LargeVector<LetterEntry>, 2>, 2> sides; // [reader][side]
    std::array<KeyedTexts, 2> unranked;
    const uint32_t mid = n / 2;
    onBoth([&](int half) {
        const Collation& collation = *collations[half];
        const uint32_t begin = half ? mid : 0, end = half ? n : mid;
        for (auto& side : sides[half])
            side.reserve((end - begin) / 2 + (end - begin) / 8);
        for (uint32_t id = begin; id < end; ++id) {
            if ((id & 4095) == 0)
                stopIfCancelled();
            std::array<uint64_t, 3> words;
            const size_t taken = collation.ranks(dict.view(id), words);
            if (taken == Collation::npos)
                unranked[half].ids.push_back(id);
            else
                sides[half][words[0] < pivot ? 0 : 1].push_back(
                    {words[0], words[1], words[2], id, static_cast<uint32_t>(taken)});
        }
    });
    const size_t unrankedCount = unranked[0].ids.size() + unranked[1].ids.size();
    if (unrankedCount > n / 4)
        return nullptr;

    // Each thread sorts one side, in its place among all the texts of ranks.
    const size_t lowSide = sides[0][0].size() + sides[1][0].size();
    LargeVector<LetterEntry> sorted(n - unrankedCount);
    onBoth([&](int side) {
        LetterEntry* first = sorted.data() + (side ? lowSide : 0);
        LetterEntry* at = first;
        for (auto& reader : sides) {
            at = std::copy(reader[side].begin(), reader[side].end(), at);
            LargeVector<LetterEntry>().swap(reader[side]);
        }
        LargeVector<LetterEntry> scratch(static_cast<size_t>(at - first));
        LetterSort(dict, *collations[side]).sort(first, at, scratch.data());
        unranked[side].make(dict, *collations[side]);
    });

    auto ranks = std::make_shared<LargeVector<uint32_t>>(n, 0);
    if (unrankedCount == 0) {
        onBoth([&](int side) {
            const size_t begin = side ? lowSide : 0, end = side ? sorted.size() : lowSide;
            for (size_t i = begin; i < end; ++i) {
                if ((i & 0xFFFF) == 0)
                    stopIfCancelled();
                // the two sides share no first word, so the first text of a side has no equal before it
                (*ranks)[sorted[i].id] =
                    i > begin && sorted[i].mark ? (*ranks)[sorted[i - 1].id] : static_cast<uint32_t>(i);
            }
        });
        return ranks;
    }

    // The texts without ranks, in one order, then each one's place among the rest: before the
    // first text of ranks it does not follow, and whether it equals that one.
    KeyedTexts& others = unranked[0];
    {
        KeyedTexts& more = unranked[1];
        std::vector<uint32_t> ids(unrankedCount);
        LargeVector<size_t> starts(unrankedCount);
        const size_t shift = others.bytes.size();
        size_t a = 0, b = 0;
        for (size_t i = 0; i < unrankedCount; ++i) {
            const bool fromOthers = b == more.ids.size() ||
                                    (a < others.ids.size() && std::strcmp(others.key(a), more.key(b)) <= 0);
            ids[i] = fromOthers ? others.ids[a] : more.ids[b];
            starts[i] = fromOthers ? others.starts[a++] : more.starts[b++] + shift;
        }
        others.bytes.insert(others.bytes.end(), more.bytes.begin(), more.bytes.end());
        others.ids = std::move(ids);
        others.starts = std::move(starts);
        more = KeyedTexts();
    }
    std::vector<uint32_t> place(unrankedCount);
    std::vector<uint8_t> equalsPlace(unrankedCount);
    onBoth([&](int half) {
        const Collation& collation = *collations[half];
        size_t compared = 0;
        const size_t begin = half ? unrankedCount / 2 : 0, end = half ? unrankedCount : unrankedCount / 2;
        auto from = sorted.begin();
        for (size_t i = begin; i < end; ++i) {
            const std::string_view text = dict.view(others.ids[i]);
            from = std::lower_bound(from, sorted.end(), text, [&](const LetterEntry& e, std::string_view t) {
                if ((++compared & 0xFFFF) == 0)
                    stopIfCancelled();
                return collation.compare(dict.view(e.id), t) < 0;
            });
            place[i] = static_cast<uint32_t>(from - sorted.begin());
            equalsPlace[i] = from != sorted.end() && collation.compare(text, dict.view(from->id)) == 0;
        }
    });
    uint32_t position = 0, previous = 0;
    const auto rank = [&](uint32_t id, bool same) {
        previous = same ? previous : position;
        (*ranks)[id] = previous;
        ++position;
    };
    size_t k = 0;
    for (size_t i = 0; i <= sorted.size(); ++i) {
        if ((i & 0xFFFF) == 0)
            stopIfCancelled();
        bool same = i > 0 && i < sorted.size() && sorted[i].mark;
        for (; k < unrankedCount && place[k] == i; ++k) {
            rank(others.ids[k],
                 k > 0 && place[k - 1] == i && std::strcmp(others.key(k - 1), others.key(k)) == 0);
            same = equalsPlace[k] != 0;
        }
        if (i < sorted.size())
            rank(sorted[i].id, same);
    }
    return ranks;
}

} // namespace

// A first sort by a column of a million distinct texts waits for this. Only the ranks stay,
// four bytes per distinct text.
std::shared_ptr<const LargeVector<uint32_t>> GridModel::ColumnCache::makeRanks(const TextDictionary& dict) {
    if (auto ranks = ranksByLetters(dict))
        return ranks;
    return ranksByKeys(dict);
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
