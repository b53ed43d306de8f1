/*
 * Turns the figures gathered from a list's runs into text: a log line for each run, and a Markdown
 * report of medians and ratios over all of them. A Figure picks one number out of a run, over
 * collects it across the runs, and cell formats the median and range for a table row. Rows go
 * through Out, which writes to stdout and, until the ratios start, to the tables file as well.
 * That switch is never turned back, so the ratio table has to come last. The report reads shared
 * facts from the first run and therefore needs at least one.
 */
#include "bench/list_report.h"

#include <algorithm>
#include <functional>

namespace {

using Figure = std::function<std::optional<double>(const ListRun&)>;
using Format = std::string (*)(double);

// A run whose figure is nullopt is left out rather than counted as zero, so the result can hold
// fewer values than there are runs, or none. exportRow and ratioTable test for that empty case.
Samples over(const ListReport& report, const Figure& figure) {
    Samples s;
    for (const ListRun& run : report.runs)
        if (const std::optional<double> v = figure(run))
            s.add(*v);
    return s;
}

std::string cell(const ListReport& report, const Figure& figure, Format format = fmtMs) {
    return medianRange(over(report, figure), format);
}

double aboveKiB(const ListRun& run, long kib) {
    return static_cast<double>(kib - run.open.beforeKiB);
}

// Memory above what the process held before the open, against the COPY text's bytes.
double perCopyByte(const ListRun& run, long kib) {
    // Both sizes must be in bytes, hence the 1024. With 100,000 KiB before and 300,000 KiB now,
    // 200,000 KiB is 204,800,000 bytes; against a COPY text of 102,400,000 bytes that gives 2.
    return aboveKiB(run, kib) * 1024 / static_cast<double>(run.copy.bytes);
}

// The ratio is worked out within each run and the median taken afterwards, so it need not equal
// the median memory divided by the median text size. kib is a plain function pointer, so callers
// can pass only lambdas without captures.
std::string memoryCell(const ListReport& report, long (*kib)(const ListRun&)) {
    const Samples ratio = over(report, [&](const ListRun& r) { return perCopyByte(r, kib(r)); });
    return cell(
               report, [&](const ListRun& r) { return aboveKiB(r, kib(r)); }, fmtMiB) +
           " = " + fmtRatio(ratio.median()) + "× the COPY text";
}

// Gives the share kept as one part in so many: 250 rows of 1,000 make the divisor 4. The division
// is in floating point, so the divisor keeps its fraction.
std::string rowsText(long long rows, long long of) {
    return thousands(rows) + " of " + thousands(of) + " rows, 1/" +
           fmtRatio(static_cast<double>(of) / static_cast<double>(rows));
}

// Markdown lines, to stdout and (unless the size's ratios, which scripts/bench gathers in one
// table across sizes) to the tables file when there is one.
class Out {
public:
    // tables may be null, which leaves stdout as the only output. The file is borrowed: nothing
    // here closes it.
    explicit Out(FILE* tables)
        : m_tables(tables) {}
    void line(const std::string& text) const {
        std::printf("%s\n", text.c_str());
        if (m_tables && !m_ratios)
            std::fprintf(m_tables, "%s\n", text.c_str());
    }
    // One-way for the life of this object. Later lines still reach stdout, while the tables file
    // gets only what is written to it directly through tables().
    void startRatios() { m_ratios = true; }
    // Empty cells must still be passed, or the row falls short of its heading's columns: a and an
    // empty string give "| a |  |".
    void row(const std::vector<std::string>& cells) const {
        std::string text = "|";
        for (const std::string& c : cells)
            text += " " + c + " |";
        line(text);
    }
    FILE* tables() const { return m_tables; }

private:
    FILE* m_tables;
    bool m_ratios = false;
};

// Each row fills the four columns printReport heads: the figure's name, its median, the COPY floor
// and the message floor. A floor with no counterpart is passed as an empty string.
void timeRows(const ListReport& r, const Out& out) {
    out.row({"open: wall time until the first rows are painted, ms; beside it from sending the query to "
             "its first COPY row",
             cell(r, [](const ListRun& x) { return x.open.firstRows.wallMs; }),
             cell(r, [](const ListRun& x) { return x.copy.firstRowMs; }),
             cell(r, [](const ListRun& x) { return x.message.firstRowMs; })});
    out.row({"open: wall time until the whole result is shown, ms",
             cell(r, [](const ListRun& x) { return x.open.shown.wallMs; }),
             cell(r, [](const ListRun& x) { return x.copy.wallMs; }),
             cell(r, [](const ListRun& x) { return x.message.wallMs; })});
    out.row({"the data layer's read alone (no window), into arrays that move as they grow, wall ms",
             cell(r, [](const ListRun& x) { return x.readAlone.wallMs; }), "", ""});
    // The third cell is not a COPY floor here: it holds the same read's time to its first rows, as
    // the row's name says.
    out.row({"the same told of its rows as they arrive, into stable arrays, wall ms; beside it until the "
             "first rows are told, ms",
             cell(r, [](const ListRun& x) { return x.readTold.wallMs; }),
             cell(r, [](const ListRun& x) { return x.readTold.firstRowMs; }), ""});
    out.row({"open: wall time until settled, ms",
             cell(r, [](const ListRun& x) { return x.open.settled.wallMs; }), "", ""});
    out.row({"open: processor time until the whole result is shown, every thread, ms",
             cell(r, [](const ListRun& x) { return x.open.shown.cpuMs; }),
             cell(r, [](const ListRun& x) { return x.copy.cpuMs; }),
             cell(r, [](const ListRun& x) { return x.message.cpuMs; })});
    out.row({"open: processor time until settled, every thread, ms",
             cell(r, [](const ListRun& x) { return x.open.settled.cpuMs; }), "", ""});
    out.row({"open: the window thread's longest stall, action to settled, ms",
             cell(r, [](const ListRun& x) { return x.open.stallMs; }), "", ""});
}

void memoryRows(const ListReport& r, const Out& out) {
    // fmtMiB takes KiB, so the resident sizes go in as they are, while byte counts elsewhere are
    // divided by 1024 first.
    out.row({"resident memory before the open, MiB",
             cell(
                 r, [](const ListRun& x) { return static_cast<double>(x.open.beforeKiB); }, fmtMiB),
             "", ""});
    out.row({"resident memory above that when the whole result is shown, MiB",
             memoryCell(r, [](const ListRun& x) { return x.open.shown.rssKiB; }), "", ""});
    out.row({"resident memory above that once settled, MiB",
             memoryCell(r, [](const ListRun& x) { return x.open.settled.rssKiB; }), "", ""});
    // All runs share one cell, so a single run whose peak was not reset puts the note on the whole
    // row. Without a reset, memory used earlier in the process can set the peak.
    const bool reset =
        std::all_of(r.runs.begin(), r.runs.end(), [](const ListRun& x) { return x.open.peakReset; });
    const std::string unreset =
        " (not reset: /proc/self/clear_refs refused the write, so the peak since the process started)";
    out.row({"peak resident memory above that, MiB" + (reset ? "" : unreset),
             memoryCell(r, [](const ListRun& x) { return x.open.peakKiB; }), "", ""});
}

void resultRows(const ListReport& r, const Out& out) {
    // Byte and row counts come from the first run alone, not from a median over the runs.
    const ListRun& first = r.runs.front();
    out.row({"the result: COPY text, bytes (rows)", "",
             thousands(static_cast<long long>(first.copy.bytes)) + " (" +
                 thousands(static_cast<long long>(first.copy.rows)) + ")",
             thousands(static_cast<long long>(first.message.bytes))});
    if (r.singleRow)
        out.row({"for reference: single-row-mode fetch of the same query, once: wall / processor ms", "",
                 fmtMs(r.singleRow->wallMs) + " / " + fmtMs(r.singleRow->cpuMs), ""});
}

// Precondition: every run has keys. The lambdas dereference the optional without a test, and
// printReport looks only at the first run before calling.
void keyRows(const ListReport& r, const Out& out) {
    const KeyFigures& k = *r.runs.front().keys;
    out.row({"filter keystroke, cold: `S%` pasted into the empty editor of articol (" +
                 thousands(static_cast<long long>(r.distinctArticles)) +
                 " distinct texts), first after the open (" + rowsText(k.rowsCold, k.rowsBefore) + "), ms",
             cell(r, [](const ListRun& x) { return x.keys->coldMs; }), "", ""});
    // Pools the letters of all runs instead of taking a median per run: 3 runs of 8 letters give
    // one median over 24 values.
    Samples warm;
    for (const ListRun& run : r.runs)
        for (const double v : run.keys->warmMs.values)
            warm.add(v);
    out.row({"filter keystroke, warm: each letter making `Semănăto%` (" + rowsText(k.rowsWarm, k.rowsBefore) +
                 "), every letter of every run, ms",
             medianRange(warm), "", ""});
    // Takes the worse of the two stalls within each run, then the median across runs: 12 ms cold
    // and 30 ms warm count as 30.
    out.row({"the window thread's longest stall during a keystroke, ms",
             cell(r, [](const ListRun& x) { return std::max(x.keys->coldStallMs, x.keys->warmStallMs); }), "",
             ""});
}

// As with the keystrokes, every run must have a sort once the first one does.
void sortRows(const ListReport& r, const Out& out) {
    out.row({"first sort by cod_model (" + thousands(static_cast<long long>(r.distinctCodes)) +
                 " distinct texts), clicked as the rows show: until the sorted rows show, ms",
             cell(r, [](const ListRun& x) { return x.sort->sortMs; }), "", ""});
    out.row({"the window thread's longest stall during that sort, ms",
             cell(r, [](const ListRun& x) { return x.sort->stallMs; }), "", ""});
}

// Export is tested run by run, so some runs may lack it. One exported run is enough for the
// figures row; the note appears only when none exported, and with no note either the row is left
// out. The figures are in milliseconds and fmtSeconds turns them into seconds.
void exportRow(const ListReport& r, const Out& out) {
    const Figure window = [](const ListRun& x) {
        return x.exported ? std::optional(x.exported->windowMs) : std::nullopt;
    };
    const Figure bare = [](const ListRun& x) {
        return x.exported ? std::optional(x.exported->bareMs) : std::nullopt;
    };
    if (!over(r, window).empty())
        out.row(
            {"export, the window's own, click to written workbook (its rows read back), s; beside it a bare "
             "libxlsxwriter write of the same cells, s",
             cell(r, window, fmtSeconds), cell(r, bare, fmtSeconds), ""});
    else if (!r.exportNote.empty())
        out.row({"export", "not run: " + r.exportNote, "", ""});
}

struct Ratio {
    const char* name;
    // Text for the reader only; no code here compares the value with it.
    const char* target;
    Figure figure;
    Format format = fmtRatio;
};

// Returns nullopt for a run without a sort, so the ratio table can skip this figure where sortRows
// would need it present.
std::optional<double> sortMs(const ListRun& r) {
    return r.sort ? std::optional(r.sort->sortMs) : std::nullopt;
}

std::optional<double> sortStallMs(const ListRun& r) {
    return r.sort ? std::optional(r.sort->stallMs) : std::nullopt;
}

// Each figure sets a run's open against the floors of that same run: 1,050 ms shown over a 1,000
// ms COPY is 1.05. The first entry is a difference and the sorts are plain times, so they override
// the ratio format with fmtMs. An entry's position is written to the tables file, so inserting or
// reordering entries changes the numbers there.
std::vector<Ratio> ratios() {
    return {
        {"first rows painted − the bare COPY's first row (the server's first byte), ms", "≤ 100",
         [](const ListRun& r) { return r.open.firstRows.wallMs - r.copy.firstRowMs; }, fmtMs},
        {"whole result shown / bare COPY wall", "≤ 1.05",
         [](const ListRun& r) { return r.open.shown.wallMs / r.copy.wallMs; }},
        {"the data layer's read told of its rows as they arrive / bare COPY wall", "≤ 1.05",
         [](const ListRun& r) { return r.readTold.wallMs / r.copy.wallMs; }},
        {"settled / bare COPY wall", "≤ 1.5",
         [](const ListRun& r) { return r.open.settled.wallMs / r.copy.wallMs; }},
        {"settled / whole result shown, wall", "≤ 1.5",
         [](const ListRun& r) { return r.open.settled.wallMs / r.open.shown.wallMs; }},
        {"processor time until settled / bare COPY client processor time", "≤ 5",
         [](const ListRun& r) { return r.open.settled.cpuMs / r.copy.cpuMs; }},
        {"resident memory settled, above before / COPY bytes", "≤ 2",
         [](const ListRun& r) { return perCopyByte(r, r.open.settled.rssKiB); }},
        {"peak above before / COPY bytes", "≤ 2.5",
         [](const ListRun& r) { return perCopyByte(r, r.open.peakKiB); }},
        {"first distinct-text sort: time to rows shown, ms", "≤ 1,000", sortMs, fmtMs},
        {"first distinct-text sort: longest window-thread stall, ms", "≤ 50", sortStallMs, fmtMs},
    };
}

// Each ratio is also one tab-separated line of the tables file, for scripts/bench's table
// across sizes: the list, the ratio's place and name, its target, the size and the value.
void ratioTable(const ListReport& r, Out& out) {
    // Comes before the blank line and the headings so that they too stay out of the tables file.
    out.startRatios();
    out.line("");
    out.row({"ratio (each run against the floor read just before it)", "median (min–max)", "target"});
    out.line("|---|---|---|");
    const std::vector<Ratio> all = ratios();
    for (size_t i = 0; i < all.size(); ++i) {
        const Samples s = over(r, all[i].figure);
        // A skipped ratio still uses up its index, so the others keep the same place whether or
        // not the sorts were run.
        if (s.empty())
            continue;
        const std::string value = medianRange(s, all[i].format);
        out.row({all[i].name, value, all[i].target});
        // Writes to the file directly because Out no longer passes lines on to it.
        if (out.tables())
            std::fprintf(out.tables(), "ratio\t%s\t%zu\t%s\t%s\t%lld\t%s\n", r.list.c_str(), i, all[i].name,
                         all[i].target, r.lines, value.c_str());
    }
}

// Prints part of a line with no newline; printRun joins it with the other parts and ends the line.
void printOpen(const ListRun& run) {
    const OpenFigures& o = run.open;
    std::printf(
        "open: first rows painted %s ms, whole result shown %s ms, settled %s ms; processor %s / %s ms; "
        "memory before %s MiB, above it "
        "shown %s, settled %s, peak %s MiB%s; stall %s ms",
        fmtMs(o.firstRows.wallMs).c_str(), fmtMs(o.shown.wallMs).c_str(), fmtMs(o.settled.wallMs).c_str(),
        fmtMs(o.shown.cpuMs).c_str(), fmtMs(o.settled.cpuMs).c_str(),
        fmtMiB(static_cast<double>(o.beforeKiB)).c_str(), fmtMiB(aboveKiB(run, o.shown.rssKiB)).c_str(),
        fmtMiB(aboveKiB(run, o.settled.rssKiB)).c_str(), fmtMiB(aboveKiB(run, o.peakKiB)).c_str(),
        o.peakReset ? "" : " (not reset: /proc/self/clear_refs refused the write)", fmtMs(o.stallMs).c_str());
}

// Each optional part brings its own leading semicolon, so a step that was not run leaves no gap in
// the line.
void printSteps(const ListRun& run) {
    if (run.keys)
        std::printf("; keystrokes cold %s ms, warm median %s ms", fmtMs(run.keys->coldMs).c_str(),
                    fmtMs(run.keys->warmMs.median()).c_str());
    if (run.sort)
        std::printf("; first cod_model sort %s ms, stall %s ms", fmtMs(run.sort->sortMs).c_str(),
                    fmtMs(run.sort->stallMs).c_str());
    if (run.exported)
        std::printf("; export %s s (%s MiB), bare %s s (%s MiB)", fmtSeconds(run.exported->windowMs).c_str(),
                    fmtMiB(static_cast<double>(run.exported->windowBytes) / 1024).c_str(),
                    fmtSeconds(run.exported->bareMs).c_str(),
                    fmtMiB(static_cast<double>(run.exported->bareBytes) / 1024).c_str());
}

} // namespace

// i counts from zero and must be below runs.size(); the log shows it from one.
void printRun(const ListReport& r, size_t i) {
    const ListRun& run = r.runs[i];
    std::printf("%s, run %zu: floors COPY %s ms (processor %s, first row %s), message %s ms (%s); ",
                r.list.c_str(), i + 1, fmtMs(run.copy.wallMs).c_str(), fmtMs(run.copy.cpuMs).c_str(),
                fmtMs(run.copy.firstRowMs).c_str(), fmtMs(run.message.wallMs).c_str(),
                fmtMs(run.message.cpuMs).c_str());
    printOpen(run);
    std::printf("; the data layer's read alone %s ms, told of its rows %s ms (the first after %s ms)",
                fmtMs(run.readAlone.wallMs).c_str(), fmtMs(run.readTold.wallMs).c_str(),
                fmtMs(run.readTold.firstRowMs).c_str());
    printSteps(run);
    std::printf("\n");
    // Pushes the finished line out at once, even when stdout is redirected and therefore buffered.
    std::fflush(stdout);
}

void printReport(const ListReport& r, FILE* tables) {
    // A fresh Out for each report, so the medians of the next size reach the tables file again
    // after this one's ratios have shut it off.
    Out out(tables);
    const ListRun& first = r.runs.front();
    out.line("");
    out.line("### " + thousands(r.lines) + " lines generated: " + r.list + " (" + r.query + "), " +
             thousands(first.open.rows) + " rows shown, COPY text " +
             fmtMiB(static_cast<double>(first.copy.bytes) / 1024) + " MiB; " + std::to_string(r.runs.size()) +
             (r.runs.size() == 1 ? " run" : " runs"));
    out.line("");
    out.row({"figure", "median (min–max)", "floor beside it: bare `COPY (the list's text) TO STDOUT`",
             "floor: the program's own message"});
    out.line("|---|---|---|---|");
    timeRows(r, out);
    memoryRows(r, out);
    resultRows(r, out);
    // The test guards the dereferences in keyRows, and the one below does the same for sortRows;
    // exportRow does its own checking.
    if (first.keys)
        keyRows(r, out);
    if (first.sort)
        sortRows(r, out);
    exportRow(r, out);
    ratioTable(r, out);
    std::fflush(stdout);
}
