#include "lists/grid/model/collation.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/task_control.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr size_t kStopEvery = 1 << 16;

bool isValueListOn(const FilterCondition& condition, const QString& fieldName) {
    return condition.op == FilterOperator::InList && condition.fieldName == fieldName;
}

using ListedValue = GridModel::ListedValue;

// A text column's: one count per dictionary id, then equal texts (kept twice by a column that
// stopped de-duplicating) made one, in the order the sort puts them.
std::vector<ListedValue> textValues(const Column& col, const LargeVector<uint32_t>& rows,
                                    const QLocale& locale, uint64_t& nulls) {
    const TextDictionary& dict = col.dictionary();
    std::vector<uint64_t> counts(dict.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if ((i % kStopEvery) == 0)
            stopIfCancelled();
        if (col.isNull(rows[i]))
            ++nulls;
        else
            ++counts[col.textId(rows[i])];
    }
    std::map<std::string_view, uint64_t> byText;
    for (uint32_t id = 0; id < dict.size(); ++id) {
        if (counts[id])
            byText[dict.view(id)] += counts[id];
    }
    std::vector<std::pair<std::string_view, uint64_t>> texts(byText.begin(), byText.end());
    const Collation collation{locale}; // as the column sorts
    std::stable_sort(texts.begin(), texts.end(),
                     [&](const auto& a, const auto& b) { return collation.compare(a.first, b.first) < 0; });
    std::vector<ListedValue> out;
    out.reserve(texts.size() + 1);
    for (const auto& [text, count] : texts)
        out.push_back({QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), false, count});
    return out;
}

} // namespace

// Numbers, dates and booleans by value; values that show alike (floats rounded the same) are
// one entry, as the cells cannot tell them apart.
std::function<std::vector<ListedValue>()> GridModel::valueListWork(int c) const {
    if (c < 0 || c >= columnCount() || !m_rows.store || !bound(c) || m_arriving)
        return [] { return std::vector<ListedValue>{}; };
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
        const LargeVector<uint32_t>& passing = rows->filtered.get();
        uint64_t nulls = 0;
        std::vector<ListedValue> out;
        if (col.isText()) {
            out = textValues(col, passing, rows->locale, nulls);
        } else {
            std::map<double, std::pair<uint64_t, uint32_t>> byValue; // count, a row holding it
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
            for (const auto& [value, entry] : byValue) {
                QString text = rows->cellText(col, entry.second);
                if (!out.empty() && out.back().text == text)
                    out.back().count += entry.first;
                else
                    out.push_back({std::move(text), false, entry.first});
            }
        }
        if (nulls)
            out.push_back({QString(), true, nulls});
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

void GridModel::setValueList(int c, std::vector<QString> values, bool withNull, bool allValues) {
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
