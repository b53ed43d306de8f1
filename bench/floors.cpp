/*
 * Times several ways of reading one list's rows, so that a window's open can be set against them.
 * Query texts are built before the clock starts; a shared timing wrapper then runs the read and
 * fills in wall time, CPU time, bytes and rows. The two COPY reads share one result loop, which
 * hands the COPY's data to a line reader. The libpq reads drain their connection to its last
 * result, so the next read can use the same one. An unexpected result ends the program through
 * fail().
 */
#include "bench/floors.h"

#include "bench/bench_util.h"
#include "bench/process_figures.h"
#include "data/pg_query.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Volatile, so the byte counts added here by timed() count as used and the reads' work cannot be
// dropped as dead code.
volatile size_t g_sink = 0;

std::string resultText(PGresult* r) {
    return std::string(PQresStatus(PQresultStatus(r))) + ": " + PQresultErrorMessage(r);
}

// The COPY's lines, each byte looked at once (its newlines counted), nothing kept.
void readCopy(PGconn* conn, ReadFigures& f, const QElapsedTimer& sent) {
    char* line = nullptr;
    int n = 0;
    size_t newlines = 0;
    // With 0 as its last argument the call blocks until a whole row is there. It returns the row's
    // length, -1 at the end of the COPY or -2 on an error.
    while ((n = PQgetCopyData(conn, &line, 0)) > 0) {
        if (f.rows == 0)
            f.firstRowMs = msSince(sent);
        f.bytes += static_cast<size_t>(n);
        newlines += static_cast<size_t>(std::count(line, line + n, '\n'));
        ++f.rows;
        PQfreemem(line);
    }
    if (n == -2)
        fail(std::string("the COPY failed: ") + PQerrorMessage(conn));
    // Text COPY writes a newline inside a value as a backslash and an n, so a row holds one real
    // newline, its last byte.
    if (newlines != f.rows)
        fail("the COPY sent " + std::to_string(newlines) + " line ends for " + std::to_string(f.rows) +
             " rows");
}

// Every result of the command sent: rows without a body (the settings, the fields), one COPY,
// then its end.
void readResults(PGconn* conn, ReadFigures& f, const QElapsedTimer& sent) {
    int copies = 0;
    // Must run until null: libpq refuses a new command while results are pending. After the COPY's
    // data, its closing status arrives here as PGRES_COMMAND_OK.
    while (PGresult* raw = PQgetResult(conn)) {
        const PgResult r(raw);
        switch (PQresultStatus(raw)) {
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
            break;
        case PGRES_COPY_OUT:
            ++copies;
            readCopy(conn, f, sent);
            break;
        default:
            fail("the list's read returned " + resultText(raw));
        }
    }
    if (copies != 1)
        fail("the list's read sent " + std::to_string(copies) + " COPY results");
}

template <class Read>
ReadFigures timed(Read&& read) {
    ReadFigures f;
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuMs();
    read(f, clock);
    f.cpuMs = cpuMs() - cpuStart;
    f.wallMs = msSince(clock);
    g_sink = g_sink + f.bytes;
    return f;
}

} // namespace

QByteArray listQuery(const QString& sql) {
    std::vector<QString> names;
    const QByteArray statement = rewriteNamedParameters(sql, names);
    if (!names.empty())
        fail("a list's query takes no parameters");
    return listStatement(statement);
}

ReadFigures bareCopy(PGconn* conn, const QByteArray& query) {
    // The newline keeps a "--" comment on the query's last line from swallowing the closing
    // bracket.
    const QByteArray sql = "COPY (" + query + "\n) TO STDOUT";
    return timed([&](ReadFigures& f, const QElapsedTimer& sent) {
        if (!PQsendQuery(conn, sql.constData()))
            fail(std::string("cannot send the COPY: ") + PQerrorMessage(conn));
        readResults(conn, f, sent);
    });
}

ReadFigures programMessage(PGconn* conn, const QByteArray& query) {
    const QByteArray message = listReadMessage(query);
    return timed([&](ReadFigures& f, const QElapsedTimer& sent) {
        if (!PQsendQuery(conn, message.constData()))
            fail(std::string("cannot send the list's message: ") + PQerrorMessage(conn));
        readResults(conn, f, sent);
    });
}

ReadFigures dataLayerRead(const PgQuery& query, bool told) {
    return timed([&](ReadFigures& f, const QElapsedTimer& sent) {
        size_t lastTold = 0;
        const PgQuery::RowsArrived tell = [&](const ColumnStorePtr&, size_t rows) {
            // lastTold stays 0 until rows are told, so a first call with 0 rows does not fix the
            // time.
            if (lastTold == 0)
                f.firstRowMs = msSince(sent);
            lastTold = rows;
        };
        const ColumnStorePtr rows = query.fetchRows(nullptr, told ? tell : PgQuery::RowsArrived());
        f.rows = rows->rowCount();
        f.bytes = rows->bytes();
        if (told && lastTold != f.rows)
            fail("the read told " + std::to_string(lastTold) + " rows of " + std::to_string(f.rows));
    });
}

ReadFigures singleRowFetch(PGconn* conn, const QByteArray& query) {
    return timed([&](ReadFigures& f, const QElapsedTimer&) {
        // Single-row mode has to be chosen straight after sending, before the first PQgetResult.
        if (!PQsendQuery(conn, query.constData()) || !PQsetSingleRowMode(conn))
            fail(std::string("cannot send the query in single-row mode: ") + PQerrorMessage(conn));
        while (PGresult* raw = PQgetResult(conn)) {
            const PgResult r(raw);
            const ExecStatusType status = PQresultStatus(raw);
            // Three rows come as three one-row results and then an empty PGRES_TUPLES_OK; an empty
            // list gives that last one alone.
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK)
                fail("the single-row fetch returned " + resultText(raw));
            for (int i = 0; i < PQntuples(raw); ++i, ++f.rows)
                for (int c = 0; c < PQnfields(raw); ++c)
                    f.bytes += static_cast<size_t>(PQgetlength(raw, i, c));
        }
    });
}
