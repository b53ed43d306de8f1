#include "lists/grid/model/row_selection.h"

#include <algorithm>
#include <iterator>

namespace {

// The first run that ends at or after the row.
auto firstEndingFrom(const LargeVector<RowSpan>& runs, int row) {
    return std::lower_bound(runs.begin(), runs.end(), row,
                            [](const RowSpan& s, int r) { return s.last < r; });
}

} // namespace

void RowSelection::apply(int first, int last, Op op, bool extend) {
    const RowSpan rows{std::min(first, last), std::max(first, last)};
    if (!extend) {
        if (m_extending)
            applyTo(m_runs.mut(), m_extending->rows, m_extending->op);
        m_anchor = first;
    }
    m_extending = Extending{rows, op};
}

void RowSelection::clear() {
    m_runs.clear();
    m_extending.reset();
}

RowSelection RowSelection::of(RowRuns runs, int anchor) {
    RowSelection selection;
    selection.m_runs = std::move(runs);
    selection.m_anchor = anchor;
    return selection;
}

bool RowSelection::inRuns(const Runs& runs, int row) {
    const auto it = firstEndingFrom(runs, row);
    return it != runs.end() && it->first <= row;
}

bool RowSelection::contains(int row) const {
    const bool standing = inRuns(m_runs.get(), row);
    if (!m_extending || row < m_extending->rows.first || row > m_extending->rows.last)
        return standing;
    switch (m_extending->op) {
    case Op::Select:
        return true;
    case Op::Deselect:
        return false;
    case Op::Toggle:
        return !standing;
    }
    return standing;
}

RowRuns RowSelection::spans() const {
    if (!m_extending)
        return m_runs;
    Runs runs = m_runs.get();
    applyTo(runs, m_extending->rows, m_extending->op);
    return runs;
}

// The runs that meet or touch the rows are replaced by what the operation makes of them
// together: the rest stays where it is.
void RowSelection::applyTo(Runs& runs, RowSpan rows, Op op) {
    auto from = firstEndingFrom(runs, rows.first - 1); // a run just before touches them
    auto to = from;
    while (to != runs.end() && to->first <= rows.last + 1)
        ++to;
    Runs made;
    const auto keep = [&](RowSpan span) {
        if (span.first > span.last)
            return;
        if (!made.empty() && made.back().last + 1 >= span.first)
            made.back().last = std::max(made.back().last, span.last);
        else
            made.push_back(span);
    };
    if (from != to)
        keep({from->first, std::min(from->last, rows.first - 1)}); // before the rows
    if (op == Op::Select) {
        keep(rows);
    } else if (op == Op::Toggle) {
        int next = rows.first; // the first of the rows not yet looked at
        for (auto it = from; it != to; ++it) {
            keep({next, std::min(it->first, rows.last + 1) - 1}); // a gap between runs becomes selected
            next = std::max(next, it->last + 1);
        }
        keep({next, rows.last});
    }
    if (from != to)
        keep({std::max(rows.last + 1, std::prev(to)->first), std::prev(to)->last}); // after the rows
    const auto at = runs.erase(from, to);
    runs.insert(at, made.begin(), made.end());
}
