// Measures the list grid on a view of N rows shaped like the available-units view, each
// step against what it replaces: the open against a bare libpq single-row fetch of the same
// query, filtering and sorting in the grid against asking the server again, and the memory
// the rows take against the size of the result as text.
//
//   bench_grid <conninfo> <rows>     (scripts/bench builds the view and passes both)
#include "data/pg_connection.h"
#include "data/pg_query.h"
#include "lists/grid/grid_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <libpq-fe.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

namespace {

const char* const Query = "select * from view_intrari_unitati";
volatile size_t g_sink = 0;

struct Connection {
    PGconn* conn;
    explicit Connection(const char* info)
        : conn(PQconnectdb(info)) {
        if (PQstatus(conn) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(conn));
            std::exit(1);
        }
    }
    ~Connection() { PQfinish(conn); }
};

// Every row in single-row mode, each value touched once: the least any client can do.
size_t bareFetch(PGconn* conn, const char* sql, int nParams = 0, const char* const* params = nullptr) {
    PQsendQueryParams(conn, sql, nParams, nullptr, params, nullptr, nullptr, 0);
    PQsetSingleRowMode(conn);
    size_t rows = 0, bytes = 0;
    while (PGresult* r = PQgetResult(conn)) {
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
    PQclear(start);
    size_t bytes = 0;
    char* buffer = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(conn, &buffer, 0)) > 0) {
        bytes += static_cast<size_t>(n);
        PQfreemem(buffer);
    }
    while (PGresult* r = PQgetResult(conn))
        PQclear(r);
    return bytes;
}

double g_lastCpuMs = 0;

double ms(const std::function<void()>& step) {
    QElapsedTimer t;
    const std::clock_t cpu = std::clock();
    t.start();
    step();
    g_lastCpuMs = static_cast<double>(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Best of a few runs: the figure least disturbed by the rest of the machine.
double best(int runs, const std::function<void()>& step) {
    double b = 1e300;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, ms(step));
    return b;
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

void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void row(const char* what, double ours, const char* against, double theirs) {
    std::printf("| %-34s | %10.1f | %-36s | %10.1f | %7.2f |\n", what, ours, against, theirs, theirs / ours);
}

std::vector<BoundColumn> columns() {
    using K = ColumnKind;
    return {{QStringLiteral("data_doc"), K::Date, 0},   {QStringLiteral("tip_doc"), K::Text, 7},
            {QStringLiteral("nr_doc"), K::Text, 15},    {QStringLiteral("scv"), K::Integer, 0},
            {QStringLiteral("articol"), K::Text, 200},  {QStringLiteral("cant"), K::Float, 0},
            {QStringLiteral("cant_sold"), K::Float, 0}, {QStringLiteral("partener"), K::Text, 100},
            {QStringLiteral("cod_model"), K::Memo, 0}};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_grid <conninfo> <rows>\n");
        return 2;
    }
    const char* info = argv[1];
    Connection bare(info);
    const QString conninfo = QString::fromUtf8(info);

    PgConnection con(QStringLiteral("conTiv"));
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
    PgQuery query(QStringLiteral("dsNealocate"), con, QString::fromLatin1(Query), columns());
    GridModel model;
    model.setColumns({{QStringLiteral("articol"), 350},
                      {QStringLiteral("cod_model"), 71},
                      {QStringLiteral("cant_sold"), 61},
                      {QStringLiteral("data_doc"), 57},
                      {QStringLiteral("tip_doc"), 55},
                      {QStringLiteral("nr_doc"), 100},
                      {QStringLiteral("scv"), 30},
                      {QStringLiteral("cant"), 40},
                      {QStringLiteral("partener"), 100}});
    con.connect();

    const size_t textBytes = copyBytes(bare.conn);
    const long baseKiB = statusKiB("VmRSS:");
    resetPeak();
    double fetchOnly = 0;
    double open = ms([&] {
        fetchOnly = ms([&] { query.open(); });
        model.setData(query.rows());
    });
    const long peakKiB = statusKiB("VmHWM:");
    const size_t rows = query.recordCount();
    const double floorOpen = best(3, [&] { bareFetch(bare.conn, Query); });
    const double floorCpu = g_lastCpuMs; // of the last run
    double openCpu = 1e300;
    // again with the server's caches as warm as for the floor; the best of three counts
    for (int i = 0; i < 3; ++i) {
        query.close();
        double f = 0;
        const double o = ms([&] {
            f = ms([&] { query.open(); });
            openCpu = std::min(openCpu, g_lastCpuMs);
            model.setData(query.rows());
        });
        if (o < open) {
            open = o;
            fetchOnly = f;
        }
    }

    const int articol = model.columnIndex(QStringLiteral("articol"));
    const int dataDoc = model.columnIndex(QStringLiteral("data_doc"));
    const int partener = model.columnIndex(QStringLiteral("partener"));
    const QString someArticle = model.displayText(static_cast<int>(rows / 2), articol);
    const QByteArray someArticleUtf8 = someArticle.toUtf8();
    const QString prefix = someArticle.left(8);
    const QByteArray pattern = (prefix + u'%').toUtf8();

    const double filterPattern = best(3,
                                      [&] {
                                          model.setFilterRowText(articol, prefix + u'%');
                                          model.setFilterRowText(articol, QString());
                                      }) /
                                 2;
    const double filterEqual = best(3,
                                    [&] {
                                        model.setFilterRowText(articol, someArticle.toUpper());
                                        model.setFilterRowText(articol, QString());
                                    }) /
                               2;
    const char* p1[] = {pattern.constData()};
    const double serverPattern = best(
        3, [&] { bareFetch(bare.conn, "select * from view_intrari_unitati where articol ilike $1", 1, p1); });
    const char* p2[] = {someArticleUtf8.constData()};
    const double serverEqual = best(3, [&] {
        bareFetch(bare.conn, "select * from view_intrari_unitati where lower(articol) = lower($1)", 1, p2);
    });

    const double sortOne = best(3, [&] {
        model.sortClick(articol, Qt::NoModifier);
        model.setSortKeys({});
    });
    const double sortTwo = best(3, [&] {
        model.sortClick(articol, Qt::NoModifier);
        model.sortClick(dataDoc, Qt::ShiftModifier);
        model.setSortKeys({});
    });
    const double serverSortOne =
        best(2, [&] { bareFetch(bare.conn, "select * from view_intrari_unitati order by articol"); });
    const double serverSortTwo = best(
        2, [&] { bareFetch(bare.conn, "select * from view_intrari_unitati order by articol, data_doc"); });
    const double group = best(3, [&] {
        model.groupBy(partener);
        model.ungroup(partener);
    });

    std::printf("\n%zu rows; result as text (COPY): %.1f MiB\n\n", rows,
                static_cast<double>(textBytes) / 1048576.0);
    std::printf("| %-34s | %10s | %-36s | %10s | %7s |\n", "grid step", "ms", "compared with", "ms", "ratio");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(12, '-').c_str(),
                std::string(38, '-').c_str(), std::string(12, '-').c_str(), std::string(9, '-').c_str());
    row("open into the model", open, "bare libpq single-row fetch", floorOpen);
    row("  of which the query's fetch", fetchOnly, "bare libpq single-row fetch", floorOpen);
    row("filter keystroke: pattern", filterPattern, "server re-query (ilike)", serverPattern);
    row("filter keystroke: equality", filterEqual, "server re-query (lower =)", serverEqual);
    row("sort by articol", sortOne, "server ORDER BY articol", serverSortOne);
    row("sort by articol, data_doc", sortTwo, "server ORDER BY articol, data_doc", serverSortTwo);
    row("group by partener (and back)", group, "-", group);
    std::printf(
        "\nprocessor time of the client alone: open %.1f ms, bare fetch %.1f ms (the rest is the server)\n",
        openCpu, floorCpu);
    std::printf("ratio = compared / grid (above 1: the grid is faster). Open: floor / grid.\n");
    std::printf("peak memory during the open: %.1f MiB above %.1f MiB at start; %.2f x the text size\n",
                static_cast<double>(peakKiB - baseKiB) / 1024.0, static_cast<double>(baseKiB) / 1024.0,
                static_cast<double>(peakKiB - baseKiB) * 1024.0 / static_cast<double>(textBytes));
    std::printf("rows kept in column storage: %.1f MiB\n",
                static_cast<double>(query.rows()->bytes()) / 1048576.0);
    return 0;
}
