// The grid's selection: display rows as the view selects them, carried by record to every new
// arrangement of the same result (sort, filter, grouping, opened and closed groups).
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/task_control.h"

#include <algorithm>

using namespace grid_model_detail;

void GridModel::selectRows(int first, int last, RowSelection::Op op, bool extend, bool clear) {
    if (clear) {
        m_selection.clear();
        m_selectedRecords.reset(); // those hidden are let go with the rest
    }
    if (rowCount() > 0) {
        const auto inRows = [&](int row) { return std::clamp(row, 0, rowCount() - 1); };
        m_selection.apply(inRows(first), inRows(last), op, extend);
    }
    selectionEdited();
}

// Every row shown; records hidden by the filter or a closed group keep their state.
void GridModel::selectAllRows() {
    const int anchor = m_selection.anchor();
    m_selection.clear();
    if (rowCount() > 0)
        m_selection.apply(0, rowCount() - 1, RowSelection::Op::Select, false);
    m_selection.setAnchor(anchor);
    selectionEdited();
}

void GridModel::clearSelection() {
    selectRows(0, 0, RowSelection::Op::Deselect, false, true);
}

void GridModel::selectFocusedAlone() {
    m_selectedRecords.reset();
    m_selection =
        m_focus >= 0 ? RowSelection::of(LargeVector<RowSpan>{{m_focus, m_focus}}, m_focus) : RowSelection();
    selectionEdited();
}

void GridModel::selectionEdited() {
    ++m_selectionGeneration;
    emit selectionChanged();
}

GridModel::SelectionCarry GridModel::selectionCarry() const {
    SelectionCarry carry;
    carry.store = m_rows.store;
    carry.display = m_rows.display;
    carry.filtered = m_rows.filtered;
    carry.groups = m_rows.groups.size();
    carry.arrived = m_arriving ? m_arrived : 0;
    carry.selection = m_selection; // shares its runs
    carry.records = m_selectedRecords;
    carry.focusSelected = isRowSelected(m_focus);
    carry.generation = m_selectionGeneration;
    return carry;
}

namespace {

bool bitOf(const LargeVector<uint64_t>& bits, uint32_t record) {
    return (bits[record >> 6] >> (record & 63)) & 1;
}

void setBit(LargeVector<uint64_t>& bits, uint32_t record, bool on) {
    const uint64_t bit = uint64_t{1} << (record & 63);
    bits[record >> 6] = on ? bits[record >> 6] | bit : bits[record >> 6] & ~bit;
}

} // namespace

// Each record takes the state its display row had (a record not shown keeps what it had), and
// the new display rows are selected by their records. Group rows are not records: they keep
// their state while the groups stay the same ones, opened or closed, and a focused group row
// selected before is selected after (its group made again by a sort). Two passes over the rows,
// on whichever thread makes the rows.
GridModel::CarriedSelection GridModel::carrySelection(const SelectionCarry& from, const Rows& to) {
    CarriedSelection out;
    out.focusSelected = from.focusSelected;
    if (!to.store || to.store != from.store)
        return out;
    out.kept = true;
    const size_t words = (to.store->rowCount() + 63) / 64;
    LargeVector<uint64_t> bits =
        from.records && from.records->size() == words ? *from.records : LargeVector<uint64_t>(words, 0);
    const bool sameGroups = to.filtered.sharesWith(from.filtered) && to.groups.size() == from.groups;
    std::vector<uint8_t> groupSelected(sameGroups ? from.groups : 0, 0);
    const RowRuns runs = from.selection.spans();
    auto span = runs.begin();
    const LargeVector<uint32_t>& before = from.display.get();
    const size_t shown = from.arrived > 0 ? from.arrived : before.size();
    for (size_t d = 0; d < shown; ++d) {
        if ((d & 65535) == 0)
            stopIfCancelled();
        while (span != runs.end() && static_cast<size_t>(span->last) < d)
            ++span;
        const bool selected = span != runs.end() && static_cast<size_t>(span->first) <= d;
        const uint32_t v = from.arrived > 0 ? static_cast<uint32_t>(d) : before[d];
        if (!(v & kGroupBit))
            setBit(bits, v, selected);
        else if (sameGroups)
            groupSelected[v & ~kGroupBit] = selected;
    }
    out.spans = runsOf(to.display.get(), bits, groupSelected);
    out.records = std::make_shared<const LargeVector<uint64_t>>(std::move(bits));
    return out;
}

// The runs of display rows whose records (or groups, where those are known) are selected.
LargeVector<RowSpan> GridModel::runsOf(const LargeVector<uint32_t>& display,
                                       const LargeVector<uint64_t>& bits,
                                       const std::vector<uint8_t>& groupSelected) {
    LargeVector<RowSpan> made;
    int run = -1; // first row of the run being found
    for (size_t d = 0; d < display.size(); ++d) {
        if ((d & 65535) == 0)
            stopIfCancelled();
        const uint32_t v = display[d];
        const bool selected =
            (v & kGroupBit) ? !groupSelected.empty() && groupSelected[v & ~kGroupBit] : bitOf(bits, v);
        if (selected && run < 0) {
            run = static_cast<int>(d);
        } else if (!selected && run >= 0) {
            made.push_back({run, static_cast<int>(d) - 1});
            run = -1;
        }
    }
    if (run >= 0)
        made.push_back({run, static_cast<int>(display.size()) - 1});
    return made;
}

// After the focus was found again on the rows now shown.
void GridModel::takeSelection(const CarriedSelection& carried) {
    if (!carried.kept) {
        selectFocusedAlone();
        return;
    }
    m_selectedRecords = carried.records;
    m_selection = RowSelection::of(carried.spans, m_focus);
    if (carried.focusSelected && m_focus >= 0 && rowKind(m_focus) == RowKind::Group &&
        !m_selection.contains(m_focus))
        m_selection.apply(m_focus, m_focus, RowSelection::Op::Select, false);
    selectionEdited();
}
