/*
 * Splits the filtered records into nested groups and flattens these into the list of display rows.
 * regroup scans m_filtered once and stores groups as half-open ranges of positions in it;
 * rebuildDisplay then fills m_display, where an entry is a record number or, tagged with
 * kGroupBit, an index in m_groups. The row queries decode those entries. Groups form only from
 * adjacent equal rows, so changing the grouped columns goes through update at Stage::Sort, while
 * expanding or collapsing needs only Stage::Display.
 */
#include "lists/grid/grid_model.h"
#include "lists/grid/grid_model_p.h"

#include <algorithm>
#include <utility>

using namespace grid_model_detail;

namespace {

// Ends each level's text in a group path, so that "a", "bc" and "ab", "c" give different paths.
constexpr QChar kPathSeparator(0x1F);

} // namespace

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
    const auto differs = [&](const Level& l, uint32_t a, uint32_t b) {
        if (!l.col)
            return false;
        const bool na = l.col->isNull(a), nb = l.col->isNull(b);
        // Two nulls fall in the same group, and a null never shares one with a value.
        if (na || nb)
            return na != nb;
        return key(*l.col, l.storeColumn, a) != key(*l.col, l.storeColumn, b);
    };
    for (size_t pos = 0; pos < m_filtered.size(); ++pos) {
        size_t first = 0; // outermost level that starts a new group here
        if (pos > 0) {
            // Stays at depth when no level differs, so the row joins the groups already open.
            first = depth;
            for (size_t l = 0; l < depth; ++l) {
                if (differs(levels[l], m_filtered[pos - 1], m_filtered[pos])) {
                    first = l;
                    break;
                }
            }
        }
        // A change at one level also restarts the levels inside it, even where their values are
        // equal. Rows (A,x), (A,y), (B,y) give A [0,2), x [0,1), y [1,2), B [2,3), y [2,3), each
        // parent ahead of its children.
        for (size_t l = first; l < depth; ++l) {
            if (pos > 0)
                m_groups[open[l]].end = static_cast<uint32_t>(pos);
            open[l] = m_groups.size();
            m_groups.push_back({static_cast<uint32_t>(pos), 0, static_cast<int>(l), false});
        }
    }
    // No later row closes the last group of each level, so they end at the row count.
    for (size_t l = 0; l < depth; ++l)
        m_groups[open[l]].end = static_cast<uint32_t>(m_filtered.size());
    // Without exceptions the default decides, which saves building a path for every group.
    const bool exceptions = !m_expandExceptions.isEmpty();
    for (Group& g : m_groups)
        g.expanded = exceptions ? groupExpanded(g) : m_expandedByDefault;
}

QString GridModel::groupPath(const Group& g) const {
    QString path;
    // The group's rows agree on the columns down to its level, so the first one can stand for
    // them.
    const uint32_t row = m_filtered[g.begin];
    for (int l = 0; l <= g.level; ++l) {
        const Column* col = bound(m_shownGrouped[static_cast<size_t>(l)]);
        path += (col ? cellText(*col, row) : QString()) + kPathSeparator;
    }
    return path;
}

bool GridModel::groupExpanded(const Group& g) const {
    // An exception inverts the default: a listed path is collapsed when groups start expanded, and
    // expanded when they start collapsed.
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
        uint32_t hiddenUntil = 0; // rows before this position belong to a collapsed group
        for (size_t gi = 0; gi < m_groups.size(); ++gi) {
            const Group& g = m_groups[gi];
            // Works because parents precede children: collapsing A [0,2) skips the groups
            // beginning at 0 and 1, and the next one, at 2, shows again.
            if (g.begin < hiddenUntil)
                continue;
            m_groupDisplay[gi] = static_cast<int32_t>(m_display.size());
            m_display.push_back(kGroupBit | static_cast<uint32_t>(gi));
            if (!g.expanded) {
                hiddenUntil = g.end;
                continue;
            }
            // Only the innermost level adds records; outer ranges cover the same rows and would
            // repeat them.
            if (g.level == depth - 1)
                m_display.insert(m_display.end(), m_filtered.begin() + g.begin, m_filtered.begin() + g.end);
        }
    }
    for (size_t i = 0; i < m_display.size(); ++i) {
        if (!(m_display[i] & kGroupBit))
            m_recordDisplay[m_display[i]] = static_cast<int32_t>(i);
    }
}

// ---- display rows -------------------------------------------------------------------------

const GridModel::Group& GridModel::groupOf(int row) const {
    return m_groups[m_display[static_cast<size_t>(row)] & ~kGroupBit];
}

GridModel::RowKind GridModel::rowKind(int row) const {
    return (m_display[static_cast<size_t>(row)] & kGroupBit) ? RowKind::Group : RowKind::Data;
}

int GridModel::record(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    const uint32_t v = m_display[static_cast<size_t>(row)];
    // A group row answers with its first record, so -1 means only a row out of range.
    return static_cast<int>((v & kGroupBit) ? m_filtered[m_groups[v & ~kGroupBit].begin] : v);
}

int GridModel::rowLevel(int row) const {
    return rowKind(row) == RowKind::Group ? groupOf(row).level : static_cast<int>(m_shownGrouped.size());
}

int GridModel::groupColumn(int row) const {
    return rowKind(row) == RowKind::Group ? m_shownGrouped[static_cast<size_t>(groupOf(row).level)] : -1;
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
    const QString path = groupPath(groupOf(row));
    update(Stage::Display, [&] {
        // The set holds only departures from the default, so returning to it removes the path.
        if (expanded == m_expandedByDefault)
            m_expandExceptions.remove(path);
        else
            m_expandExceptions.insert(path);
        // Keeps the flag in step with the set, from which regroup derives it.
        m_groups[m_display[static_cast<size_t>(row)] & ~kGroupBit].expanded = expanded;
    });
}

void GridModel::expandAll() {
    if (m_expandedByDefault && m_expandExceptions.isEmpty())
        return;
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

bool GridModel::isGrouped(int c) const {
    return std::find(m_grouped.begin(), m_grouped.end(), c) != m_grouped.end();
}

void GridModel::groupBy(int c, int position) {
    if (c < 0 || c >= columnCount())
        return;
    update(Stage::Sort, [&] {
        // Read before the column's entries are erased below.
        Qt::SortOrder order = sortOrder(c).value_or(Qt::AscendingOrder);
        const auto old = std::find(m_grouped.begin(), m_grouped.end(), c);
        if (old != m_grouped.end()) {
            // m_groupKeys runs parallel to m_grouped; its entry goes first because erasing from
            // m_grouped invalidates the iterator that gives the index.
            m_groupKeys.erase(m_groupKeys.begin() + (old - m_grouped.begin()));
            m_grouped.erase(old);
        }
        std::erase_if(m_sort, [c](const SortKey& k) { return k.column == c; });
        const int count = static_cast<int>(m_grouped.size());
        // The position counts after the column's removal: moving 3 to position 2 in 3, 5, 7 gives
        // 5, 7, 3. A negative or too large position appends.
        const int at = position < 0 || position > count ? count : position;
        m_grouped.insert(m_grouped.begin() + at, c);
        m_groupKeys.insert(m_groupKeys.begin() + at, {c, order});
        // Paths spell out the values level by level, so they don't carry over to a new set of
        // levels.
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
        m_groupKeys.erase(m_groupKeys.begin() + (it - m_grouped.begin()));
        m_grouped.erase(it);
        m_expandExceptions.clear();
        m_expandedByDefault = false;
    });
    if (toVisual >= 0)
        moveColumn(c, toVisual);
    emit stateChanged();
}
