// Both list windows driven through seeded random sequences of what a user does (show, close,
// Refresh, Cancel, filter, sort, grouping, Export, quit), a little quicker than the work beside
// the window thread settles, while rows come and go on the server. A small model of the
// company's rows, version by version, says what each window may show; at quiet points the
// windows must show exactly one of those versions, in the filter, sort and grouping their
// headers show, with their controls as their state allows, and every workbook reported as
// exported must hold what the grid showed.
//
// MIRTOLO_SEQUENCE_SEED replays a seed (a failure prints it with its actions);
// MIRTOLO_SEQUENCE_SECONDS bounds the time the sequences take (120 s unless set).
#include "app/startup.h"
#include "data/settings.h"
#include "data/u_dmCon.h"
#include "lists/grid/grid_navigator.h"
#include "lists/grid/list_grid.h"
#include "lists/last_file_link.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "shell/shell.h"
#include "shell/task_progress.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/test_support.h"
#include "tests/support/workbook_parts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// ---- the company's rows, as the test made them ------------------------------------------

// A document line g: one line per document, so nr_doc alone tells the rows apart.
int article(int g) {
    return static_cast<int>((static_cast<qint64>(g) * 7919) % 500);
}
int scvOf(int g) {
    return g % 10 + 1;
}
QString nrDoc(int g) {
    return u'D' + QString::number(g).rightJustified(7, u'0');
}

constexpr int kLines = 250000; // every fifth allocated: 200,000 available, 50,000 allocated
constexpr int kNever = INT_MAX;
constexpr int kEmpty = -1; // the version of a grid that never showed rows

// A row of a list while it lasts: from version `from` up to, not including, `to`. An allocated
// row carries its pre-order a; an available one has a = 0.
struct Span {
    int g = 0;
    int a = 0;
    int from = 0;
    int to = kNever;
};

enum Which { Allocated = 0, Available = 1 };

const char* nameOf(int which) {
    return which == Allocated ? "alocate" : "nealocate";
}

// The rows of both lists through every version, and the SQL that makes the next version.
class Company {
public:
    int version = 0;

    static QString loadSql() {
        return QStringLiteral(
                   "INSERT INTO tip_document VALUES ('NIR', 'Nota de intrare receptie', true);"
                   "INSERT INTO articol (id_articol, articol, cod_model, model, an) SELECT i + 1,"
                   " 'Articol ' || lpad(i::text, 3, '0'), 'Cod ' || i, 'Model ' || (i % 20), 2020 + i % 5"
                   " FROM generate_series(0, 499) i;"
                   "INSERT INTO partener (id_partener, partener) SELECT i, 'Partener ' || i"
                   " FROM generate_series(1, 5) i;"
                   "INSERT INTO document (data_doc, tip_doc, nr_doc) SELECT %1 FROM generate_series(1, %2) g;"
                   "INSERT INTO document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant)"
                   " SELECT %1, %3, 1 FROM generate_series(1, %2) g;"
                   "INSERT INTO precomanda (id_precmd, data_precmd, nr_precmd, id_partener)"
                   " SELECT %4 FROM generate_series(5, %2, 5) g, LATERAL (SELECT g / 5 AS a) p;"
                   "INSERT INTO alocare (id_precmd, data_doc, tip_doc, nr_doc, scv, cant)"
                   " SELECT g / 5, %1, g % 10 + 1, 1 FROM generate_series(5, %2, 5) g;"
                   "ANALYZE;")
            .arg(lineKey(), QString::number(kLines), lineRest(), preOrder());
    }

    Company() {
        for (int g = 1; g <= kLines; ++g) {
            if (g % 5 == 0)
                openSpan(m_spans[Allocated], m_open[Allocated], g, g / 5, 0);
            else
                openSpan(m_spans[Available], m_open[Available], g, 0, 0);
        }
        m_nextG = kLines + 1;
        m_nextA = kLines / 5 + 1;
    }

    // The SQL of one random change (one transaction, so a read sees all of it or none) and a
    // line saying what it does; the model follows once commit() is called.
    std::pair<QString, QString> change(std::mt19937& rng) {
        const int kind = static_cast<int>(rng() % 4);
        const int count = static_cast<int>(rng() % 20) + 1;
        m_pending.clear();
        if (kind == 0 || m_open[Available].size() < 1000)
            return addLines(count);
        if (kind == 1)
            return removeLines(rng, count);
        if (kind == 2 || m_open[Allocated].size() < 1000)
            return allocate(rng, count);
        return release(rng, count);
    }
    void commit() {
        ++version;
        for (const auto& step : m_pending)
            step();
        m_pending.clear();
    }

    size_t count(int which, int at) const {
        return static_cast<size_t>(std::count_if(m_spans[which].begin(), m_spans[which].end(),
                                                 [at](const Span& s) { return s.from <= at && at < s.to; }));
    }
    // The rows of a list at a version, in the query's order.
    std::vector<Span> rows(int which, int at) const {
        std::vector<Span> out;
        if (at == kEmpty)
            return out;
        for (const Span& s : m_spans[which])
            if (s.from <= at && at < s.to)
                out.push_back(s);
        std::sort(out.begin(), out.end(),
                  [which](const Span& x, const Span& y) { return queryKey(which, x) < queryKey(which, y); });
        return out;
    }

private:
    static QString lineKey() {
        return QStringLiteral("date '2024-01-01' + g % 300, 'NIR', 'D' || lpad(g::text, 7, '0')");
    }
    static QString lineRest() { return QStringLiteral("g % 10 + 1, (g::bigint * 7919) % 500 + 1"); }
    static QString preOrder() {
        return QStringLiteral("a, date '2024-06-01' + a % 100, 'P' || lpad(a::text, 7, '0'), a % 5 + 1");
    }
    // "order by articol, partener, data_doc, tip_doc, nr_doc, scv" and
    // "order by articol, partener, data_precmd, nr_precmd": names and numbers of one width,
    // so every collation agrees with these numbers.
    static std::tuple<int, int, int, int> queryKey(int which, const Span& s) {
        if (which == Available)
            return {article(s.g), 0, s.g % 300, s.g};
        return {article(s.g), s.a % 5 + 1, s.a % 100, s.a};
    }

    void openSpan(std::vector<Span>& spans, std::vector<size_t>& open, int g, int a, int from) {
        open.push_back(spans.size());
        spans.push_back({g, a, from, kNever});
    }
    // Takes a random open span of a list out of the open ones; it closes at the next version.
    Span take(std::mt19937& rng, int which) {
        std::vector<size_t>& open = m_open[which];
        const size_t i = rng() % open.size();
        const size_t span = open[i];
        open[i] = open.back();
        open.pop_back();
        m_pending.push_back([this, which, span] { m_spans[which][span].to = version; });
        return m_spans[which][span];
    }
    void opens(int which, int g, int a) {
        m_pending.push_back([this, which, g, a] { openSpan(m_spans[which], m_open[which], g, a, version); });
    }
    static QString list(const QStringList& values) { return values.join(u','); }

    std::pair<QString, QString> addLines(int count) {
        const int first = m_nextG;
        m_nextG += count;
        for (int g = first; g < m_nextG; ++g)
            opens(Available, g, 0);
        const QString range = QStringLiteral("generate_series(%1, %2) g").arg(first).arg(m_nextG - 1);
        return {QStringLiteral("INSERT INTO document (data_doc, tip_doc, nr_doc) SELECT %1 FROM %2;"
                               "INSERT INTO document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant)"
                               " SELECT %1, %3, 1 FROM %2;")
                    .arg(lineKey(), range, lineRest()),
                QStringLiteral("%1 lines added").arg(count)};
    }
    std::pair<QString, QString> removeLines(std::mt19937& rng, int count) {
        QStringList docs;
        for (int i = 0; i < count; ++i)
            docs << u'\'' + nrDoc(take(rng, Available).g) + u'\'';
        return {QStringLiteral("DELETE FROM document_linie WHERE nr_doc IN (%1);"
                               "DELETE FROM document WHERE nr_doc IN (%1);")
                    .arg(list(docs)),
                QStringLiteral("%1 available lines removed").arg(count)};
    }
    std::pair<QString, QString> allocate(std::mt19937& rng, int count) {
        QStringList values;
        for (int i = 0; i < count; ++i) {
            const int g = take(rng, Available).g;
            const int a = m_nextA++;
            opens(Allocated, g, a);
            values << QStringLiteral("(%1, %2)").arg(a).arg(g);
        }
        return {QStringLiteral("CREATE TEMP TABLE n (a int, g int) ON COMMIT DROP; INSERT INTO n VALUES %1;"
                               "INSERT INTO precomanda (id_precmd, data_precmd, nr_precmd, id_partener)"
                               " SELECT %2 FROM n;"
                               "INSERT INTO alocare (id_precmd, data_doc, tip_doc, nr_doc, scv, cant)"
                               " SELECT a, %3, g % 10 + 1, 1 FROM n;")
                    .arg(list(values), preOrder(), lineKey()),
                QStringLiteral("%1 lines allocated").arg(count)};
    }
    std::pair<QString, QString> release(std::mt19937& rng, int count) {
        QStringList preOrders;
        for (int i = 0; i < count; ++i) {
            const Span s = take(rng, Allocated);
            opens(Available, s.g, 0);
            preOrders << QString::number(s.a);
        }
        return {QStringLiteral("DELETE FROM alocare WHERE id_precmd IN (%1);").arg(list(preOrders)),
                QStringLiteral("%1 allocations removed").arg(count)};
    }

    std::vector<Span> m_spans[2];
    std::vector<size_t> m_open[2]; // spans that have not closed
    std::vector<std::function<void()>> m_pending;
    int m_nextG = 0;
    int m_nextA = 0;
};

// ---- what a grid shows -------------------------------------------------------------------

// The filter, sort and grouping a grid's headers show, as far as the sequences make them.
struct Choice {
    bool scvIs3 = false;                    // the filter row's scv cell holds "3"
    bool articol01 = false;                 // the filter row's articol cell holds "articol 01%"
    std::vector<std::pair<int, bool>> sort; // 0 articol, 1 nr_doc; descending
    bool groupedByScv = false;
    QString unknown; // set when the grid shows a choice this model does not make

    static Choice of(const GridModel& m) {
        Choice c;
        const int scv = m.columnIndex(QStringLiteral("scv"));
        const int articol = m.columnIndex(QStringLiteral("articol"));
        const int nr = m.columnIndex(QStringLiteral("nr_doc"));
        const QString scvText = m.filterRowText(scv), articolText = m.filterRowText(articol);
        c.scvIs3 = scvText == QLatin1String("3");
        c.articol01 = articolText == QLatin1String("articol 01%");
        if ((!c.scvIs3 && !scvText.isEmpty()) || (!c.articol01 && !articolText.isEmpty()) ||
            !m.filterConditions().empty())
            c.unknown = QStringLiteral("filter ") + m.filterDescription();
        for (const GridModel::SortKey& k : m.sortKeys()) {
            if (k.column != articol && k.column != nr)
                c.unknown = QStringLiteral("sort by ") + m.headerText(k.column);
            c.sort.push_back({k.column == nr ? 1 : 0, k.order == Qt::DescendingOrder});
        }
        if (!c.sort.empty() &&
            std::none_of(c.sort.begin(), c.sort.end(), [](auto k) { return k.first == 1; }))
            c.unknown = QStringLiteral("a sort without nr_doc");
        c.groupedByScv = m.groupedColumns() == std::vector<int>{scv};
        if (!c.groupedByScv && !m.groupedColumns().empty())
            c.unknown = QStringLiteral("a grouping");
        return c;
    }
    QString text() const {
        QStringList parts;
        if (scvIs3)
            parts << QStringLiteral("scv=3");
        if (articol01)
            parts << QStringLiteral("articol like 01%");
        for (auto [key, desc] : sort)
            parts << QStringLiteral("sort %1 %2")
                         .arg(key ? QLatin1String("nr_doc") : QLatin1String("articol"),
                              desc ? QLatin1String("desc") : QLatin1String("asc"));
        if (groupedByScv)
            parts << QStringLiteral("grouped by scv");
        return parts.isEmpty() ? QStringLiteral("plain") : parts.join(QStringLiteral(", "));
    }
};

// Display rows: a line g for a data row, -scv for a group row (all groups expanded).
std::vector<int> expectedDisplay(const std::vector<Span>& rows, const Choice& c) {
    std::vector<int> lines;
    for (const Span& s : rows)
        if ((!c.scvIs3 || scvOf(s.g) == 3) && (!c.articol01 || (article(s.g) >= 10 && article(s.g) < 20)))
            lines.push_back(s.g);
    const auto keyOf = [](int g, int key) { return key == 0 ? article(g) : g; };
    std::stable_sort(lines.begin(), lines.end(), [&](int x, int y) {
        if (c.groupedByScv && scvOf(x) != scvOf(y))
            return scvOf(x) < scvOf(y);
        for (auto [key, desc] : c.sort) {
            if (keyOf(x, key) != keyOf(y, key))
                return desc ? keyOf(x, key) > keyOf(y, key) : keyOf(x, key) < keyOf(y, key);
        }
        return false;
    });
    if (!c.groupedByScv)
        return lines;
    std::vector<int> display;
    int group = 0;
    for (int g : lines) {
        if (scvOf(g) != group) {
            group = scvOf(g);
            display.push_back(-group);
        }
        display.push_back(g);
    }
    return display;
}

// Where the grid's display rows first differ from the expected ones; empty when they agree.
// A collapsed group hides its rows on screen; they are skipped here too.
QString differenceFrom(const GridModel& m, const std::vector<int>& expected) {
    const int nr = m.columnIndex(QStringLiteral("nr_doc"));
    size_t e = 0;
    for (int row = 0; row < m.rowCount(); ++row, ++e) {
        const bool group = m.rowKind(row) == GridModel::RowKind::Group;
        const QString shown = group ? m.groupText(row) : m.displayText(row, nr);
        const QString wanted = e >= expected.size() ? QStringLiteral("no row")
                               : expected[e] < 0    ? QStringLiteral("scv : %1").arg(-expected[e])
                                                    : nrDoc(expected[e]);
        if (shown != wanted || group != (e < expected.size() && expected[e] < 0))
            return QStringLiteral("row %1 shows %2 where %3 was due").arg(row).arg(shown, wanted);
        if (group && !m.isExpanded(row))
            while (e + 1 < expected.size() && expected[e + 1] >= 0)
                ++e;
    }
    if (e != expected.size())
        return QStringLiteral("%1 rows shown where %2 were due").arg(m.rowCount()).arg(expected.size());
    return {};
}

// ---- a written workbook, read back ------------------------------------------------------

std::optional<QByteArray> sheetXml(const QString& xlsx) {
    return readWorkbookPart(xlsx, "xl/worksheets/sheet1.xml");
}

// The cells of the <row> element that starts at `at`: column letters -> text.
QHash<QString, QString> rowCells(const QByteArray& xml, qsizetype at) {
    QHash<QString, QString> cells;
    const qsizetype end = xml.indexOf("</row>", at);
    if (at < 0 || end < 0)
        return cells;
    QXmlStreamReader reader(xml.mid(at, end + 6 - at));
    QString column;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("c")) {
            column = reader.attributes().value(QLatin1String("r")).toString();
            while (!column.isEmpty() && column.back().isDigit())
                column.chop(1);
        } else if (reader.name() == QLatin1String("t") || reader.name() == QLatin1String("v")) {
            cells[column] += reader.readElementText();
        }
    }
    return cells;
}

// What a workbook holds, as far as the checks go: its rows, the first row after the headers
// (the nr_doc of a data row, the text of a group row) and the nr_doc of the last row.
struct Workbook {
    qsizetype rows = 0;
    QString first;
    QString last;
    QString error;
};

Workbook readWorkbook(const QString& xlsx) {
    Workbook book;
    const std::optional<QByteArray> xml = sheetXml(xlsx);
    if (!xml) {
        book.error = QStringLiteral("not a readable workbook");
        return book;
    }
    std::vector<qsizetype> starts;
    for (qsizetype at = xml->indexOf("<row "); at >= 0; at = xml->indexOf("<row ", at + 5))
        starts.push_back(at);
    book.rows = static_cast<qsizetype>(starts.size());
    if (starts.size() < 2)
        return book;
    const QHash<QString, QString> headers = rowCells(*xml, starts[0]);
    const QString nr = headers.key(QStringLiteral("nr_doc"));
    const QHash<QString, QString> first = rowCells(*xml, starts[1]);
    book.first = first.value(nr);
    for (const QString& text : first)
        if (text.startsWith(QLatin1String("scv : ")))
            book.first = text;
    book.last = rowCells(*xml, starts.back()).value(nr);
    return book;
}

// Whether the workbook holds these display rows (groups expanded) under a header row.
bool holds(const Workbook& book, const std::vector<int>& display) {
    const auto text = [](int g) { return g < 0 ? QStringLiteral("scv : %1").arg(-g) : nrDoc(g); };
    if (book.rows != static_cast<qsizetype>(display.size()) + 1)
        return false;
    return display.empty() || (book.first == text(display.front()) && book.last == text(display.back()));
}

// ---- the server's side -------------------------------------------------------------------

// One psql session as the superuser, so that a change costs no new process; the window
// thread goes on with its events while the server works.
class ServerSession {
public:
    ServerSession(const TestServer& s, const QString& database) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.superPassword);
        m_psql.setProcessEnvironment(env);
        const QString program =
            s.binDir.isEmpty() ? QStringLiteral("psql") : s.binDir + QStringLiteral("/psql");
        m_psql.start(program, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                               QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                               QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port),
                               QStringLiteral("-U"), s.superuser, QStringLiteral("-d"), database});
        m_psql.waitForStarted(30000);
    }
    ~ServerSession() {
        m_psql.closeWriteChannel();
        m_psql.waitForFinished(10000);
    }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Runs the SQL in one transaction; false, with psql's complaint, when it failed.
    bool run(const QString& sql, QString& why) {
        const QByteArray mark = "committed " + QByteArray::number(++m_count);
        m_psql.write("BEGIN;\n" + sql.toUtf8() + "\nCOMMIT;\n\\echo " + mark + "\n");
        QByteArray out;
        while (!out.contains(mark)) {
            if (m_psql.state() != QProcess::Running) {
                why = QString::fromUtf8(m_psql.readAllStandardError());
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_psql.waitForReadyRead(2);
            out += m_psql.readAllStandardOutput();
        }
        return true;
    }

private:
    QProcess m_psql;
    int m_count = 0;
};

} // namespace

class TestSequences final : public QObject {
    Q_OBJECT

private:
    // What a window may show: the versions its grid may hold, and the least version that a
    // read owed to it (a showing or a Refresh that no Cancel or close followed) must show.
    struct WindowModel {
        std::set<int> possible{kEmpty};
        std::optional<int> owed;
    };
    struct ExportRecord {
        enum class Status { Pending, Reported, Failed, Cancelled };
        int which = 0;
        QString path;
        bool unwritable = false; // its folder does not exist: the error box is due
        std::set<int> versions;  // those the grid may have shown when the dialog was accepted
        Choice choice;
        Status status = Status::Pending;
    };

    TestServer m_server;
    std::unique_ptr<IsolatedConfig> m_config;
    std::unique_ptr<FakeDesktop> m_desk;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<ServerSession> m_session;
    QTemporaryDir m_files;
    Company m_company;
    WindowModel m_windows[2];
    std::vector<ExportRecord> m_exports;
    qsizetype m_reported = 0;
    qsizetype m_failed = 0;
    int m_exportCount = 0;
    std::mt19937 m_rng;
    QElapsedTimer m_clock;
    QStringList m_log;
    QString m_failure;

    // one of its own, so that the builds of one checkout can run this test on one server at once
    const QString m_database =
        QStringLiteral("tiv_test_sequences_%1").arg(QCoreApplication::applicationPid());

    static ListWindow* window(int which) {
        return which == Allocated ? static_cast<ListWindow*>(frmUnitatiAlocate)
                                  : static_cast<ListWindow*>(frmUnitatiNealocate);
    }
    int random(int below) { return static_cast<int>(m_rng() % static_cast<unsigned>(below)); }
    void log(int which, const QString& what) {
        m_log << QStringLiteral("%1 ms  %2%3")
                     .arg(m_clock.elapsed(), 6)
                     .arg(which < 0 ? QString() : QString::fromLatin1(nameOf(which)) + QStringLiteral(": "),
                          what);
    }
    bool fail(const QString& why) {
        if (m_failure.isEmpty()) {
            m_failure = why;
            log(-1, QStringLiteral("FAILED: ") + why);
        }
        return false;
    }
    std::set<int> versionsFrom(int from) const {
        std::set<int> out;
        for (int v = from; v <= m_company.version; ++v)
            out.insert(v);
        return out;
    }
    // What the grid may show once the read owed to it has landed.
    std::set<int> landed(const WindowModel& w) const { return w.owed ? versionsFrom(*w.owed) : w.possible; }

    void start() {
        m_startup = std::make_unique<Startup>(Settings::load());
        dmCon->conTiv.setServer(m_server.host);
        dmCon->conTiv.setPort(m_server.port);
        dmCon->conTiv.setDatabase(m_database);
        m_windows[Allocated] = WindowModel();
        m_windows[Available] = WindowModel();
    }

    // ---- what the user does ------------------------------------------------------------------

    // A user waits a moment between actions, sometimes none.
    void pause() { QTest::qWait(random(10) < 3 ? 0 : random(301)); }

    void changeOnServer() {
        const auto [sql, what] = m_company.change(m_rng);
        QString why;
        if (!m_session->run(sql, why)) {
            fail(QStringLiteral("the server refused a change: ") + why);
            return;
        }
        m_company.commit();
        log(-1, QStringLiteral("server at v%1: %2").arg(m_company.version).arg(what));
    }

    void show(int which) {
        ListWindow* w = window(which);
        const bool hidden = !w->isVisible();
        w->show();
        if (hidden)
            m_windows[which].owed = m_company.version;
        log(which, hidden ? QStringLiteral("show") : QStringLiteral("show (already shown)"));
    }

    // Whatever the window had under way is cancelled: a read owed may have landed before.
    void cancelled(int which) {
        WindowModel& m = m_windows[which];
        if (m.owed)
            m.possible.merge(versionsFrom(*m.owed));
        m.owed.reset();
        for (ExportRecord& e : m_exports)
            if (e.which == which && e.status == ExportRecord::Status::Pending)
                e.status = ExportRecord::Status::Cancelled;
    }

    void close(int which) {
        window(which)->close();
        cancelled(which);
        log(which, QStringLiteral("close"));
    }

    void refresh(int which) {
        QToolButton* button = window(which)->cxGrid1->navigator()->button(NavigatorButton::Refresh);
        const bool enabled = button->isEnabled();
        button->click();
        if (enabled) {
            WindowModel& m = m_windows[which];
            m.possible = landed(m);
            m.owed = m_company.version;
        }
        log(which, enabled ? QStringLiteral("Refresh") : QStringLiteral("Refresh (disabled)"));
    }

    void cancel(int which) {
        window(which)->Progress->cancelButton()->click();
        cancelled(which);
        log(which, QStringLiteral("Cancel"));
    }

    void changeChoice(int which) {
        GridModel& m = window(which)->cxGrid1->model();
        const int scv = m.columnIndex(QStringLiteral("scv"));
        const int articol = m.columnIndex(QStringLiteral("articol"));
        const int nr = m.columnIndex(QStringLiteral("nr_doc"));
        switch (random(5)) {
        case 0:
            m.setFilterRowText(scv, m.filterRowText(scv).isEmpty() ? QStringLiteral("3") : QString());
            break;
        case 1:
            m.setFilterRowText(articol, m.filterRowText(articol).isEmpty() ? QStringLiteral("articol 01%")
                                                                           : QString());
            break;
        case 2:
            m.sortClick(nr, Qt::NoModifier);
            break;
        case 3:
            m.sortClick(articol, Qt::NoModifier);
            m.sortClick(nr, Qt::ShiftModifier);
            break;
        default:
            if (m.isGrouped(scv))
                m.ungroup(scv);
            else
                m.groupBy(scv);
        }
        log(which, QStringLiteral("the grid shows %1").arg(Choice::of(m).text()));
    }

    void exportExcel(int which) {
        ListWindow* w = window(which);
        // a header clicked just before: Export then waits for the rows the headers promise
        if (random(3) == 0 && w->cxGrid1->isEnabled())
            changeChoice(which);
        if (!w->ButtonExportExcel->isEnabled()) {
            w->ButtonExportExcel->click();
            log(which, QStringLiteral("Export Excel (disabled)"));
            return;
        }
        ExportRecord e;
        e.which = which;
        e.unwritable = random(8) == 0;
        e.path = m_files.filePath(QStringLiteral("%1%2.xlsx")
                                      .arg(e.unwritable ? QStringLiteral("missing/") : QString())
                                      .arg(++m_exportCount));
        e.versions = landed(m_windows[which]);
        m_desk->saveAnswer = e.path;
        w->ButtonExportExcel->click();
        e.choice = Choice::of(w->cxGrid1->model());
        log(which, QStringLiteral("Export Excel to %1, %2")
                       .arg(QDir(m_files.path()).relativeFilePath(e.path), e.choice.text()));
        m_exports.push_back(e);
    }

    void act() {
        // what ended while the server changed was seen before this action
        if (!poll())
            return;
        const int which = random(2);
        ListWindow* w = window(which);
        const int roll = random(100);
        if (!w->isVisible() || roll < 20)
            show(which);
        else if (roll < 34)
            close(which);
        else if (roll < 50)
            refresh(which);
        else if (roll < 62 && w->Progress->cancelButton()->isVisible())
            cancel(which);
        else if (roll < 85 && w->cxGrid1->isEnabled())
            changeChoice(which);
        else if (roll >= 85)
            exportExcel(which);
        else
            refresh(which);
    }

    void quit() {
        if (!poll())
            return;
        log(-1, QStringLiteral("quit"));
        m_startup.reset();
        for (ExportRecord& e : m_exports)
            if (e.status == ExportRecord::Status::Pending)
                e.status = ExportRecord::Status::Cancelled;
        if (poll())
            checkExports();
        start();
    }

    // ---- what must hold ---------------------------------------------------------------------

    // The boxes shown so far are those of the exports that ended: one message per workbook
    // written, one error box per export to a folder that does not exist.
    bool poll() {
        for (ExportRecord& e : m_exports) {
            if (e.status != ExportRecord::Status::Pending)
                continue;
            if (!e.unwritable && window(e.which)->LabelLinkExportExcel->text() == e.path) {
                e.status = ExportRecord::Status::Reported;
                ++m_reported;
                log(e.which, QStringLiteral("%1 reported as exported").arg(QFileInfo(e.path).fileName()));
            } else if (e.unwritable && m_desk->errors.filter(e.path).size() == 1) {
                e.status = ExportRecord::Status::Failed;
                ++m_failed;
                log(e.which, QStringLiteral("%1 failed").arg(QFileInfo(e.path).fileName()));
            }
        }
        if (m_desk->infos.size() != m_reported ||
            m_desk->infos.size() != m_desk->infos.count(QStringLiteral("Fisierul a fost exportat.")))
            return fail(QStringLiteral("%1 workbooks reported as exported, messages shown: %2")
                            .arg(m_reported)
                            .arg(m_desk->infos.join(QStringLiteral(" | "))));
        if (m_desk->errors.size() != m_failed)
            return fail(QStringLiteral("error boxes: ") + m_desk->errors.join(QStringLiteral(" | ")));
        return true;
    }

    // In every state a visible window's strip shows exactly while Export and Refresh are
    // disabled: something runs or waits, and it can be cancelled.
    bool controlsAgree() {
        for (int which : {Allocated, Available}) {
            ListWindow* w = window(which);
            if (!w->isVisible())
                continue;
            const bool strip = w->Progress->isVisible();
            const bool exportOn = w->ButtonExportExcel->isEnabled();
            const bool refreshOn = w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->isEnabled();
            if (strip == exportOn || strip == refreshOn || (!w->cxGrid1->isEnabled() && !strip))
                return fail(QStringLiteral("%1: strip %2, Export %3, Refresh %4, grid %5")
                                .arg(QString::fromLatin1(nameOf(which)))
                                .arg(strip)
                                .arg(exportOn)
                                .arg(refreshOn)
                                .arg(w->cxGrid1->isEnabled()));
        }
        return true;
    }

    bool idleControls(int which) {
        ListWindow* w = window(which);
        const GridModel& m = w->cxGrid1->model();
        GridNavigator* nav = w->cxGrid1->navigator();
        const bool rows = m.rowCount() > 0;
        const bool first = rows && m.focusedRow() > 0;
        const bool last = rows && m.focusedRow() >= 0 && m.focusedRow() < m.rowCount() - 1;
        if (!w->ButtonExportExcel->isEnabled() || !nav->button(NavigatorButton::Refresh)->isEnabled() ||
            !w->cxGrid1->isEnabled() || w->Progress->isVisible() ||
            w->cxGrid1->testAttribute(Qt::WA_SetCursor) ||
            nav->button(NavigatorButton::First)->isEnabled() != first ||
            nav->button(NavigatorButton::Prior)->isEnabled() != first ||
            nav->button(NavigatorButton::Next)->isEnabled() != last ||
            nav->button(NavigatorButton::Last)->isEnabled() != last ||
            nav->button(NavigatorButton::Edit)->isEnabled() ||
            nav->button(NavigatorButton::Cancel)->isEnabled())
            return fail(QStringLiteral("%1: the controls of an idle window are not as they should be")
                            .arg(QString::fromLatin1(nameOf(which))));
        return true;
    }

    // The grid shows one of the versions it may, in the choice its headers show; from now on
    // that one is known.
    bool rowsAsDue(int which) {
        WindowModel& wm = m_windows[which];
        const GridModel& m = window(which)->cxGrid1->model();
        const Choice choice = Choice::of(m);
        if (!choice.unknown.isEmpty())
            return fail(
                QStringLiteral("%1 shows %2").arg(QString::fromLatin1(nameOf(which)), choice.unknown));
        const std::set<int> due = landed(wm);
        const size_t held = window(which)->query()->recordCount();
        std::set<int> matching;
        QStringList seen;
        for (auto v = due.rbegin(); v != due.rend(); ++v) {
            if (m_company.count(which, *v) != held) {
                seen << QStringLiteral("v%1: %2 rows").arg(*v).arg(m_company.count(which, *v));
                continue;
            }
            const QString difference = differenceFrom(m, expectedDisplay(m_company.rows(which, *v), choice));
            if (difference.isEmpty())
                matching.insert(*v);
            else
                seen << QStringLiteral("v%1: %2").arg(*v).arg(difference);
        }
        if (matching.empty())
            return fail(
                QStringLiteral("%1 holds %2 rows, shows %3 (%4), none of the versions it may show: %5")
                    .arg(QString::fromLatin1(nameOf(which)))
                    .arg(held)
                    .arg(m.recordCount())
                    .arg(choice.text(), seen.join(QStringLiteral("; "))));
        // versions that differ in no row the query read cannot be told apart
        wm.possible = matching;
        wm.owed.reset();
        log(which, QStringLiteral("shows v%1 (%2 rows, %3)")
                       .arg(*matching.rbegin())
                       .arg(m.recordCount())
                       .arg(choice.text()));
        return true;
    }

    // A workbook reported holds what its grid showed; a cancelled or failed one left nothing.
    bool checkExports() {
        for (const ExportRecord& e : m_exports) {
            if (e.status == ExportRecord::Status::Pending)
                return fail(QStringLiteral("%1 has not ended").arg(e.path));
            if (e.status != ExportRecord::Status::Reported) {
                if (QFileInfo::exists(e.path))
                    return fail(QStringLiteral("%1 was left behind").arg(e.path));
                continue;
            }
            const Workbook book = readWorkbook(e.path);
            bool found = false;
            for (int v : e.versions)
                found = found || holds(book, expectedDisplay(m_company.rows(e.which, v), e.choice));
            if (!found)
                return fail(QStringLiteral("%1 holds %2 rows, first %3, last %4 %5; not what the grid showed")
                                .arg(QFileInfo(e.path).fileName())
                                .arg(book.rows)
                                .arg(book.first, book.last, book.error));
            QFile::remove(e.path);
        }
        m_exports.clear();
        return true;
    }

    bool quietPoint() {
        log(-1, QStringLiteral("quiet point"));
        const auto idle = [] {
            for (int which : {Allocated, Available})
                if (window(which)->busy() || window(which)->cxGrid1->model().deriving())
                    return false;
            return true;
        };
        QElapsedTimer waited;
        waited.start();
        while (!idle() && waited.elapsed() < 120000)
            QTest::qWait(10);
        if (!idle())
            return fail(QStringLiteral("the windows did not become idle"));
        if (!poll())
            return false;
        for (int which : {Allocated, Available}) {
            if (!rowsAsDue(which) || (window(which)->isVisible() && !idleControls(which)))
                return false;
        }
        return checkExports();
    }

    bool runSequence(quint32 seed, qint64 deadline, const QElapsedTimer& budget) {
        m_rng.seed(seed);
        m_log.clear();
        m_clock.start();
        log(-1, QStringLiteral("seed %1").arg(seed));
        const int steps = 8 + random(12);
        for (int i = 0; i < steps && budget.elapsed() < deadline && m_failure.isEmpty(); ++i) {
            if (random(2) == 0)
                changeOnServer();
            if (!m_failure.isEmpty())
                return false;
            act();
            if (!m_failure.isEmpty())
                return false;
            pause();
            if (!poll() || !controlsAgree())
                return false;
            if (random(7) == 0 && !quietPoint())
                return false;
        }
        if (!m_failure.isEmpty())
            return false;
        if (random(4) == 0) {
            quit();
            return m_failure.isEmpty();
        }
        return quietPoint();
    }

private slots:
    void initTestCase() {
        MIRTOLO_REQUIRE_SERVER(m_server);
        setApplicationTitle(QStringLiteral("Mirtolo"));
        QVERIFY(m_files.isValid());
        QVERIFY(m_server.createCompanyDatabase(m_database, {}, Company::loadSql()));
        m_session = std::make_unique<ServerSession>(m_server, m_database);
        m_config = std::make_unique<IsolatedConfig>();
        m_desk = std::make_unique<FakeDesktop>();
        start();
    }

    void cleanupTestCase() {
        m_startup.reset();
        m_desk.reset();
        m_session.reset();
        m_server.dropDatabase(m_database);
    }

    // Each sequence checks as it goes and at its quiet points; they run until the budget is
    // spent, every one from its own seed.
    void randomActionSequences() {
        const quint32 first = qEnvironmentVariableIsSet("MIRTOLO_SEQUENCE_SEED")
                                  ? qEnvironmentVariable("MIRTOLO_SEQUENCE_SEED").toUInt()
                                  : QRandomGenerator::global()->generate();
        const int seconds = qEnvironmentVariableIsSet("MIRTOLO_SEQUENCE_SECONDS")
                                ? qEnvironmentVariableIntValue("MIRTOLO_SEQUENCE_SECONDS")
                                : 120;
        QElapsedTimer budget;
        budget.start();
        int ran = 0;
        for (quint32 seed = first; ran == 0 || budget.elapsed() < seconds * 1000LL; ++seed, ++ran) {
            if (!runSequence(seed, seconds * 1000LL, budget)) {
                qWarning().noquote() << QStringLiteral(
                                            "The sequence of seed %1 failed; MIRTOLO_SEQUENCE_SEED=%1 "
                                            "replays it. What it did:\n")
                                            .arg(seed)
                                     << m_log.join(u'\n');
                QFAIL(qPrintable(m_failure));
            }
        }
        qInfo("%d sequences from seed %u", ran, first);
    }
};

QTEST_MAIN(TestSequences)
#include "tst_sequences.moc"
