#pragma once

// What the parts of GridModel share and nothing else needs: the per-column caches, prepared
// conditions, row snapshots and the tag that marks a group in the display rows.

#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/number_text.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace grid_model_detail {

// A display row that is a group holds this bit beside the group's index.
constexpr uint32_t kGroupBit = 0x80000000U;

// Runs work(0) here and work(1) on a helper thread that heeds the same cancel; returns once both
// have ended, raising the first failure. The two share the work out between themselves.
void onTwoThreads(const std::function<void(int)>& work);

// The grid column headed by the field name, letter case aside; -1 when there is none.
int columnIndexIn(const std::vector<GridColumn>& columns, const QString& fieldName);

} // namespace grid_model_detail

// ---- per store column caches --------------------------------------------------------------

struct GridModel::ColumnCache {
    // Each part is made whole once and then only read, so that the rows made beside the window
    // thread share what the rows shown have, and neither waits for nor races the other.
    struct Folded {
        LargeVector<char> arena; // case-folded UTF-8 per distinct text
        LargeVector<size_t> offsets;
    };
    std::shared_ptr<const LargeVector<uint32_t>> ranks; // collation rank per distinct text
    std::shared_ptr<const Folded> folded;

    // Both stop at a cancel of the task they run in.
    static std::shared_ptr<const LargeVector<uint32_t>> makeRanks(const TextDictionary& dict);
    static std::shared_ptr<const Folded> makeFolded(const TextDictionary& dict);
};

// A prepared condition: for text columns one verdict per distinct value, for the rest a
// comparison by value or a verdict per distinct value's display text.
struct GridModel::Compiled {
    enum class Test { Nothing, Always, Never, Nulls, Values, Table, Compare, Memo };
    Test test = Test::Nothing; // Nothing: no condition, every row passes
    int storeColumn = -1;
    bool nullPasses = false;
    SharedVector<std::vector<uint8_t>> table; // shared by the copies of the rows
    FilterOperator op = FilterOperator::Equal;
    std::optional<double> operand;
    std::optional<ShownRange> shown; // a float column's: the floats that show as the operand
    std::string foldedOperand;
    // InList's values as UTF-8, exactly as shown
    ValueSet members;
};

// The rows' index vectors made for one choice over one result: work on these two values
// alone, so a worker does it on values of its own and the window thread swaps them in whole.
class GridModel::Derivation {
public:
    Derivation(Rows& rows, const Choice& choice)
        : m_rows(rows)
        , m_choice(choice) {}

    // The result with its columns bound and the conditions prepared for it; no keys yet.
    void bind(ColumnStorePtr store);
    // Makes the index vectors from the stage on.
    void derive(Stage from);
    // Keys the shown text columns ahead of the first keystroke or sort.
    void prepareKeys() const;
    Compiled compile(const FilterCondition& condition, bool fromFilterRow) const;
    // Throws the AppError compile() would for a builder's condition, building nothing.
    void check(const FilterCondition& condition) const;
    Compiled compileFilterRow(int c) const;
    Compiled compileValueList(const FilterCondition& condition, Compiled c, const Column& col) const;
    // A group's values from the outermost level down: what its open state is kept by.
    QString groupPath(const Group& g) const;

    // Only the rows passing the filter (and where each one stands among them).
    void refilter();

private:
    const Column* bound(int c) const { return m_rows.bound(c); }
    void apply(const Compiled& condition, std::vector<uint8_t>& pass) const;
    void resort();
    void regroup();
    void rebuildDisplay();
    bool groupExpanded(const Group& g) const;

    Rows& m_rows;
    const Choice& m_choice;
};

struct GridModel::SelectionCarry {
    ColumnStorePtr store; // the result the rows were made of
    SharedVector<LargeVector<uint32_t>> display;
    SharedVector<LargeVector<uint32_t>> filtered;
    size_t groups = 0;
    size_t arrived = 0;     // rows arriving: the display rows are these first records
    RowSelection selection; // of the display rows
    std::shared_ptr<const LargeVector<uint64_t>> records; // as remembered before them
    bool focusSelected = false;
    uint64_t generation = 0;
};

struct GridModel::CarriedSelection {
    bool kept = false; // false: other records, nothing carried
    RowRuns spans;
    std::shared_ptr<const LargeVector<uint64_t>> records;
    bool focusSelected = false;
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
