/*
 * Gives tests their PostgreSQL servers, databases and configuration folder, mostly by running
 * outside programs and judging them by exit code. TestServer takes its details from the
 * environment, and its psql() carries the SQL that creates and drops databases. PrivateCluster
 * fills a TestServer of its own from the file its start script leaves, then uses the same psql()
 * and pgCtl(). IsolatedConfig and SilentListener hold a resource for their lifetime, so a test
 * keeps the object alive as long as it needs the effect.
 */
#include "tests/support/test_support.h"

#include "data/app_error.h"
#include "data/pg_connection.h"
#include "data/pg_query.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/sockets.h"

QString sourcePath(const QString& relative) {
    return QDir(QStringLiteral(MIRTOLO_SOURCE_DIR)).filePath(relative);
}

QString openFailure(PgQuery& query) {
    // Just AppError becomes text; any other exception passes on to the caller.
    try {
        query.open();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

void pointAt(PgConnection& c, const TestServer& s, const QString& database) {
    c.setServer(s.host);
    c.setPort(s.port);
    c.setDatabase(database);
    c.setUsername(QStringLiteral("tiv"));
    c.setPassword(s.tivPassword);
}

int backendPid(PgConnection& c) {
    PgQuery q(QStringLiteral("dsPid"), c, QStringLiteral("select pg_backend_pid() as pid"),
              {{QStringLiteral("pid"), ColumnKind::Integer, 0}});
    q.open();
    return q.asInteger(QStringLiteral("pid"));
}

bool TestServer::fromEnvironment(TestServer& s, QString& why) {
    const char* required[] = {"MIRTOLO_TEST_PGHOST", "MIRTOLO_TEST_PGPORT", "MIRTOLO_TEST_PGSUPERPASS",
                              "MIRTOLO_DB_PASSWORD"};
    // These four must be set. The variables read without being listed here may be absent: the
    // superuser then becomes "postgres" and the others stay empty.
    for (const char* name : required) {
        if (!qEnvironmentVariableIsSet(name)) {
            why =
                QStringLiteral("%1 is not set: run the tests through scripts/test").arg(QLatin1String(name));
            return false;
        }
    }
    s.host = qEnvironmentVariable("MIRTOLO_TEST_PGHOST");
    s.port = qEnvironmentVariableIntValue("MIRTOLO_TEST_PGPORT");
    s.superuser = qEnvironmentVariable("MIRTOLO_TEST_PGSUPERUSER", QStringLiteral("postgres"));
    s.superPassword = qEnvironmentVariable("MIRTOLO_TEST_PGSUPERPASS");
    s.tivPassword = qEnvironmentVariable("MIRTOLO_DB_PASSWORD");
    s.binDir = qEnvironmentVariable("MIRTOLO_TEST_PGBIN");
    s.dataDir = qEnvironmentVariable("MIRTOLO_TEST_PGDATA");
    s.owner = qEnvironmentVariable("MIRTOLO_TEST_PGOWNER");
    return true;
}

QString TestServer::psql(const QString& database, const QString& sql, bool* ok) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes into the child's environment alone, so psql neither prompts for it nor
    // shows it among its arguments.
    env.insert(QStringLiteral("PGPASSWORD"), superPassword);
    p.setProcessEnvironment(env);
    const QString program = binDir.isEmpty() ? QStringLiteral("psql") : binDir + QStringLiteral("/psql");
    // -X keeps a personal psqlrc from changing the result, and -q -A -t leave bare rows. Without
    // ON_ERROR_STOP psql would carry on after a failed statement and still exit with 0.
    p.start(program, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                      QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), host,
                      QStringLiteral("-p"), QString::number(port), QStringLiteral("-U"), superuser,
                      QStringLiteral("-d"), database});
    // SQL goes in through standard input, which lets it contain psql commands such as \i. Closing
    // the channel gives psql the end of input it needs to finish.
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const bool good = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    if (!good)
        qWarning("psql failed: %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .trimmed();
}

// Works like TestServer::psql(), but with the client's account and a port of the caller's choice.
// A failure is handed back in the result instead of logged, so a test can examine the message.
PsqlRun psqlAsClient(const TestServer& server, int port, const QString& database, const QString& sql) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), server.tivPassword);
    p.setProcessEnvironment(env);
    const QString program =
        server.binDir.isEmpty() ? QStringLiteral("psql") : server.binDir + QStringLiteral("/psql");
    p.start(program, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                      QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                      server.host, QStringLiteral("-p"), QString::number(port), QStringLiteral("-U"),
                      QStringLiteral("tiv"), QStringLiteral("-d"), database});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    PsqlRun run;
    run.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // psql for Windows ends its lines with CR LF
    run.output = QString::fromUtf8(p.readAllStandardOutput())
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                     .trimmed();
    // A program that never started has written nothing to its error channel, so the reason comes
    // from QProcess itself.
    if (!run.ok)
        run.error = p.error() == QProcess::FailedToStart
                        ? p.errorString()
                        : QString::fromUtf8(p.readAllStandardError())
                              .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                              .trimmed();
    return run;
}

bool TestServer::dropDatabase(const QString& name) const {
    bool ok = false;
    // Runs from the "postgres" database because a session cannot drop the one it is connected to.
    // FORCE ends other sessions still using it, and IF EXISTS makes a missing database count as
    // success. The name is inserted as it stands, so it must not contain a double quote.
    psql(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE);").arg(name),
         &ok);
    return ok;
}

bool TestServer::createCompanyDatabase(const QString& name, const QString& fixture,
                                       const QString& extraSql) const {
    // Dropping first lets a test reuse a name that an earlier run left behind.
    bool ok = dropDatabase(name);
    psql(QStringLiteral("postgres"),
         QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8';").arg(name), &ok);
    if (!ok)
        return false;
    // Schema, fixture and extra SQL run in this order in one psql session, so each can build on
    // the one before; the first error stops the rest.
    QString sql = QStringLiteral("\\i '%1'\n").arg(sourcePath(QStringLiteral("db/company.sql")));
    if (!fixture.isEmpty())
        sql += QStringLiteral("\\i '%1'\n").arg(sourcePath(QStringLiteral("db/") + fixture));
    sql += extraSql;
    psql(name, sql, &ok);
    return ok;
}

bool TestServer::pgCtl(const QStringList& arguments) const {
    QProcess p;
    QStringList args;
    QString program = binDir + QStringLiteral("/pg_ctl");
#ifndef _WIN32
    // pg_ctl refuses to run as root, so root goes through setpriv. With owner "postgres" the
    // command becomes setpriv --reuid=postgres --regid=postgres --init-groups -- followed by
    // pg_ctl and its arguments; the "--" keeps setpriv from reading those as its own.
    if (::getuid() == 0 && !owner.isEmpty() && owner != QStringLiteral("root")) {
        args << QStringLiteral("--reuid=") + owner << QStringLiteral("--regid=") + owner
             << QStringLiteral("--init-groups") << QStringLiteral("--") << program;
        program = QStringLiteral("setpriv");
    }
#endif
    args << QStringLiteral("-D") << dataDir << arguments;
    p.start(program, args);
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

#ifdef _WIN32
namespace {
const QStringList kConfigFiles{QStringLiteral("Mirtolo.json"), QStringLiteral("Mirtolo.ini")};

// Removes a file or a whole folder at the path. Write permission is given first because Windows
// does not delete a read-only file.
void removeEntry(const QString& path) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
} // namespace

IsolatedConfig::IsolatedConfig() {
    // The folder may not exist yet. A file that is absent makes its rename fail, which leaves
    // nothing to put back later.
    QDir().mkpath(path());
    for (const QString& name : kConfigFiles)
        QFile::rename(QDir(path()).filePath(name), m_dir.filePath(name));
}

IsolatedConfig::~IsolatedConfig() {
    for (const QString& name : kConfigFiles) {
        // What the test left must go first, since QFile::rename() does not overwrite. Where no
        // file was set aside, the rename fails and the name stays absent, as before the test.
        removeEntry(QDir(path()).filePath(name));
        QFile::rename(m_dir.filePath(name), QDir(path()).filePath(name));
    }
}

QString IsolatedConfig::path() const {
    return QDir::fromNativeSeparators(QString::fromStdWString(platform::roamingAppDataFolder().wstring()));
}
#else
IsolatedConfig::IsolatedConfig() {
    // The variable holds for the whole process, so create the object before the code under test
    // looks up its folder.
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
}

IsolatedConfig::~IsolatedConfig() = default;

QString IsolatedConfig::path() const {
    return m_dir.path();
}
#endif

PrivateCluster::PrivateCluster() = default;

PrivateCluster::~PrivateCluster() {
    // Runs before the members are destroyed, so the server is told to stop while its folder still
    // exists.
    runScript({QStringLiteral("stop"), m_dir.path()});
}

bool PrivateCluster::runScript(const QStringList& arguments) {
    QProcess p;
    // The script's complaints appear directly in the test's own error output.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(sourcePath(QStringLiteral("scripts/pg")), arguments);
    p.waitForFinished(180000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Can be called again after a stop: the connection details are read afresh each time, while the
// account is created once.
bool PrivateCluster::start() {
    if (!runScript({QStringLiteral("start"), m_dir.path(), QStringLiteral("--fast")}))
        return false;
    QFile env(m_dir.filePath(QStringLiteral("env")));
    if (!env.open(QIODevice::ReadOnly))
        return false;
    const QString shared = qEnvironmentVariable("MIRTOLO_DB_PASSWORD");
    for (const QByteArray& line : env.readAll().split('\n')) {
        // A line such as "export MIRTOLO_TEST_PGPORT=5433" gives the key MIRTOLO_TEST_PGPORT and
        // the value "5433". The cut is at the first equals sign, so a value may contain more;
        // lines without one are skipped.
        const QString text = QString::fromUtf8(line).remove(QStringLiteral("export "));
        const qsizetype eq = text.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = text.left(eq), value = text.mid(eq + 1);
        if (key == QLatin1String("MIRTOLO_TEST_PGHOST"))
            m_server.host = value;
        else if (key == QLatin1String("MIRTOLO_TEST_PGPORT"))
            m_server.port = value.toInt();
        else if (key == QLatin1String("MIRTOLO_TEST_PGSUPERPASS"))
            m_server.superPassword = value;
        else if (key == QLatin1String("MIRTOLO_TEST_PGBIN"))
            m_server.binDir = value;
        else if (key == QLatin1String("MIRTOLO_TEST_PGDATA"))
            m_server.dataDir = value;
        else if (key == QLatin1String("MIRTOLO_TEST_PGOWNER"))
            m_server.owner = value;
    }
    m_server.superuser = QStringLiteral("postgres");
    m_server.tivPassword = shared;
    // The role lives in the cluster's data and survives a restart; creating it twice would fail.
    if (m_created)
        return true;
    bool ok = false;
    // Quotes in the password are doubled to stay inside the SQL literal: it's becomes 'it''s'.
    m_server.psql(QStringLiteral("postgres"),
                  QStringLiteral("CREATE ROLE tiv LOGIN PASSWORD '%1';")
                      .arg(QString(shared).replace(u'\'', QStringLiteral("''"))),
                  &ok);
    // Set just on success, so a failed creation is tried again at the next start.
    m_created = ok;
    return ok;
}

bool PrivateCluster::stopImmediate() {
    // With -w pg_ctl waits for the server to be gone before it returns.
    return m_server.pgCtl(
        {QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w")});
}

SilentListener::SilentListener() {
    // The port is left at zero, so the system picks a free one and getsockname() reads it back.
    // accept() is never called: clients connect into the backlog and wait there.
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_fd, 8); // the kernel completes the handshake; nobody reads
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
}

SilentListener::~SilentListener() {
    closeSocket(m_fd);
}
