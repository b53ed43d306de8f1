#pragma once

#include "data/column_store.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class CancelWatch;
class RowFiler;
class PgConnection;
struct pg_conn;

// A read-only query: its SQL text with named parameters (":pName"), the columns it binds by
// name and kind, and its rows in column storage. Rows are fetched a few at a time straight
// into the columns, so a large result is never held twice; a query without parameters (a
// list) is read as COPY text, a query with them (or a list where COPY is refused) one row
// result at a time. No read leaves state on the server for a later one (no prepared
// statement, no session setting), so every query works through a pooler.
class PgQuery {
public:
    PgQuery(QString name, PgConnection& connection, QString sql, std::vector<BoundColumn> columns);
    PgQuery(const PgQuery&) = delete;
    PgQuery& operator=(const PgQuery&) = delete;

    const QString& name() const { return m_name; }
    const QString& sql() const { return m_sql; }
    PgConnection& connection() const { return m_connection; }
    const std::vector<BoundColumn>& boundColumns() const { return m_columns; }

    // Every parameter is a string; a parameter never set is sent as null.
    void setParam(const QString& name, const QString& value);

    // Opening an open query does nothing; closing a closed one does nothing.
    void open();
    void close();
    // Runs the query again; on failure the rows it held stay as they were.
    void refresh();

    // Reading beside the window thread: fetchRows() reads a fresh result, on any thread,
    // without touching the rows the query holds (sizeLike, an earlier result, only sizes the
    // new one); the window thread then hands the result to setRows(). A cancel of the current
    // task asks the server to stop and raises TaskCancelled within a second.
    //
    // With rowsArrived, the store is made stable (ColumnStore::makeStable) and rowsArrived is
    // called on the reading thread after each batch of whole rows is filed, the first as soon
    // as the first rows are in, with the store and how many whole rows it holds: another thread
    // handed that count (through a queued signal or a mutex) may read those rows while the
    // read goes on (see ColumnStore). Calls come often (after every 64 KiB of COPY text, or
    // 4,096 row results, and whenever the next rows are not in yet), each with a count above
    // the last, the last with the whole result's; the caller throttles what it passes on. None
    // comes after a Cancel. A read that fails after telling rows still fails: the rows told
    // are then no result. An exception rowsArrived throws ends the read as a failure does. A
    // COPY refused before its first row reads again row by row, into a fresh store. Where
    // the store cannot be made stable (see ColumnStore::makeStable), rowsArrived is never
    // called: the result comes whole, as without it.
    using RowsArrived = std::function<void(const std::shared_ptr<const ColumnStore>& store, size_t rows)>;
    ColumnStorePtr fetchRows(const ColumnStorePtr& sizeLike, const RowsArrived& rowsArrived = {}) const;
    void setRows(ColumnStorePtr rows);
    // The last result, or the one before a close while something still shows it.
    ColumnStorePtr sizeHint() const { return m_rows ? m_rows : m_sizeHint.lock(); }

    bool active() const { return m_active; }
    size_t recordCount() const { return m_rows ? m_rows->rowCount() : 0; }
    ColumnStorePtr rows() const { return m_rows; }

    // The first row's value of a bound column.
    QString asText(const QString& column) const;
    int asInteger(const QString& column) const;
    bool isNull(const QString& column) const;

private:
    struct ReadOutcome;
    // Tells rowsArrived of rows filed since it last told; empty without a rowsArrived.
    using Teller = std::function<void()>;
    ReadOutcome read(pg_conn* conn, const std::vector<const char*>& parameters,
                     const ColumnStorePtr& sizeLike, std::shared_ptr<ColumnStore>& store, CancelWatch& cancel,
                     const RowsArrived& rowsArrived) const;
    ReadOutcome readRows(pg_conn* conn, const std::vector<const char*>& parameters, ColumnStore& store,
                         CancelWatch& cancel, const Teller& tell) const;
    std::optional<ReadOutcome> bindListFields(pg_conn* conn, CancelWatch& cancel, std::vector<int>& fieldOf,
                                              int& fieldCount) const;
    ReadOutcome copyRows(pg_conn* conn, ColumnStore& store, CancelWatch& cancel, const Teller& tell) const;
    int copyLines(pg_conn* conn, RowFiler& filer, CancelWatch& cancel, const Teller& tell) const;
    const Column& currentColumn(const QString& column) const;

    QString m_name;
    PgConnection& m_connection;
    QString m_sql;
    QByteArray m_statement;            // the text with $n in place of :pName
    std::vector<QString> m_paramOrder; // parameter name of each $n
    std::map<QString, QString> m_params;
    std::vector<BoundColumn> m_columns;
    ColumnStorePtr m_rows;
    // The last result, while someone (a grid) still shows it: the size to expect next time.
    std::weak_ptr<const ColumnStore> m_sizeHint;
    bool m_active = false;
};

// Rewrites ":name" outside quotes and comments to "$n"; "::" casts stay. Returns the names
// in $n order (a name used twice gets one number).
QByteArray rewriteNamedParameters(const QString& sql, std::vector<QString>& names);
// A list's statement without what may follow its last token (blanks, semicolons, comments).
QByteArray listStatement(const QByteArray& sql);
// The one simple-protocol message a list without parameters is read with.
QByteArray listReadMessage(const QByteArray& statement);
