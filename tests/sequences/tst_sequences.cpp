// Both list windows driven through seeded random sequences of what a user does (show, close,
// Refresh, Cancel, filter, sort, grouping, scv's value list opened, searched, checked, OK'd or
// cancelled, Export, quit), a little quicker than the work beside
// the window thread settles, while rows come and go on the server. A small model of the
// company's rows, version by version, and the test's own record of the filter, sort and
// grouping each user action chose, say what each window may show:
// - after every action, the grid's headers show the recorded choice, and its rows are those
//   of a choice they may have been made for: the current one unless rows are being derived,
//   else one chosen since the grid last stood still;
// - at quiet points, every shown cell of every display row is one version's rows under the
//   recorded choice, and the controls are as an idle window has them;
// - every workbook reported as exported holds, cell for cell, what the grid showed then.
//
// Every sequence starts from the same database and from windows made afresh, and draws its
// random numbers in an order no timing changes, so its seed replays it:
// MIRTOLO_SEQUENCE_SEED runs that seed first (each seed is printed before its sequence runs);
// MIRTOLO_SEQUENCE_SECONDS bounds the time the sequences take (120 s unless set).
#include "app/startup.h"
#include "data/settings.h"
#include "data/task_control.h"
#include "data/u_dmCon.h"
#include "lists/grid/view/grid_navigator.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"
#include "lists/grid/view/value_list_popup.h"
#include "lists/last_file_link.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "shell/shell.h"
#include "shell/task_progress.h"
#include "tests/sequences/company.h"
#include "tests/sequences/reference.h"
#include "tests/sequences/sheet_rows.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

using namespace sequences;

namespace {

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

    // Runs the SQL in one transaction; false, with psql's complaint, when it failed. `out`
    // gets what the SQL printed.
    bool run(const QString& sql, QString& why, QString* out = nullptr) {
        const QByteArray mark = "committed " + QByteArray::number(++m_count);
        m_psql.write("BEGIN;\n" + sql.toUtf8() + "\nCOMMIT;\n\\echo " + mark + "\n");
        QByteArray printed;
        while (!printed.contains(mark)) {
            if (m_psql.state() != QProcess::Running) {
                why = QString::fromUtf8(m_psql.readAllStandardError());
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_psql.waitForReadyRead(2);
            printed += m_psql.readAllStandardOutput();
        }
        if (out)
            *out = QString::fromUtf8(printed.left(printed.indexOf(mark))).trimmed();
        return true;
    }

private:
    QProcess m_psql;
    int m_count = 0;
};

// ---- what a grid shows -------------------------------------------------------------------

QStringList gridShownColumns(const GridModel& m) {
    QStringList names;
    for (int c : m.shownColumns())
        names << m.headerText(c);
    return names;
}

// Every display row as gridRowText() writes one.
std::vector<QString> gridRows(const GridModel& m) {
    const std::vector<int> columns = m.shownColumns();
    std::vector<QString> rows;
    rows.reserve(static_cast<size_t>(m.rowCount()));
    QStringList cells;
    for (int row = 0; row < m.rowCount(); ++row) {
        if (m.rowKind(row) == GridModel::RowKind::Group) {
            rows.push_back(groupRowText(m.isExpanded(row), m.groupText(row)));
            continue;
        }
        cells.clear();
        for (int c : columns)
            cells << m.displayText(row, c);
        rows.push_back(joinCells(cells));
    }
    return rows;
}

// Where the headers (filter row, sort, grouping) differ from the recorded choice.
QString headersDiffer(const GridModel& m, int which, const Choice& c) {
    const int scv = m.columnIndex(QStringLiteral("scv"));
    const int articol = m.columnIndex(QStringLiteral("articol"));
    const int nr = m.columnIndex(QStringLiteral("nr_doc"));
    QStringList differ;
    if (m.filterRowText(scv) != (c.scvFiltered ? QString::number(Choice::scvKept(which)) : QString()))
        differ << QStringLiteral("scv filter \"%1\"").arg(m.filterRowText(scv));
    if (m.filterRowText(articol) != (c.articol01 ? QStringLiteral("articol 01%") : QString()))
        differ << QStringLiteral("articol filter \"%1\"").arg(m.filterRowText(articol));
    std::vector<FilterCondition> conditions;
    if (!c.scvIn.empty()) {
        std::vector<QString> values;
        for (int v : c.scvIn)
            values.push_back(QString::number(v));
        conditions.push_back({QStringLiteral("scv"), FilterOperator::InList, QString(), values, false});
    }
    if (m.filterConditions() != conditions)
        differ << QStringLiteral("filter ") + m.filterDescription();
    std::vector<GridModel::SortKey> sort;
    for (auto [key, desc] : c.sort)
        sort.push_back({key ? nr : articol, desc ? Qt::DescendingOrder : Qt::AscendingOrder});
    if (m.sortKeys() != sort)
        differ << QStringLiteral("another sort (%1 keys)").arg(m.sortKeys().size());
    if (m.groupedColumns() != (c.grouped ? std::vector<int>{scv} : std::vector<int>{}))
        differ << QStringLiteral("another grouping (%1 columns)").arg(m.groupedColumns().size());
    return differ.join(QStringLiteral(", "));
}

// The row of the list a data row shows, told by its nr_doc (and for a pre-order, nr_precmd).
Span spanAt(const GridModel& m, int row, int nr, int precmd) {
    Span s;
    s.g = m.displayText(row, nr).mid(1).toInt();
    if (precmd >= 0)
        s.a = m.displayText(row, precmd).mid(1).toInt();
    return s;
}

// Why the display rows were not made for this choice from whatever rows the grid holds: a row
// the filter leaves out, rows out of order, groups where none are due or shut when they are
// open, rows outside their group. Empty when they may have been.
QString notMadeFor(const GridModel& m, int which, const Choice& c) {
    const int nr = m.columnIndex(QStringLiteral("nr_doc"));
    const int precmd = which == Allocated ? m.columnIndex(QStringLiteral("nr_precmd")) : -1;
    std::optional<Span> previous;
    int group = 0;
    for (int row = 0; row < m.rowCount(); ++row) {
        if (m.rowKind(row) == GridModel::RowKind::Group) {
            const int scv = m.groupText(row).section(QStringLiteral(" : "), 1).toInt();
            if (!c.grouped || scv <= group || m.isExpanded(row) != c.expanded)
                return QStringLiteral("row %1 shows group row %2")
                    .arg(row)
                    .arg(groupRowText(m.isExpanded(row), m.groupText(row)));
            group = scv;
            previous.reset();
            continue;
        }
        const Span s = spanAt(m, row, nr, precmd);
        if (c.grouped && (!c.expanded || scvOf(s.g) != group))
            return QStringLiteral("row %1 shows %2 under group %3").arg(row).arg(nrDoc(s.g)).arg(group);
        if (!c.passes(which, s))
            return QStringLiteral("row %1 shows %2, which the filter leaves out").arg(row).arg(nrDoc(s.g));
        if (previous && !c.before(which, *previous, s))
            return QStringLiteral("row %1 shows %2 after %3").arg(row).arg(nrDoc(s.g), nrDoc(previous->g));
        previous = s;
    }
    return {};
}

// The first row where the rows seen differ from the rows due (as `text` writes them), from
// row `first` on; empty when they agree.
QString difference(const std::vector<QString>& seen, const std::vector<Span>& due,
                   const std::function<QString(const Span&)>& text, size_t first = 0) {
    const size_t rows = std::max(seen.size(), due.size() + first);
    for (size_t i = first; i < rows; ++i) {
        const QString wanted = i - first < due.size() ? text(due[i - first]) : QStringLiteral("no row");
        const QString got = i < seen.size() ? seen[i] : QStringLiteral("no row");
        if (got != wanted)
            return QStringLiteral("row %1 of %2 is \"%3\" where \"%4\" was due (%5 rows due)")
                .arg(i)
                .arg(seen.size())
                .arg(got, wanted)
                .arg(due.size() + first);
    }
    return {};
}

// Makes the sorts and groupings beside the window thread take a while, as set.
void slowDown(const std::atomic<int>& milliseconds) {
    const int ms = milliseconds.load();
    QElapsedTimer slept;
    slept.start();
    while (slept.elapsed() < ms) {
        stopIfCancelled();
        QThread::msleep(5);
    }
}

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
        bool unwritable = false;    // its folder does not exist: the error box is due
        std::set<int> versions;     // those the grid may have shown when the dialog was accepted
        std::optional<size_t> part; // the grid showed the first rows of one of them
        Choice choice;
        Status status = Status::Pending;
    };
    // One action with all its arguments, drawn whole before the windows are looked at, so the
    // numbers drawn never depend on how far the work got.
    struct Step {
        bool serverChange = false;
        int which = 0;
        int roll = 0;
        Choice::Change change = Choice::Change::ScvFilter;
        bool changeBeforeExport = false;
        bool unwritable = false;
        int pauseMs = 0;
        int slowMs = 0; // how long each sort or grouping beside the window thread takes at least
        bool quietPoint = false;
        int listRoll = 0;  // below kListRolls: an event of scv's value list instead
        int listPick = 0;  // the entry checked, of those listed
        int listDigit = 0; // what the search types
    };
    static constexpr int kListRolls = 35;

    TestServer m_server;
    std::unique_ptr<IsolatedConfig> m_config;
    std::unique_ptr<FakeDesktop> m_desk;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<ServerSession> m_session;
    QTemporaryDir m_files;
    Company m_company;
    WindowModel m_windows[2];
    Choice m_choice[2];
    std::vector<Choice> m_madeFor[2];   // the choices a grid's rows may have been made for
    QPointer<ValueListPopup> m_list[2]; // scv's value list, while it is open
    bool m_listRead[2] = {false, false};
    std::map<int, bool> m_listChecks[2]; // its entries (scv) and whether the user left them checked
    // The state a value new to the list takes when new rows are counted again: checked unless it
    // opened on a chosen list, or (Select all) last unchecked every entry.
    bool m_listBase[2] = {true, true};
    std::vector<ExportRecord> m_exports;
    qsizetype m_reported = 0;
    qsizetype m_failed = 0;
    int m_exportCount = 0;
    quint32 m_seed = 0;
    std::atomic<int> m_slowMs{0};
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
    static GridModel& model(int which) { return window(which)->cxGrid1->model(); }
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

    // ---- a sequence's start: the database of version 0, fresh windows ------------------------

    bool resetCompany() {
        bool ok = false;
        m_server.psql(m_database, QStringLiteral("BEGIN;") + m_company.resetSql() + QStringLiteral("COMMIT;"),
                      &ok);
        const QString held = m_server.psql(m_database, Company::checkSql(), &ok);
        if (!ok || held != Company::checkAnswer())
            return fail(QStringLiteral("the database was not set back: it holds %1, not %2")
                            .arg(held, Company::checkAnswer()));
        m_company = Company();
        return true;
    }

    void start(bool backgroundAllocated) {
        m_desk.reset();
        m_desk = std::make_unique<FakeDesktop>();
        m_startup = std::make_unique<Startup>(Settings::load());
        dmCon->conTiv.setServer(m_server.host);
        dmCon->conTiv.setPort(m_server.port);
        dmCon->conTiv.setDatabase(m_database);
        for (int which : {Allocated, Available}) {
            m_windows[which] = WindowModel();
            m_choice[which] = Choice();
            m_madeFor[which] = {Choice()};
            m_list[which] = nullptr;
            m_listChecks[which].clear();
            model(which).setDerivationHook([slow = &m_slowMs] { slowDown(*slow); });
        }
        // a list too short to be sorted beside the window thread, unless told
        if (backgroundAllocated)
            model(Allocated).setBackgroundRows(1000);
        m_exports.clear();
        m_reported = 0;
        m_failed = 0;
        m_exportCount = 0;
    }

    Step drawStep() {
        Step s;
        s.serverChange = random(2) == 0;
        s.which = random(2);
        s.roll = random(100);
        s.change = static_cast<Choice::Change>(random(5));
        s.changeBeforeExport = random(3) == 0;
        s.unwritable = random(8) == 0;
        const bool noPause = random(10) < 3;
        const int pause = random(301);
        s.pauseMs = noPause ? 0 : pause;
        const bool slow = random(4) == 0;
        const int slowMs = random(600);
        s.slowMs = slow ? slowMs : 0;
        s.quietPoint = random(7) == 0;
        s.listRoll = random(100);
        s.listPick = random(1000);
        s.listDigit = random(10);
        return s;
    }

    // ---- what the user does ------------------------------------------------------------------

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

    // The record says what the action chooses; the grid is told the same.
    void changeChoice(int which, Choice::Change change) {
        GridModel& m = model(which);
        Choice& c = m_choice[which];
        c.apply(change);
        const int scv = m.columnIndex(QStringLiteral("scv"));
        const int articol = m.columnIndex(QStringLiteral("articol"));
        const int nr = m.columnIndex(QStringLiteral("nr_doc"));
        switch (change) {
        case Choice::Change::ScvFilter:
            m.setFilterRowText(scv, c.scvFiltered ? QString::number(Choice::scvKept(which)) : QString());
            break;
        case Choice::Change::ArticolFilter:
            m.setFilterRowText(articol, c.articol01 ? QStringLiteral("articol 01%") : QString());
            break;
        case Choice::Change::SortNr:
            m.sortClick(nr, Qt::NoModifier);
            break;
        case Choice::Change::SortArticolThenNr:
            m.sortClick(articol, Qt::NoModifier);
            m.sortClick(nr, Qt::ShiftModifier);
            break;
        case Choice::Change::Grouping:
            if (c.grouped)
                m.groupBy(scv);
            else
                m.ungroup(scv);
            break;
        }
        m_madeFor[which].push_back(c);
        log(which, QStringLiteral("chose %1").arg(c.text()));
    }

    void exportExcel(const Step& s) {
        ListWindow* w = window(s.which);
        // a header clicked just before: Export then waits for the rows the headers promise
        if (s.changeBeforeExport && w->cxGrid1->isEnabled())
            changeChoice(s.which, s.change);
        if (!w->ButtonExportExcel->isEnabled()) {
            w->ButtonExportExcel->click();
            log(s.which, QStringLiteral("Export Excel (disabled)"));
            return;
        }
        ExportRecord e;
        e.which = s.which;
        e.unwritable = s.unwritable;
        e.path = m_files.filePath(QStringLiteral("%1%2-%3.xlsx")
                                      .arg(e.unwritable ? QStringLiteral("missing/") : QString())
                                      .arg(m_seed)
                                      .arg(++m_exportCount));
        e.versions = landed(m_windows[s.which]);
        e.part = shownPart(s.which);
        m_desk->saveAnswer = e.path;
        w->ButtonExportExcel->click();
        m_choice[s.which].expandAll();
        m_madeFor[s.which].push_back(m_choice[s.which]);
        e.choice = m_choice[s.which];
        log(s.which, QStringLiteral("Export Excel to %1, %2")
                         .arg(QDir(m_files.path()).relativeFilePath(e.path), e.choice.text()));
        m_exports.push_back(e);
    }

    // ---- scv's value list ---------------------------------------------------------------------

    static int scvColumn(int which) { return model(which).columnIndex(QStringLiteral("scv")); }

    // The list is open (a click elsewhere, or its window's end, may have closed it).
    bool listOpen(int which) {
        if (m_list[which] && m_list[which]->isVisible())
            return true;
        if (m_list[which])
            log(which, QStringLiteral("value list: gone"));
        m_list[which] = nullptr;
        return false;
    }

    // Waits for the list's entries (its count, a search); the first time they show, they must
    // be checked as the recorded choice has them, and the record takes them from there.
    bool listSettled(int which) {
        QElapsedTimer waited;
        waited.start();
        while (listOpen(which) && m_list[which]->counting() && waited.elapsed() < 20000)
            QTest::qWait(5);
        if (!listOpen(which))
            return false;
        if (m_list[which]->counting())
            return fail(
                QStringLiteral("%1: the value list did not count").arg(QString::fromLatin1(nameOf(which))));
        ValueListModel* values = m_list[which]->values();
        if (m_listRead[which])
            return true;
        m_listRead[which] = true;
        const std::vector<int>& in = m_choice[which].scvIn;
        m_listBase[which] = in.empty();
        QStringList entries;
        for (int row = 1; row < values->rowCount(); ++row) {
            const QModelIndex i = values->index(row);
            const int scv = i.data().toString().section(u' ', 0, 0).toInt();
            const bool on = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            entries << i.data().toString() + (on ? u'+' : u'-');
            if (on != (in.empty() || std::find(in.begin(), in.end(), scv) != in.end()))
                return fail(
                    QStringLiteral("%1: the value list opened as %2 where %3 was chosen")
                        .arg(QString::fromLatin1(nameOf(which)), entries.join(u'|'), m_choice[which].text()));
            m_listChecks[which][scv] = on;
        }
        log(which, QStringLiteral("value list counted: %1").arg(entries.join(u'|')));
        return true;
    }

    // The entry's check as the record has it, and as the list shows it.
    bool listEntry(int which, int row, int& scv) {
        const QModelIndex i = m_list[which]->values()->index(row);
        scv = i.data().toString().section(u' ', 0, 0).toInt();
        const bool shown = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_listChecks[which].try_emplace(scv, m_listBase[which]); // new rows counted again
        if (shown != m_listChecks[which][scv])
            fail(QStringLiteral("%1: the value list shows %2 %3")
                     .arg(QString::fromLatin1(nameOf(which)), i.data().toString(),
                          shown ? QStringLiteral("checked") : QStringLiteral("unchecked")));
        return shown;
    }

    void openList(int which) {
        ListWindow* w = window(which);
        GridTableView* view = w->cxGrid1->view();
        if (!w->isVisible() || !w->cxGrid1->isEnabled()) {
            log(which, QStringLiteral("value list: no input"));
            return;
        }
        m_list[which] = openValueList(model(which), scvColumn(which), view, view->mapToGlobal(QPoint(0, 0)));
        m_listRead[which] = false;
        m_listChecks[which].clear();
        log(which, QStringLiteral("value list opened"));
    }

    void searchList(int which, int digit) {
        if (!listSettled(which))
            return;
        QLineEdit* search = m_list[which]->search();
        search->setText(search->text().isEmpty() ? QString::number(digit) : QString());
        log(which, QStringLiteral("value list searched \"%1\"").arg(search->text()));
    }

    void checkList(int which, int pick) {
        if (!listSettled(which))
            return;
        ValueListModel* values = m_list[which]->values();
        if (values->rowCount() < 2) {
            log(which, QStringLiteral("value list: nothing to check"));
            return;
        }
        const int row = 1 + pick % (values->rowCount() - 1);
        int scv = 0;
        const bool on = listEntry(which, row, scv);
        values->setData(values->index(row), on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        m_listChecks[which][scv] = !on;
        log(which, QStringLiteral("value list: %1 %2")
                       .arg(on ? QStringLiteral("unchecked") : QStringLiteral("checked"))
                       .arg(scv));
    }

    // "(Select all)" checks what the search found, or unchecks it when all of it was checked
    // (with nothing found, nothing was: it checks, and the values a count brings later with it).
    void selectAllList(int which) {
        if (!listSettled(which))
            return;
        ValueListModel* values = m_list[which]->values();
        std::vector<int> found;
        bool all = values->rowCount() > 1;
        for (int row = 1; row < values->rowCount(); ++row) {
            int scv = 0;
            all = listEntry(which, row, scv) && all;
            found.push_back(scv);
        }
        for (int scv : found)
            m_listChecks[which][scv] = !all;
        if (m_list[which]->search()->text().isEmpty()) // every entry, those to come too
            m_listBase[which] = !all;
        values->setData(values->index(0), all ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        log(which, QStringLiteral("value list: (Select all) %1 of %2 entries")
                       .arg(all ? QStringLiteral("unchecked") : QStringLiteral("checked"))
                       .arg(found.size()));
    }

    // OK keeps the rows of the checked values, or drops the list when all of them are; with none
    // checked it waits.
    void okList(int which) {
        if (!listSettled(which))
            return;
        // the entries of the rows as last counted, the search aside
        std::vector<int> checked;
        const ListedValues& entries = *m_list[which]->values()->values();
        for (size_t i = 0; i < entries.size(); ++i) {
            const int scv = entries[i].text.toInt();
            if (m_listChecks[which].try_emplace(scv, m_listBase[which]).first->second)
                checked.push_back(scv);
        }
        const size_t listed = entries.size();
        m_list[which]->apply();
        if (checked.empty()) {
            log(which, QStringLiteral("value list: OK with nothing checked"));
            if (!m_list[which]->isVisible())
                fail(QStringLiteral("%1: the value list closed with nothing checked")
                         .arg(QString::fromLatin1(nameOf(which))));
            return;
        }
        Choice& c = m_choice[which];
        c.scvIn = checked.size() == listed ? std::vector<int>{} : checked;
        m_madeFor[which].push_back(c);
        m_list[which] = nullptr;
        log(which, QStringLiteral("value list: OK, chose %1").arg(c.text()));
    }

    void cancelList(int which) {
        if (!listOpen(which))
            return;
        m_list[which]->close();
        m_list[which] = nullptr;
        log(which, QStringLiteral("value list: Cancel"));
    }

    // On the list already open, if either window has one (a list closes when another opens).
    void listEvent(const Step& s) {
        const int which = !listOpen(s.which) && listOpen(1 - s.which) ? 1 - s.which : s.which;
        if (!listOpen(which)) {
            openList(which);
            return;
        }
        // an export under way disables the grid and the list open on it: nothing a user does
        // reaches it until the export ends (Cancel and Esc included)
        if (!m_list[which]->isEnabled()) {
            log(which, QStringLiteral("value list: disabled while the window exports"));
            return;
        }
        switch (s.listRoll % 6) {
        case 0:
            searchList(which, s.listDigit);
            break;
        case 1:
        case 2:
            checkList(which, s.listPick);
            break;
        case 3:
            selectAllList(which);
            break;
        case 4:
            okList(which);
            break;
        default:
            cancelList(which);
            break;
        }
    }

    void act(const Step& s) {
        // what ended while the server changed was seen before this action
        if (!poll())
            return;
        if (s.listRoll < kListRolls) {
            listEvent(s);
            return;
        }
        ListWindow* w = window(s.which);
        if (!w->isVisible() || s.roll < 20)
            show(s.which);
        else if (s.roll < 34)
            close(s.which);
        else if (s.roll < 50)
            refresh(s.which);
        else if (s.roll < 62 && w->Progress->cancelButton()->isVisible())
            cancel(s.which);
        else if (s.roll < 85 && w->cxGrid1->isEnabled())
            changeChoice(s.which, s.change);
        else if (s.roll >= 85)
            exportExcel(s);
        else
            refresh(s.which);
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
    }

    // ---- what must hold ---------------------------------------------------------------------

    // The boxes shown so far are those of the exports that ended: one message per workbook
    // written, one error box per export to a folder that does not exist.
    bool poll() {
        for (ExportRecord& e : m_exports) {
            if (e.status != ExportRecord::Status::Pending)
                continue;
            if (!e.unwritable &&
                window(e.which)->LabelLinkExportExcel->text() == QDir::toNativeSeparators(e.path)) {
                e.status = ExportRecord::Status::Reported;
                ++m_reported;
                log(e.which, QStringLiteral("%1 reported as exported").arg(QFileInfo(e.path).fileName()));
            } else if (e.unwritable && m_desk->errors.filter(QDir::toNativeSeparators(e.path)).size() == 1) {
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

    // The headers show the recorded choice at once; the rows were made for the current choice,
    // or, while rows are derived for it, for one of those chosen since the grid last stood
    // still.
    bool choicesHold() {
        for (int which : {Allocated, Available}) {
            const GridModel& m = model(which);
            const QString headers = headersDiffer(m, which, m_choice[which]);
            if (!headers.isEmpty())
                return fail(QStringLiteral("%1: the grid shows %2 where the user chose %3")
                                .arg(QString::fromLatin1(nameOf(which)), headers, m_choice[which].text()));
            // rows still arriving, or kept from a reading stopped part-way, are in the order read
            if (m.arriving() && notMadeFor(m, which, Choice()).isEmpty())
                continue;
            std::vector<Choice>& madeFor = m_madeFor[which];
            const bool deriving = m.deriving();
            if (!deriving)
                madeFor = {m_choice[which]};
            QStringList why;
            for (auto c = madeFor.rbegin(); c != madeFor.rend(); ++c) {
                const QString d = notMadeFor(m, which, *c);
                if (d.isEmpty())
                    break;
                why << QStringLiteral("for %1: %2").arg(c->text(), d);
            }
            if (why.size() == static_cast<qsizetype>(madeFor.size()))
                return fail(QStringLiteral("%1%2 shows rows made for no choice they may be made for: %3")
                                .arg(QString::fromLatin1(nameOf(which)),
                                     deriving ? QStringLiteral(" (deriving)") : QString(),
                                     why.join(QStringLiteral("; "))));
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

    // A first reading stopped part-way leaves its rows in the grid, not in the query: the first
    // rows of the version it read. Asked while the window is idle.
    static std::optional<size_t> shownPart(int which) {
        const ColumnStorePtr& store = model(which).store();
        if (window(which)->query()->active() || !store)
            return std::nullopt;
        return store->rowCount();
    }
    // A version's rows in the query's order, or the first of them.
    std::vector<Span> versionRows(int which, int v, std::optional<size_t> part) const {
        std::vector<Span> rows = m_company.rows(which, v);
        if (part && *part < rows.size())
            rows.resize(*part);
        return rows;
    }

    // Every shown cell is that of one of the versions the grid may show, under the recorded
    // choice (or of its first rows, when a reading stopped part-way); from now on that one is
    // known.
    bool rowsAsDue(int which) {
        WindowModel& wm = m_windows[which];
        const GridModel& m = model(which);
        const Choice& choice = m_choice[which];
        if (gridShownColumns(m) != shownColumns(which, choice))
            return fail(QStringLiteral("%1 shows the columns %2 where %3 are due")
                            .arg(QString::fromLatin1(nameOf(which)),
                                 gridShownColumns(m).join(QStringLiteral(", ")),
                                 shownColumns(which, choice).join(QStringLiteral(", "))));
        const std::vector<QString> shown = gridRows(m);
        const std::optional<size_t> part = shownPart(which);
        const size_t held = part ? *part : window(which)->query()->recordCount();
        const auto text = [&](const Span& s) { return gridRowText(which, s, choice); };
        std::set<int> matching;
        QStringList seen;
        for (int v : landed(wm)) {
            const size_t count = m_company.count(which, v);
            if (part ? count < held : count != held) {
                seen << QStringLiteral("v%1: %2 rows").arg(v).arg(count);
                continue;
            }
            const QString d =
                difference(shown, expectedDisplay(which, versionRows(which, v, part), choice), text);
            if (d.isEmpty())
                matching.insert(v);
            else
                seen << QStringLiteral("v%1: %2").arg(v).arg(d);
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
        log(which, QStringLiteral("shows v%1%4 (%2 rows, %3)")
                       .arg(*matching.rbegin())
                       .arg(m.recordCount())
                       .arg(choice.text(), part ? QStringLiteral(", its first %1").arg(*part) : QString()));
        return true;
    }

    // Why a reported workbook is not, cell for cell, one version under the export's choice.
    QString workbookDiffers(const ExportRecord& e) {
        const SheetRows sheet = readSheetRows(e.path);
        if (!sheet.error.isEmpty())
            return sheet.error;
        const QString header = sheetHeaderText(e.which, e.choice);
        if (sheet.rows.empty() || sheet.rows.front() != header)
            return QStringLiteral("its header is \"%1\" where \"%2\" was due")
                .arg(sheet.rows.empty() ? QString() : sheet.rows.front(), header);
        const auto text = [&](const Span& s) { return sheetRowText(e.which, s, e.choice); };
        QStringList seen;
        for (int v : e.versions) {
            const QString d = difference(
                sheet.rows, expectedDisplay(e.which, versionRows(e.which, v, e.part), e.choice), text, 1);
            if (d.isEmpty())
                return {};
            seen << QStringLiteral("v%1: %2").arg(v).arg(d);
        }
        return seen.join(QStringLiteral("; "));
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
            const QString differs = workbookDiffers(e);
            if (!differs.isEmpty())
                return fail(QStringLiteral("%1 (%2) is not what the grid showed: %3")
                                .arg(QFileInfo(e.path).fileName(), e.choice.text(), differs));
            QFile::remove(e.path);
        }
        m_exports.clear();
        return true;
    }

    bool quietPoint() {
        log(-1, QStringLiteral("quiet point"));
        const auto idle = [] {
            for (int which : {Allocated, Available})
                if (window(which)->busy() || model(which).deriving())
                    return false;
            return true;
        };
        QElapsedTimer waited;
        waited.start();
        while (!idle() && waited.elapsed() < 120000)
            QTest::qWait(10);
        if (!idle())
            return fail(QStringLiteral("the windows did not become idle"));
        if (!poll() || !choicesHold())
            return false;
        for (int which : {Allocated, Available}) {
            if (!rowsAsDue(which) || (window(which)->isVisible() && !idleControls(which)))
                return false;
        }
        return checkExports();
    }

    bool step(int i, const Step& s) {
        log(-1, QStringLiteral("step %1: %2 roll %3, change %4, pause %5 ms, derivations %6 ms")
                    .arg(i)
                    .arg(QString::fromLatin1(nameOf(s.which)))
                    .arg(s.roll)
                    .arg(static_cast<int>(s.change))
                    .arg(s.pauseMs)
                    .arg(s.slowMs));
        if (s.serverChange)
            changeOnServer();
        if (!m_failure.isEmpty())
            return false;
        m_slowMs = s.slowMs;
        act(s);
        if (!m_failure.isEmpty())
            return false;
        QTest::qWait(s.pauseMs);
        if (!poll() || !controlsAgree() || !choicesHold())
            return false;
        return !s.quietPoint || quietPoint();
    }

    bool runSequence(quint32 seed) {
        qInfo("Sequence of seed %u; MIRTOLO_SEQUENCE_SEED=%u replays it", seed, seed);
        std::fflush(stdout);
        std::fflush(stderr);
        m_seed = seed;
        m_log.clear();
        m_clock.start();
        log(-1, QStringLiteral("seed %1").arg(seed));
        if (!resetCompany())
            return false;
        m_rng.seed(seed);
        const int steps = 8 + random(12);
        const bool quitting = random(4) == 0;
        const bool backgroundAllocated = random(2) == 0;
        start(backgroundAllocated);
        for (int i = 0; i < steps; ++i) {
            if (!step(i, drawStep()))
                return false;
        }
        // quitting with work under way, or once it has settled
        if (!quitting && !quietPoint())
            return false;
        quit();
        return m_failure.isEmpty();
    }

private slots:
    void initTestCase() {
        MIRTOLO_REQUIRE_SERVER(m_server);
        setApplicationTitle(QStringLiteral("Mirtolo"));
        // the grid's texts as a Romanian user sees them: dates as 01.03.2024
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
        QVERIFY(m_files.isValid());
        QVERIFY(m_server.createCompanyDatabase(m_database, {}, Company::loadSql()));
        m_session = std::make_unique<ServerSession>(m_server, m_database);
        m_config = std::make_unique<IsolatedConfig>();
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
        // A sequence runs whole, so that its seed replays it: the next one starts only when one
        // as long as the longest so far still fits.
        qint64 longest = 0;
        for (quint32 seed = first; ran == 0 || budget.elapsed() + longest < seconds * 1000LL; ++seed, ++ran) {
            const qint64 started = budget.elapsed();
            const bool passed = runSequence(seed);
            longest = std::max(longest, budget.elapsed() - started);
            if (!passed) {
                m_startup.reset();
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
