// Measures the list grid the way its user waits for it, on a view of N rows shaped like the
// available-units view: the real ListGrid (model, Qt table model, view, filter row,
// navigator) on the offscreen platform, each step timed from the user's action (a keystroke
// in the filter row, a click on a header, the scroll bar, a grouping) to the end of the paint
// that shows its result (QWidget::grab() of the whole grid, after the events the action
// posted). Cold figures come from whole sequences on a fresh query and a fresh grid (the
// first open has no earlier result to size it; the first sort, filter or grouping after an
// open builds the collation keys and folded dictionaries); warm figures repeat a step on the
// same grid. Each step is set against what it replaces, asked of the server through a bare
// libpq fetch, and that fetch must return as many rows as the grid shows.
//
//   bench_grid <conninfo> <rows> [runs]     (scripts/bench builds the view and passes them)
#include "data/background_task.h"
#include "data/pg_connection.h"
#include "data/pg_query.h"
#include "lists/export/workbook_writer.h"
#include "lists/grid/filter_row_header.h"
#include "lists/grid/grid_model.h"
#include "lists/grid/grid_reader.h"
#include "lists/grid/grid_table_view.h"
#include "lists/grid/list_grid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <libpq-fe.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const Query = "select * from view_intrari_unitati";
// The server sorts with the same collation the grid uses, so both orders are the Romanian one.
const char* const Collate = " collate \"ro-RO-x-icu\"";
volatile size_t g_sink = 0;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench_grid: %s\n", message.c_str());
    std::fflush(stdout);
    std::abort();
}

struct Connection {
    PGconn* conn;
    explicit Connection(const char* info)
        : conn(PQconnectdb(info)) {
        if (PQstatus(conn) != CONNECTION_OK)
            fail(PQerrorMessage(conn));
    }
    ~Connection() { PQfinish(conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// Every row in single-row mode, each value touched once: the least any client can do. Any
// result other than rows aborts, so an error never passes for a fast empty answer.
size_t bareFetch(PGconn* conn, const std::string& sql, const std::vector<QByteArray>& params = {}) {
    std::vector<const char*> values;
    for (const QByteArray& p : params)
        values.push_back(p.constData());
    if (!PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0))
        fail("cannot send \"" + sql + "\": " + PQerrorMessage(conn));
    if (!PQsetSingleRowMode(conn))
        fail("cannot use single-row mode for \"" + sql + "\"");
    size_t rows = 0, bytes = 0;
    while (PGresult* r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            const std::string message = PQresultErrorMessage(r);
            PQclear(r);
            fail("\"" + sql + "\" returned " + PQresStatus(status) + ": " + message);
        }
        for (int i = 0; i < PQntuples(r); ++i, ++rows)
            for (int f = 0; f < PQnfields(r); ++f)
                bytes += static_cast<size_t>(PQgetlength(r, i, f));
        PQclear(r);
    }
    g_sink = g_sink + bytes;
    return rows;
}

size_t copyBytes(PGconn* conn) {
    const std::string sql = std::string("copy (") + Query + ") to stdout";
    PGresult* start = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(start);
    const std::string message = PQresultErrorMessage(start);
    PQclear(start);
    if (status != PGRES_COPY_OUT)
        fail("\"" + sql + "\" returned " + PQresStatus(status) + ": " + message);
    size_t bytes = 0;
    char* buffer = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(conn, &buffer, 0)) > 0) {
        bytes += static_cast<size_t>(n);
        PQfreemem(buffer);
    }
    while (PGresult* r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            fail(std::string("copy ended with ") + PQresultErrorMessage(r));
        PQclear(r);
    }
    return bytes;
}

// Processor time of the whole process, every thread of it, in ms: the client's own work,
// whichever thread does it (the server runs in processes of its own).
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double msSince(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Lets whatever an earlier step left behind (posted events, timers, a pending paint) run
// before the next one starts, so no step pays for the one before it.
void settle() {
    QTest::qWait(20);
}

// The process's resident memory now, in KiB, cheaply enough to read every few milliseconds.
long residentKiB() {
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2)
        return 0;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The window thread's responsiveness: a 5 ms timer on it, and the longest gap between two of
// its ticks (or between a step's start or end and the nearest tick) while a step runs. A
// window that answers its user has no gap much above the timer's period.
class StallProbe {
public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        m_clock.start();
    }
    void begin() {
        m_last = m_clock.nsecsElapsed();
        m_worst = 0;
    }
    double end() {
        tick();
        return static_cast<double>(m_worst) / 1e6;
    }
    // The resident memory is sampled at every tick from here on; peakKiB() is the highest.
    void watchMemory() { m_peakKiB = residentKiB(); }
    long peakKiB() const { return m_peakKiB; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, now - m_last);
        m_last = now;
        if (m_peakKiB > 0)
            m_peakKiB = std::max(m_peakKiB, residentKiB());
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
    long m_peakKiB = 0;
};

StallProbe* g_probe = nullptr;
double g_lastStall = 0;

// From the user's action to the end of the paint that shows its result. Work the action
// starts beside the window thread is waited for with the event loop running, as the window
// waits for it; the probe meanwhile records the window thread's longest stall.
double userStep(ListGrid& grid, const std::function<void()>& action, const std::function<bool()>& busy = {}) {
    settle();
    g_probe->begin();
    QElapsedTimer t;
    t.start();
    action();
    while (busy && busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QPixmap shown = grid.grab();
    const double took = msSince(t);
    g_lastStall = g_probe->end();
    g_sink = g_sink + static_cast<size_t>(shown.width());
    return took;
}

struct Samples {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    bool empty() const { return values.empty(); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

std::string thousands(long long v) {
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out = v < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string fmtMs(double ms) {
    char buffer[32];
    if (ms < 10)
        std::snprintf(buffer, sizeof buffer, "%.2f", ms);
    else if (ms < 100)
        std::snprintf(buffer, sizeof buffer, "%.1f", ms);
    else
        return thousands(static_cast<long long>(ms + 0.5));
    return buffer;
}

std::string minMedian(const Samples& s) {
    if (s.empty())
        return "";
    if (s.values.size() == 1)
        return fmtMs(s.min()) + " (1 run)";
    return fmtMs(s.min()) + " / " + fmtMs(s.median()) + " (" + std::to_string(s.values.size()) + ")";
}

std::string ratio(const Samples& theirs, const Samples& ours) {
    if (theirs.empty() || ours.empty())
        return "";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", theirs.median() / ours.median());
    return buffer;
}

long statusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// What the process holds before a step, with the heap's free memory given back first (freed
// collation keys and the like would otherwise count as held), and the peak measured from here:
// the kernel's high-water mark, and the probe's samples, since the kernel updates that mark
// only now and then.
long startPeak() {
    ::malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    g_probe->watchMemory();
    return statusKiB("VmRSS:");
}

long peakSince() {
    return std::max(statusKiB("VmHWM:"), g_probe->peakKiB());
}

std::vector<BoundColumn> columns() {
    using K = ColumnKind;
    return {{QStringLiteral("data_doc"), K::Date, 0},   {QStringLiteral("tip_doc"), K::Text, 7},
            {QStringLiteral("nr_doc"), K::Text, 15},    {QStringLiteral("scv"), K::Integer, 0},
            {QStringLiteral("articol"), K::Text, 200},  {QStringLiteral("cant"), K::Float, 0},
            {QStringLiteral("cant_sold"), K::Float, 0}, {QStringLiteral("partener"), K::Text, 100},
            {QStringLiteral("cod_model"), K::Memo, 0}};
}

// The available-units window's columns and widths, with partener added to group by.
std::vector<GridColumn> gridColumns() {
    return {{QStringLiteral("articol"), 350},  {QStringLiteral("cod_model"), 71},
            {QStringLiteral("cant_sold"), 61}, {QStringLiteral("data_doc"), 57},
            {QStringLiteral("tip_doc"), 55},   {QStringLiteral("nr_doc"), 100},
            {QStringLiteral("scv"), 30},       {QStringLiteral("cant"), 40},
            {QStringLiteral("partener"), 100}};
}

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

// A typed character as the keyboard sends it (QTest's own helpers take Latin-1 only).
void type(QWidget* edit, QChar ch) {
    const int key =
        ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : int{Qt::Key_unknown};
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
}

void clickHeader(ListGrid& grid, int column) {
    FilterRowHeader* header = grid.view()->filterRowHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->headerHeight() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

int shownRows(const ListGrid& grid) {
    return grid.view()->model()->rowCount();
}

// What one whole sequence measured, and what the grid showed, for the server to match.
struct Figures {
    Samples open, openFetch, openCpu, refresh;
    Samples bareOpen, bareOpenCpu; // the bare fetch run just before each open
    std::vector<size_t> bareOpenRows;
    Samples scrollCold, scrollWarm;
    Samples filterCold, filterLetter, filterPattern, filterEqual, filterClear;
    Samples sortFewCold, sortFewWarm, sortManyCold, sortManyWarm;
    Samples groupCold, groupWarm, ungroup;
    Samples exportAll;
    // the window thread's longest stall during each kind of step, over every run
    Samples stallOpen, stallRefresh, stallScroll, stallFilterCold, stallFilter, stallSortFew, stallSortMany,
        stallGroup, stallUngroup, stallExport;
    long refreshPeakKiB = 0, refreshBaseKiB = 0;
    int rowsOpen = -1, rowsFirstLetter = -1, rowsPattern = -1, rowsEqual = -1, rowsRefresh = -1;
    QString firstLetter, pattern, equal;
    long peakKiB = 0, baseKiB = 0;
};

void checkSame(const char* what, int grid, int other) {
    if (grid != other)
        fail(std::string(what) + ": the grid shows " + std::to_string(grid) + " rows, the other " +
             std::to_string(other));
}

// The bare fetch the open is set against, run just before it: the machine's mood of the
// moment weighs on both alike.
void bareBeforeOpen(PGconn* bare, Figures& f) {
    settle();
    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuMs();
    f.bareOpenRows.push_back(bareFetch(bare, Query));
    f.bareOpenCpu.add(cpuMs() - cpuBefore);
    f.bareOpen.add(msSince(t));
}

void sequence(const QString& conninfo, PGconn* bare, Figures& f, bool first) {
    PgConnection con(QStringLiteral("conTiv"));
    configure(con, conninfo);
    con.connect();
    PgQuery query(QStringLiteral("dsNealocate"), con, QString::fromLatin1(Query), columns());
    ListGrid grid;
    grid.setColumns(gridColumns());
    grid.setInfoPanelVisible(true);
    grid.resize(787, 453); // the window's grid
    grid.show();
    settle();
    GridModel& model = grid.model();
    const int articol = model.columnIndex(QStringLiteral("articol"));
    const int codModel = model.columnIndex(QStringLiteral("cod_model"));
    const int partener = model.columnIndex(QStringLiteral("partener"));
    QScrollBar* scroll = grid.view()->verticalScrollBar();
    // large sorts and groupings finish beside the window thread: a step ends when its rows show
    const auto deriving = [&] { return model.deriving(); };

    // open: the first of this process's grids, with no earlier result to size the new one
    bareBeforeOpen(bare, f);
    if (first) {
        f.baseKiB = startPeak();
    }
    GridReader reader(model);
    reader.setQuery(&query);
    QElapsedTimer fetchClock;
    double fetch = 0;
    QObject::connect(&reader, &GridReader::finished, [&] {
        if (!reader.task().succeeded())
            fail("the read failed or was cancelled");
    });
    const auto reading = [&] {
        if (fetch == 0 && reader.task().control().phase() == TaskControl::Phase::Preparing)
            fetch = msSince(fetchClock);
        return reader.reading();
    };
    const double cpuBefore = cpuMs();
    f.open.add(userStep(
        grid,
        [&] {
            fetchClock.start();
            reader.read(false);
        },
        reading));
    f.openCpu.add(cpuMs() - cpuBefore);
    f.stallOpen.add(g_lastStall);
    f.openFetch.add(fetch);
    if (first)
        f.peakKiB = peakSince();
    f.rowsOpen = shownRows(grid);
    checkSame("open", f.rowsOpen, static_cast<int>(query.recordCount()));
    checkSame("bare fetch", f.rowsOpen, static_cast<int>(f.bareOpenRows.back()));

    // scrolling to the last row by the scroll bar
    f.scrollCold.add(userStep(grid, [&] { scroll->setValue(scroll->maximum()); }));
    f.stallScroll.add(g_lastStall);
    for (int i = 0; i < 3; ++i) {
        userStep(grid, [&] { scroll->setValue(0); });
        f.scrollWarm.add(userStep(grid, [&] { scroll->setValue(scroll->maximum()); }));
    }
    userStep(grid, [&] { scroll->setValue(0); });

    // filter row: an article's first 8 characters typed one by one, then "%"
    const QString article = model.displayText(model.rowCount() / 2, articol);
    FilterRowEdit* edit = grid.view()->filterRowHeader()->filterEdit(articol);
    const QString prefix = article.left(8);
    f.firstLetter = prefix.left(1);
    f.pattern = prefix + u'%';
    f.equal = article.toUpper();
    f.filterCold.add(userStep(grid, [&] { type(edit, prefix.at(0)); }));
    f.stallFilterCold.add(g_lastStall);
    f.rowsFirstLetter = shownRows(grid);
    for (qsizetype i = 1; i < prefix.size(); ++i) {
        f.filterLetter.add(userStep(grid, [&] { type(edit, prefix.at(i)); }));
        f.stallFilter.add(g_lastStall);
    }
    f.filterPattern.add(userStep(grid, [&] { type(edit, u'%'); }));
    f.stallFilter.add(g_lastStall);
    f.rowsPattern = shownRows(grid);
    if (model.filterRowText(articol) != f.pattern)
        fail("the filter row holds \"" + model.filterRowText(articol).toStdString() + "\"");
    const auto clear = [&] {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        f.filterClear.add(userStep(grid, [&] { QTest::keyClick(edit, Qt::Key_Backspace); }));
        checkSame("filter cleared", shownRows(grid), f.rowsOpen);
    };
    clear();
    // a whole article in capitals: equality ignoring case, timed at its last keystroke
    for (qsizetype i = 0; i + 1 < f.equal.size(); ++i)
        f.filterLetter.add(userStep(grid, [&] { type(edit, f.equal.at(i)); }));
    f.filterEqual.add(userStep(grid, [&] { type(edit, f.equal.back()); }));
    f.rowsEqual = shownRows(grid);
    clear();

    // header clicks: the first sorts ascending, the next ones toggle
    f.sortFewCold.add(userStep(
        grid, [&] { clickHeader(grid, articol); }, deriving));
    f.stallSortFew.add(g_lastStall);
    if (model.sortKeys() != std::vector<GridModel::SortKey>{{articol, Qt::AscendingOrder}})
        fail("the header click did not sort by articol");
    for (int i = 0; i < 3; ++i) {
        f.sortFewWarm.add(userStep(
            grid, [&] { clickHeader(grid, articol); }, deriving));
        f.stallSortFew.add(g_lastStall);
    }
    f.sortManyCold.add(userStep(
        grid, [&] { clickHeader(grid, codModel); }, deriving));
    f.stallSortMany.add(g_lastStall);
    if (model.sortKeys() != std::vector<GridModel::SortKey>{{codModel, Qt::AscendingOrder}})
        fail("the header click did not sort by cod_model");
    for (int i = 0; i < 3; ++i) {
        f.sortManyWarm.add(userStep(
            grid, [&] { clickHeader(grid, codModel); }, deriving));
        f.stallSortMany.add(g_lastStall);
    }
    checkSame("sorted", shownRows(grid), f.rowsOpen);

    // grouping by partener and back
    f.groupCold.add(userStep(
        grid, [&] { model.groupBy(partener); }, deriving));
    f.stallGroup.add(g_lastStall);
    f.ungroup.add(userStep(
        grid, [&] { model.ungroup(partener); }, deriving));
    f.stallUngroup.add(g_lastStall);
    for (int i = 0; i < 2; ++i) {
        f.groupWarm.add(userStep(
            grid, [&] { model.groupBy(partener); }, deriving));
        f.stallGroup.add(g_lastStall);
        f.ungroup.add(userStep(
            grid, [&] { model.ungroup(partener); }, deriving));
        f.stallUngroup.add(g_lastStall);
    }

    // the export, once: the whole list as the grid shows it, from the frozen copy, on a worker
    if (first) {
        QTemporaryDir folder;
        BackgroundTask exporting;
        f.exportAll.add(userStep(
            grid,
            [&] {
                grid.expandAll();
                exporting.start([source = grid.sheetSource().frozen(), path = folder.filePath("bench.xlsx")] {
                    WorkbookWriter(source).write(path);
                });
            },
            [&] { return exporting.running(); }));
        f.stallExport.add(g_lastStall);
        if (!exporting.succeeded())
            fail("the export failed");
    }

    // refresh with a filter, a sort and a grouping in place: all three are kept
    for (const QChar ch : f.pattern)
        type(edit, ch);
    clickHeader(grid, articol);
    model.groupBy(partener);
    while (deriving()) // the sort and grouping just asked for finish first: their memory is not the refresh's
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (first) {
        f.refreshBaseKiB = startPeak();
    }
    f.refresh.add(userStep(
        grid, [&] { reader.read(true); }, [&] { return reader.reading(); }));
    f.stallRefresh.add(g_lastStall);
    if (first)
        f.refreshPeakKiB = peakSince();
    if (model.filterRowText(articol) != f.pattern || model.groupedColumns() != std::vector<int>{partener})
        fail("the refresh lost the filter or the grouping");
    f.rowsRefresh = model.recordCount();
    checkSame("refresh", f.rowsRefresh, f.rowsPattern);
}

std::string rowsText(int rows) {
    return thousands(rows) + (rows == 1 ? " row" : " rows");
}

struct Row {
    std::string step;
    const Samples* cold;
    const Samples* warm;
    const Samples* stall;
    std::string against;
    const Samples* theirs;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The grid sorts the way its Romanian users read, whatever the locale of whoever runs this;
    // the figures print with a decimal point whatever that locale writes.
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    if (QCollator().locale().name() != QLatin1String("ro_RO"))
        fail("the collation is not Romanian");
    const char* collate = std::setlocale(LC_COLLATE, nullptr);
    if (!collate || std::string(collate).rfind("ro_RO", 0) != 0)
        std::fprintf(stderr, "bench_grid: the process runs in LC_COLLATE=%s, not ro_RO.UTF-8\n",
                     collate ? collate : "?");
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_grid <conninfo> <rows> [runs]\n");
        return 2;
    }
    const char* info = argv[1];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    Connection bare(info);
    const QString conninfo = QString::fromUtf8(info);

    StallProbe probe;
    g_probe = &probe;
    Figures f;
    for (int run = 0; run < runs; ++run)
        sequence(conninfo, bare.conn, f, run == 0);
    const size_t textBytes = copyBytes(bare.conn);
    const auto distinct = [&](const char* column) {
        const std::string sql =
            std::string("select count(distinct ") + column + ") from view_intrari_unitati";
        PGresult* r = PQexec(bare.conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
            fail("\"" + sql + "\": " + PQresultErrorMessage(r));
        const long long count = std::atoll(PQgetvalue(r, 0, 0));
        PQclear(r);
        return thousands(count);
    };

    // The server's answers, each asked three times, each as many rows as the grid showed.
    const auto server = [&](const char* what, int gridRows, const std::string& sql,
                            const std::vector<QByteArray>& params = {}) {
        Samples s;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            const size_t rows = bareFetch(bare.conn, sql, params);
            s.add(msSince(t));
            checkSame(what, gridRows, static_cast<int>(rows));
        }
        return s;
    };
    const std::string q = Query;
    const Samples& serverOpen = f.bareOpen;
    const Samples& serverOpenCpu = f.bareOpenCpu;
    const Samples serverFirstLetter =
        server("server equality, first letter", f.rowsFirstLetter, q + " where lower(articol) = lower($1)",
               {f.firstLetter.toUtf8()});
    const Samples serverPattern =
        server("server ilike", f.rowsPattern, q + " where articol ilike $1", {f.pattern.toUtf8()});
    const Samples serverEqual =
        server("server equality", f.rowsEqual, q + " where lower(articol) = lower($1)", {f.equal.toUtf8()});
    const Samples serverSortFew =
        server("server order by articol", f.rowsOpen, q + " order by articol" + Collate);
    const Samples serverSortMany =
        server("server order by cod_model", f.rowsOpen, q + " order by cod_model" + Collate);
    const Samples serverRefresh =
        server("server refresh", f.rowsRefresh,
               q + " where articol ilike $1 order by partener" + Collate + ", articol" + Collate,
               {f.pattern.toUtf8()});

    const size_t rows = static_cast<size_t>(f.rowsOpen);
    const std::string n = thousands(static_cast<long long>(rows));
    const std::string p = "`" + f.pattern.toStdString() + "`";
    std::vector<Row> table = {
        {"open, first in the process or after the last grid closed (no earlier result): query, grid, paint",
         &f.open, nullptr, &f.stallOpen, "bare libpq single-row fetch, just before each open", &serverOpen},
        {"  of which the fetch into column storage (on the worker)", &f.openFetch, nullptr, nullptr, "",
         nullptr},
        {"  the open's client processor time, every thread (the wait included)", &f.openCpu, nullptr, nullptr,
         "the bare fetch's client processor time", &serverOpenCpu},
        {"refresh (`PgQuery::refresh`, `ListGrid::setData`, paint) keeping filter " + p +
             ", sort by `articol`, grouping by `partener`",
         &f.refresh, nullptr, &f.stallRefresh, "server re-query: `ilike`, `ORDER BY partener, articol`",
         &serverRefresh},
        {"filter row keystroke: cold = the 1st letter after the open, warm = each further letter "
         "(equality, " +
             rowsText(f.rowsFirstLetter) + " after the 1st)",
         &f.filterCold, &f.filterLetter, &f.stallFilterCold, "server re-query: `lower(articol) = lower($1)`",
         &serverFirstLetter},
        {"filter row keystroke: the `%` completing " + p + " (" + rowsText(f.rowsPattern) + ")", nullptr,
         &f.filterPattern, &f.stallFilter, "server re-query: `ilike`", &serverPattern},
        {"filter row keystroke: the last letter of a whole article typed in capitals (" +
             rowsText(f.rowsEqual) + ")",
         nullptr, &f.filterEqual, nullptr, "server re-query: `lower(articol) = lower($1)`", &serverEqual},
        {"filter row cleared: the Backspace after Ctrl+A (" + n + " rows)", nullptr, &f.filterClear, nullptr,
         "", nullptr},
        {"header click: sort by `articol` (" + distinct("articol") + " distinct values)", &f.sortFewCold,
         &f.sortFewWarm, &f.stallSortFew, "server `ORDER BY articol`", &serverSortFew},
        {"header click: sort by `cod_model` (" + distinct("cod_model") + " distinct values)", &f.sortManyCold,
         &f.sortManyWarm, &f.stallSortMany, "server `ORDER BY cod_model`", &serverSortMany},
        {"group by `partener` (`GridModel::groupBy`; groups collapsed)", &f.groupCold, &f.groupWarm,
         &f.stallGroup, "", nullptr},
        {"ungroup `partener` (`GridModel::ungroup`)", nullptr, &f.ungroup, &f.stallUngroup, "", nullptr},
        {"export of the whole list to a workbook (frozen copy taken, written on a worker), once",
         &f.exportAll, nullptr, &f.stallExport, "", nullptr},
        {"scroll bar set to its end (last row): cold = first after the open, warm = again from the top",
         &f.scrollCold, &f.scrollWarm, &f.stallScroll, "", nullptr},
    };

    std::printf("\n### %s rows\n\n", n.c_str());
    std::printf(
        "| step | cold: min / median (runs) | warm: min / median (samples) | window-thread stall, worst | "
        "compared with (server, warm) | its min / median | ratio, median |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : table) {
        const Samples* ours = r.cold ? r.cold : r.warm;
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.step.c_str(),
                    r.cold ? minMedian(*r.cold).c_str() : "", r.warm ? minMedian(*r.warm).c_str() : "",
                    r.stall && !r.stall->empty() ? fmtMs(r.stall->max()).c_str() : "", r.against.c_str(),
                    r.theirs ? minMedian(*r.theirs).c_str() : "",
                    r.theirs && ours ? ratio(*r.theirs, *ours).c_str() : "");
    }
    const double peakMiB = static_cast<double>(f.peakKiB - f.baseKiB) / 1024.0;
    const double textMiB = static_cast<double>(textBytes) / 1048576.0;
    std::printf(
        "\nEach grid time runs from the user's action (a key event sent to the filter row's editor, a mouse "
        "click on the header section, the scroll bar's new value, a grouping call) through the events it "
        "posted to the end of `QWidget::grab()` of the whole 787 x 453 grid. Cold: one figure per whole "
        "sequence on a fresh query and grid (%d runs), never a best of. Warm: the same step repeated on the "
        "same grid. The server's figures are bare libpq single-row fetches of the same rows, each checked "
        "to return as many rows as the grid shows, sorted with the `ro-RO-x-icu` collation.\n",
        runs);
    std::printf(
        "\nTimes in ms. Ratio = the server's median / the grid's median (cold where there is one); above 1 "
        "the grid is faster. Peak memory during the first open: %.1f MiB above %.1f MiB at start; the "
        "result as text (COPY) is %.1f MiB. Peak during the first refresh (the old and the new result alive "
        "together): %.1f MiB above %.1f MiB before it, %.2fx the result's text.\n",
        peakMiB, static_cast<double>(f.baseKiB) / 1024.0, textMiB,
        static_cast<double>(f.refreshPeakKiB - f.refreshBaseKiB) / 1024.0,
        static_cast<double>(f.refreshBaseKiB) / 1024.0,
        static_cast<double>(f.refreshPeakKiB - f.refreshBaseKiB) / 1024.0 / textMiB);
    std::printf(
        "\nWindow-thread stall: the longest gap between two ticks of a 5 ms timer on the window thread "
        "(or between the step's start or end and a tick) during the step, worst over every sample; "
        "the paint that shows the result is part of it.\n");
    // One line for scripts/bench's table across sizes.
    std::printf("summary | %s | %s | %s | %s / %s | %s / %s | %s / %s | %.1f MiB / %.1f MiB |\n", n.c_str(),
                fmtMs(f.open.median()).c_str(), fmtMs(serverOpen.median()).c_str(),
                fmtMs(f.filterCold.median()).c_str(), fmtMs(f.filterPattern.median()).c_str(),
                fmtMs(f.sortFewCold.median()).c_str(), fmtMs(f.sortFewWarm.median()).c_str(),
                fmtMs(f.sortManyCold.median()).c_str(), fmtMs(f.sortManyWarm.median()).c_str(), peakMiB,
                textMiB);
    return 0;
}
