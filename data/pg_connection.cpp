#include "data/pg_connection.h"

#include "data/app_error.h"
#include "data/scope_exit.h"
#include "data/task_control.h"

#include <libpq-fe.h>

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::pair<const char*, QByteArray>>;

PGconn* startConnection(const Options& options) {
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : options) {
        keys.push_back(key);
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname = 0: a server or database name is taken literally, never as options.
    return PQconnectStartParams(keys.data(), values.data(), 0);
}

// What a connection's call and the thread it runs on share.
struct CallAside {
    std::mutex mutex;
    std::condition_variable ended;
    PGconn* conn = nullptr;
    PostgresPollingStatusType state = PGRES_POLLING_FAILED;
    bool done = false;
    bool abandoned = false;
};

// libpq looks a host name up inside the call that starts a connection and the one that moves
// it on to the next host of a list, and nothing stops that lookup: behind a resolver that does
// not answer it lasts the resolver's time-out, 10 s and more, which a Cancel or quitting would
// wait out. Inside a task the call runs on a thread of its own, and a Cancel walks away from
// it: conn then belongs to that thread, which closes it once the call returns. Resolving the
// name here instead and handing libpq the address would change its texts (the host name
// leaves the "connection to server at" of a failure).
PostgresPollingStatusType callAside(PGconn*& conn, std::function<PostgresPollingStatusType(PGconn*&)> call) {
    const TaskControl* control = TaskControl::current();
    if (!control)
        return call(conn);
    const auto shared = std::make_shared<CallAside>();
    shared->conn = conn;
    platform::runDetached([shared, call = std::move(call)] {
        PGconn* own = shared->conn;
        const PostgresPollingStatusType state = call(own);
        std::unique_lock lock(shared->mutex);
        if (shared->abandoned) {
            lock.unlock();
            PQfinish(own);
            return;
        }
        shared->conn = own;
        shared->state = state;
        shared->done = true;
        shared->ended.notify_one();
    });
    std::unique_lock lock(shared->mutex);
    while (!shared->ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return shared->done; })) {
        if (control->cancelled()) {
            shared->abandoned = true;
            conn = nullptr;
            throw TaskCancelled();
        }
    }
    conn = shared->conn;
    return shared->state;
}

} // namespace

void PgConnection::Finish::operator()(pg_conn* c) const {
    PQfinish(c);
}

PgConnection::PgConnection(QString name)
    : m_name(std::move(name)) {}

PgConnection::~PgConnection() = default;

template <class T>
void PgConnection::change(T& setting, const T& value) {
    if (setting == value)
        return;
    const Lease lease(*this); // not while another thread reads through the connection
    disconnect();
    setting = value;
    m_copyRefused = false; // another server may well take it
}

void PgConnection::setServer(const QString& host) {
    change(m_host, host);
}
void PgConnection::setPort(int port) {
    change(m_port, port);
}
void PgConnection::setDatabase(const QString& database) {
    change(m_database, database);
}
void PgConnection::setUsername(const QString& user) {
    change(m_user, user);
}
void PgConnection::setPassword(const QString& password) {
    change(m_password, password);
}
void PgConnection::setSslMode(const QString& mode) {
    change(m_sslMode, mode);
}
void PgConnection::setSslRootCert(const QString& path) {
    change(m_sslRootCert, path);
}
void PgConnection::setReadTimeout(int seconds) {
    m_readTimeout = seconds;
}

bool PgConnection::connected() const {
    return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK;
}

void PgConnection::disconnect() {
    m_conn.reset();
}

QString PgConnection::lastError() const {
    QString text = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn.get())) : QString();
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

void PgConnection::connect() {
    if (connected() && !droppedWhileIdle())
        return;
    disconnect(); // a connection whose link was lost is replaced, not reused

    // No session options: a pooler refuses them, and a pooled server session is not ours to
    // set. What a read needs of the session it sets inside its own transaction.
    // Keepalives and the TCP user time-out make a dropped link fail within about a minute
    // instead of hanging the window for the kernel's default of two hours.
    Options options = {
        {"host", m_host.toUtf8()},
        {"port", QByteArray::number(m_port == 0 ? 5432 : m_port)},
        {"dbname", m_database.toUtf8()},
        {"user", m_user.toUtf8()},
        {"sslmode", m_sslMode.toUtf8()},
        {"connect_timeout", QByteArray::number(ConnectTimeoutSeconds)},
        {"client_encoding", "UTF8"},
        {"fallback_application_name", "Mirtolo"},
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
        {"tcp_user_timeout", "60000"},
    };
    if (!m_sslRootCert.isEmpty())
        options.emplace_back("sslrootcert", m_sslRootCert.toUtf8());
    // Only when set: without a password, libpq's password file applies.
    if (!m_password.isEmpty())
        options.emplace_back("password", m_password.toUtf8());
    PGconn* conn = nullptr;
    callAside(conn, [options = std::move(options)](PGconn*& started) {
        started = startConnection(options);
        return PGRES_POLLING_WRITING;
    });
    m_conn.reset(conn);
    if (!m_conn)
        throw AppError(QStringLiteral("Out of memory"));
    // libpq prints the server's notices on the standard error, among them the farewell of a
    // connection closed while idle; what the user must know arrives as an error instead.
    PQsetNoticeProcessor(
        m_conn.get(), [](void*, const char*) {}, nullptr);
    awaitConnected();
}

// An idle connection has nothing to read unless the server (or a pooler) said goodbye:
// its last words and the end of the stream are read here, so that the next query goes to a
// fresh connection instead of failing on a dead one.
bool PgConnection::droppedWhileIdle() {
    PGconn* conn = m_conn.get();
    for (int pending = 0; pending < 4; ++pending) {
        platform::SystemError error;
        const int readable = platform::waitReadable(PQsocket(conn), 0, error);
        if (readable == 0)
            return false;
        if (readable < 0 || !PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)
            return true;
        PQisBusy(conn); // lets the client take in what came, a farewell error included
    }
    return PQstatus(conn) != CONNECTION_OK;
}

// Drives the attempt step by step rather than in one blocking call, so that a Cancel ends it
// at once; the connect time-out is counted here, as the blocking call counted it.
void PgConnection::awaitConnected() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(ConnectTimeoutSeconds);
    const auto fail = [this](QString text) {
        disconnect();
        throw AppError(text);
    };
    const auto poll = [this] {
        PGconn* polled = m_conn.release();
        const ScopeExit keep([&] { m_conn.reset(polled); });
        return callAside(polled, [](PGconn*& c) { return PQconnectPoll(c); });
    };
    PGconn* conn = m_conn.get();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (const TaskControl* control = TaskControl::current(); control && control->cancelled()) {
            disconnect();
            throw TaskCancelled();
        }
        if (Clock::now() >= deadline)
            fail(lastError().isEmpty() ? QStringLiteral("timeout expired")
                                       : lastError() + QStringLiteral(" timeout expired"));
        platform::SystemError error;
        const int ready = state == PGRES_POLLING_READING ? platform::waitReadable(PQsocket(conn), 100, error)
                                                         : platform::waitWritable(PQsocket(conn), 100, error);
        if (ready < 0)
            fail(QString::fromStdString(error.message));
        if (ready > 0)
            state = poll();
    }
    if (PQstatus(conn) != CONNECTION_OK)
        fail(lastError());
}

PgConnection::Lease::Lease(PgConnection& connection)
    : m_connection(connection) {
    // Rounds on the system clock: their wait is pthread_mutex_timedlock, which ThreadSanitizer
    // sees, where a steady one's (pthread_mutex_clocklock) is not seen and the lock looks taken
    // by nobody. A clock change stretches or shortens one round only.
    while (!m_connection.m_inUse.try_lock_until(std::chrono::system_clock::now() +
                                                std::chrono::milliseconds(50)))
        stopIfCancelled();
}
