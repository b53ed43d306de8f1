// The data layer against a real server: connections, the reconnect rule, bound columns,
// parameters and the texts of failures.
#include "data/app_error.h"
#include "data/background_task.h"
#include "data/pg_connection.h"
#include "data/pg_query.h"
#include "data/task_control.h"
#include "data/u_dmCon.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

#include <QtTest>

#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

BoundColumn col(const char* name, ColumnKind kind, int size = 0) {
    return boundColumn(name, kind, size);
}

QString failureOf(PgQuery& q) {
    return openFailure(q);
}

// A result whose arrays all grow several times while it is read: numbers, days, stamps,
// nulls, a text of few values (its dictionary grows to 20,000), one of unique values, one
// whose texts are all empty for many rows before any has a character.
// ":pCount" when the row path is asked for.
QString growingResult(bool withParameter, int rows) {
    return QStringLiteral("select g as n, case when g % 7 = 0 then null else g / 8.0 end as f,"
                          " date '2000-01-01' + g % 9000 as d,"
                          " timestamp '2020-02-29 10:00' + g * interval '1 second' as t,"
                          " 'article ' || (g * 37 % 20000) as a,"
                          " case when g % 5 = 0 then null else 'doc ' || g end::varchar(20) as u,"
                          " case when g <= 30000 then '' else 'late ' || g % 300 end as l"
                          " from generate_series(1, %1) g order by g")
        .arg(withParameter ? QStringLiteral(":pCount::int") : QString::number(rows));
}

std::vector<BoundColumn> growingColumns() {
    return {col("n", ColumnKind::Integer),  col("f", ColumnKind::Float), col("d", ColumnKind::Date),
            col("t", ColumnKind::DateTime), col("a", ColumnKind::Memo),  col("u", ColumnKind::Text, 20),
            col("l", ColumnKind::Memo)};
}

// The first row from 'from' up to 'to' where the two stores differ in any column, or -1:
// through what a reader on another thread may call while the store fills.
qint64 firstDifference(const ColumnStore& got, const ColumnStore& expected, size_t from, size_t to) {
    for (size_t row = from; row < to; ++row) {
        for (size_t c = 0; c < expected.columnCount(); ++c) {
            const Column& g = got.column(c);
            const Column& e = expected.column(c);
            if (g.isNull(row) != e.isNull(row) || g.displayText(row) != e.displayText(row) ||
                (!e.isText() && g.number(row) != e.number(row)) ||
                (e.isText() && g.dictionary().view(g.textId(row)) != e.utf8(row)))
                return static_cast<qint64>(row);
        }
    }
    return -1;
}

// What rowsArrived tells, handed to a thread that checks the rows as they come, the way a
// grid gets them: through a mutex, while the read goes on filling the store.
class ArrivalChecker {
public:
    explicit ArrivalChecker(ColumnStorePtr expected)
        : m_expected(std::move(expected))
        , m_thread([this] { check(); }) {}
    ~ArrivalChecker() { finish(); }

    void told(const ColumnStorePtr& store, size_t rows) {
        const std::lock_guard lock(m_mutex);
        if (!m_counts.empty() && rows <= m_counts.back())
            m_shrank = true;
        if (m_store && store != m_store)
            m_otherStore = true;
        m_store = store;
        m_counts.push_back(rows);
        m_changed.notify_one();
    }
    void finish() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
            m_changed.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    // After finish().
    const std::vector<size_t>& counts() const { return m_counts; }
    ColumnStorePtr store() const { return m_store; }
    bool countsGrew() const { return !m_shrank && !m_otherStore; }
    size_t checked() const { return m_checked; }
    qint64 wrongRow() const { return m_wrong; }

private:
    void check() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock,
                           [&] { return m_done || (!m_counts.empty() && m_counts.back() > m_checked); });
            if (m_counts.empty() || m_counts.back() <= m_checked)
                return;
            const ColumnStorePtr store = m_store;
            const size_t rows = m_counts.back();
            lock.unlock(); // the read goes on filling while this reads
            const qint64 wrong = firstDifference(*store, *m_expected, m_checked, rows);
            lock.lock();
            if (wrong >= 0 && m_wrong < 0)
                m_wrong = wrong;
            m_checked = rows;
        }
    }

    const ColumnStorePtr m_expected;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ColumnStorePtr m_store;
    std::vector<size_t> m_counts;
    size_t m_checked = 0;
    qint64 m_wrong = -1;
    bool m_shrank = false;
    bool m_otherStore = false;
    bool m_done = false;
    std::thread m_thread;
};

#ifdef Q_OS_LINUX
// While it lives, the process may map no more than it has mapped now and headroom more
// (the soft limit of ulimit -v); the limit as it was comes back after.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(size_t headroom) {
        ::getrlimit(RLIMIT_AS, &m_before);
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        rlimit limited = m_before;
        limited.rlim_cur = pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        ::setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_before); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit m_before{};
};
#endif

} // namespace

class TestData final : public QObject {
    Q_OBJECT

private:
    TestServer m_server;

    void pointAt(PgConnection& c, const QString& database) { ::pointAt(c, m_server, database); }

private slots:
    void initTestCase() { MIRTOLO_REQUIRE_SERVER(m_server); }

    void nothingConnectsUntilAQueryOpens() {
        TdmCon dm(Settings{});
        QVERIFY(!dm.conTiv.connected());
        QVERIFY(!dm.conTivMob.connected());
        QCOMPARE(dm.conTivMob.database(), QStringLiteral("tiv_mob"));
        QCOMPARE(dm.conTiv.database(), QStringLiteral("tiv1"));
        QCOMPARE(dm.conTiv.username(), QStringLiteral("tiv"));
    }

    void reconnectRule() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        const int first = backendPid(c);
        // the same values again leave the open connection alone
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        QVERIFY(c.connected());
        QCOMPARE(backendPid(c), first);
        // another database closes it; the next query connects again
        c.setDatabase(QStringLiteral("tiv_test_beta"));
        QVERIFY(!c.connected());
        const int second = backendPid(c);
        QVERIFY(second != first);
        PgQuery db(QStringLiteral("dsDb"), c, QStringLiteral("select current_database()::varchar(63) as d"),
                   {col("d", ColumnKind::Text, 63)});
        db.open();
        QCOMPARE(db.asText(QStringLiteral("d")), QStringLiteral("tiv_test_beta"));
        // another server spelling of the same host is another setting
        c.setServer(QStringLiteral("localhost"));
        QVERIFY(!c.connected());
    }

    void portZeroMeansTheDefaultPort() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        c.setPort(0);
        QVERIFY(m_server.port != 5432);
        PgQuery q(QStringLiteral("dsX"), c, QStringLiteral("select 1 as x"), {col("x", ColumnKind::Integer)});
        const QString error = failureOf(q);
        // nothing listens on 5432 here: the refusal names the port libpq really tried
        QVERIFY2(error.contains(QStringLiteral("port 5432")), qPrintable(error));
    }

    void boundColumns_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        const QString mismatch = QStringLiteral("dsQ: Type mismatch for field 'v', expecting: %1 actual: %2");
        QTest::newRow("missing") << "select 1 as w" << int(ColumnKind::Integer) << "dsQ: Field 'v' not found";
        QTest::newRow("text for text(n)")
            << "select 'a'::text as v" << int(ColumnKind::Text)
            << mismatch.arg(QStringLiteral("WideString"), QStringLiteral("WideMemo"));
        QTest::newRow("int8 for integer")
            << "select 1::int8 as v" << int(ColumnKind::Integer)
            << mismatch.arg(QStringLiteral("Integer"), QStringLiteral("LargeInt"));
        QTest::newRow("varchar for memo")
            << "select 'a'::varchar(5) as v" << int(ColumnKind::Memo)
            << mismatch.arg(QStringLiteral("WideMemo"), QStringLiteral("WideString"));
        QTest::newRow("timestamp for date")
            << "select now()::timestamp as v" << int(ColumnKind::Date)
            << mismatch.arg(QStringLiteral("Date"), QStringLiteral("DateTime"));
        QTest::newRow("int2 binds integer") << "select 7::int2 as v" << int(ColumnKind::Integer) << QString();
        QTest::newRow("numeric binds float")
            << "select 2.5::numeric as v" << int(ColumnKind::Float) << QString();
        QTest::newRow("bpchar binds text")
            << "select 'ab'::char(4) as v" << int(ColumnKind::Text) << QString();
        QTest::newRow("name case-insensitive")
            << "select 1 as \"V\"" << int(ColumnKind::Integer) << QString();
        QTest::newRow("empty result still checked")
            << "select 1 as w where false" << int(ColumnKind::Integer) << "dsQ: Field 'v' not found";
    }

    void boundColumns() {
        QFETCH(QString, sql);
        QFETCH(int, kind);
        QFETCH(QString, error);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsQ"), c, sql, {col("v", ColumnKind(kind), 10)});
        QCOMPARE(failureOf(q), error);
        QCOMPARE(q.active(), error.isEmpty());
        // the connection is still usable after a failed open
        QCOMPARE(backendPid(c) > 0, true);
    }

    void typedValues() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsQ"), c,
                  QStringLiteral(
                      "select * from (values (1, 'Șură'::varchar(20), 2.25::float8, date '2024-02-29', true),"
                      " (null, null, null, null, null)) t(i, s, f, d, b)"),
                  {col("i", ColumnKind::Integer), col("s", ColumnKind::Text, 20), col("f", ColumnKind::Float),
                   col("d", ColumnKind::Date), col("b", ColumnKind::Boolean)});
        q.open();
        QCOMPARE(q.recordCount(), size_t(2));
        const ColumnStore& rows = *q.rows();
        QCOMPARE(rows.column(0).integer(0), 1);
        QCOMPARE(rows.column(1).displayText(0), QStringLiteral("Șură"));
        QCOMPARE(rows.column(2).real(0), 2.25);
        QCOMPARE(rows.column(3).date(0), QDate(2024, 2, 29));
        QCOMPARE(rows.column(4).integer(0), 1);
        for (size_t c2 = 0; c2 < rows.columnCount(); ++c2)
            QVERIFY(rows.column(c2).isNull(1));
        q.close();
        q.close(); // closing a closed query does nothing
        QVERIFY(!q.active());
        QCOMPARE(q.recordCount(), size_t(0));
    }

    // Every date and stamp the server can hold, read by the list (COPY text) and by the row
    // read alike: a value, never null, that reads as the server writes it and compares with
    // another value as the server compares them.
    void serverDatesReadAsWritten_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        const auto row = [](const char* tag, const char* value, const char* other) {
            QTest::newRow(tag) << QString::fromLatin1(value) << QString::fromLatin1(other);
        };
        row("date", "date '2024-02-29'", "date '2024-03-01'");
        row("date infinity", "date 'infinity'", "date '5874897-12-31'");
        row("date -infinity", "date '-infinity'", "date '4713-11-24 BC'");
        row("date BC", "date '0044-03-15 BC'", "date '0043-03-15 BC'");
        row("date 1 BC, a leap year", "date '0001-02-29 BC'", "date '0001-01-01'");
        row("earliest date", "date '4713-11-24 BC'", "date '4713-11-25 BC'");
        row("date five-digit year", "date '10000-01-01'", "date '9999-12-31'");
        row("latest date", "date '5874897-12-31'", "date '10000-01-01'");
        row("stamp", "timestamp '2024-03-01 06:07:08'", "timestamp '2024-03-01 06:07:09'");
        row("stamp with a fraction", "timestamp '2024-03-01 06:07:08.25'", "timestamp '2024-03-01 06:07:08'");
        row("stamp infinity", "timestamp 'infinity'", "timestamp '294276-12-31 23:59:59'");
        row("stamp -infinity", "timestamp '-infinity'", "timestamp '4713-11-24 00:00:00 BC'");
        row("stamp BC", "timestamp '0044-03-15 12:30:45 BC'", "timestamp '0044-03-15 12:30:46 BC'");
        row("stamp five-digit year", "timestamp '10000-01-01 08:05:00'", "timestamp '9999-12-31 23:59:59'");
        row("latest stamp", "timestamp '294276-12-31 23:59:59'", "timestamp '10000-01-01 00:00:00'");
        row("stamp with zone, BC", "timestamptz '0044-03-15 12:00:00+00 BC'",
            "timestamptz '2024-01-01 00:00+00'");
        row("stamp with zone, infinity", "timestamptz 'infinity'", "timestamptz '2024-01-01 00:00+00'");
    }

    void serverDatesReadAsWritten() {
        QFETCH(QString, value);
        QFETCH(QString, other);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        const bool date = value.startsWith(QLatin1String("date"));
        const ColumnKind kind = date ? ColumnKind::Date : ColumnKind::DateTime;
        // the server's own text, as the wall clock of the session for a stamp with a zone
        const QString text = date ? QStringLiteral("(%1)::text") : QStringLiteral("(%1)::timestamp::text");
        const QString select =
            QStringLiteral("select %1 as v, %2 as o, %3 as t, (%1 > %2)::int - (%1 < %2)::int as cmp")
                .arg(value, other, text.arg(value));
        const std::vector<BoundColumn> columns = {col("v", kind), col("o", kind), col("t", ColumnKind::Memo),
                                                  col("cmp", ColumnKind::Integer)};
        PgQuery list(QStringLiteral("dsList"), c, select, columns);
        PgQuery withParameter(QStringLiteral("dsParam"), c, select + QStringLiteral(", :pX::text as p"),
                              columns);
        withParameter.setParam(QStringLiteral("pX"), QStringLiteral("x"));
        for (PgQuery* q : {&list, &withParameter}) {
            QCOMPARE(failureOf(*q), QString());
            const ColumnStore& rows = *q->rows();
            QVERIFY(!rows.column(0).isNull(0));
            QVERIFY(!rows.column(1).isNull(0));
            QCOMPARE(rows.column(0).displayText(0), rows.column(2).displayText(0));
            const double v = rows.column(0).number(0), o = rows.column(1).number(0);
            QCOMPARE(int(v > o) - int(v < o), rows.column(3).integer(0));
        }
    }

    // A result large enough to be filed in many batches and to outgrow ordinary memory into
    // moved pages: every value comes back where it was sent, a run of equal texts (each row's
    // id copied from the row above while its column grows), unique texts, nulls and numbers
    // alike.
    void largeResultReadWhole() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        const int rows = 600000;
        PgQuery q(
            QStringLiteral("dsLarge"), c,
            QStringLiteral("select g as n, case when g % 3 = 0 then null else 'v' || g end::varchar(20) as u,"
                           " 'run ' || (g / 100000) as r, g / 4.0 as f from generate_series(1, %1) g")
                .arg(rows),
            {col("n", ColumnKind::Integer), col("u", ColumnKind::Text, 20), col("r", ColumnKind::Memo),
             col("f", ColumnKind::Float)});
        q.open();
        QCOMPARE(q.recordCount(), size_t(rows));
        const ColumnStore& got = *q.rows();
        for (int i = 0; i < rows; ++i) {
            const int g = i + 1;
            const size_t row = static_cast<size_t>(i);
            if (got.column(0).integer(row) != g || got.column(3).real(row) != g / 4.0 ||
                got.column(1).isNull(row) != (g % 3 == 0) ||
                (g % 3 != 0 && got.column(1).utf8(row) != "v" + std::to_string(g)) ||
                got.column(2).utf8(row) != "run " + std::to_string(g / 100000))
                QFAIL(qPrintable(QStringLiteral("row %1 reads back wrong").arg(g)));
        }
        QCOMPARE(got.column(2).dictionary().size(), uint32_t(7)); // repeated texts stored once
    }

    // A stable array keeps its data where its first growth put it while it grows many times
    // over (by single values, by blocks, by reserving), keeps every value, and throws
    // bad_alloc once it would grow past its reservation, keeping what it held.
    void stableArrayNeverMoves() {
        const size_t reservation = size_t{8} << 20;
        PagedArray<uint32_t> a;
        a.push_back(7); // held before it was made stable: moved once, into the reservation
        a.makeStable(reservation);
        const uint32_t* const data = a.data();
        std::vector<uint32_t> block(100000);
        uint32_t next = 1;
        while (a.size() + block.size() <= reservation / sizeof(uint32_t)) {
            for (int i = 0; i < 1000; ++i)
                a.push_back(next++);
            for (uint32_t& v : block)
                v = next++;
            a.append(block.data(), block.size());
            QCOMPARE(a.data(), data);
        }
        a.reserve(reservation / sizeof(uint32_t));
        QCOMPARE(a.data(), data);
        const size_t held = a.size();
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, a.append(block.data(), block.size()));
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, a.reserve(reservation / sizeof(uint32_t) + 1));
        QCOMPARE(a.size(), held);
        QCOMPARE(a.data(), data);
        QCOMPARE(a[0], uint32_t(7));
        for (size_t i = 1; i < held; ++i) {
            if (a[i] != i)
                QFAIL(qPrintable(QStringLiteral("value %1 is %2").arg(i).arg(a[i])));
        }
        while (a.size() < reservation / sizeof(uint32_t))
            a.push_back(0); // the reservation's last values still fit, one by one
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, a.push_back(0));
    }

    // The rows handed to a reader stay readable through every per-row accessor while the
    // writer goes on appending, without a data race (what ThreadSanitizer checks here): the
    // null marks of rows that share a word with the new ones, the empty texts of a column
    // whose dictionary has no character yet when they are read, and every kind's values.
    void storeReadWhileItFills() {
        const std::vector<BoundColumn> columns = {
            col("i", ColumnKind::Integer),  col("f", ColumnKind::Float),    col("d", ColumnKind::Date),
            col("t", ColumnKind::DateTime), col("s", ColumnKind::Text, 10), col("m", ColumnKind::Memo)};
        ColumnStore store(columns);
        QVERIFY(store.makeStable());
        const auto append = [&](size_t row) {
            const std::string number = std::to_string(row);
            const bool null = row % 3 == 0;
            store.column(0).append(null ? nullptr : number.c_str(), number.size());
            store.column(1).append(null ? nullptr : number.c_str(), number.size());
            store.column(2).append("2024-02-29", 10);
            store.column(3).append("2024-02-29 10:11:12", 19);
            const std::string text = row < 1000 ? std::string() : "text " + std::to_string(row % 50);
            store.column(4).append(text.c_str(), text.size());
            store.column(5).append(null ? nullptr : number.c_str(), number.size());
            store.commitRow();
        };
        const size_t handed = 100; // not a multiple of 64: the last word of marks is shared
        for (size_t row = 0; row < handed; ++row)
            append(row);
        std::mutex mutex;
        size_t count = handed;
        std::atomic<bool> reading{false};
        std::atomic<bool> written{false};
        QString wrong;
        std::thread reader([&] {
            size_t rows = 0;
            {
                const std::lock_guard lock(mutex);
                rows = count;
            }
            do {
                for (size_t row = 0; row < rows && wrong.isEmpty(); ++row) {
                    const bool null = row % 3 == 0;
                    const QString number = QString::number(row);
                    if (store.column(0).isNull(row) != null ||
                        (!null && store.column(0).integer(row) != int(row)) ||
                        store.column(1).displayText(row) != (null ? QString() : number) ||
                        store.column(2).julianDay(row) != QDate(2024, 2, 29).toJulianDay() ||
                        store.column(3).msecs(row) != store.column(3).msecs(0) ||
                        !store.column(4).utf8(row).empty() || store.column(4).displayText(row) != QString() ||
                        store.column(5).dictionary().string(store.column(5).textId(row)) !=
                            (null ? QString() : number) ||
                        store.column(1).number(row) != (null ? 0.0 : double(row)))
                        wrong = QStringLiteral("row %1").arg(row);
                }
                reading.store(true, std::memory_order_relaxed);
            } while (!written.load(std::memory_order_relaxed) && wrong.isEmpty());
        });
        while (!reading.load(std::memory_order_relaxed))
            std::this_thread::yield();
        for (size_t row = handed; row < 200000; ++row)
            append(row);
        written.store(true, std::memory_order_relaxed);
        reader.join();
        QCOMPARE(wrong, QString());
        QCOMPARE(store.rowCount(), size_t(200000));
        QCOMPARE(store.column(4).utf8(199999), std::string_view("text 49"));
    }

    void rowsReadWhileTheyArrive_data() {
        QTest::addColumn<bool>("withParameter");
        QTest::addColumn<int>("rows");
        QTest::newRow("a list") << false << 400000;
        QTest::newRow("a query with a parameter") << true << 120000;
    }

    // A read told of its rows as they arrive: each count it tells is more than the one
    // before and the last is the whole result's; another thread reading the rows below each
    // count while the store goes on growing (every array several times over, a dictionary
    // among them) reads exactly the rows of a plain read of the same query.
    void rowsReadWhileTheyArrive() {
        QFETCH(bool, withParameter);
        QFETCH(int, rows);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsGrowing"), c, growingResult(withParameter, rows), growingColumns());
        if (withParameter)
            q.setParam(QStringLiteral("pCount"), QString::number(rows));
        const ColumnStorePtr plain = q.fetchRows(nullptr);
        QCOMPARE(plain->rowCount(), size_t(rows));
        ArrivalChecker checker(plain);
        const ColumnStorePtr streamed =
            q.fetchRows(nullptr, [&](const ColumnStorePtr& store, size_t n) { checker.told(store, n); });
        checker.finish();
        QCOMPARE(checker.store(), streamed);
        QVERIFY(checker.countsGrew());
        QVERIFY2(checker.counts().size() > 2, qPrintable(QString::number(checker.counts().size())));
        QVERIFY(checker.counts().front() < size_t(rows) / 4); // the first rows come at once
        QCOMPARE(checker.counts().back(), size_t(rows));
        QCOMPARE(checker.checked(), size_t(rows));
        QCOMPARE(checker.wrongRow(), qint64(-1));
        QCOMPARE(streamed->rowCount(), size_t(rows));
        QCOMPARE(firstDifference(*streamed, *plain, 0, plain->rowCount()), qint64(-1));
    }

#ifdef Q_OS_LINUX
    // A process whose address space is limited (ulimit -v) cannot reserve what a store read
    // while it fills takes: the read then comes whole, as one not told of its rows does.
    void rowsComeWholeWhenAddressSpaceIsShort() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsGrowing"), c, growingResult(false, 50000), growingColumns());
        const ColumnStorePtr plain = q.fetchRows(nullptr);
        size_t told = 0;
        ColumnStorePtr streamed;
        {
            const AddressSpaceLimit limit(std::min(platform::largestReservation() / 2, size_t{2} << 30));
            streamed = q.fetchRows(nullptr, [&](const ColumnStorePtr&, size_t) { ++told; });
        }
        QCOMPARE(told, size_t(0));
        QCOMPARE(streamed->rowCount(), plain->rowCount());
        QCOMPARE(firstDifference(*streamed, *plain, 0, plain->rowCount()), qint64(-1));
    }
#endif

    // A list (no parameters) is read as COPY text, a query with parameters one row result at
    // a time: both give back every value as the server holds it, whatever it takes to carry
    // it through COPY's escapes.
    void bothReadsAgree_data() {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tab and newline") << "E'a\\tb\\nc'"
                                         << "a\tb\nc";
        QTest::newRow("carriage return") << "E'x\\r\\ny'"
                                         << "x\r\ny";
        QTest::newRow("backslashes") << "E'\\\\ \\\\\\\\'"
                                     << "\\ \\\\";
        QTest::newRow("backslash N is text") << "E'\\\\N'"
                                             << "\\N";
        QTest::newRow("ends in a backslash") << "E'a\\\\'"
                                             << "a\\";
        QTest::newRow("lettered controls") << "E'\\b\\f\\x0b'"
                                           << "\b\f\v";
        QTest::newRow("other controls") << "E'\\x01\\x1f\\x7f'"
                                        << "\x01\x1f\x7f";
        QTest::newRow("non-ASCII") << "'Ștefan 😀'"
                                   << "Ștefan 😀";
        QTest::newRow("empty") << "''"
                               << "";
        QTest::newRow("null") << "null" << QString();
    }

    void bothReadsAgree() {
        QFETCH(QString, literal);
        QFETCH(QString, expected);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        // the bound columns in another order than the fields, one field left unbound
        const QString select = QStringLiteral("select 7 as before, %1::text as v, 2.5::float8 as after,"
                                              " 'skipped' as unbound")
                                   .arg(literal);
        const std::vector<BoundColumn> columns = {col("after", ColumnKind::Float), col("v", ColumnKind::Memo),
                                                  col("before", ColumnKind::Integer)};
        PgQuery list(QStringLiteral("dsList"), c, select + QStringLiteral("\n;\n"), columns);
        PgQuery withParameter(QStringLiteral("dsParam"), c, select + QStringLiteral(", :pX::text as p"),
                              columns);
        withParameter.setParam(QStringLiteral("pX"), QStringLiteral("x"));
        for (PgQuery* q : {&list, &withParameter}) {
            QCOMPARE(failureOf(*q), QString());
            QCOMPARE(q->recordCount(), size_t(1));
            QCOMPARE(q->isNull(QStringLiteral("v")), expected.isNull());
            QCOMPARE(q->asText(QStringLiteral("v")), expected);
            QCOMPARE(q->rows()->column(0).real(0), 2.5);
            QCOMPARE(q->asInteger(QStringLiteral("before")), 7);
        }
    }

    // A failure part-way through a list's rows fails the open, keeps no rows and leaves the
    // connection fit for the next query; so does a list whose text ends in a comment.
    void listFailingPartWay() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        const int pid = backendPid(c);
        PgQuery q(QStringLiteral("dsQ"), c,
                  QStringLiteral("select 100 / (300000 - g) as n from generate_series(1, 400000) g"
                                 " -- fails at row 300,000"),
                  {col("n", ColumnKind::Integer)});
        QCOMPARE(failureOf(q), QStringLiteral("ERROR:  division by zero"));
        QVERIFY(!q.active());
        QCOMPARE(q.recordCount(), size_t(0));
        QCOMPARE(backendPid(c), pid);
        // told of its rows as they arrive, the read fails all the same once it has told some
        size_t told = 0;
        QString failure;
        try {
            q.fetchRows(nullptr, [&](const ColumnStorePtr&, size_t rows) { told = rows; });
        } catch (const AppError& e) {
            failure = e.text();
        }
        QCOMPARE(failure, QStringLiteral("ERROR:  division by zero"));
        QVERIFY2(told > 0 && told < 300000, qPrintable(QString::number(told)));
        QCOMPARE(backendPid(c), pid);
    }

    void cancelledReadLeavesNoRequestBehind_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a list") << "select g as n from generate_series(1, 3000000) g";
        QTest::newRow("a query with a parameter") << "select g as n from generate_series(1, :pCount::int) g";
    }

    // The server's cancel request travels on a thread of its own and may arrive late: the
    // connection it was sent for must not carry the next query, or that query is cancelled.
    void cancelledReadLeavesNoRequestBehind() {
        QFETCH(QString, sql);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        const int before = backendPid(c);
        PgQuery big(QStringLiteral("dsBig"), c, sql, {col("n", ColumnKind::Integer)});
        if (sql.contains(u':'))
            big.setParam(QStringLiteral("pCount"), QStringLiteral("3000000"));
        TaskControl control;
        std::atomic<bool> cancelled{false};
        std::thread reader([&] {
            const TaskControl::Scope scope(control);
            try {
                big.fetchRows(nullptr);
            } catch (const TaskCancelled&) {
                cancelled = true;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(control.done() > 0, 60000);
        control.cancel();
        reader.join();
        QVERIFY(cancelled);
        QVERIFY(backendPid(c) != before);
        PgQuery next(QStringLiteral("dsNext"), c, QStringLiteral("select pg_sleep(0.3)::text as s"),
                     {col("s", ColumnKind::Memo)});
        QCOMPARE(failureOf(next), QString());
    }

    void cancelWhileRowsArrive_data() {
        QTest::addColumn<bool>("withParameter");
        QTest::newRow("a list") << false;
        QTest::newRow("a query with a parameter") << true;
    }

    // A Cancel part-way through a read that tells its rows: no count comes after it, the read
    // ends cancelled, and the rows told so far still read right from the store it told of.
    void cancelWhileRowsArrive() {
        QFETCH(bool, withParameter);
        const int rows = 3000000;
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsGrowing"), c, growingResult(withParameter, rows), growingColumns());
        if (withParameter)
            q.setParam(QStringLiteral("pCount"), QString::number(rows));
        TaskControl control;
        ColumnStorePtr told;
        size_t toldRows = 0;
        int afterCancel = 0;
        bool cancelled = false;
        std::thread reader([&] {
            const TaskControl::Scope scope(control);
            try {
                q.fetchRows(nullptr, [&](const ColumnStorePtr& store, size_t n) {
                    afterCancel += control.cancelled() ? 1 : 0;
                    told = store;
                    toldRows = n;
                    if (n >= 20000)
                        control.cancel();
                });
            } catch (const TaskCancelled&) {
                cancelled = true;
            }
        });
        reader.join();
        QVERIFY(cancelled);
        QCOMPARE(afterCancel, 0);
        QVERIFY(toldRows >= 20000 && toldRows < size_t(rows));
        PgQuery head(QStringLiteral("dsHead"), c, growingResult(true, 0), growingColumns());
        head.setParam(QStringLiteral("pCount"), QString::number(toldRows));
        const ColumnStorePtr expected = head.fetchRows(nullptr);
        QCOMPARE(expected->rowCount(), toldRows);
        QCOMPARE(firstDifference(*told, *expected, 0, toldRows), qint64(-1));
    }

    // Quitting does not wait for a step that no Cancel reaches (the workbook library's
    // finishing of its file): after a short grace it removes what the step would leave half
    // made, empties a file that was there before, and leaves the thread to the process's end.
    void quittingLeavesAnUnstoppableStepBehind() {
        QTemporaryDir dir;
        const std::filesystem::path made = dir.filePath(QStringLiteral("made.xlsx")).toStdString();
        const std::filesystem::path existing = dir.filePath(QStringLiteral("existing.xlsx")).toStdString();
        for (const auto& file : {made, existing}) {
            QFile f(QString::fromStdString(file.string()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half a workbook");
        }
        const auto released = std::make_shared<std::atomic<bool>>(false);
        QElapsedTimer quitting;
        {
            BackgroundTask task;
            task.start([=] {
                const UnstoppableStep finishing({{made, false}, {existing, true}});
                while (!*released) // deaf to the Cancel, as the library's call is
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
            QTRY_VERIFY(task.control().unstoppable());
            quitting.start();
        }
        const qint64 took = quitting.elapsed();
        *released = true; // the step ends some time later, as it would
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("quitting took %1 ms").arg(took)));
        QVERIFY(!std::filesystem::exists(made));
        QCOMPARE(std::filesystem::file_size(existing), std::uintmax_t(0));
        QVERIFY(BackgroundTask::leftBehind());
    }

    void fullEmitentRowBindsAllColumns() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsEmitent"), c, QStringLiteral("select * from emitent"),
                  TdmCon::emitentColumns());
        QCOMPARE(TdmCon::emitentColumns().size(), size_t(65));
        q.open();
        QVERIFY(q.recordCount() > 0);
    }

    void parametersAreText_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("apostrophe") << "o'brien";
        QTest::newRow("statement end") << "x'; drop table emitent; --";
        QTest::newRow("comment") << "-- nothing";
        QTest::newRow("named parameter") << ":pX";
        QTest::newRow("cast") << "a::int";
        QTest::newRow("backslash percent") << "\\%_";
        QTest::newRow("unicode") << "Ștefan ăîâșț 😀";
        QTest::newRow("empty") << "";
    }

    void parametersAreText() {
        QFETCH(QString, value);
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        // the value comes back unchanged, and compares equal only to itself; the same name
        // inside a literal and a quoted identifier is text, not a parameter (its value differs
        // from the name, so a rewrite there would show), and one in a comment is not counted
        PgQuery q(QStringLiteral("dsQ"), c,
                  QStringLiteral("select :pA::varchar(100) as v, (:pA = :pB) as same,"
                                 " ':pA'::varchar(10) as literal, 1 as \":pA\" -- :pC\n"),
                  {col("v", ColumnKind::Text, 100), col("same", ColumnKind::Boolean),
                   col("literal", ColumnKind::Text, 10), col(":pA", ColumnKind::Integer)});
        q.setParam(QStringLiteral("pA"), value);
        q.setParam(QStringLiteral("pB"), value + QStringLiteral("x"));
        QCOMPARE(failureOf(q), QString());
        QCOMPARE(q.asText(QStringLiteral("v")), value);
        QCOMPARE(q.asInteger(QStringLiteral("same")), 0);
        QCOMPARE(q.asText(QStringLiteral("literal")), QStringLiteral(":pA"));
        QCOMPARE(q.asInteger(QStringLiteral(":pA")), 1);
    }

    void parameterWithNulIsRefused() {
        PgConnection c(QStringLiteral("conTiv"));
        pointAt(c, QStringLiteral("tiv_test_alfa"));
        PgQuery q(QStringLiteral("dsQ"), c, QStringLiteral("select :pA::text as v"),
                  {col("v", ColumnKind::Memo)});
        q.setParam(QStringLiteral("pA"), QStringLiteral("secret") + QChar(0) + QStringLiteral("tail"));
        QVERIFY(failureOf(q).contains(QStringLiteral("NUL")));
    }

    void connectionFailures_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        const QString h = qEnvironmentVariable("MIRTOLO_TEST_PGHOST");
        const int p = qEnvironmentVariableIntValue("MIRTOLO_TEST_PGPORT");
        const QString pw = qEnvironmentVariable("MIRTOLO_DB_PASSWORD");
        QTest::newRow("unknown host")
            << "no-such-host.invalid" << p << "tiv_test_alfa" << pw << "could not translate host name";
        QTest::newRow("refused port") << h << 1 << "tiv_test_alfa" << pw << "Connection refused";
        QTest::newRow("wrong password") << h << p << "tiv_test_alfa"
                                        << "wrong-Secret-42"
                                        << "password authentication failed for user \"tiv\"";
        QTest::newRow("missing database")
            << h << p << "tiv_test_missing" << pw << "database \"tiv_test_missing\" does not exist";
        QTest::newRow("options in a database name")
            << h << p << "tiv_test_alfa sslmode=disable host=evil" << pw
            << "database \"tiv_test_alfa sslmode=disable host=evil\" does not exist";
        QTest::newRow("options in a server name") << "127.0.0.1 port=1 sslmode=disable" << p
                                                  << "tiv_test_alfa" << pw << "could not translate host name";
    }

    void connectionFailures() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        PgConnection c(QStringLiteral("conTiv"));
        c.setServer(host);
        c.setPort(port);
        c.setDatabase(database);
        c.setUsername(QStringLiteral("tiv"));
        c.setPassword(password);
        PgQuery q(QStringLiteral("dsQ"), c, QStringLiteral("select 1 as x"), {col("x", ColumnKind::Integer)});
        const QString error = failureOf(q);
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY2(!error.contains(password) || password.isEmpty(),
                 "the password must never appear in an error");
        QVERIFY(!c.connected());
    }

    void silentListenerTimesOut() {
        SilentListener listener;
        PgConnection c(QStringLiteral("conTiv"));
        c.setServer(QStringLiteral("127.0.0.1"));
        c.setPort(listener.port());
        c.setDatabase(QStringLiteral("tiv_test_alfa"));
        c.setUsername(QStringLiteral("tiv"));
        PgQuery q(QStringLiteral("dsQ"), c, QStringLiteral("select 1 as x"), {col("x", ColumnKind::Integer)});
        QElapsedTimer timer;
        timer.start();
        const QString error = failureOf(q);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(error.contains(QStringLiteral("timeout")), qPrintable(error));
        // the connect time-out is what bounds a frozen server: it must neither give up early
        // nor be left to the kernel's far longer TCP limits (libpq counts whole seconds, so a
        // 15 s limit may end just past 14 s)
        const qint64 limit = PgConnection::ConnectTimeoutSeconds * 1000;
        QVERIFY2(elapsed >= limit - 1000 && elapsed < limit + 10000,
                 qPrintable(QStringLiteral("gave up after %1 ms").arg(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
