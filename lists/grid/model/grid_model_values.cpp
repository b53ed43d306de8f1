#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/task_control.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr size_t kStopEvery = 1 << 16;

bool isValueListOn(const FilterCondition& condition, const QString& fieldName) {
    return condition.op == FilterOperator::InList && condition.fieldName == fieldName;
}

// A text column's: one count per dictionary id, in the order of the column's collation ranks
// (equal texts, kept twice by a column that stopped de-duplicating, share a rank and are made
// one entry). A counting sort by rank: ten million distinct texts cost a few passes, not a
// comparison sort.
ListedValues textValues(const Column& col, const LargeVector<uint32_t>& rows,
                        const LargeVector<uint32_t>& ranks, uint64_t& nulls) {
    const TextDictionary& dict = col.dictionary();
    LargeVector<uint32_t> counts(dict.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        if (col.isNull(rows[i]))
            ++nulls;
        else
            ++counts[col.textId(rows[i])];
    }
    LargeVector<uint32_t> starts(size_t{dict.size()} + 1);
    for (uint32_t id = 0; id < dict.size(); ++id)
        starts[ranks[id] + 1] += counts[id] ? 1 : 0;
    for (size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    LargeVector<uint32_t> order(starts.back());
    size_t bytes = 0;
    for (uint32_t id = 0; id < dict.size(); ++id) {
        if (counts[id]) {
            order[starts[ranks[id]]++] = id;
            bytes += dict.view(id).size();
        }
    }
    // texts the collation cannot tell apart share a rank: by their bytes, so that equal ones
    // (each kept under an id of its own) meet and are listed once
    for (size_t k = 0; k < order.size();) {
        size_t end = k + 1;
        while (end < order.size() && ranks[order[end]] == ranks[order[k]])
            ++end;
        if (end - k > 1)
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(k),
                      order.begin() + static_cast<std::ptrdiff_t>(end),
                      [&](uint32_t a, uint32_t b) { return dict.view(a) < dict.view(b); });
        k = end;
    }
    stopIfCancelled();
    ListedValues out;
    out.reserve(order.size(), bytes);
    for (size_t k = 0; k < order.size(); ++k) {
        if ((k % kStopEvery) == 0)
            stopIfCancelled();
        const uint32_t id = order[k];
        if (k > 0 && ranks[order[k - 1]] == ranks[id] && dict.view(order[k - 1]) == dict.view(id))
            out.addToLast(counts[id]);
        else
            out.add(dict.view(id), counts[id]);
    }
    return out;
}

// A float column's NaN (the server sends it) compares with nothing: it is put above every
// number, where the column's sort puts it, so that it is one value of its own.
struct NumberOrder {
    bool operator()(double a, double b) const { return std::isnan(b) ? !std::isnan(a) : a < b; }
};

// Numbers, dates and booleans by value; values that show alike (floats rounded the same) are
// one entry, as the cells cannot tell them apart.
ListedValues numberValues(const Column& col, const LargeVector<uint32_t>& passing, uint64_t& nulls,
                          const std::function<QString(uint32_t)>& cellText) {
    std::map<double, std::pair<uint64_t, uint32_t>, NumberOrder> byValue; // count, a row holding it
    for (size_t i = 0; i < passing.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        const uint32_t r = passing[i];
        if (col.isNull(r)) {
            ++nulls;
            continue;
        }
        auto& entry = byValue.try_emplace(col.number(r), 0, r).first->second;
        ++entry.first;
    }
    ListedValues out;
    std::string last;
    for (const auto& [value, entry] : byValue) {
        std::string text = cellText(entry.second).toStdString();
        if (!out.empty() && text == last) {
            out.addToLast(entry.first);
        } else {
            out.add(text, entry.first);
            last = std::move(text);
        }
    }
    return out;
}

} // namespace

std::function<ListedValues()> GridModel::valueListWork(int c) const {
    if (c < 0 || c >= columnCount() || !m_rows.store || !bound(c) || m_arriving)
        return [] { return ListedValues{}; };
    auto rows = std::make_shared<Rows>(m_rows.inputs(Stage::Filter));
    auto choice = std::make_shared<Choice>(m_choice);
    std::erase_if(choice->conditions,
                  [&](const FilterCondition& k) { return isValueListOn(k, column(c).fieldName); });
    return [rows, choice, c] {
        Derivation derivation(*rows, *choice);
        rows->rowCompiled.clear();
        for (int k = 0; k < static_cast<int>(choice->columns.size()); ++k)
            rows->rowCompiled.push_back(derivation.compileFilterRow(k));
        rows->conditionCompiled.clear();
        for (const FilterCondition& condition : choice->conditions)
            rows->conditionCompiled.push_back(derivation.compile(condition, false));
        derivation.refilter();
        const Column& col = *rows->bound(c);
        const int storeColumn = rows->binding[static_cast<size_t>(c)];
        const LargeVector<uint32_t>& passing = rows->filtered.get();
        uint64_t nulls = 0;
        ListedValues out = col.isText() ? textValues(col, passing, rows->ranks(storeColumn), nulls)
                                        : numberValues(col, passing, nulls,
                                                       [&](uint32_t r) { return rows->cellText(col, r); });
        out.setNulls(nulls);
        out.store = rows->store;
        out.storeColumn = storeColumn;
        return out;
    };
}

const FilterCondition* GridModel::valueList(int c) const {
    if (c < 0 || c >= columnCount())
        return nullptr;
    const auto it =
        std::find_if(m_choice.conditions.begin(), m_choice.conditions.end(),
                     [&](const FilterCondition& k) { return isValueListOn(k, column(c).fieldName); });
    return it == m_choice.conditions.end() ? nullptr : &*it;
}

void GridModel::setValueList(int c, ValueSet values, bool withNull, bool allValues) {
    if (c < 0 || c >= columnCount())
        return;
    std::vector<FilterCondition> conditions = m_choice.conditions;
    const auto it = std::find_if(conditions.begin(), conditions.end(), [&](const FilterCondition& k) {
        return isValueListOn(k, column(c).fieldName);
    });
    FilterCondition condition{column(c).fieldName, FilterOperator::InList, QString(), std::move(values),
                              withNull};
    if (allValues) {
        if (it == conditions.end())
            return;
        conditions.erase(it);
    } else if (it != conditions.end()) {
        *it = std::move(condition); // in its place, so the filter box keeps its order
    } else {
        conditions.push_back(std::move(condition));
    }
    setFilterConditions(std::move(conditions));
}
