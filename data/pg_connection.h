#pragma once

#include <QString>

#include <memory>
#include <mutex>

struct pg_conn;

// One PostgreSQL client connection. It connects on demand, with the settings it holds at
// that moment; changing a setting to a different value closes an open connection so that
// the next query connects again with the new value.
class PgConnection {
public:
    explicit PgConnection(QString name);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    const QString& name() const { return m_name; }

    void setServer(const QString& host);
    void setPort(int port); // 0 means 5432
    void setDatabase(const QString& database);
    void setUsername(const QString& user);
    void setPassword(const QString& password);
    void setSslMode(const QString& mode);
    // The file of root certificates that verify the server's; empty leaves libpq's default.
    void setSslRootCert(const QString& path);
    // Seconds without any answer from the server, while a query runs, before the client gives up.
    void setReadTimeout(int seconds);

    const QString& server() const { return m_host; }
    int port() const { return m_port; }
    const QString& database() const { return m_database; }
    const QString& username() const { return m_user; }
    const QString& sslMode() const { return m_sslMode; }
    const QString& sslRootCert() const { return m_sslRootCert; }
    int readTimeout() const { return m_readTimeout; }

    static constexpr int ConnectTimeoutSeconds = 15;

    bool connected() const;
    // Connects when not connected, or when the server or a pooler closed the link while it
    // sat idle (a restart, an idle time-out, a failover): such a link is replaced quietly,
    // once, before anything is sent on it. Raises the client's text on failure,
    // TaskCancelled when the current task is cancelled meanwhile.
    void connect();
    void disconnect();

    // Set once the server, or something in front of it, refused a list's COPY read: the
    // lists are then read row by row on this connection until a setting changes.
    bool copyRefused() const { return m_copyRefused; }
    void setCopyRefused() { m_copyRefused = true; }

    // A client connection serves one thread at a time: whoever uses it (a query's read, from
    // the send to the last result) holds it for that long. Waiting for it gives way to the
    // current task's Cancel.
    class Lease {
    public:
        explicit Lease(PgConnection& connection);
        ~Lease() { m_connection.m_inUse.unlock(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        PgConnection& m_connection;
    };

    // For the query layer only.
    pg_conn* handle() const { return m_conn.get(); }
    // The last error the client reported on this connection, without trailing line breaks.
    QString lastError() const;

private:
    template <class T>
    void change(T& setting, const T& value);
    void awaitConnected();
    bool droppedWhileIdle();

    struct Finish {
        void operator()(pg_conn* c) const;
    };

    QString m_name;
    QString m_host;
    int m_port = 0;
    QString m_database;
    QString m_user;
    QString m_password;
    QString m_sslMode = QStringLiteral("prefer");
    QString m_sslRootCert;
    int m_readTimeout = 300;
    std::unique_ptr<pg_conn, Finish> m_conn;
    bool m_copyRefused = false;
    std::timed_mutex m_inUse;
};
