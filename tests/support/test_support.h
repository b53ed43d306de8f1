#pragma once

#include "data/column_store.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The throwaway PostgreSQL server that scripts/test starts, as its environment names it.
struct TestServer {
    QString host;
    int port = 0;
    QString superuser;
    QString superPassword;
    QString tivPassword;
    QString binDir;
    QString dataDir;
    QString owner;

    // Fails (never skips) when the environment lacks the server: returns false and sets why.
    static bool fromEnvironment(TestServer& server, QString& why);

    // Runs SQL as the superuser with psql; returns psql's output, sets ok.
    QString psql(const QString& database, const QString& sql, bool* ok = nullptr) const;
    // A fresh company database with the company schema and, optionally, a fixture file
    // (relative to db/) and extra SQL.
    bool createCompanyDatabase(const QString& name, const QString& fixture = {},
                               const QString& extraSql = {}) const;
    bool dropDatabase(const QString& name) const;
    // pg_ctl as the cluster's owner (stop -m immediate, start ...).
    bool pgCtl(const QStringList& arguments) const;
};

// Points the configuration folder (and HOME) at a fresh temporary folder for this process.
// The configuration folder for one test: a folder of its own where the environment chooses it
// (XDG_CONFIG_HOME); on Windows, where only the known folder counts, the user's roaming folder
// itself, with the program's two files set aside meanwhile and put back afterwards.
class IsolatedConfig {
public:
    IsolatedConfig();
    ~IsolatedConfig();
    Q_DISABLE_COPY_MOVE(IsolatedConfig)
    QString path() const;

private:
    QTemporaryDir m_dir;
};

QString sourcePath(const QString& relative);

class PgConnection;
class PgQuery;

// Opens the query; the error's text, or an empty text when it opened.
QString openFailure(PgQuery& query);
// Points a connection at a database of the server, signing in as the client's account.
void pointAt(PgConnection& connection, const TestServer& server, const QString& database);
// The server process behind the connection (connecting it when needed): a new one means the
// client connected again.
int backendPid(PgConnection& connection);

// What psql did: its output (fields split by "|", rows without a header unless the SQL turns
// tuples_only off) and, when it failed, its complaint.
struct PsqlRun {
    bool ok = false;
    QString output;
    QString error;
};
// psql as the client's account "tiv", at a port of the server's host: a pooler, its console
// (database "pgbouncer"), a standby. Statements go one by one, as psql sends them.
PsqlRun psqlAsClient(const TestServer& server, int port, const QString& database, const QString& sql);

#define MIRTOLO_REQUIRE_SERVER(server)                                                                       \
    do {                                                                                                     \
        QString why_;                                                                                        \
        if (!TestServer::fromEnvironment(server, why_))                                                      \
            QFAIL(qPrintable(why_));                                                                         \
    } while (false)

// A test that stops, starts or freezes a server runs the server host's programs (scripts/pg,
// pg_ctl, signals), which a Windows process under wine cannot start: there it is skipped.
#ifdef _WIN32
#define MIRTOLO_REQUIRE_SERVER_CONTROL()                                                                     \
    QSKIP("controls a server through its host's programs, out of a Windows process's reach")
#else
#define MIRTOLO_REQUIRE_SERVER_CONTROL()                                                                     \
    do {                                                                                                     \
    } while (false)
#endif

// A cluster of the test's own, for faults that must not disturb the shared server: stopping
// it, freezing it. The account "tiv" gets the same password as on the shared server.
class PrivateCluster {
public:
    PrivateCluster();
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    bool start();         // first start creates the cluster and the account
    bool stopImmediate(); // as a crash would: no shutdown checkpoint, connections cut
    const TestServer& server() const { return m_server; }

private:
    bool runScript(const QStringList& arguments);
    QTemporaryDir m_dir;
    TestServer m_server;
    bool m_created = false;
};

// A listener that accepts connections and never says a word, like a server that froze.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
