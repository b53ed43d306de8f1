#include "data/pg_query.h"

#include "data/app_error.h"
#include "data/pg_connection.h"
#include "data/row_filer.h"
#include "data/task_control.h"

#include <libpq-fe.h>

#include "platform/platform.h"

#include <array>
#include <cstring>
#include <optional>

#include <algorithm>
#include <chrono>

namespace {

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Type OIDs from the server's catalogue (pg_type.dat); stable across versions.
enum : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    NumericOid = 1700,
    ByteaOid = 17,
    NameOid = 19,
};

QString kindNameOfType(Oid type) {
    switch (type) {
    case BoolOid:
        return columnKindName(ColumnKind::Boolean);
    case Int2Oid:
    case Int4Oid:
        return columnKindName(ColumnKind::Integer);
    case Int8Oid:
        return QStringLiteral("LargeInt");
    case TextOid:
        return columnKindName(ColumnKind::Memo);
    case BpcharOid:
    case VarcharOid:
    case NameOid:
        return columnKindName(ColumnKind::Text);
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return columnKindName(ColumnKind::Float);
    case DateOid:
        return columnKindName(ColumnKind::Date);
    case TimeOid:
        return QStringLiteral("Time");
    case TimestampOid:
    case TimestamptzOid:
        return columnKindName(ColumnKind::DateTime);
    case ByteaOid:
        return QStringLiteral("Blob");
    default:
        return QStringLiteral("Unknown");
    }
}

bool typeSuits(ColumnKind kind, Oid type) {
    return kindNameOfType(type) == columnKindName(kind);
}

} // namespace

QByteArray rewriteNamedParameters(const QString& sql, std::vector<QString>& names) {
    QString out;
    out.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') { // quoted literal or identifier: copied as it stands
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u':' && i + 1 < sql.size() && sql[i + 1] == u':') {
            out += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && i + 1 < sql.size() && isIdentifierChar(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < sql.size() && isIdentifierChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            auto it = std::find_if(names.begin(), names.end(), [&](const QString& n) {
                return n.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (it == names.end())
                it = names.insert(names.end(), name);
            out += u'$' + QString::number(it - names.begin() + 1);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out.toUtf8();
}

PgQuery::PgQuery(QString name, PgConnection& connection, QString sql, std::vector<BoundColumn> columns)
    : m_name(std::move(name))
    , m_connection(connection)
    , m_sql(std::move(sql))
    , m_columns(std::move(columns)) {
    m_statement = rewriteNamedParameters(m_sql, m_paramOrder);
}

void PgQuery::setParam(const QString& name, const QString& value) {
    if (std::none_of(m_paramOrder.begin(), m_paramOrder.end(),
                     [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; }))
        throw AppError(m_name + QStringLiteral(": Parameter '") + name + QStringLiteral("' not found"));
    m_params[name.toLower()] = value;
}

void PgQuery::open() {
    if (m_active)
        return;
    setRows(fetchRows(sizeHint()));
}

void PgQuery::close() {
    m_active = false;
    m_rows.reset();
}

void PgQuery::refresh() {
    setRows(fetchRows(sizeHint()));
}

using Clock = std::chrono::steady_clock;

// The user's Cancel as a read sees it. The server is asked to stop the query with libpq's
// cancel object, sent from a thread of its own because that call has no time-out: a frozen
// server must not hold the read. The read then drains what the server still sends, filing
// none of it; should the server not end the query within the grace period, the read gives
// up. Either way the connection is dropped afterwards: a request still on its way must not
// reach the next query sent on it.
class CancelWatch {
public:
    explicit CancelWatch(PGconn* conn)
        : m_conn(conn)
        , m_control(TaskControl::current()) {}

    bool cancelled() const { return m_control && m_control->cancelled(); }
    bool requestSent() const { return m_requested; }

    // Once the user cancelled: sends the server its cancel request (the first time), and
    // tells whether the grace period to end the query is over.
    bool requestAndCheckGrace() {
        if (!cancelled())
            return false;
        if (!m_requested) {
            m_requested = true;
            m_since = Clock::now();
            request();
        }
        return Clock::now() - m_since > std::chrono::milliseconds(700);
    }

private:
    void request() const {
        std::shared_ptr<PGcancel> cancel(PQgetCancel(m_conn), PQfreeCancel);
        if (!cancel)
            return;
        platform::runDetached([cancel] {
            std::array<char, 256> error{};
            PQcancel(cancel.get(), error.data(), static_cast<int>(error.size()));
        });
    }

    PGconn* m_conn;
    const TaskControl* m_control;
    bool m_requested = false;
    Clock::time_point m_since;
};

namespace {

// Waits until ready() says enough of the server's answer is in, so that a server that stops
// answering fails the query after the connection's read time-out instead of freezing for
// good; it looks at the Cancel between short waits.
template <class Ready>
void awaitInput(PGconn* conn, int timeoutSeconds, const PgConnection& connection, CancelWatch& cancel,
                Ready ready) {
    if (ready())
        return; // the usual case in the middle of a result: the next row is already here
    const int socket = PQsocket(conn);
    Clock::time_point heard = Clock::now();
    for (;;) {
        if (cancel.requestAndCheckGrace())
            throw TaskCancelled();
        platform::SystemError error;
        const int readable = platform::waitReadable(socket, 100, error);
        if (readable < 0)
            throw AppError(QString::fromStdString(error.message));
        if (readable == 0) {
            if (Clock::now() - heard >= std::chrono::seconds(timeoutSeconds))
                throw AppError(
                    QStringLiteral("The server did not answer within %1 seconds").arg(timeoutSeconds));
            continue;
        }
        heard = Clock::now();
        if (!PQconsumeInput(conn))
            throw AppError(connection.lastError());
        if (ready())
            return;
    }
}

void awaitResult(PGconn* conn, int timeoutSeconds, const PgConnection& connection, CancelWatch& cancel) {
    awaitInput(conn, timeoutSeconds, connection, cancel, [conn] { return !PQisBusy(conn); });
}

} // namespace

namespace {

// The parameters in $n order as the C client takes them: UTF-8, null where never set.
struct SentParameters {
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
};

SentParameters sentParameters(const QString& query, const std::vector<QString>& order,
                              const std::map<QString, QString>& params) {
    SentParameters sent;
    sent.values.reserve(order.size());
    for (const QString& name : order) {
        const auto it = params.find(name.toLower());
        if (it != params.end() && it->second.contains(QChar(0)))
            throw AppError(query + QStringLiteral(": Parameter '") + name +
                           QStringLiteral("' holds a NUL character, which a database text cannot hold"));
        sent.values.push_back(it == params.end() ? QByteArray() : it->second.toUtf8());
        sent.pointers.push_back(it == params.end() ? nullptr : sent.values.back().constData());
    }
    return sent;
}

// The result field of each bound column, checked by name and kind on the first result the
// server sends; the failure's text when one is missing or of another kind.
std::optional<QString> bindFields(const QString& query, const std::vector<BoundColumn>& columns,
                                  const PGresult* result, std::vector<int>& fieldOf) {
    fieldOf.reserve(columns.size());
    for (const BoundColumn& bound : columns) {
        int field = -1;
        for (int f = 0; f < PQnfields(result) && field < 0; ++f) {
            if (QString::fromUtf8(PQfname(result, f)).compare(bound.name, Qt::CaseInsensitive) == 0)
                field = f;
        }
        if (field < 0)
            return query + QStringLiteral(": Field '") + bound.name + QStringLiteral("' not found");
        const Oid type = PQftype(result, field);
        if (!typeSuits(bound.kind, type))
            return query + QStringLiteral(": Type mismatch for field '") + bound.name +
                   QStringLiteral("', expecting: ") + columnKindName(bound.kind) +
                   QStringLiteral(" actual: ") + kindNameOfType(type);
        fieldOf.push_back(field);
    }
    return std::nullopt;
}

// The text of a failed command's result (or of the connection's last error).
QString resultFailure(const PGresult* result, const PgConnection& connection) {
    const QString text = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : QString();
    return text.isEmpty() ? connection.lastError() : text;
}

// A server that does not offer COPY to its clients (or a proxy in front of it that does not
// speak it) says so with one of these; the rows are then read one at a time.
bool refusesCopy(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return false;
    const QByteArray code(state);
    return code.startsWith("0A") || code == "42501";
}

// Reads every result of the command sent, so that the connection is free for the next one;
// returns the first.
Result allResults(PGconn* conn, const PgConnection& connection, CancelWatch& cancel) {
    Result first;
    for (;;) {
        awaitResult(conn, connection.readTimeout(), connection, cancel);
        Result next(PQgetResult(conn));
        if (!next)
            return first;
        if (!first)
            first = std::move(next);
    }
}

// Session settings that the decoding of a result relies on (ISO dates, every digit of a
// float), as the read's first statement. Set only for the transaction that reads, so that
// nothing is left behind on a server session a pooler hands on to others.
constexpr const char* ReadSettings =
    "SELECT set_config('DateStyle', 'ISO, YMD', true), set_config('extra_float_digits', '3', true)";

// The rows of a result into the store's columns, from the fields fieldOf names.
void fileRows(const PGresult& rows, const std::vector<int>& fieldOf, ColumnStore& store) {
    auto* r = const_cast<PGresult*>(&rows); // libpq's getters take no const
    for (int row = 0; row < PQntuples(r); ++row) {
        for (size_t c = 0; c < fieldOf.size(); ++c) {
            const int f = fieldOf[c];
            const bool null = PQgetisnull(r, row, f);
            store.column(c).append(null ? nullptr : PQgetvalue(r, row, f),
                                   static_cast<size_t>(PQgetlength(r, row, f)));
        }
        store.commitRow();
    }
}

struct CopyLineFree {
    void operator()(char* line) const { PQfreemem(line); }
};

void reportRows(TaskControl* control, size_t received) {
    if (control && (received & 1023) == 1) {
        control->setPhase(TaskControl::Phase::Reading);
        control->setProgress(received);
    }
}

// Where the query proper ends: past it come only blanks, semicolons and comments, which
// cannot stand inside the parentheses that the list's read puts around it (a last line
// "-- note" would swallow the closing one).
qsizetype queryEnd(const QByteArray& sql) {
    qsizetype end = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '-' && sql.mid(i, 2) == "--") {
            const qsizetype eol = sql.indexOf('\n', i);
            i = eol < 0 ? sql.size() : eol;
        } else if (c == '/' && sql.mid(i, 2) == "/*") {
            const qsizetype close = sql.indexOf("*/", i + 2);
            i = close < 0 ? sql.size() : close + 2;
        } else if (c == '\'' || c == '"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            i = close < 0 ? sql.size() : close + 1;
            end = i;
        } else {
            ++i;
            if (c != ';' && !QChar::isSpace(uchar(c)))
                end = i;
        }
    }
    return end;
}

} // namespace

QByteArray listStatement(const QByteArray& sql) {
    return sql.left(queryEnd(sql));
}

// A list's read as one simple-protocol message, so that it needs no server state from one
// round trip to the next and works through a pooler in transaction or statement pooling:
// the settings, the query's fields (a result without rows), then the rows as COPY text,
// each row one line, about a quarter of the client's cost of a row result of its own. The
// whole message is one transaction, so the fields are those of the rows that follow.
QByteArray listReadMessage(const QByteArray& statement) {
    const QByteArray query = listStatement(statement);
    return QByteArray(ReadSettings) + "; SELECT * FROM (" + query + "\n) AS fields LIMIT 0; COPY (" + query +
           "\n) TO STDOUT";
}

// How a read ended, short of an exception.
struct PgQuery::ReadOutcome {
    QString failure;             // the server's or the data layer's text; empty when read
    bool copyRefused = false;    // the COPY was refused before any row: read row by row
    bool dropConnection = false; // the server is still sending, or a cancel is on its way
};

// Runs the query with its parameters and reads every result: rows into the store until the
// first failure, then the rest drained unread, so that the connection stays usable. The
// settings go first in the same pipeline, and so in the same transaction.
PgQuery::ReadOutcome PgQuery::readRows(PGconn* conn, const std::vector<const char*>& parameters,
                                       ColumnStore& store, CancelWatch& cancel, const Teller& tell) const {
    if (!PQenterPipelineMode(conn) ||
        !PQsendQueryParams(conn, ReadSettings, 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQsendQueryParams(conn, m_statement.constData(), static_cast<int>(parameters.size()), nullptr,
                           parameters.data(), nullptr, nullptr, 0) ||
        !PQpipelineSync(conn))
        throw AppError(m_connection.lastError());
    std::vector<int> fieldOf;
    ReadOutcome outcome;
    TaskControl* control = TaskControl::current();
    size_t received = 0;
    int query = 0; // 0 the settings, 1 the statement, 2 the pipeline's end
    while (query < 3) {
        awaitResult(conn, m_connection.readTimeout(), m_connection, cancel);
        Result result(PQgetResult(conn));
        if (!result) {
            if (PQstatus(conn) != CONNECTION_OK)
                break;
            if (++query == 1)
                PQsetSingleRowMode(conn);
            continue;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_PIPELINE_SYNC)
            break;
        if (cancel.requestAndCheckGrace())
            throw TaskCancelled();
        if (!outcome.failure.isEmpty() || cancel.cancelled() || query != 1)
            continue;
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            outcome.failure = resultFailure(result.get(), m_connection);
            continue;
        }
        if (fieldOf.empty()) {
            if (const auto refused = bindFields(m_name, m_columns, result.get(), fieldOf)) {
                outcome.failure = *refused;
                continue;
            }
        }
        received += static_cast<size_t>(PQntuples(result.get()));
        fileRows(*result, fieldOf, store);
        reportRows(control, received);
        // each row is a result of its own: told when the next is not in yet, or every so often
        if (tell && (PQisBusy(conn) || (received & 4095) == 0))
            tell();
    }
    PQexitPipelineMode(conn);
    if (tell && outcome.failure.isEmpty() && !cancel.cancelled())
        tell();
    return outcome;
}

// The fields of a list's read, checked against the bound columns, from the message's
// results before its COPY: the settings', then the fields' own. std::nullopt when bound.
std::optional<PgQuery::ReadOutcome>
PgQuery::bindListFields(PGconn* conn, CancelWatch& cancel, std::vector<int>& fieldOf, int& fieldCount) const {
    Result fields;
    for (int statement = 0; statement < 2; ++statement) {
        awaitResult(conn, m_connection.readTimeout(), m_connection, cancel);
        fields.reset(PQgetResult(conn));
        if (PQresultStatus(fields.get()) != PGRES_TUPLES_OK) {
            ReadOutcome outcome{resultFailure(fields.get(), m_connection), refusesCopy(fields.get())};
            allResults(conn, m_connection, cancel);
            return outcome;
        }
    }
    fieldCount = PQnfields(fields.get());
    if (const auto refused = bindFields(m_name, m_columns, fields.get(), fieldOf))
        return ReadOutcome{*refused, false, true}; // its COPY is already on its way
    return std::nullopt;
}

// As readRows, for a query without parameters, read as COPY text.
PgQuery::ReadOutcome PgQuery::copyRows(PGconn* conn, ColumnStore& store, CancelWatch& cancel,
                                       const Teller& tell) const {
    if (!PQsendQuery(conn, listReadMessage(m_statement).constData()))
        throw AppError(m_connection.lastError());
    std::vector<int> fieldOf;
    int fieldCount = 0;
    if (auto unbound = bindListFields(conn, cancel, fieldOf, fieldCount))
        return *unbound;
    awaitResult(conn, m_connection.readTimeout(), m_connection, cancel);
    if (const Result started(PQgetResult(conn)); PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        ReadOutcome outcome{resultFailure(started.get(), m_connection), refusesCopy(started.get())};
        allResults(conn, m_connection, cancel);
        return outcome;
    }
    RowFiler filer(store, std::move(fieldOf), static_cast<size_t>(fieldCount), tell);
    const int length = copyLines(conn, filer, cancel, tell);
    const Result ended = allResults(conn, m_connection, cancel);
    if (PQresultStatus(ended.get()) != PGRES_COMMAND_OK || length == -2)
        return ReadOutcome{resultFailure(ended.get(), m_connection)};
    if (!cancel.cancelled()) // lines taken before a Cancel that came too late to stop the server
        filer.finish();
    return {};
}

// Hands each line the server sends to the filer until the copy ends; returns what ended it
// (-1 the end of the copy, -2 a failure). After a Cancel nothing more is filed. Told of, the
// rows are filed whenever the next line is not in yet, so that what arrived can be shown
// while the server makes the rest: the first rows as soon as they are here.
int PgQuery::copyLines(PGconn* conn, RowFiler& filer, CancelWatch& cancel, const Teller& tell) const {
    TaskControl* control = TaskControl::current();
    size_t received = 0;
    for (;;) {
        char* line = nullptr;
        int length = 0;
        const auto next = [&] {
            length = PQgetCopyData(conn, &line, 1);
            return length != 0;
        };
        if (!next()) {
            if (tell && !cancel.cancelled())
                filer.finish();
            awaitInput(conn, m_connection.readTimeout(), m_connection, cancel, next);
        }
        if (length < 0)
            return length;
        const std::unique_ptr<char, CopyLineFree> held(line);
        if (cancel.requestAndCheckGrace())
            throw TaskCancelled();
        if (cancel.cancelled())
            continue; // drained unread until the server stops
        filer.addLine(line, static_cast<size_t>(length));
        reportRows(control, ++received);
    }
}

void PgQuery::setRows(ColumnStorePtr rows) {
    m_rows = std::move(rows);
    m_sizeHint = m_rows;
    m_active = true;
}

// A list is read as COPY text unless this connection's server refused that before; a
// refusal, which comes before any row, sends the read down the row-by-row path instead.
PgQuery::ReadOutcome PgQuery::read(PGconn* conn, const std::vector<const char*>& parameters,
                                   const ColumnStorePtr& sizeLike, std::shared_ptr<ColumnStore>& store,
                                   CancelWatch& cancel, const RowsArrived& rowsArrived) const {
    size_t told = 0;
    bool telling = static_cast<bool>(rowsArrived);
    const auto freshStore = [&] {
        store = std::make_shared<ColumnStore>(m_columns);
        if (telling && !store->makeStable()) {
            // no address space to spare for a store read while it fills: the rows come whole
            telling = false;
            store = std::make_shared<ColumnStore>(m_columns);
        }
        if (sizeLike)
            store->reserveLike(*sizeLike);
        told = 0;
    };
    freshStore();
    Teller tell;
    if (telling) {
        tell = [&] {
            if (!telling || store->rowCount() == told)
                return;
            told = store->rowCount();
            rowsArrived(store, told);
        };
    }
    if (!m_paramOrder.empty() || m_connection.copyRefused())
        return readRows(conn, parameters, *store, cancel, tell);
    ReadOutcome outcome = copyRows(conn, *store, cancel, tell);
    if (!outcome.copyRefused || cancel.cancelled())
        return outcome;
    freshStore();
    outcome = readRows(conn, parameters, *store, cancel, tell);
    if (outcome.failure.isEmpty())
        m_connection.setCopyRefused();
    return outcome;
}

ColumnStorePtr PgQuery::fetchRows(const ColumnStorePtr& sizeLike, const RowsArrived& rowsArrived) const {
    // Parameters first: a bad one must not cost a connection attempt.
    const SentParameters sent = sentParameters(m_name, m_paramOrder, m_params);
    const PgConnection::Lease lease(m_connection);
    TaskControl* control = TaskControl::current();
    if (control)
        control->setPhase(TaskControl::Phase::Connecting);
    m_connection.connect();
    PGconn* conn = m_connection.handle();
    if (control)
        control->setPhase(TaskControl::Phase::Waiting);
    std::shared_ptr<ColumnStore> store;
    CancelWatch cancel(conn);
    ReadOutcome outcome;
    try {
        outcome = read(conn, sent.pointers, sizeLike, store, cancel, rowsArrived);
    } catch (...) {
        // The link is gone, the server stopped answering or ignored a cancel: the connection
        // cannot be trusted for the next query, which connects afresh.
        m_connection.disconnect();
        throw;
    }
    if (outcome.dropConnection || cancel.requestSent() || PQstatus(conn) != CONNECTION_OK)
        m_connection.disconnect();
    if (cancel.cancelled())
        throw TaskCancelled();
    if (!outcome.failure.isEmpty())
        throw AppError(outcome.failure);
    return store;
}

const Column& PgQuery::currentColumn(const QString& column) const {
    const int index = m_rows ? m_rows->indexOf(column) : -1;
    if (index < 0)
        throw AppError(m_name + QStringLiteral(": Field '") + column + QStringLiteral("' not found"));
    if (m_rows->rowCount() == 0)
        throw AppError(m_name + QStringLiteral(": no current record"));
    return m_rows->column(static_cast<size_t>(index));
}

QString PgQuery::asText(const QString& column) const {
    return currentColumn(column).displayText(0);
}

int PgQuery::asInteger(const QString& column) const {
    const Column& c = currentColumn(column);
    return c.isNull(0) ? 0 : static_cast<int>(c.number(0));
}

bool PgQuery::isNull(const QString& column) const {
    return currentColumn(column).isNull(0);
}
