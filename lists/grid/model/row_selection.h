#pragma once

#include "data/large_allocator.h"
#include "data/shared_vector.h"

#include <optional>

// Display rows first to last, both included.
struct RowSpan {
    int first = 0;
    int last = 0;
    bool operator==(const RowSpan&) const = default;
};

// Runs of rows, apart and in order; shared by copies until one is changed.
using RowRuns = SharedVector<LargeVector<RowSpan>>;

// The grid's selected display rows as the desktop's extended selection makes them: what stands
// (runs of rows) and the run being extended from the anchor (Shift+click, Shift+arrows, a drag),
// which each further extension replaces. A selection of every row of ten million is one run. A
// question costs the logarithm of the runs; a change of the runs moves them along in memory, and
// a copy of the selection shares them, so that a selection a sort scattered into millions of runs
// is handed to and from the rows made beside the window thread at no cost there.
class RowSelection {
public:
    enum class Op { Select, Deselect, Toggle };

    // Rows from first to last, either way round. Without `extend` the run extended so far stands
    // and this one starts a new one at the anchor `first`; with it this one replaces the run being
    // extended, the anchor staying.
    void apply(int first, int last, Op op, bool extend);
    void clear();
    // The runs (apart and in order) as they stand; the anchor is where the next extension starts.
    static RowSelection of(RowRuns runs, int anchor);
    int anchor() const { return m_anchor; }
    void setAnchor(int row) { m_anchor = row; }
    bool contains(int row) const;
    // Shared as they are unless a run is being extended, which costs a copy with it applied.
    RowRuns spans() const;

private:
    struct Extending {
        RowSpan rows;
        Op op;
    };
    using Runs = LargeVector<RowSpan>;
    static void applyTo(Runs& runs, RowSpan rows, Op op);
    static bool inRuns(const Runs& runs, int row);

    RowRuns m_runs;
    std::optional<Extending> m_extending;
    int m_anchor = -1;
};
