#pragma once

#include <map>
#include <optional>
#include <vector>

// Display rows first to last, both included.
struct RowSpan {
    int first = 0;
    int last = 0;
    bool operator==(const RowSpan&) const = default;
};

// The grid's selected display rows as the desktop's extended selection makes them: what stands
// (disjoint runs of rows) and the run being extended from the anchor (Shift+click, Shift+arrows,
// a drag), which each further extension replaces. A selection of every row of ten million is one
// run; every question costs the logarithm of the runs, never a walk of the rows.
class RowSelection {
public:
    enum class Op { Select, Deselect, Toggle };

    // Rows from first to last, either way round. Without `extend` the run extended so far stands
    // and this one starts a new one at the anchor `first`; with it this one replaces the run being
    // extended, the anchor staying.
    void apply(int first, int last, Op op, bool extend);
    void clear();
    // Runs of rows, disjoint and in order; the anchor is where the next extension starts.
    static RowSelection of(const std::vector<RowSpan>& spans, int anchor);
    int anchor() const { return m_anchor; }
    void setAnchor(int row) { m_anchor = row; }
    bool contains(int row) const;
    std::vector<RowSpan> spans() const;

private:
    struct Extending {
        RowSpan rows;
        Op op;
    };
    using Runs = std::map<int, int>; // first row -> last row, apart and not touching
    static void applyTo(Runs& runs, RowSpan rows, Op op);
    static std::vector<RowSpan> cut(Runs& runs, RowSpan rows);
    static void add(Runs& runs, RowSpan rows);
    static bool inRuns(const Runs& runs, int row);

    Runs m_spans;
    std::optional<Extending> m_extending;
    int m_anchor = -1;
};
