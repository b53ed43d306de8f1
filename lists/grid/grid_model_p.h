#pragma once

// What the parts of GridModel share and nothing else needs: the per-column caches, prepared
// conditions, row snapshots and the tag that marks a group in the display rows.

#include "lists/grid/grid_model.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grid_model_detail {

// A display row that is a group holds this bit beside the group's index.
constexpr uint32_t kGroupBit = 0x80000000U;

} // namespace grid_model_detail

// ---- per store column caches --------------------------------------------------------------

struct GridModel::ColumnCache {
    bool ranksReady = false;
    LargeVector<uint32_t> ranks; // collation rank per distinct text
    bool foldedReady = false;
    LargeVector<char> foldedArena; // case-folded UTF-8 per distinct text
    LargeVector<size_t> foldedOffsets;
};

// A prepared condition: for text columns one verdict per distinct value, for the rest a
// comparison by value or a verdict per distinct value's display text.
struct GridModel::Compiled {
    enum class Test { Nothing, Always, Never, Nulls, Values, Table, Compare, Memo };
    Test test = Test::Nothing; // Nothing: no condition, every row passes
    int storeColumn = -1;
    bool nullPasses = false;
    std::vector<uint8_t> table;
    FilterOperator op = FilterOperator::Equal;
    std::optional<double> operand;
    std::string foldedOperand;
};

struct GridModel::Snapshot {
    struct Value {
        QString name;
        bool null = true;
        std::string text;
        double number = 0;
    };
    std::vector<Value> values;
};
