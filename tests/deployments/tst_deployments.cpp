// Sign-in and both lists where companies run PostgreSQL: straight to the server, behind
// PgBouncer in transaction pooling (its server sessions taken in turn, also with other
// clients busy on the pool) and in statement pooling with a pool smaller than its clients,
// on a hot standby, and over TLS that verifies the server, the registry's and the company's
// alike; a proxy that refuses COPY; and a connection dropped while idle or while it reads.
// Each row also shows that the deployment is the one it names, so that a pooler in another
// mode or a connection left without TLS cannot pass for it.
#include "app/startup.h"
#include "data/app_error.h"
#include "data/task_control.h"
#include "data/u_dmCon.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "shell/shell.h"
#include "signin/u_frmLogin.h"
#include "tests/support/copy_refusing_proxy.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

struct ListQuery {
    const char* name;
    QString sql;
    std::vector<BoundColumn> columns;
};

ListQuery allocated() {
    return {"dsAlocari", TfrmUnitatiAlocate::sql(), TfrmUnitatiAlocate::boundColumns()};
}
ListQuery available() {
    return {"dsNealocate", TfrmUnitatiNealocate::sql(), TfrmUnitatiNealocate::boundColumns()};
}

// What a row shows of its deployment besides the lists reading the same rows.
enum class Proof {
    None,
    BothOverTls,      // the registry's backend and the company's both use TLS
    SessionsInTurn,   // a transaction keeps its server session, the next one takes another
    StatementPooling, // the pooler refuses a transaction of two statements
    Standby,          // the company's server is in recovery
    RegistryRefused,  // the registry's server is refused, before any company is looked up
    CompanyRefused,   // the registry answers; the company's server is refused
};

// From the pooler's SHOW SERVERS (with its header), the backend pids of the server sessions
// for a database that have signed in to the server: one still signing in ("new") is not
// handed out.
QStringList signedInSessions(const QString& showServers, const QString& database) {
    const QStringList lines = showServers.split(u'\n');
    const QStringList header = lines.first().split(u'|');
    const qsizetype db = header.indexOf(QStringLiteral("database"));
    const qsizetype state = header.indexOf(QStringLiteral("state"));
    const qsizetype pid = header.indexOf(QStringLiteral("remote_pid"));
    QStringList pids;
    if (db < 0 || state < 0 || pid < 0)
        return pids;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(u'|');
        if (fields.size() == header.size() && fields.at(db) == database &&
            fields.at(state) != QLatin1String("new"))
            pids << fields.at(pid);
    }
    return pids;
}

// Every value of every row as the grid would show it, in order, hashed: two reads agree
// when they hold the same rows.
QByteArray fingerprint(const ColumnStore& rows) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (size_t r = 0; r < rows.rowCount(); ++r) {
        for (size_t c = 0; c < rows.columnCount(); ++c)
            hash.addData((rows.column(c).isNull(r) ? QStringLiteral("<null>") : rows.column(c).displayText(r))
                             .toUtf8() +
                         '\t');
        hash.addData(QByteArrayView("\n"));
    }
    return hash.result().toHex() + '/' + QByteArray::number(qulonglong(rows.rowCount()));
}

QByteArray readFingerprint(PgConnection& connection, const ListQuery& list, const QString& suffix = {}) {
    PgQuery query(QLatin1String(list.name), connection, list.sql + suffix, list.columns);
    query.open();
    return fingerprint(*query.rows());
}

QString failureOf(PgQuery& query) {
    try {
        query.refresh();
    } catch (const AppError& e) {
        return e.text();
    }
    return {};
}

// Clients that keep the pooler's few server sessions busy while the test reads: each runs a
// list, a query with a parameter and a short sleep, over and over.
class BusyClients {
public:
    BusyClients(const TestServer& server, int port, int count) {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, &server, port] { run(server, port); });
    }
    ~BusyClients() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    int failures() const { return m_failures.load(); }

private:
    void run(const TestServer& server, int port) {
        PgConnection c(QStringLiteral("conBusy"));
        pointAt(c, server, QStringLiteral("tiv_test_alfa"));
        c.setPort(port);
        PgQuery sleep(QStringLiteral("dsSleep"), c, QStringLiteral("select pg_sleep(0.02)::text as s"),
                      {{QStringLiteral("s"), ColumnKind::Memo, 0}});
        PgQuery user(QStringLiteral("dsUser"), c,
                     QStringLiteral("select emitent from emitent where emitent = :p"),
                     {{QStringLiteral("emitent"), ColumnKind::Text, 0}});
        user.setParam(QStringLiteral("p"), QStringLiteral("ana"));
        while (!m_stop) {
            for (PgQuery* q : {&sleep, &user}) {
                if (!failureOf(*q).isEmpty())
                    ++m_failures;
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_failures{0};
    std::vector<std::thread> m_threads;
};

// A long list read on its own thread, cancelled once rows have come: it must end as
// cancelled, and the connection must serve the next query as if nothing happened.
bool cancelPartWay(PgConnection& connection, QString& why) {
    PgQuery big(QStringLiteral("dsBig"), connection,
                QStringLiteral("select g as n, repeat('x', 40) as t from generate_series(1, 3000000) g"),
                {{QStringLiteral("n"), ColumnKind::Integer, 0}, {QStringLiteral("t"), ColumnKind::Memo, 0}});
    TaskControl control;
    std::atomic<int> outcome{0}; // 1 read whole, 2 cancelled, 3 failed
    std::thread reader([&] {
        const TaskControl::Scope scope(control);
        try {
            big.fetchRows(nullptr);
            outcome = 1;
        } catch (const TaskCancelled&) {
            outcome = 2;
        } catch (const AppError& e) {
            why = e.text();
            outcome = 3;
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (control.done() == 0 && outcome == 0 && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    control.cancel();
    reader.join();
    if (outcome != 2)
        why = QStringLiteral("the read ended with %1 instead of being cancelled: %2")
                  .arg(outcome.load())
                  .arg(why);
    return outcome == 2;
}

} // namespace

class TestDeployments final : public QObject {
    Q_OBJECT

private:
    TestServer m_server;
    int m_txPort = 0;
    int m_statementPort = 0;
    int m_standbyPort = 0;
    QString m_ca;
    QByteArray m_allocated;
    QByteArray m_available;

    static int portFrom(const char* variable) { return qEnvironmentVariableIntValue(variable); }

    void waitForStandby() {
        const QString lsn =
            m_server.psql(QStringLiteral("postgres"), QStringLiteral("select pg_current_wal_lsn()"));
        TestServer standby = m_server;
        standby.port = m_standbyPort;
        const QString caughtUp = QStringLiteral("select pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(lsn);
        QTRY_COMPARE_WITH_TIMEOUT(standby.psql(QStringLiteral("postgres"), caughtUp), QStringLiteral("t"),
                                  30000);
    }

    void setEnvironment(const QString& host, int port, const QString& sslMode) {
        qputenv("MIRTOLO_REGISTRY_HOST", host.toUtf8());
        qputenv("MIRTOLO_REGISTRY_PORT", QByteArray::number(port));
        qputenv("MIRTOLO_COMPANY_HOST", host.toUtf8());
        qputenv("MIRTOLO_SSLMODE", sslMode.toUtf8());
        qputenv("MIRTOLO_SSLROOTCERT", m_ca.toUtf8());
    }

    // The backend a connection reports as its own, as the server sees it: its database and
    // whether it speaks TLS.
    QString seenByServer(PgConnection& connection) const {
        return m_server.psql(
            QStringLiteral("postgres"),
            QStringLiteral("select a.datname || case when s.ssl then ' over TLS' else ' plain' end"
                           " from pg_stat_activity a join pg_stat_ssl s using (pid)"
                           " where a.pid = %1")
                .arg(backendPid(connection)));
    }

    // The backend pids of the transaction pooler's server sessions for the company database,
    // once both are open: it opens the second beside the first client's, a moment later.
    QStringList bothPooledSessions() const {
        QStringList pids;
        QDeadlineTimer deadline(30000);
        while (pids.size() != 2 && !deadline.hasExpired()) {
            QTest::qWait(50);
            const PsqlRun console = psqlAsClient(m_server, m_txPort, QStringLiteral("pgbouncer"),
                                                 QStringLiteral("\\pset tuples_only off\nSHOW SERVERS;\n"));
            if (!console.ok) {
                qWarning("the pooler's console: %s", qPrintable(console.error));
                return {};
            }
            pids = signedInSessions(console.output, QStringLiteral("tiv_test_alfa"));
        }
        return pids;
    }

    void proveBothOverTls() {
        QCOMPARE(seenByServer(dmCon->conTivMob), QStringLiteral("tiv_mob over TLS"));
        QCOMPARE(seenByServer(dmCon->conTiv), QStringLiteral("tiv_test_alfa over TLS"));
    }

    // server_round_robin hands out the session idle the longest, so with both open two
    // transactions in a row run on different ones; a pooler that kept one session per client
    // would run them on the same.
    void proveSessionsInTurn() {
        const QStringList sessions = bothPooledSessions();
        QCOMPARE(sessions.size(), 2);
        const int first = backendPid(dmCon->conTiv);
        const int second = backendPid(dmCon->conTiv);
        QVERIFY2(first != second,
                 qPrintable(QStringLiteral("two queries in a row ran on one server session, %1").arg(first)));
        QVERIFY2(sessions.contains(QString::number(first)) && sessions.contains(QString::number(second)),
                 qPrintable(QStringLiteral("%1 and %2 are not among the pooler's sessions %3")
                                .arg(first)
                                .arg(second)
                                .arg(sessions.join(QStringLiteral(", ")))));
        // Within a transaction the session stays: transactions are pooled, not statements.
        const PsqlRun transaction = psqlAsClient(
            m_server, m_txPort, QStringLiteral("tiv_test_alfa"),
            QStringLiteral("begin;\nselect pg_backend_pid();\nselect pg_backend_pid();\ncommit;\n"));
        QVERIFY2(transaction.ok, qPrintable(transaction.error));
        const QStringList pids = transaction.output.split(u'\n');
        QCOMPARE(pids.size(), 2);
        QCOMPARE(pids.first(), pids.last());
    }

    // psql sends BEGIN on its own, leaving a transaction open after the statement: that is
    // what statement pooling refuses.
    void proveStatementPooling(int port) {
        const PsqlRun transaction = psqlAsClient(m_server, port, QStringLiteral("tiv_test_alfa"),
                                                 QStringLiteral("begin;\nselect 1;\ncommit;\n"));
        QVERIFY2(!transaction.ok, "the pooler ran a transaction of two statements");
        QVERIFY2(transaction.error.contains(
                     QLatin1String("transaction blocks not allowed in statement pooling mode")),
                 qPrintable(transaction.error));
    }

    void proveStandby() {
        PgQuery recovery(QStringLiteral("dsRecovery"), dmCon->conTiv,
                         QStringLiteral("select pg_is_in_recovery()::text as r"),
                         {{QStringLiteral("r"), ColumnKind::Memo, 0}});
        recovery.open();
        QCOMPARE(recovery.asText(QStringLiteral("r")), QStringLiteral("true"));
    }

    void prove(Proof proof, int port) {
        switch (proof) {
        case Proof::BothOverTls:
            proveBothOverTls();
            break;
        case Proof::SessionsInTurn:
            proveSessionsInTurn();
            break;
        case Proof::StatementPooling:
            proveStatementPooling(port);
            break;
        case Proof::Standby:
            proveStandby();
            break;
        default:
            break;
        }
    }

    void checkRefused(const FakeDesktop& desk, Proof proof, const QString& refusal) {
        QCOMPARE(desk.errors.size(), 1);
        QVERIFY2(desk.errors.first().contains(refusal), qPrintable(desk.errors.first()));
        QVERIFY(dmCon->glUser.isEmpty());
        // The company's connection is pointed at its server only once the registry answered.
        QCOMPARE(dmCon->conTiv.port() == m_standbyPort, proof == Proof::CompanyRefused);
    }

private slots:
    void initTestCase() {
        MIRTOLO_REQUIRE_SERVER(m_server);
        m_txPort = portFrom("MIRTOLO_TEST_POOLER_TX_PORT");
        m_statementPort = portFrom("MIRTOLO_TEST_POOLER_STMT_PORT");
        m_standbyPort = portFrom("MIRTOLO_TEST_STANDBY_PORT");
        m_ca = qEnvironmentVariable("MIRTOLO_TEST_SERVER_CA");
        QVERIFY2(m_txPort && m_statementPort && m_standbyPort && !m_ca.isEmpty(),
                 "the deployments are not running: run the tests through scripts/test");
        setApplicationTitle(QStringLiteral("Mirtolo"));
        // One company per way of reaching the same database.
        const QString rows =
            QStringLiteral("delete from m_firma where nume_firma like 'Deploy%';"
                           "insert into m_firma (nume_firma, ip, port, db_name, activ, m_site) values"
                           " ('DeployDirect', '127.0.0.1', %1, 'tiv_test_alfa', true, false),"
                           " ('DeployTx', '127.0.0.1', %2, 'tiv_test_alfa', true, false),"
                           " ('DeployStatement', '127.0.0.1', %3, 'tiv_test_alfa', true, false),"
                           " ('DeployStandby', '127.0.0.1', %4, 'tiv_test_alfa', true, false),"
                           " ('DeployTls', 'localhost', %1, 'tiv_test_alfa', true, false),"
                           " ('DeployTlsOther', 'localhost', %4, 'tiv_test_alfa', true, false);")
                .arg(m_server.port)
                .arg(m_txPort)
                .arg(m_statementPort)
                .arg(m_standbyPort);
        bool ok = false;
        m_server.psql(QStringLiteral("tiv_mob"), rows, &ok);
        QVERIFY(ok);
        waitForStandby();
        PgConnection direct(QStringLiteral("conDirect"));
        pointAt(direct, m_server, QStringLiteral("tiv_test_alfa"));
        m_allocated = readFingerprint(direct, allocated());
        m_available = readFingerprint(direct, available());
        QVERIFY(!m_allocated.endsWith("/0") && !m_available.endsWith("/0"));
    }

    void cleanupTestCase() {
        m_server.psql(QStringLiteral("tiv_mob"),
                      QStringLiteral("delete from m_firma where nume_firma like 'Deploy%'"));
    }

    void signInAndRead_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("sslMode");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<Proof>("proof");
        QTest::addColumn<QString>("refusal");
        const QString local = QStringLiteral("127.0.0.1");
        const QString prefer = QStringLiteral("prefer");
        const QString full = QStringLiteral("verify-full");
        const QString otherName = QStringLiteral(
            "server certificate for \"mirtolo-other-name\" does not match host name \"localhost\"");
        QTest::newRow("direct") << "DeployDirect" << local << m_server.port << prefer << false << Proof::None
                                << QString();
        QTest::newRow("pooler, transaction pooling, sessions in turn")
            << "DeployTx" << local << m_txPort << prefer << false << Proof::SessionsInTurn << QString();
        QTest::newRow("pooler, transaction pooling, other clients busy")
            << "DeployTx" << local << m_txPort << prefer << true << Proof::None << QString();
        QTest::newRow("pooler, statement pooling, a pool of one, busy")
            << "DeployStatement" << local << m_statementPort << prefer << true << Proof::StatementPooling
            << QString();
        QTest::newRow("hot standby") << "DeployStandby" << local << m_standbyPort << prefer << false
                                     << Proof::Standby << QString();
        QTest::newRow("TLS verify-full")
            << "DeployTls"
            << "localhost" << m_server.port << full << false << Proof::BothOverTls << QString();
        QTest::newRow("TLS verify-full, the registry's certificate for another name")
            << "DeployTls"
            << "localhost" << m_standbyPort << full << false << Proof::RegistryRefused << otherName;
        QTest::newRow("TLS verify-full, the company's certificate for another name")
            << "DeployTlsOther"
            << "localhost" << m_server.port << full << false << Proof::CompanyRefused << otherName;
    }

    // The whole road of a user: sign in, read both lists, a list whose columns do not bind,
    // a read cancelled part-way, and the lists again.
    void signInAndRead() {
        QFETCH(QString, company);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, sslMode);
        QFETCH(bool, busy);
        QFETCH(Proof, proof);
        QFETCH(QString, refusal);
        setEnvironment(host, port, sslMode);
        IsolatedConfig config;
        FakeDesktop desk;
        Startup startup(Settings::load());
        std::unique_ptr<BusyClients> others;
        if (busy)
            others = std::make_unique<BusyClients>(m_server, port, 4);
        frmLogin->show();
        frmLogin->Edit1->setText(company);
        frmLogin->Edit2->setText(QStringLiteral("ana"));
        frmLogin->Edit3->setText(QStringLiteral("parola1"));
        frmLogin->Button1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!frmLogin->signingIn(), 60000);
        if (!refusal.isEmpty()) {
            checkRefused(desk, proof, refusal);
            return;
        }
        QVERIFY2(desk.errors.isEmpty(), qPrintable(desk.errors.join(QStringLiteral(" | "))));
        QCOMPARE(dmCon->glUserRol, QStringLiteral("vanzari"));
        prove(proof, port);
        if (QTest::currentTestFailed())
            return;
        PgConnection& conTiv = dmCon->conTiv;
        QCOMPARE(readFingerprint(conTiv, allocated()), m_allocated);
        QCOMPARE(readFingerprint(conTiv, available()), m_available);

        ListQuery unbound = allocated();
        unbound.columns.push_back({QStringLiteral("nu_exista"), ColumnKind::Integer, 0});
        PgQuery missing(QStringLiteral("dsAlocari"), conTiv, unbound.sql, unbound.columns);
        QCOMPARE(failureOf(missing), QStringLiteral("dsAlocari: Field 'nu_exista' not found"));
        PgQuery mismatch(QStringLiteral("dsNealocate"), conTiv, available().sql,
                         {{QStringLiteral("scv"), ColumnKind::Date, 0}});
        QCOMPARE(
            failureOf(mismatch),
            QStringLiteral("dsNealocate: Type mismatch for field 'scv', expecting: Date actual: Integer"));

        QString why;
        QVERIFY2(cancelPartWay(conTiv, why), qPrintable(why));
        QCOMPARE(readFingerprint(conTiv, available()), m_available);
        QCOMPARE(readFingerprint(conTiv, allocated()), m_allocated);
        if (others)
            QCOMPARE(others->failures(), 0);
    }

    void listTextEndings_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("a comment on the last line") << "\n-- note";
        QTest::newRow("a semicolon, then a comment") << "\n;\n-- note";
        QTest::newRow("semicolons and blank lines") << ";;\n\n  \n";
        QTest::newRow("a block comment") << "\n/* the end; */\n";
        QTest::newRow("a comment without a line break before it") << " -- note; still a comment";
    }

    // A list's text may end as a person writes it, and reads the same rows as psql would.
    void listTextEndings() {
        QFETCH(QString, suffix);
        PgConnection direct(QStringLiteral("conTiv"));
        pointAt(direct, m_server, QStringLiteral("tiv_test_alfa"));
        ListQuery list = allocated();
        while (list.sql.endsWith(u';'))
            list.sql.chop(1);
        QCOMPARE(readFingerprint(direct, list, suffix), m_allocated);
    }

    // Where COPY is refused the lists are read row by row, with no error, and the refusal is
    // remembered: the next read does not ask again.
    void copyRefusedReadsRowByRow() {
        CopyRefusingProxy proxy(m_server.port);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, m_server, QStringLiteral("tiv_test_alfa"));
        c.setPort(proxy.port());
        QCOMPARE(readFingerprint(c, allocated()), m_allocated);
        QCOMPARE(proxy.refusals(), 1);
        QCOMPARE(readFingerprint(c, available()), m_available);
        QCOMPARE(proxy.refusals(), 1);
        QVERIFY(c.copyRefused());
    }

    void idleDropMended_data() {
        QTest::addColumn<bool>("list");
        QTest::newRow("a list") << true;
        QTest::newRow("a query with a parameter") << false;
    }

    // A connection the server closed while it sat idle is replaced quietly at the next read.
    void idleDropMended() {
        QFETCH(bool, list);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, m_server, QStringLiteral("tiv_test_alfa"));
        const int before = backendPid(c);
        bool ok = false;
        m_server.psql(QStringLiteral("postgres"),
                      QStringLiteral("select pg_terminate_backend(%1)").arg(before), &ok);
        QVERIFY(ok);
        QTRY_COMPARE(
            m_server.psql(QStringLiteral("postgres"),
                          QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(before)),
            QStringLiteral("0"));
        if (list) {
            QCOMPARE(readFingerprint(c, available()), m_available);
        } else {
            PgQuery user(QStringLiteral("dsEmitent"), c,
                         QStringLiteral("select emitent from emitent where emitent = :p"),
                         {{QStringLiteral("emitent"), ColumnKind::Text, 0}});
            user.setParam(QStringLiteral("p"), QStringLiteral("ana"));
            QCOMPARE(failureOf(user), QString());
            QCOMPARE(user.recordCount(), size_t(1));
        }
        QVERIFY(backendPid(c) != before);
    }

    // A drop while a query runs is not mended: the read fails with the client's text, and the
    // next one connects afresh.
    void dropDuringReadFails() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, m_server, QStringLiteral("tiv_test_alfa"));
        const int before = backendPid(c);
        PgQuery slow(QStringLiteral("dsSlow"), c, QStringLiteral("select 1 as n from pg_sleep(20)"),
                     {{QStringLiteral("n"), ColumnKind::Integer, 0}});
        std::thread killer([&] {
            const QString sleeping = QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity"
                                                    " where pid = %1 and wait_event = 'PgSleep'")
                                         .arg(before);
            for (int i = 0; i < 200; ++i) {
                if (m_server.psql(QStringLiteral("postgres"), sleeping) == QLatin1String("t"))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const QString failure = failureOf(slow);
        killer.join();
        QVERIFY2(failure.contains(QLatin1String("terminating connection due to administrator command")),
                 qPrintable(failure));
        QVERIFY(!slow.active());
        QVERIFY(backendPid(c) != before);
    }
};

QTEST_MAIN(TestDeployments)
#include "tst_deployments.moc"
