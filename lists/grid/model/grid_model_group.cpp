/*
 * Turns the filtered records into nested groups, and those into the flat list of rows the grid
 * shows. One pass over m_rows.filtered finds the groups, then the display list is built from them,
 * so regroup() has to come before rebuildDisplay(). A display entry is either a record number or a
 * group index tagged with kGroupBit, and the row queries decode it. Changes to grouping or open
 * state go through update(), which is given the stage to start from and the change to the choice.
 */
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"

#include "data/task_control.h"

#include <algorithm>
#include <utility>

using namespace grid_model_detail;

namespace {

// Ends every level's text in a group path, so that "a", "bc" and "ab", "c" give different paths,
// and a group differs from a nested one whose text is empty.
constexpr QChar kPathSeparator(0x1F);

} // namespace

// Compares neighbouring records only, so records of equal group values have to be adjacent in
// filtered already; otherwise one value would yield several groups.
void GridModel::Derivation::regroup() {
    m_rows.groups.clear();
    std::vector<Group> groups;
    const size_t depth = m_choice.grouped.size();
    if (depth == 0 || m_rows.filtered.empty())
        return;
    struct Level {
        const Column* col;
        int storeColumn;
    };
    std::vector<Level> levels;
    for (int c : m_choice.grouped)
        levels.push_back({bound(c), m_rows.binding[static_cast<size_t>(c)]});
    std::vector<size_t> open(depth, 0); // index in m_rows.groups of each level's open group
    // Nulls equal each other and differ from any value, so they form a group of their own; keys
    // are compared only when both are present. A level without a bound column never splits.
    const auto differs = [&](const Level& l, uint32_t a, uint32_t b) {
        if (!l.col)
            return false;
        const bool na = l.col->isNull(a), nb = l.col->isNull(b);
        if (na || nb)
            return na != nb;
        return m_rows.key(*l.col, l.storeColumn, a) != m_rows.key(*l.col, l.storeColumn, b);
    };
    const LargeVector<uint32_t>& filtered = m_rows.filtered.get();
    for (size_t pos = 0; pos < filtered.size(); ++pos) {
        if ((pos & 65535) == 0)
            stopIfCancelled();
        size_t first = 0; // outermost level that starts a new group here
        if (pos > 0) {
            first = depth;
            for (size_t l = 0; l < depth; ++l) {
                if (differs(levels[l], filtered[pos - 1], filtered[pos])) {
                    first = l;
                    break;
                }
            }
        }
        // A change at one level restarts every deeper level, even where the deeper value is the
        // same. With records (A,x), (A,y), (B,y), position 1 closes x and opens A's y; position 2
        // closes A and its y, then opens B and a new y. The order is A, x, y, B, y: each group
        // comes before those nested in it.
        for (size_t l = first; l < depth; ++l) {
            if (pos > 0)
                groups[open[l]].end = static_cast<uint32_t>(pos);
            open[l] = groups.size();
            groups.push_back({static_cast<uint32_t>(pos), 0, static_cast<int>(l), false});
        }
    }
    for (size_t l = 0; l < depth; ++l)
        groups[open[l]].end = static_cast<uint32_t>(filtered.size());
    // Paths are built from cell texts, so they are made only when there are exceptions to look up.
    const bool exceptions = !m_choice.expandExceptions.isEmpty();
    for (Group& g : groups)
        g.expanded = exceptions ? groupExpanded(g) : m_choice.expandedByDefault;
    m_rows.groups = std::move(groups);
}

// The group's first record supplies the texts, since its records share the values down to this
// level. g.begin is a position in filtered, not a record number.
QString GridModel::Derivation::groupPath(const Group& g) const {
    QString path;
    const uint32_t row = m_rows.filtered[g.begin];
    for (int l = 0; l <= g.level; ++l) {
        const Column* col = bound(m_rows.shownGrouped[static_cast<size_t>(l)]);
        path += (col ? m_rows.cellText(*col, row) : QString()) + kPathSeparator;
    }
    return path;
}

// An exception inverts the default: a listed path is open when groups are closed by default, and
// closed when they are open by default.
bool GridModel::Derivation::groupExpanded(const Group& g) const {
    return m_choice.expandExceptions.contains(groupPath(g)) != m_choice.expandedByDefault;
}

void GridModel::Derivation::rebuildDisplay() {
    const std::vector<Group>& groups = m_rows.groups.get();
    // Groups hidden inside a collapsed one keep -1.
    LargeVector<int32_t> groupDisplay(groups.size(), -1);
    if (m_choice.grouped.empty()) {
        // the same rows, and each record at its filtered position: shared, not made again
        m_rows.display = m_rows.filtered;
        m_rows.groupDisplay = std::move(groupDisplay);
        m_rows.recordDisplay = m_rows.recordPosition;
        return;
    }
    const LargeVector<uint32_t>& filtered = m_rows.filtered.get();
    LargeVector<uint32_t> display;
    const int depth = static_cast<int>(m_choice.grouped.size());
    uint32_t hiddenUntil = 0; // rows before this position belong to a collapsed group
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        // If a group over positions 0 to 5 (end excluded) is collapsed, nested groups beginning at
        // 0 to 4 are skipped and the one beginning at 5 is shown.
        if (g.begin < hiddenUntil)
            continue;
        groupDisplay[gi] = static_cast<int32_t>(display.size());
        display.push_back(kGroupBit | static_cast<uint32_t>(gi));
        if (!g.expanded) {
            hiddenUntil = g.end;
            continue;
        }
        // Only innermost groups add records; adding them at outer levels too would show each
        // record more than once.
        if (g.level == depth - 1)
            display.insert(display.end(), filtered.begin() + g.begin, filtered.begin() + g.end);
    }
    // Indexed by record number, hence sized by the store and not by the filtered rows; -1 stands
    // for records filtered out or inside a collapsed group.
    LargeVector<int32_t> recordDisplay(m_rows.store ? m_rows.store->rowCount() : 0, -1);
    for (size_t i = 0; i < display.size(); ++i) {
        if (!(display[i] & kGroupBit))
            recordDisplay[display[i]] = static_cast<int32_t>(i);
    }
    m_rows.display = std::move(display);
    m_rows.groupDisplay = std::move(groupDisplay);
    m_rows.recordDisplay = std::move(recordDisplay);
}

// ---- display rows -------------------------------------------------------------------------

const GridModel::Group& GridModel::groupOf(int row) const {
    // The row has to be a group row within range; neither is checked here.
    return m_rows.groups[m_rows.display[static_cast<size_t>(row)] & ~kGroupBit];
}

GridModel::RowKind GridModel::rowKind(int row) const {
    if (m_arriving)
        return RowKind::Data;
    return (m_rows.display[static_cast<size_t>(row)] & kGroupBit) ? RowKind::Group : RowKind::Data;
}

int GridModel::record(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    if (m_arriving)
        return row;
    const uint32_t v = m_rows.display[static_cast<size_t>(row)];
    // A group row answers with its first record, which is where groupText() gets the group's
    // value.
    return static_cast<int>((v & kGroupBit) ? m_rows.filtered[m_rows.groups[v & ~kGroupBit].begin] : v);
}

int GridModel::rowLevel(int row) const {
    // Records sit one level below the innermost group: with two grouped columns, groups are at 0
    // and 1 and records at 2.
    return rowKind(row) == RowKind::Group ? groupOf(row).level : static_cast<int>(m_rows.shownGrouped.size());
}

int GridModel::groupColumn(int row) const {
    return rowKind(row) == RowKind::Group ? m_rows.shownGrouped[static_cast<size_t>(groupOf(row).level)] : -1;
}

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
    const QString path = derivation().groupPath(groupOf(row));
    const auto choose = [&] { chooseExpanded(path, expanded); };
    // The second step sets the flag on the existing group to match the choice. It finds the group
    // through the row's display entry, so it needs the display as it was before the rebuild.
    update(Stage::Display, choose, [&] {
        m_rows.groups.mut()[m_rows.display[static_cast<size_t>(row)] & ~kGroupBit].expanded = expanded;
    });
}

void GridModel::expandBelow(int row) {
    if (row < 0 || row >= rowCount() || rowKind(row) != RowKind::Group)
        return;
    // Groups are listed in display order, each followed by the groups nested in it.
    const size_t first = m_rows.display[static_cast<size_t>(row)] & ~kGroupBit;
    // The nested groups are the run of deeper levels that follows: for levels 0, 1, 1, 0 starting
    // at the first, the scan stops at the fourth.
    size_t end = first + 1;
    while (end < m_rows.groups.size() && m_rows.groups[end].level > m_rows.groups[first].level)
        ++end;
    std::vector<QString> closed;
    const Derivation d = derivation();
    for (size_t g = first; g < end; ++g) {
        if (!m_rows.groups[g].expanded)
            closed.push_back(d.groupPath(m_rows.groups[g]));
    }
    if (closed.empty())
        return;
    const auto choose = [&] {
        for (const QString& path : closed)
            chooseExpanded(path, true);
    };
    update(Stage::Display, choose, [&] {
        std::vector<Group>& groups = m_rows.groups.mut();
        for (size_t g = first; g < end; ++g)
            groups[g].expanded = true;
    });
}

void GridModel::expandAll() {
    if (m_choice.expandedByDefault && m_choice.expandExceptions.isEmpty())
        return;
    update(
        Stage::Display,
        [&] {
            m_choice.expandedByDefault = true;
            // The exceptions are relative to the default, so keeping them after it flips would
            // reverse their meaning.
            m_choice.expandExceptions.clear();
        },
        [&] {
            for (Group& g : m_rows.groups.mut())
                g.expanded = true;
        });
}

void GridModel::collapseAll() {
    update(
        Stage::Display,
        [&] {
            m_choice.expandedByDefault = false;
            m_choice.expandExceptions.clear();
        },
        [&] {
            for (Group& g : m_rows.groups.mut())
                g.expanded = false;
        });
}

bool GridModel::isGrouped(int c) const {
    return std::find(m_choice.grouped.begin(), m_choice.grouped.end(), c) != m_choice.grouped.end();
}

void GridModel::groupBy(int c, int position) {
    if (c < 0 || c >= columnCount())
        return;
    update(Stage::Sort, [&] {
        // Read before the column's keys are erased below, so that its current direction carries
        // over.
        Qt::SortOrder order = sortOrder(c).value_or(Qt::AscendingOrder);
        const auto old = std::find(m_choice.grouped.begin(), m_choice.grouped.end(), c);
        if (old != m_choice.grouped.end()) {
            // groupKeys runs parallel to grouped. The offset has to be taken before
            // grouped.erase() invalidates the iterator.
            m_choice.groupKeys.erase(m_choice.groupKeys.begin() + (old - m_choice.grouped.begin()));
            m_choice.grouped.erase(old);
        }
        std::erase_if(m_choice.sort, [c](const SortKey& k) { return k.column == c; });
        const int count = static_cast<int>(m_choice.grouped.size());
        // The position counts among the columns left after the removal: moving 3 to position 2 in
        // {3, 5, 7} gives {5, 7, 3}. A negative or too large position appends.
        const int at = position < 0 || position > count ? count : position;
        m_choice.grouped.insert(m_choice.grouped.begin() + at, c);
        m_choice.groupKeys.insert(m_choice.groupKeys.begin() + at, {c, order});
        // Paths hold one text per grouped column in order, so those made for the former grouping
        // no longer apply.
        m_choice.expandExceptions.clear();
        m_choice.expandedByDefault = false;
    });
    emit stateChanged();
}

void GridModel::ungroup(int c, int toVisual) {
    const auto it = std::find(m_choice.grouped.begin(), m_choice.grouped.end(), c);
    if (it == m_choice.grouped.end())
        return;
    update(Stage::Sort, [&] {
        // Erased first, because its offset comes from the iterator that the next line invalidates.
        // The direction goes with the key; the column is not put back into the plain sort.
        m_choice.groupKeys.erase(m_choice.groupKeys.begin() + (it - m_choice.grouped.begin()));
        m_choice.grouped.erase(it);
        m_choice.expandExceptions.clear();
        m_choice.expandedByDefault = false;
    });
    if (toVisual >= 0)
        moveColumn(c, toVisual);
    emit stateChanged();
}
