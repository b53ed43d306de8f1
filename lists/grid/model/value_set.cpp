/*
 * Packs a list of texts into one UTF-8 arena and answers whether a text is among them through a
 * hash table of indexes into it. Construction fills the arena, then builds the table; after that
 * the shared data stays fixed except for one remembered table of verdicts per dictionary id,
 * guarded by a lock. The value list with counts uses the same arena, with a parallel array of
 * counts.
 */
#include "lists/grid/model/value_set.h"

#include "data/task_control.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

// Offsets hold one more entry than there are texts: "ab" then "c" gives 0, 2, 3, and text i lies
// between offsets i and i + 1.
void TextRun::append(std::string_view utf8) {
    m_arena.insert(m_arena.end(), utf8.begin(), utf8.end());
    m_offsets.push_back(m_arena.size());
}

void TextRun::reserve(size_t texts, size_t bytes) {
    m_offsets.reserve(texts + 1);
    m_arena.reserve(bytes);
}

QString TextRun::string(size_t i) const {
    const std::string_view v = view(i);
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

// The offsets must match too: "ab", "c" and "a", "bc" fill the arena alike.
bool TextRun::operator==(const TextRun& other) const {
    return m_offsets == other.m_offsets && m_arena == other.m_arena;
}

namespace {

TextRun textsOf(const auto& values) {
    TextRun texts;
    for (const QString& value : values)
        texts.append(value.toStdString());
    return texts;
}

size_t slotOf(std::string_view utf8, size_t mask) {
    return std::hash<std::string_view>{}(utf8)&mask;
}

} // namespace

std::shared_ptr<const ValueSet::Data> ValueSet::make(TextRun texts) {
    auto data = std::make_shared<Data>();
    data->texts = std::move(texts);
    const size_t n = data->texts.size();
    if (n == 0)
        return data;
    // At least twice as many slots as texts, a power of two so that the mask can wrap the probe: 5
    // texts get 16 slots, mask 15. Some slots stay free, which is what ends a probe for an absent
    // text.
    const size_t mask = std::bit_ceil(2 * n) - 1;
    data->buckets.assign(mask + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        if ((i & 0xFFFF) == 0)
            stopIfCancelled();
        const std::string_view v = data->texts.view(i);
        size_t s = slotOf(v, mask);
        for (; data->buckets[s] != 0; s = (s + 1) & mask) {
            if (data->texts.view(data->buckets[s] - 1) == v)
                break; // listed twice: once is enough to be found
        }
        if (data->buckets[s] == 0)
            data->buckets[s] = static_cast<uint32_t>(i + 1);
    }
    return data;
}

ValueSet::ValueSet() {
    static const std::shared_ptr<const Data> none = make({});
    m_data = none;
}

ValueSet::ValueSet(std::vector<QString> values)
    : m_data(make(textsOf(values))) {}

ValueSet::ValueSet(std::initializer_list<QString> values)
    : m_data(make(textsOf(values))) {}

ValueSet::ValueSet(TextRun texts)
    : m_data(make(std::move(texts))) {}

bool ValueSet::contains(std::string_view utf8) const {
    const LargeVector<uint32_t>& buckets = m_data->buckets;
    // An empty set has no slots, so there would be no free one to stop at.
    if (buckets.empty())
        return false;
    const size_t mask = buckets.size() - 1;
    for (size_t s = slotOf(utf8, mask); buckets[s] != 0; s = (s + 1) & mask) {
        if (m_data->texts.view(buckets[s] - 1) == utf8)
            return true;
    }
    return false;
}

// Order and repeats count: the same texts listed in another order compare unequal.
bool ValueSet::operator==(const ValueSet& other) const {
    return m_data == other.m_data || m_data->texts == other.m_data->texts;
}

SharedVector<std::vector<uint8_t>> ValueSet::tableFor(const ColumnStorePtr& store, int storeColumn) const {
    {
        const std::lock_guard<std::mutex> hold(m_data->lock);
        if (!m_data->table.empty() && m_data->tableColumn == storeColumn &&
            m_data->tableStore.lock() == store)
            return m_data->table;
    }
    // Worked out without the lock, so two threads may both build the table; the later one replaces
    // an equal one.
    const TextDictionary& dict = store->column(static_cast<size_t>(storeColumn)).dictionary();
    std::vector<uint8_t> verdicts(dict.size());
    for (uint32_t id = 0; id < dict.size(); ++id) {
        if ((id & 0xFFFF) == 0)
            stopIfCancelled();
        verdicts[id] = contains(dict.view(id));
    }
    SharedVector<std::vector<uint8_t>> table(std::move(verdicts));
    const std::lock_guard<std::mutex> hold(m_data->lock);
    m_data->tableStore = store;
    m_data->tableColumn = storeColumn;
    m_data->table = table;
    return table;
}

ListedValue ListedValues::operator[](size_t i) const {
    // The nulls' entry comes right after the last text, where there is no count to read.
    if (isNull(i))
        return {QString(), true, m_nulls};
    return {m_texts.string(i), false, m_counts[i]};
}

void ListedValues::reserve(size_t texts, size_t bytes) {
    m_texts.reserve(texts, bytes);
    m_counts.reserve(texts);
}

void ListedValues::add(std::string_view utf8, uint64_t count) {
    m_texts.append(utf8);
    m_counts.push_back(count);
}
