#include "data/pg_connection.h"

#include "data/app_error.h"
#include "data/task_control.h"

#include <libpq-fe.h>

#include "platform/platform.h"

#include <array>
#include <chrono>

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
    if (connected())
        return;
    disconnect(); // a connection whose link was lost is replaced, not reused

    const QByteArray host = m_host.toUtf8();
    const QByteArray port = QByteArray::number(m_port == 0 ? 5432 : m_port);
    const QByteArray database = m_database.toUtf8();
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray sslMode = m_sslMode.toUtf8();
    const QByteArray timeout = QByteArray::number(ConnectTimeoutSeconds);
    // Keepalives and the TCP user time-out make a dropped link fail within about a minute
    // instead of hanging the window for the kernel's default of two hours.
    std::array<const char*, 15> keys = {"host",
                                        "port",
                                        "dbname",
                                        "user",
                                        "sslmode",
                                        "connect_timeout",
                                        "client_encoding",
                                        "application_name",
                                        "options",
                                        "keepalives",
                                        "keepalives_idle",
                                        "keepalives_interval",
                                        "keepalives_count",
                                        "tcp_user_timeout",
                                        nullptr};
    std::array<const char*, 15> values = {host.constData(),
                                          port.constData(),
                                          database.constData(),
                                          user.constData(),
                                          sslMode.constData(),
                                          timeout.constData(),
                                          "UTF8",
                                          "Mirtolo",
                                          "-c DateStyle=ISO,YMD -c extra_float_digits=3",
                                          "1",
                                          "30",
                                          "10",
                                          "3",
                                          "60000",
                                          nullptr};
    // The password goes last and only when set: without one, libpq's password file applies.
    std::array<const char*, 17> k{};
    std::array<const char*, 17> v{};
    size_t n = 0;
    for (; keys[n]; ++n) {
        k[n] = keys[n];
        v[n] = values[n];
    }
    if (!m_password.isEmpty()) {
        k[n] = "password";
        v[n] = password.constData();
        ++n;
    }
    // expand_dbname = 0: a server or database name is taken literally, never as options.
    m_conn.reset(PQconnectStartParams(k.data(), v.data(), 0));
    if (!m_conn)
        throw AppError(QStringLiteral("Out of memory"));
    awaitConnected();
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
            state = PQconnectPoll(conn);
    }
    if (PQstatus(conn) != CONNECTION_OK)
        fail(lastError());
}

PgConnection::Lease::Lease(PgConnection& connection)
    : m_connection(connection) {
    while (!m_connection.m_inUse.try_lock_for(std::chrono::milliseconds(50)))
        stopIfCancelled();
}
