// Faults of real servers: a backend that freezes, a server that stops in the middle of a
// read, and TLS that must refuse a certificate for another name.
#include "data/app_error.h"
#include "data/pg_connection.h"
#include "data/pg_query.h"
#include "tests/support/test_support.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

BoundColumn col(const char* name, ColumnKind kind) {
    return boundColumn(name, kind);
}

QString failureOf(PgQuery& q) {
    return openFailure(q);
}

} // namespace

class TestFaults final : public QObject {
    Q_OBJECT

private:
    TestServer m_server;

private slots:
    void initTestCase() { MIRTOLO_REQUIRE_SERVER(m_server); }

    void frozenBackendFailsWithinTheReadTimeout() {
#ifdef _WIN32
        MIRTOLO_REQUIRE_SERVER_CONTROL();
#else
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, m_server, QStringLiteral("tiv_test_alfa"));
        c.setReadTimeout(3);
        PgQuery pid(QStringLiteral("dsPid"), c, QStringLiteral("select pg_backend_pid() as pid"),
                    {col("pid", ColumnKind::Integer)});
        pid.open();
        const pid_t backend = pid.asInteger(QStringLiteral("pid"));
        pid.close();
        // the process stops but its kernel still answers TCP: only the client's own
        // time-out can tell
        QCOMPARE(::kill(backend, SIGSTOP), 0);
        PgQuery q(QStringLiteral("dsQ"), c, QStringLiteral("select 1 as x"), {col("x", ColumnKind::Integer)});
        const QString error = failureOf(q);
        ::kill(backend, SIGCONT);
        QCOMPARE(error, QStringLiteral("The server did not answer within 3 seconds"));
        QVERIFY(!c.connected());
        // the next query connects afresh
        QCOMPARE(failureOf(q), QString());
        QCOMPARE(q.asInteger(QStringLiteral("x")), 1);
#endif
    }

    void serverStoppedDuringAReadThenBack_data() {
        QTest::addColumn<QString>("sslMode");
        QTest::addColumn<QString>("expected");
        // the server's parting warning goes to the notice handler; the read fails on the
        // closed link
        QTest::newRow("TLS") << "prefer"
                             << "SSL SYSCALL error: EOF detected";
        QTest::newRow("plain")
            << "disable"
            << "server closed the connection unexpectedly\n\tThis probably means the server "
               "terminated abnormally\n\tbefore or while processing the request.";
    }

    void serverStoppedDuringAReadThenBack() {
        QFETCH(QString, sslMode);
        QFETCH(QString, expected);
        MIRTOLO_REQUIRE_SERVER_CONTROL();
        PrivateCluster cluster;
        QVERIFY(cluster.start());
        bool ok = false;
        cluster.server().psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE big;"), &ok);
        QVERIFY(ok);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, cluster.server(), QStringLiteral("big"));
        c.setSslMode(sslMode);
        PgQuery pid(QStringLiteral("dsPid"), c, QStringLiteral("select pg_backend_pid() as pid"),
                    {col("pid", ColumnKind::Integer)});
        pid.open();
        const QString backend = pid.asText(QStringLiteral("pid"));
        pid.close();
        // The server sleeps at one row only, with about 230 MB of rows before it: several
        // times what the socket and TLS buffers between the two processes can hold, so by the
        // time it sleeps there the client has read most of those rows, and the stop comes in
        // the middle of the read.
        const int sleepingRow = 1000000;
        PgQuery q(QStringLiteral("dsBig"), c,
                  QStringLiteral("select g as n, repeat('x', 200)::varchar(200) as t,"
                                 " case when g = %1 then pg_sleep(60) end as pause"
                                 " from generate_series(1, %2) g")
                      .arg(sleepingRow)
                      .arg(sleepingRow + 100000),
                  {col("n", ColumnKind::Integer), {QStringLiteral("t"), ColumnKind::Text, 200}});
        std::atomic<bool> readEnded = false;
        bool stoppedWhileSleeping = false;
        std::thread stopper([&] {
            const QString sleeping = QStringLiteral("select count(*) from pg_stat_activity where pid = %1"
                                                    " and state = 'active' and wait_event = 'PgSleep'")
                                         .arg(backend);
            while (!readEnded) {
                if (cluster.server().psql(QStringLiteral("postgres"), sleeping) == QLatin1String("1")) {
                    stoppedWhileSleeping = cluster.stopImmediate();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const QString error = failureOf(q);
        readEnded = true;
        stopper.join();
        QVERIFY2(stoppedWhileSleeping, "the server was to stop while the query slept at its row");
        QCOMPARE(error, expected);
        QVERIFY(!q.active());
        QCOMPARE(q.recordCount(), size_t(0)); // a failed read reports no partial result
        QVERIFY(!c.connected());
        // once the server is back, the same connection reconnects and reads
        QVERIFY(cluster.start());
        PgQuery small(QStringLiteral("dsSmall"), c, QStringLiteral("select 1 as n"),
                      {col("n", ColumnKind::Integer)});
        QCOMPARE(failureOf(small), QString());
        QCOMPARE(small.recordCount(), size_t(1));
    }

    void tlsModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("prefer") << "prefer" << QString() << true;
        QTest::newRow("require") << "require" << QString() << true;
        QTest::newRow("disable") << "disable" << QString() << false;
        QTest::newRow("verify-full, another name") << "verify-full"
                                                   << "does not match host name" << false;
    }

    void tlsModes() {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(bool, encrypted);
        const QByteArray ca = qgetenv("MIRTOLO_TEST_SERVER_CA");
        QVERIFY2(!ca.isEmpty(), "MIRTOLO_TEST_SERVER_CA is not set: run the tests through scripts/test");
        // the server's certificate is trusted; only its name differs from the host's
        qputenv("PGSSLROOTCERT", ca);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, m_server, QStringLiteral("tiv_test_alfa"));
        c.setSslMode(mode);
        PgQuery q(QStringLiteral("dsSsl"), c,
                  QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()"),
                  {col("ssl", ColumnKind::Boolean)});
        const QString failure = failureOf(q);
        qunsetenv("PGSSLROOTCERT");
        if (!error.isEmpty()) {
            QVERIFY2(failure.contains(error), qPrintable(failure));
            return;
        }
        QCOMPARE(failure, QString());
        QCOMPARE(q.asInteger(QStringLiteral("ssl")) == 1, encrypted);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
