#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <cstddef>

// The least a client can do to read a list, to set an open against. Each read touches every
// byte it receives once and keeps nothing; any result other than the expected one aborts, so
// an error never passes for a fast empty answer.
struct ReadFigures {
    double wallMs = 0;
    double cpuMs = 0; // this process's, every thread
    size_t bytes = 0; // what the server sent as values or COPY text
    size_t rows = 0;
    double firstRowMs = 0; // from sending the query to its first COPY row in hand
};

// A list's SQL text as the program wraps it: up to its last token, without the ";" and
// comments after it (data/pg_query.cpp keeps that step to itself).
QByteArray listQuery(const QString& sql);

// COPY (<query>) TO STDOUT, read with libpq's blocking calls.
ReadFigures bareCopy(PGconn* conn, const QByteArray& query);
// The program's own single message for a list: its settings, the fields (LIMIT 0), the COPY.
ReadFigures programMessage(PGconn* conn, const QByteArray& query);
// The rows in single-row mode: what a client reading row results pays.
ReadFigures singleRowFetch(PGconn* conn, const QByteArray& query);

class PgQuery;
// The data layer's read of a window's query alone, on the calling thread, no window: into a
// store that moves as it grows, or (told) a stable one told of its rows as they arrive, each
// count looked at as a grid's reader would (firstRowMs: when the first rows were told).
ReadFigures dataLayerRead(const PgQuery& query, bool told);
