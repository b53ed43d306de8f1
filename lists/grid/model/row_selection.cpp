#include "lists/grid/model/row_selection.h"

#include <algorithm>
#include <iterator>

void RowSelection::apply(int first, int last, Op op, bool extend) {
    const RowSpan rows{std::min(first, last), std::max(first, last)};
    if (!extend) {
        if (m_extending)
            applyTo(m_spans, m_extending->rows, m_extending->op);
        m_anchor = first;
    }
    m_extending = Extending{rows, op};
}

void RowSelection::clear() {
    m_spans.clear();
    m_extending.reset();
}

RowSelection RowSelection::of(const std::vector<RowSpan>& spans, int anchor) {
    RowSelection selection;
    for (const RowSpan& span : spans)
        add(selection.m_spans, span);
    selection.m_anchor = anchor;
    return selection;
}

bool RowSelection::inRuns(const Runs& runs, int row) {
    auto it = runs.upper_bound(row);
    return it != runs.begin() && std::prev(it)->second >= row;
}

bool RowSelection::contains(int row) const {
    const bool standing = inRuns(m_spans, row);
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

std::vector<RowSpan> RowSelection::spans() const {
    Runs runs = m_spans;
    if (m_extending)
        applyTo(runs, m_extending->rows, m_extending->op);
    std::vector<RowSpan> out;
    out.reserve(runs.size());
    for (const auto& [first, last] : runs)
        out.push_back({first, last});
    return out;
}

void RowSelection::applyTo(Runs& runs, RowSpan rows, Op op) {
    const std::vector<RowSpan> inside = cut(runs, rows);
    if (op == Op::Select) {
        add(runs, rows);
    } else if (op == Op::Toggle) {
        // the gaps between the runs that were inside are what is selected now
        int next = rows.first;
        for (const RowSpan& was : inside) {
            if (next < was.first)
                add(runs, {next, was.first - 1});
            next = was.last + 1;
        }
        if (next <= rows.last)
            add(runs, {next, rows.last});
    }
}

// Takes the rows out of the runs; returns the parts of runs that lay inside them, in order.
std::vector<RowSpan> RowSelection::cut(Runs& runs, RowSpan rows) {
    std::vector<RowSpan> inside;
    auto it = runs.upper_bound(rows.first);
    if (it != runs.begin() && std::prev(it)->second >= rows.first)
        it = std::prev(it);
    while (it != runs.end() && it->first <= rows.last) {
        const RowSpan run{it->first, it->second};
        it = runs.erase(it);
        if (run.first < rows.first)
            runs.emplace(run.first, rows.first - 1);
        if (run.last > rows.last)
            runs.emplace(rows.last + 1, run.last); // the last run that overlaps: the loop ends
        inside.push_back({std::max(run.first, rows.first), std::min(run.last, rows.last)});
    }
    return inside;
}

// Adds rows that no run holds, joining the runs they touch.
void RowSelection::add(Runs& runs, RowSpan rows) {
    const auto after = runs.find(rows.last + 1);
    if (after != runs.end()) {
        rows.last = after->second;
        runs.erase(after);
    }
    const auto it = runs.lower_bound(rows.first);
    if (it != runs.begin() && std::prev(it)->second == rows.first - 1) {
        rows.first = std::prev(it)->first;
        runs.erase(std::prev(it));
    }
    runs.emplace(rows.first, rows.last);
}
