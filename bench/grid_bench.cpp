// Measures a list window's open the way its user waits for it, beside the least any client could
// do with the same query, in the same run: the program's own window (TfrmUnitatiNealocate, its
// query, data module, reader, grid and export) on the offscreen platform, against a bare libpq
// COPY of the list's text and the program's own message read the same bare way. Each open is
// followed until the work it started beside the window has settled; then come filter
// keystrokes that leave rows, the export of the rows shown, and (on a fresh window) the first
// sort of a column of distinct texts clicked as soon as the rows show. Figures are medians of
// the runs with their range; ratios are printed with their targets, never asserted.
//
//   bench_grid <conninfo> <lines> [--runs N] [--export-runs N] [--allocated] [--steps]
//              [--tables FILE]
// scripts/bench makes the views of <lines> generated lines and passes the rest.
#include "bench/bench_util.h"
#include "bench/floors.h"
#include "bench/grid_bench_steps.h"
#include "bench/list_report.h"
#include "bench/process_figures.h"
#include "data/paged_array.h"
#include "data/u_dmCon.h"
#include "lists/export/export_rules.h"
#include "lists/grid/view/list_grid.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"

#include <QApplication>
#include <QCollator>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    const char* conninfo = nullptr;
    long long lines = 0;
    int runs = 3;
    int exportRuns = -1; // as many as runs
    bool allocated = false;
    bool steps = false;
    const char* tables = nullptr;
};

Options parse(int argc, char* argv[]) {
    Options o;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&] {
            if (++i >= argc)
                fail(a + " needs a value");
            return argv[i];
        };
        if (a == "--runs")
            o.runs = std::max(1, std::atoi(value()));
        else if (a == "--export-runs")
            o.exportRuns = std::max(0, std::atoi(value()));
        else if (a == "--allocated")
            o.allocated = true;
        else if (a == "--steps")
            o.steps = true;
        else if (a == "--tables")
            o.tables = value();
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() != 2)
        fail("usage: bench_grid <conninfo> <lines> [--runs N] [--export-runs N] [--allocated] [--steps] "
             "[--tables FILE]");
    o.conninfo = positional[0];
    o.lines = std::atoll(positional[1]);
    if (o.exportRuns < 0)
        o.exportRuns = o.runs;
    return o;
}

// The program's own connection, set from the benchmark's connection string.
void configure(PgConnection& con, const QString& conninfo) {
    for (const QString& pair : conninfo.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = pair.section(u'=', 0, 0), value = pair.section(u'=', 1);
        if (key == QLatin1String("host"))
            con.setServer(value);
        else if (key == QLatin1String("port"))
            con.setPort(value.toInt());
        else if (key == QLatin1String("dbname"))
            con.setDatabase(value);
        else if (key == QLatin1String("user"))
            con.setUsername(value);
        else if (key == QLatin1String("password"))
            con.setPassword(value);
    }
    con.setSslMode(QStringLiteral("disable"));
}

struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Everything one list's runs share.
struct Bench {
    PgConn& bare;
    TdmCon& dm;
    BenchDesktop& desktop;
    StallProbe& probe;
    const Settling& settling;
    const Options& options;
};

void checkRows(const char* what, size_t rows, int shown) {
    if (rows != static_cast<size_t>(shown))
        fail(std::string(what) + " read " + std::to_string(rows) + " rows; the grid shows " +
             std::to_string(shown));
}

size_t distinctValues(const ListSession& list, const char* column) {
    const Column* bound = list.grid().model().boundColumn(list.column(column));
    return bound ? bound->dictionary().size() : 0;
}

// The floors, then the open on a fresh window, then (for the available-units list) what follows
// it; and the first sort on another fresh window.
ListRun run(Bench& b, const ListKind& kind, const QByteArray& query, bool withSteps, bool exporting,
            const QString& folder, ListReport& report) {
    ListRun r;
    r.copy = bareCopy(b.bare.get(), query);
    r.message = programMessage(b.bare.get(), query);
    {
        ListSession list(kind, b.dm);
        r.open = list.open(b.probe, b.settling);
        checkRows("the bare COPY", r.copy.rows, r.open.rows);
        checkRows("the program's message", r.message.rows, r.open.rows);
        r.readAlone = dataLayerRead(*list.window().query(), false);
        r.readTold = dataLayerRead(*list.window().query(), true);
        checkRows("the data layer's read", r.readTold.rows, r.open.rows);
        if (withSteps) {
            report.distinctArticles = distinctValues(list, "articol");
            report.distinctCodes = distinctValues(list, "cod_model");
            r.keys = filterKeystrokes(list, b.probe);
            // the window refuses what a worksheet cannot hold
            if (exporting && static_cast<long long>(r.open.rows) + 1 <= exportrules::maxSheetRows)
                r.exported = exportRows(list, b.desktop, b.probe, folder);
        }
    }
    if (withSteps) {
        ListSession list(kind, b.dm);
        r.sort = sortRightAfterShown(list, b.probe);
    }
    return r;
}

void measure(Bench& b, const ListKind& kind, bool withSteps, FILE* tables) {
    const QByteArray query = listQuery(kind.sql);
    ListReport report{kind.name, kind.source, b.options.lines, {}, {}, 0, 0, {}};
    const QTemporaryDir folder;
    bareCopy(b.bare.get(), query); // the server's caches warmed once, so that no measured floor is the first
    for (int i = 0; i < b.options.runs; ++i) {
        const bool exporting = i < b.options.exportRuns && report.exportNote.empty();
        report.runs.push_back(run(b, kind, query, withSteps, exporting, folder.path(), report));
        const int rows = report.runs.back().open.rows;
        if (rows + 1 > exportrules::maxSheetRows)
            report.exportNote = thousands(rows) + " rows and a header exceed a worksheet's " +
                                thousands(exportrules::maxSheetRows) + " rows: the window refuses it";
        printRun(report, report.runs.size() - 1);
    }
    if (b.options.exportRuns == 0 && report.exportNote.empty())
        report.exportNote = "left out at this size";
    report.singleRow = singleRowFetch(b.bare.get(), query);
    checkRows("the single-row fetch", report.singleRow->rows, report.runs.front().open.rows);
    printReport(report, tables);
}

// Which memory machinery data/paged_array.h was built with, as it stands in the build.
const char* machinery() {
    return kPagedBytes == SIZE_MAX
               ? "plain: every array from the system allocator (MIRTOLO_PLAIN_MEMORY)"
               : "paged: arrays of 1 MiB and more in whole pages from the system (the default)";
}

void printSetting(const Settling& settling, FILE* tables) {
    std::printf("memory machinery: %s\n", machinery());
    if (tables)
        std::fprintf(tables, "machinery\t%s\n", machinery());
    std::printf("%s\n", settling.rule().c_str());
    std::printf(
        "memory above before: the heap's free memory is given back before each open (malloc_trim); "
        "the peak is the kernel's high-water mark (VmHWM, reset then) or the highest of the resident "
        "sizes sampled every 5 ms, whichever is higher: VmHWM alone can miss memory freed before it is "
        "read\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The grid sorts the way its Romanian users read, whatever the locale of whoever runs this;
    // the figures print with a decimal point whatever that locale writes.
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    if (QCollator().locale().name() != QLatin1String("ro_RO"))
        fail("the collation is not Romanian");
    std::setlocale(LC_NUMERIC, "C");
    const Options options = parse(argc, argv);

    BenchDesktop desktop;
    setDesktop(&desktop);
    PgConn bare(options.conninfo);
    TdmCon dm{Settings{}};
    configure(dm.conTiv, QString::fromUtf8(options.conninfo));
    dm.conTiv.connect();
    StallProbe probe;
    const Settling settling;
    const std::unique_ptr<FILE, CloseFile> tables(options.tables ? std::fopen(options.tables, "a") : nullptr);
    if (options.tables && !tables)
        fail(std::string("cannot write ") + options.tables);
    printSetting(settling, tables.get());
    Bench b{bare, dm, desktop, probe, settling, options};
    measure(b, listKind<TfrmUnitatiNealocate>("available units", "TfrmUnitatiNealocate::sql()"), true,
            tables.get());
    if (options.allocated)
        measure(b, listKind<TfrmUnitatiAlocate>("allocated units", "TfrmUnitatiAlocate::sql()"), false,
                tables.get());
    if (options.steps)
        olderSteps(listKind<TfrmUnitatiNealocate>("available units", "TfrmUnitatiNealocate::sql()"), dm,
                   bare.get(), probe);
    setDesktop(nullptr);
    return 0;
}
