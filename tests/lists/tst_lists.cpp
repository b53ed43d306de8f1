// The two list windows over the fixture views: their columns and navigators, the queries
// that reach the server, the show rule, the export from the window and the last-file link.
#include "app/startup.h"
#include "app/u_frmMenuMirtolo.h"
#include "data/app_error.h"
#include "data/background_task.h"
#include "data/u_dmCon.h"
#include "lists/grid/model/grid_reader.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"
#include "lists/last_file_link.h"
#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/task_progress.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/leftovers.h"
#include "tests/support/test_support.h"
#include "tests/support/unanswered_lookups.h"
#include "tests/support/workbook_parts.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

// Qt's own hooks into every QObject's construction and destruction (exported by QtCore).
extern quintptr qtHookData[];

namespace {

// Counts the QObjects destroyed on a thread other than their own while it lives, which Qt
// does not support: the work beside the window thread is to touch plain values only, and
// what it captured is to go where it was made.
class ObjectThreadWatch {
public:
    ObjectThreadWatch()
        : m_remove(std::exchange(qtHookData[kRemoveQObject], reinterpret_cast<quintptr>(&removed))) {
        s_offThread = 0;
    }
    ~ObjectThreadWatch() { qtHookData[kRemoveQObject] = m_remove; }
    ObjectThreadWatch(const ObjectThreadWatch&) = delete;
    ObjectThreadWatch& operator=(const ObjectThreadWatch&) = delete;
    static int offThread() { return s_offThread; }

private:
    static constexpr int kRemoveQObject = 4; // QHooks::RemoveQObject
    static void removed(QObject* object) {
        if (object->thread() != QThread::currentThread())
            ++s_offThread;
    }
    static inline std::atomic<int> s_offThread{0};
    quintptr m_remove;
};

QStringList columnsOf(const ListGrid& grid) {
    QStringList names;
    for (int c : grid.model().shownColumns())
        names << grid.model().headerText(c) + u':' + QString::number(grid.model().column(c).width);
    return names;
}

QStringList shownButtons(ListGrid& grid) {
    static const char* names[] = {
        "First",  "Prior page", "Prior", "Next",   "Next page", "Last",          "Insert",         "Append",
        "Delete", "Edit",       "Post",  "Cancel", "Refresh",   "Save bookmark", "Go to bookmark", "Filter"};
    QStringList shown;
    for (int b = 0; b < kNavigatorButtonCount; ++b)
        if (!grid.navigator()->button(NavigatorButton(b))->isHidden())
            shown << QString::fromLatin1(names[b]);
    return shown;
}

QStringList columnValues(const ListGrid& grid, const QString& field) {
    QStringList values;
    const int c = grid.model().columnIndex(field);
    for (int r = 0; r < grid.model().rowCount(); ++r)
        values << grid.model().displayText(r, c);
    return values;
}

// Holds every sort or grouping made beside the window thread for a minute, as a very large one
// would take, until its Cancel or release(): far longer than any bound a test sets.
class HeldDerivation {
public:
    std::function<void()> hook() const {
        return [state = m_state] {
            state->entered = true;
            for (int i = 0; i < 6000 && !state->released; ++i) {
                stopIfCancelled();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
    }
    bool entered() const { return m_state->entered; }
    void release() { m_state->released = true; }

private:
    struct State {
        std::atomic<bool> entered{false};
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Holds a first reading at the first step that hands at least `rows` rows to the window, until
// release() or the read's Cancel (or fails the read there with an error), and lets the later
// steps through; the counts handed over, in order.
class HeldArrival {
public:
    explicit HeldArrival(size_t rows, QString failure = {})
        : m_state(std::make_shared<State>()) {
        m_state->rows = rows;
        m_state->failure = std::move(failure);
    }
    std::function<void(size_t)> hook() const {
        return [state = m_state](size_t rows) {
            {
                const std::lock_guard lock(state->mutex);
                state->counts.push_back(rows);
            }
            if (rows < state->rows || state->entered.exchange(true))
                return;
            state->held = rows;
            if (!state->failure.isEmpty())
                throw AppError(state->failure);
            while (!state->released && !TaskControl::current()->cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    }
    bool entered() const { return m_state->entered; }
    int held() const { return static_cast<int>(m_state->held); }
    void release() { m_state->released = true; }
    std::vector<size_t> counts() const {
        const std::lock_guard lock(m_state->mutex);
        return m_state->counts;
    }

private:
    struct State {
        size_t rows = 0;
        QString failure;
        std::atomic<bool> entered{false};
        std::atomic<size_t> held{0};
        std::atomic<bool> released{false};
        mutable std::mutex mutex;
        std::vector<size_t> counts;
    };
    std::shared_ptr<State> m_state;
};

// The texts of one column of a written workbook's sheet, from its second row down (the first
// holds the headers), in the order of the rows.
QStringList workbookColumn(const QString& xlsx, QStringView column) {
    const std::optional<QByteArray> sheet = readWorkbookPart(xlsx, "xl/worksheets/sheet1.xml");
    QStringList shared;
    if (const std::optional<QByteArray> strings = readWorkbookPart(xlsx, "xl/sharedStrings.xml")) {
        QXmlStreamReader xml(*strings);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    QStringList texts;
    QXmlStreamReader xml(sheet.value_or(QByteArray()));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("c"))
            continue;
        const QString ref = xml.attributes().value(QLatin1String("r")).toString();
        const bool sharedText = xml.attributes().value(QLatin1String("t")) == QLatin1String("s");
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        bool ok = false;
        const int row = QStringView(ref).mid(column.size()).toInt(&ok);
        if (ref.startsWith(column) && ok && row > 1)
            texts << (sharedText ? shared.value(text.toInt()) : text);
    }
    return texts;
}

} // namespace

class TestLists final : public QObject {
    Q_OBJECT

private:
    TestServer m_server;
    std::unique_ptr<IsolatedConfig> m_config;
    std::unique_ptr<FakeDesktop> m_desk;
    std::unique_ptr<Startup> m_startup;
    QTemporaryDir m_files;
    QTemporaryDir m_aliases;
    QString aliasesFile() const { return m_aliases.filePath(QStringLiteral("aliases")); }

    // Reads and exports run beside the window thread: a step is done once the window is idle.
    static void settled(ListWindow* w) { QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 120000); }
    static void shown(ListWindow* w) {
        w->show();
        settled(w);
    }
    static void exported(ListWindow* w) {
        w->ButtonExportExcel->click();
        settled(w);
    }

    // A list of 200,000 units in its own database; the row that sorts last (g = 200000) sleeps
    // as it is sent, unless the table "awake" holds a row.
    static constexpr int kLongRows = 200000;
    bool createLongList() {
        bool ok = m_server.dropDatabase(QStringLiteral("tiv_test_long"));
        m_server.psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE tiv_test_long;"), &ok);
        if (!ok)
            return false;
        m_server.psql(
            QStringLiteral("tiv_test_long"),
            QStringLiteral(
                "CREATE TABLE u AS SELECT g FROM generate_series(1, %1) g;"
                "CREATE TABLE awake (x int);"
                "CREATE FUNCTION slow_at(g int) RETURNS text LANGUAGE plpgsql AS $$ BEGIN"
                " IF g = %1 THEN IF NOT EXISTS (SELECT 1 FROM awake) THEN PERFORM pg_sleep(60); END IF;"
                " END IF; RETURN 'Cod' || g; END $$;"
                "CREATE VIEW view_intrari_unitati AS SELECT date '2024-01-01' + (g % 30) AS data_doc,"
                " 'NIR'::varchar(7) AS tip_doc, g::varchar(15) AS nr_doc, (g % 50)::int AS scv,"
                " (CASE WHEN g = %1 THEN 'Zzz' ELSE 'Articol ' || (g % 500) END)::varchar(200) AS articol,"
                " 1::float8 AS cant, 1::float8 AS cant_sold, NULL::varchar(100) AS partener,"
                " slow_at(g) AS cod_model FROM u;"
                "GRANT SELECT ON ALL TABLES IN SCHEMA public TO tiv;")
                .arg(kLongRows),
            &ok);
        return ok;
    }
    void setLongListAwake(bool awake) {
        m_server.psql(QStringLiteral("tiv_test_long"), awake ? QStringLiteral("INSERT INTO awake VALUES (1);")
                                                             : QStringLiteral("DELETE FROM awake;"));
    }
    // The long list's first reading in w, held part-way by `held` (see HeldArrival).
    void startHeldReading(ListWindow* w, const HeldArrival& held) {
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(true);
        w->reader()->setArrivalHook(held.hook());
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(held.entered(), 60000);
    }
    int sleepingReads() const {
        return m_server
            .psql(QStringLiteral("postgres"),
                  QStringLiteral("select count(*) from pg_stat_activity where datname = 'tiv_test_long'"
                                 " and state = 'active' and wait_event = 'PgSleep'"))
            .toInt();
    }
    // Waits until the window shows it reads (or writes) rows.
    static void showsProgress(ListWindow* w, const QString& phase) {
        QTRY_VERIFY_WITH_TIMEOUT(w->Progress->text().startsWith(phase), 60000);
    }

    void pointAt(const TestServer& s, const QString& database) {
        dmCon->conTiv.setServer(s.host);
        dmCon->conTiv.setPort(s.port);
        dmCon->conTiv.setDatabase(database);
    }

    ListWindow* window(const QString& name) {
        return name == QLatin1String("alocate") ? static_cast<ListWindow*>(frmUnitatiAlocate)
                                                : static_cast<ListWindow*>(frmUnitatiNealocate);
    }

private slots:
    void initTestCase() {
        MIRTOLO_REQUIRE_SERVER(m_server);
        setApplicationTitle(QStringLiteral("Mirtolo"));
        UnansweredLookups::useAliasesFile(aliasesFile());
        QVERIFY(createLongList());
    }

    void init() {
        m_config = std::make_unique<IsolatedConfig>();
        m_desk = std::make_unique<FakeDesktop>();
        m_startup = std::make_unique<Startup>(Settings::load());
        pointAt(m_server, QStringLiteral("tiv_test_alfa"));
    }

    void cleanup() {
        m_startup.reset();
        m_desk.reset();
        m_config.reset();
    }

    void layout_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("infoPanel");
        QTest::newRow("allocated") << "alocate"
                                   << QStringList{"articol:350",   "cod_model:70",       "partener:131",
                                                  "data_doc_e:78", "tip_doc_e:64",       "nr_doc_e:85",
                                                  "scv_e:43",      "data_precmd:85",     "nr_precmd:80",
                                                  "data_cmd_f:74", "nr_cmd_f:80",        "model:155",
                                                  "an:40",         "data_livr_estim:91", "data_doc:65",
                                                  "tip_doc:55",    "nr_doc:86",          "scv:40"}
                                   << QStringList{"First",         "Prior page",     "Prior",  "Next",
                                                  "Next page",     "Last",           "Cancel", "Refresh",
                                                  "Save bookmark", "Go to bookmark", "Filter"}
                                   << false;
        QTest::newRow("available") << "nealocate"
                                   << QStringList{"articol:350", "cod_model:71", "cant_sold:61",
                                                  "data_doc:57", "tip_doc:55",   "nr_doc:100",
                                                  "scv:30",      "cant:40"}
                                   << QStringList{"First",     "Prior page",    "Prior",          "Next",
                                                  "Next page", "Last",          "Edit",           "Cancel",
                                                  "Refresh",   "Save bookmark", "Go to bookmark", "Filter"}
                                   << true;
    }

    void layout() {
        QFETCH(QString, which);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, buttons);
        QFETCH(bool, infoPanel);
        ListWindow* w = window(which);
        shown(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(columnsOf(*w->cxGrid1), columns);
        QCOMPARE(shownButtons(*w->cxGrid1), buttons);
        QCOMPARE(w->cxGrid1->navigator()->infoPanel()->isVisible(), infoPanel);
        // the editing buttons that are shown stay disabled: the data cannot change
        for (NavigatorButton b : {NavigatorButton::Edit, NavigatorButton::Cancel})
            QVERIFY(!w->cxGrid1->navigator()->button(b)->isEnabled());
        QCOMPARE(w->Label1->pos(), which == QLatin1String("alocate") ? QPoint(8, 9) : QPoint(8, 9));
        QCOMPARE(w->ButtonExportExcel->text(), QStringLiteral("Export Excel"));
        QCOMPARE(w->LabelUltimFisier->text(), QStringLiteral("Ultimul fisier:"));
        QVERIFY(w->LabelLinkExportExcel->text().isEmpty());
        // the grid grows with its window; the title and the button keep their places
        const QRect grid = w->cxGrid1->geometry();
        w->resize(w->width() + 120, w->height() + 80);
        QCOMPARE(w->cxGrid1->geometry(), grid.adjusted(0, 0, 120, 80));
        QCOMPARE(w->ButtonExportExcel->pos(),
                 which == QLatin1String("alocate") ? QPoint(144, 8) : QPoint(264, 8));
    }

    void queriesReachTheServerAsWritten() {
        shown(frmUnitatiAlocate);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(columnValues(*frmUnitatiAlocate->cxGrid1, QStringLiteral("nr_precmd")),
                 (QStringList{"PC-140", "PC-125", "PC-152", "PC-140", "PC-160", "PC-160", "PC-152", "PC-97",
                              "PC-160", "PC-131", "PC-97", "PC-118", "PC-152", "PC-140", "PC-131", "PC-97",
                              "PC-118", "PC-125", "PC-118"}));
        shown(frmUnitatiNealocate);
        QCOMPARE(m_desk->errors, QStringList{});
        ListGrid& grid = *frmUnitatiNealocate->cxGrid1;
        // only units with a balance and no partner, in the query's order
        QCOMPARE(columnValues(grid, QStringLiteral("nr_doc")),
                 (QStringList{"99", "110", "110", "7", "102", "102", "103", "99"}));
        QCOMPARE(columnValues(grid, QStringLiteral("scv")),
                 (QStringList{"4", "6", "3", "3", "5", "10", "2", "1"}));
        for (const QString& balance : columnValues(grid, QStringLiteral("cant_sold")))
            QVERIFY(balance.toDouble() > 0);
        QVERIFY(frmUnitatiNealocate->query()->sql().startsWith(
            QStringLiteral("select * \nfrom view_intrari_unitati\n")));
        QCOMPARE(grid.navigator()->infoPanel()->text(), QStringLiteral("1 of 8"));
    }

    void missingBoundColumnFailsTheOpen() {
        QVERIFY(m_server.createCompanyDatabase(
            QStringLiteral("tiv_test_nocant"), QStringLiteral("fixtures/company_alfa.sql"),
            QStringLiteral("ALTER VIEW view_e_alocare RENAME COLUMN cant TO cantitate;")));
        pointAt(m_server, QStringLiteral("tiv_test_nocant"));
        shown(frmUnitatiAlocate);
        QVERIFY(frmUnitatiAlocate->isVisible());
        QCOMPARE(m_desk->errors, QStringList{QStringLiteral("dsAlocari: Field 'cant' not found.")});
        QCOMPARE(frmUnitatiAlocate->cxGrid1->model().rowCount(), 0);
        QVERIFY(!frmUnitatiAlocate->query()->active());
    }

    void runningOutOfMemoryKeepsTheRows_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("a refresh") << "refresh";
        QTest::newRow("a sort") << "sort";
        QTest::newRow("a grouping") << "grouping";
        QTest::newRow("a filter pass") << "filter";
    }

    // Memory runs out in a step made beside the window thread: the error box says so in the
    // program's own words, and the grid keeps the rows it showed, in their order.
    void runningOutOfMemoryKeepsTheRows() {
        QFETCH(QString, step);
        ListWindow* w = frmUnitatiNealocate;
        shown(w);
        GridModel& model = w->cxGrid1->model();
        model.setBackgroundRows(1);
        model.setBackgroundPassRows(1);
        const ColumnStorePtr rows = w->query()->rows();
        const QStringList before = columnValues(*w->cxGrid1, QStringLiteral("nr_doc"));
        model.setDerivationHook([] { throw std::bad_alloc(); });
        if (step == QLatin1String("refresh"))
            w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        else if (step == QLatin1String("sort"))
            model.sortClick(model.columnIndex(QStringLiteral("nr_doc")), Qt::NoModifier);
        else if (step == QLatin1String("grouping"))
            model.groupBy(model.columnIndex(QStringLiteral("articol")));
        else
            model.setFilterRowText(model.columnIndex(QStringLiteral("articol")), QStringLiteral("zzz"));
        settled(w);
        QTRY_VERIFY(!model.deriving());
        model.setDerivationHook({});
        QCOMPARE(m_desk->errors,
                 QStringList{QStringLiteral("Randurile nu incap in memorie. Grila a pastrat ce arata.")});
        QCOMPARE(w->query()->rows(), rows);
        QCOMPARE(model.rowCount(), 8);
        QCOMPARE(columnValues(*w->cxGrid1, QStringLiteral("nr_doc")), before);
    }

    void emptyViewShowsHeadersAndNoData() {
        pointAt(m_server, QStringLiteral("tiv_test_beta"));
        shown(frmUnitatiNealocate);
        QCOMPARE(m_desk->errors, QStringList{});
        GridTableView* view = frmUnitatiNealocate->cxGrid1->view();
        QCOMPARE(frmUnitatiNealocate->cxGrid1->model().rowCount(), 0);
        QVERIFY(view->horizontalHeader()->isVisible());
        QVERIFY(view->showsNoData());
        QCOMPARE(frmUnitatiNealocate->cxGrid1->navigator()->infoPanel()->text(), QStringLiteral("0 of 0"));
    }

    void showRuleAndRefresh() {
        QVERIFY(m_server.createCompanyDatabase(QStringLiteral("tiv_test_refresh"),
                                               QStringLiteral("fixtures/company_alfa.sql")));
        pointAt(m_server, QStringLiteral("tiv_test_refresh"));
        shown(frmUnitatiNealocate);
        const ColumnStorePtr first = frmUnitatiNealocate->query()->rows();
        // showing a visible window does not read again
        m_startup->mainWindow().show();
        shown(frmUnitatiNealocate);
        QCOMPARE(frmUnitatiNealocate->query()->rows(), first);
        // the navigator's Refresh and a new showing do, and show the changed rows
        m_server.psql(
            QStringLiteral("tiv_test_refresh"),
            QStringLiteral("UPDATE articol SET articol = 'Zzz ' || articol WHERE articol LIKE 'Mașină%';"));
        frmUnitatiNealocate->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        settled(frmUnitatiNealocate);
        QVERIFY(frmUnitatiNealocate->query()->rows() != first);
        QVERIFY(columnValues(*frmUnitatiNealocate->cxGrid1, QStringLiteral("articol"))
                    .last()
                    .startsWith(u"Zzz "));
        const ColumnStorePtr second = frmUnitatiNealocate->query()->rows();
        frmUnitatiNealocate->close();
        QVERIFY(!frmUnitatiNealocate->isVisible());
        shown(frmUnitatiNealocate);
        QVERIFY(frmUnitatiNealocate->query()->rows() != second);
        QCOMPARE(m_desk->errors, QStringList{});
    }

    void linkAfterClosing_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("kept");
        QTest::newRow("allocated keeps it") << "alocate" << true;
        QTest::newRow("available forgets it") << "nealocate" << false;
    }

    void linkAfterClosing() {
        QFETCH(QString, which);
        QFETCH(bool, kept);
        ListWindow* w = window(which);
        shown(w);
        m_desk->saveAnswer = m_files.filePath(which + QStringLiteral(".xlsx"));
        exported(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(m_desk->infos, QStringList{QStringLiteral("Fisierul a fost exportat.")});
        // the dialog answers with forward slashes; the user reads the system's own separators
        const QString shownPath = QDir::toNativeSeparators(m_desk->saveAnswer);
        QCOMPARE(w->LabelLinkExportExcel->text(), shownPath);
        QVERIFY(QFileInfo(m_desk->saveAnswer).size() > 0);
        QCOMPARE(m_desk->lastFilter, QStringLiteral("*.xlsx"));
        QVERIFY(m_desk->lastProposed.endsWith(which == QLatin1String("alocate")
                                                  ? QStringLiteral("UnitatiAlocate.xlsx")
                                                  : QStringLiteral("UnitatiNealocate.xlsx")));
        // a screen reader hears the caption and the path once each, and learns it is a link
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(w->LabelLinkExportExcel);
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QStringLiteral("Ultimul fisier: ") + shownPath);
        QCOMPARE(link->text(QAccessible::Value), shownPath);
        QVERIFY(link->actionInterface());
        w->close();
        shown(w);
        QCOMPARE(w->LabelLinkExportExcel->text().isEmpty(), !kept);
        QCOMPARE(link->text(QAccessible::Name).isEmpty(), !kept);
        QCOMPARE(link->text(QAccessible::Value).isEmpty(), !kept);
    }

    void exportOutcomes() {
        ListWindow* w = frmUnitatiAlocate;
        shown(w);
        // cancel changes nothing
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("first.xlsx"));
        exported(w);
        m_desk->saveAnswer.clear();
        exported(w);
        QCOMPARE(w->LabelLinkExportExcel->text(),
                 QDir::toNativeSeparators(m_files.filePath(QStringLiteral("first.xlsx"))));
        // a folder that does not exist: the file layer's text, and the link left empty
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("missing/x.xlsx"));
        exported(w);
        QCOMPARE(m_desk->errors.size(), 1);
        QVERIFY2(m_desk->errors.first().startsWith(QStringLiteral("Cannot create file \"")),
                 qPrintable(m_desk->errors.first()));
        QVERIFY(w->LabelLinkExportExcel->text().isEmpty());
        QVERIFY(w->cxGrid1->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void exportExpandsGroupsOnScreen() {
        ListWindow* w = frmUnitatiAlocate;
        shown(w);
        GridModel& model = w->cxGrid1->model();
        model.groupBy(model.columnIndex(QStringLiteral("partener")));
        model.collapseAll();
        const int collapsed = model.rowCount();
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("grouped.xlsx"));
        exported(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QVERIFY(model.rowCount() > collapsed);
        QCOMPARE(model.rowCount(), 19 + 5);
    }

    void openingTheLastFile() {
        ListWindow* w = frmUnitatiNealocate;
        shown(w);
        // an empty link does nothing
        w->LabelLinkExportExcelClick();
        QVERIFY(m_desk->opened.isEmpty());
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("open.xlsx"));
        exported(w);
        // the real opener, with the file removed after the export
        m_desk->forwardOpen = [](const QString& path, std::function<void(int)> done) {
            platform::openWithAssociatedApplication(std::filesystem::path(path.toStdU16String()), nullptr,
                                                    std::move(done));
        };
        QFile::remove(m_desk->saveAnswer);
        w->LabelLinkExportExcelClick();
        QTRY_COMPARE(m_desk->errors, QStringList{QStringLiteral("Fisier Inexistent!")});
        QCOMPARE(m_desk->opened, QStringList{QDir::toNativeSeparators(m_desk->saveAnswer)});
        m_desk->errors.clear();
        w->LabelLinkExportExcel->setText(m_files.filePath(QStringLiteral("gone/open.xlsx")));
        w->LabelLinkExportExcelClick();
        QTRY_COMPARE(m_desk->errors, QStringList{underWine() ? QStringLiteral("Fisier Inexistent!")
                                                             : QStringLiteral("Director Inexistent!")});
    }

    // Tab goes round a list window along its layout, over every control the grid has to offer
    // (a grouping, an active filter, a path in the link), and Shift+Tab goes back the same way.
    void tabOrder() {
        ListWindow* w = frmUnitatiAlocate;
        shown(w);
        GridModel& model = w->cxGrid1->model();
        model.groupBy(model.columnIndex(QStringLiteral("partener")));
        model.setFilterRowText(model.columnIndex(QStringLiteral("articol")), QStringLiteral("%"));
        w->LabelLinkExportExcel->setPath(m_files.filePath(QStringLiteral("UnitatiAlocate.xlsx")));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        const auto round = [&](Qt::Key key) {
            w->ButtonExportExcel->setFocus(Qt::TabFocusReason);
            QStringList reached;
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                reached << QApplication::focusWidget()->objectName();
                if (QApplication::focusWidget() == w->ButtonExportExcel)
                    break;
            }
            return reached;
        };
        const QStringList forward{
            "LabelLinkExportExcel", "groupByBox",      "cxGrid1DBTableView1", "filterBoxClear",
            "filterBoxCustomize",   "navNext",         "navNextPage",         "navLast",
            "navRefresh",           "navSaveBookmark", "navFilter",           "ButtonExportExcel"};
        QCOMPARE(round(Qt::Key_Tab), forward);
        QStringList backward(forward.crbegin() + 1, forward.crend());
        backward << QStringLiteral("ButtonExportExcel");
        QCOMPARE(round(Qt::Key_Backtab), backward);
        // Enter on the link opens the file as a click does.
        w->LabelLinkExportExcel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->LabelLinkExportExcel, Qt::Key_Return);
        QCOMPARE(m_desk->opened, QStringList{w->LabelLinkExportExcel->text()});
        // An emptied link leaves the round.
        w->LabelLinkExportExcel->setPath(QString());
        QCOMPARE(round(Qt::Key_Tab).value(0), QStringLiteral("groupByBox"));
        QCOMPARE(m_desk->errors, QStringList{});
    }

    void openResultTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Insuficienta memorie sau resurse system!";
        QTest::newRow("5") << 5 << "Nu aveti acces asupra fisierului!";
        QTest::newRow("8") << 8 << "Insuficienta memorie!";
        QTest::newRow("26") << 26 << "Sharing violation!";
        QTest::newRow("27") << 27 << "Aplicatie asocitata in mod eronat!";
        QTest::newRow("31") << 31 << "Nu exista nici o alplicatie asociata acestui tip de fisier!";
        QTest::newRow("32") << 32 << "";
        QTest::newRow("42") << 42 << "";
    }

    void openResultTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        shown(frmUnitatiAlocate);
        frmUnitatiAlocate->LabelLinkExportExcel->setText(QStringLiteral("/x.xlsx"));
        m_desk->openResult = code;
        frmUnitatiAlocate->LabelLinkExportExcelClick();
        QCOMPARE(m_desk->errors, text.isEmpty() ? QStringList{} : QStringList{text});
    }

    void readStoppedPartWay_data() {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("closing the window") << true;
    }

    // A read stopped part-way leaves the grid and the query as they were, asks the server to
    // stop the query, and leaves the connection fit for the next read.
    void readStoppedPartWay() {
        QFETCH(bool, byClosing);
        ListWindow* w = frmUnitatiNealocate;
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(true);
        shown(w);
        const ColumnStorePtr before = w->query()->rows();
        QCOMPARE(w->cxGrid1->model().rowCount(), kLongRows);
        setLongListAwake(false);
        w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 1, 30000); // the server works on the query
        QVERIFY(!w->Progress->text().isEmpty());
        // meanwhile the grid goes on with what it shows; a second Refresh starts nothing
        QVERIFY(w->Progress->cancelButton()->isVisible());
        QCOMPARE(w->Progress->cancelButton()->accessibleName(), QStringLiteral("Cancel"));
        QVERIFY(!w->ButtonExportExcel->isEnabled());
        QVERIFY(!w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->isEnabled());
        w->cxGrid1->model().setFilterRowText(w->cxGrid1->model().columnIndex(QStringLiteral("nr_doc")),
                                             QStringLiteral("7"));
        QCOMPARE(w->cxGrid1->model().rowCount(), 1);
        QElapsedTimer timer;
        timer.start();
        if (byClosing)
            w->close();
        else
            w->Progress->cancelButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 10000);
        qInfo("the read ended %lld ms after the cancel", static_cast<long long>(timer.elapsed()));
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(w->query()->rows(), before);
        QCOMPARE(w->cxGrid1->model().rowCount(), 1);
        QVERIFY(!w->Progress->isVisible());
        QVERIFY(w->ButtonExportExcel->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 0, 10000); // the server stopped the query
        // the next read goes through
        setLongListAwake(true);
        w->cxGrid1->model().clearFilter();
        if (byClosing)
            shown(w);
        else
            w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        settled(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QVERIFY(w->query()->rows() != before);
        QCOMPARE(w->cxGrid1->model().rowCount(), kLongRows);
    }

    // A first reading shows its rows as they arrive, in the query's order, while the strip says
    // it reads and Export and Refresh wait; a sort and a filter asked for meanwhile show in the
    // headers at once and on the rows once every row is in, the focus and the selection made
    // part-way on their records.
    void firstReadingShowsRowsAsTheyArrive() {
        ListWindow* w = frmUnitatiNealocate;
        HeldArrival held(1000);
        startHeldReading(w, held);
        if (QTest::currentTestFailed())
            return;
        GridModel& model = w->cxGrid1->model();
        QTRY_COMPARE(model.rowCount(), held.held());
        QVERIFY(model.arriving());
        QVERIFY(w->Progress->isVisible());
        QVERIFY(!w->ButtonExportExcel->isEnabled());
        QVERIFY(!w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->isEnabled());
        QCOMPARE(w->cxGrid1->navigator()->infoPanel()->text(), QStringLiteral("1 of %1").arg(held.held()));
        const int articol = model.columnIndex(QStringLiteral("articol"));
        const int nrDoc = model.columnIndex(QStringLiteral("nr_doc"));
        // the order read: by articol, "Articol 0" first (g = 500, 1000, ...), "Articol 1" next
        QCOMPARE(model.displayText(0, articol), QStringLiteral("Articol 0"));
        QCOMPARE(model.displayText(405, articol), QStringLiteral("Articol 1"));
        const QString firstRead = model.displayText(0, nrDoc);
        model.setFocusedRow(405);
        model.selectRows(410, 411, RowSelection::Op::Select, false);
        const QStringList chosen{model.displayText(405, nrDoc), model.displayText(410, nrDoc),
                                 model.displayText(411, nrDoc)};
        model.sortClick(nrDoc, Qt::NoModifier);
        model.setFilterRowText(articol, QStringLiteral("articol 1"));
        QVERIFY(model.deriving());
        QCOMPARE(model.sortOrder(nrDoc), std::optional<Qt::SortOrder>(Qt::AscendingOrder));
        QCOMPARE(w->cxGrid1->view()->filterRowHeader()->filterEdit(articol)->text(),
                 QStringLiteral("articol 1"));
        QCOMPARE(model.displayText(0, nrDoc), firstRead); // the rows as read, still
        QCOMPARE(model.rowCount(), held.held());
        held.release();
        settled(w);
        QTRY_VERIFY(!model.deriving());
        QVERIFY(!model.arriving());
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(w->query()->recordCount(), size_t(kLongRows));
        QCOMPARE(model.rowCount(), kLongRows / 500);
        QCOMPARE(model.displayText(0, nrDoc), QStringLiteral("1")); // texts: "1" < "100001" < "10001"
        QCOMPARE(model.displayText(1, nrDoc), QStringLiteral("100001"));
        QCOMPARE(model.displayText(model.focusedRow(), nrDoc), chosen[0]);
        QStringList selected;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.isRowSelected(row))
                selected << model.displayText(row, nrDoc);
        }
        selected.sort();
        QStringList expected = chosen;
        expected.sort();
        QCOMPARE(selected, expected);
        const std::vector<size_t> counts = held.counts();
        QVERIFY(counts.size() > 1); // told in batches
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QVERIFY(counts.back() <= size_t(kLongRows));
        QVERIFY(!w->IncompleteNote->isVisible());
    }

    void firstReadingStoppedPartWay_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("Cancel") << QString();
        QTest::newRow("an error") << QStringLiteral("Legatura cu serverul s-a pierdut.");
    }

    // A first reading stopped part-way keeps the rows it showed, and the strip's place says the
    // list is incomplete until it is read again; a Refresh then reads it whole, in one step.
    void firstReadingStoppedPartWay() {
        QFETCH(QString, failure);
        ListWindow* w = frmUnitatiNealocate;
        HeldArrival held(1000, failure);
        startHeldReading(w, held);
        if (QTest::currentTestFailed())
            return;
        GridModel& model = w->cxGrid1->model();
        const int shownPartWay = held.held();
        if (failure.isEmpty()) {
            QTRY_COMPARE(model.rowCount(), shownPartWay);
            w->Progress->cancelButton()->click();
        }
        settled(w);
        QTRY_VERIFY(!model.deriving());
        QVERIFY(!model.arriving());
        QCOMPARE(m_desk->errors, failure.isEmpty() ? QStringList{} : QStringList{failure});
        QVERIFY(model.rowCount() >= shownPartWay);
        QVERIFY(model.rowCount() < kLongRows);
        QCOMPARE(model.displayText(0, model.columnIndex(QStringLiteral("articol"))),
                 QStringLiteral("Articol 0"));
        QVERIFY(!w->query()->active());
        QVERIFY(w->IncompleteNote->isVisible());
        // its words whole to a screen reader, and on screen where the strip's place holds them
        QCOMPARE(w->IncompleteNote->accessibleName(),
                 failure.isEmpty() ? QStringLiteral("Lista incompleta: citirea a fost oprita")
                                   : QStringLiteral("Lista incompleta: citirea a esuat"));
        QCOMPARE(w->IncompleteNote->textFormat(), Qt::PlainText);
        QVERIFY(w->ButtonExportExcel->isEnabled());
        // read again: whole, never a step of it shown
        const size_t steps = held.counts().size();
        QSignalSpy added(&model, &GridModel::aboutToAddRows);
        w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        QVERIFY(!w->IncompleteNote->isVisible());
        settled(w);
        QCOMPARE(m_desk->errors, failure.isEmpty() ? QStringList{} : QStringList{failure});
        QCOMPARE(model.rowCount(), kLongRows);
        QCOMPARE(w->query()->recordCount(), size_t(kLongRows));
        QVERIFY(!w->IncompleteNote->isVisible());
        QCOMPARE(held.counts().size(), steps);
        QCOMPARE(added.count(), 0);
    }

    // The rows of a list read part-way exported: the note stays, and the link to the workbook
    // shows beside it, free to be clicked.
    void incompleteNoteBesideTheLink_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("the window as designed") << 967 << false;
        QTest::newRow("a narrow window") << 640 << true;
    }

    void incompleteNoteBesideTheLink() {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        ListWindow* w = frmUnitatiNealocate;
        HeldArrival held(1000);
        startHeldReading(w, held);
        if (QTest::currentTestFailed())
            return;
        w->resize(width, w->height());
        GridModel& model = w->cxGrid1->model();
        QTRY_COMPARE(model.rowCount(), held.held());
        w->Progress->cancelButton()->click();
        settled(w);
        QTRY_VERIFY(!model.deriving());
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("partea citita.xlsx"));
        exported(w);
        QCOMPARE(m_desk->infos, QStringList{QStringLiteral("Fisierul a fost exportat.")});
        const QLabel* note = w->IncompleteNote;
        QVERIFY(note->isVisible());
        QVERIFY(w->LabelLinkExportExcel->isVisible());
        const QRect link = w->LabelLinkExportExcel->geometry();
        QVERIFY2(!link.intersects(note->geometry()), qPrintable(QStringLiteral("link %1..%2, note from %3")
                                                                    .arg(link.left())
                                                                    .arg(link.right())
                                                                    .arg(note->geometry().left())));
        // a path shortened to a few letters still shows where to click
        QVERIFY2(link.width() >= std::min(w->LabelLinkExportExcel->sizeHint().width(), 40),
                 qPrintable(QStringLiteral("link %1 wide, note %2").arg(link.width()).arg(note->width())));
        const QWidget* atLink = w->childAt(link.center());
        QVERIFY2(atLink == w->LabelLinkExportExcel,
                 qPrintable(QStringLiteral("at %1,%2 of a window %3 wide: %4")
                                .arg(link.center().x())
                                .arg(link.center().y())
                                .arg(w->width())
                                .arg(atLink ? atLink->objectName() : QStringLiteral("nothing"))));
        // the note shows what its room holds, shortened where it must be, its words whole in
        // its tip and to a screen reader
        const QString said = QStringLiteral("Lista incompleta: citirea a fost oprita");
        const bool cut = note->text() != said;
        QCOMPARE(note->accessibleName(), said);
        QCOMPARE(note->toolTip(), cut ? said : QString());
        QVERIFY2(note->fontMetrics().horizontalAdvance(note->text()) <= note->contentsRect().width(),
                 qPrintable(note->text()));
        if (cut)
            QVERIFY2(note->text().endsWith(QChar(0x2026)) && said.startsWith(note->text().chopped(1)),
                     qPrintable(note->text()));
        QVERIFY(cut || !narrow);
        QTest::mouseClick(w->LabelLinkExportExcel, Qt::LeftButton);
        QCOMPARE(m_desk->opened, QStringList{QDir::toNativeSeparators(m_desk->saveAnswer)});
    }

    // A refresh keeps the rows shown until the new result is whole, then shows it in one step.
    void refreshSwapsInOneStep() {
        ListWindow* w = frmUnitatiNealocate;
        HeldArrival held(0);
        held.release(); // counts the steps, holds none
        w->reader()->setArrivalHook(held.hook());
        shown(w); // the first reading streams
        QVERIFY(held.entered());
        GridModel& model = w->cxGrid1->model();
        QCOMPARE(model.rowCount(), 8);
        const size_t steps = held.counts().size();
        QList<int> counts;
        connect(&model, &GridModel::rowsChanged, this, [&] { counts << model.rowCount(); });
        QSignalSpy added(&model, &GridModel::aboutToAddRows);
        model.setFilterRowText(model.columnIndex(QStringLiteral("nr_doc")), QStringLiteral("%"));
        counts.clear();
        w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        QVERIFY(!model.arriving());
        settled(w);
        QCOMPARE(counts, QList<int>{8});
        QCOMPARE(added.count(), 0);
        QCOMPARE(held.counts().size(), steps);
        QCOMPARE(m_desk->errors, QStringList{});
    }

    // Opening a group while a refresh prepares its rows makes that preparation stale, as a sort
    // or a filter does: it stops at once and begins again, so the rows arrive with the group open.
    void openedGroupStopsARefreshsPreparation() {
        ListWindow* w = frmUnitatiNealocate;
        shown(w);
        GridModel& model = w->cxGrid1->model();
        model.groupBy(model.columnIndex(QStringLiteral("articol")));
        QVERIFY(model.rowKind(0) == GridModel::RowKind::Group);
        QVERIFY(!model.isExpanded(0));
        const QString group = model.groupText(0);
        HeldDerivation held;
        auto preparations = std::make_shared<std::atomic<int>>(0);
        model.setDerivationHook([preparations, hold = held.hook()] {
            ++*preparations;
            hold();
        });
        w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->click();
        QTRY_VERIFY(held.entered());
        model.setExpanded(0, true);
        QTRY_COMPARE(preparations->load(), 2);
        held.release();
        settled(w);
        model.setDerivationHook({});
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(model.groupText(0), group);
        QVERIFY(model.isExpanded(0));
    }

    void exportCancelledPartWay_data() {
        QTest::addColumn<bool>("existed");
        QTest::newRow("new file") << false;
        QTest::newRow("file already there") << true;
    }

    // A cancelled export leaves no workbook (an existing file empty), no link and no box.
    void exportCancelledPartWay() {
        QFETCH(bool, existed);
        ListWindow* w = frmUnitatiNealocate;
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(true);
        shown(w);
        const QString folder = m_files.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        m_desk->saveAnswer = folder + (existed ? QStringLiteral("/there.xlsx") : QStringLiteral("/new.xlsx"));
        if (existed) {
            QFile f(m_desk->saveAnswer);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an older workbook");
        }
        w->ButtonExportExcel->click();
        showsProgress(w, QStringLiteral("Writing"));
        QVERIFY(!w->cxGrid1->isEnabled());
        QVERIFY(w->Progress->cancelButton()->isEnabled());
        w->Progress->cancelButton()->click();
        settled(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(m_desk->infos, QStringList{});
        QVERIFY(w->LabelLinkExportExcel->text().isEmpty());
        QVERIFY(w->cxGrid1->isEnabled());
        QCOMPARE(QFileInfo::exists(m_desk->saveAnswer), existed);
        if (existed)
            QCOMPARE(QFileInfo(m_desk->saveAnswer).size(), 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files), existed ? QStringList{"there.xlsx"} : QStringList{});
        // the next export goes through
        exported(w);
        QCOMPARE(m_desk->infos, QStringList{QStringLiteral("Fisierul a fost exportat.")});
        QVERIFY(QFileInfo(m_desk->saveAnswer).size() > 0);
    }

    void quittingDuringLongWork_data() {
        QTest::addColumn<QString>("work");
        QTest::newRow("read") << "read";
        QTest::newRow("connect, the host name lookup hangs") << "lookup";
        QTest::newRow("export") << "export";
        QTest::newRow("export, the file's last step") << "finishing";
        QTest::newRow("sort") << "sort";
        QTest::newRow("grouping") << "grouping";
    }

    // Quitting (the windows and the data module going, as after the main window closed)
    // stops the work at once, without waiting for the server, the resolver, the writer or the
    // rows being made.
    void quittingDuringLongWork() {
        QFETCH(QString, work);
        ListWindow* w = frmUnitatiNealocate;
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(work != QLatin1String("read"));
        GridModel& model = w->cxGrid1->model();
        std::optional<UnansweredLookups> lookups;
        const HeldDerivation held;
        if (work == QLatin1String("read")) {
            w->show();
            QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 1, 30000);
        } else if (work == QLatin1String("lookup")) {
            if (!UnansweredLookups::available())
                QSKIP("no lookup can be made to hang on this system");
            lookups.emplace(aliasesFile(), std::chrono::seconds(60));
            QVERIFY(lookups->ready());
            dmCon->conTiv.setServer(UnansweredLookups::host());
            w->show();
            QTRY_COMPARE_WITH_TIMEOUT(lookups->waiting(), 1, 30000);
        } else {
            shown(w);
        }
        const int code = model.columnIndex(QStringLiteral("cod_model"));
        if (work == QLatin1String("export") || work == QLatin1String("finishing")) {
            m_desk->saveAnswer = m_files.filePath(QStringLiteral("quit.xlsx"));
            w->ButtonExportExcel->click();
            showsProgress(w, work == QLatin1String("export") ? QStringLiteral("Writing")
                                                             : QStringLiteral("Finishing the file"));
        } else if (work == QLatin1String("sort") || work == QLatin1String("grouping")) {
            model.setDerivationHook(held.hook());
            if (work == QLatin1String("sort"))
                model.sortClick(code, Qt::NoModifier);
            else
                model.groupBy(code);
            QTRY_VERIFY(held.entered());
            QVERIFY(model.deriving());
        }
        const bool leftBefore = BackgroundTask::leftBehind();
        QElapsedTimer timer;
        timer.start();
        m_startup.reset();
        const qint64 quit = timer.elapsed();
        qInfo("quit after %lld ms", static_cast<long long>(quit));
        // within about a second; the bound leaves room for a loaded machine, and is still far
        // below the server's pg_sleep(60), the resolver's time-out and the minute of rows
        QVERIFY2(quit < 10000, qPrintable(QStringLiteral("quit took %1 ms").arg(quit)));
        QCOMPARE(m_desk->errors, QStringList{});
        QVERIFY(removedOrGoing(m_files.filePath(QStringLiteral("quit.xlsx"))));
        if (work == QLatin1String("finishing")) {
            // the file's last step is the library's, which no Cancel reaches: it was left to end
            QVERIFY(!leftBefore);
            QVERIFY(BackgroundTask::leftBehind());
        }
        if (lookups)
            QCOMPARE(lookups->waiting(), 1); // so was the lookup, in the resolver
        QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 0, 10000);
    }

    void showingAgainWhileAClosedReadEnds_data() {
        QTest::addColumn<bool>("firstShowing");
        QTest::newRow("first showing") << true;
        QTest::newRow("later showing") << false;
    }

    // Closed while it reads and shown again at once: the showing reads again (once the
    // cancelled read has wound down) and shows the rows the server holds now.
    void showingAgainWhileAClosedReadEnds() {
        QFETCH(bool, firstShowing);
        QVERIFY(m_server.createCompanyDatabase(QStringLiteral("tiv_test_reshow"),
                                               QStringLiteral("fixtures/company_alfa.sql")));
        pointAt(m_server, QStringLiteral("tiv_test_reshow"));
        ListWindow* w = frmUnitatiNealocate;
        if (!firstShowing) {
            shown(w);
            w->close();
        }
        m_server.psql(
            QStringLiteral("tiv_test_reshow"),
            QStringLiteral("UPDATE articol SET articol = 'Zzz ' || articol WHERE articol LIKE 'Mașină%';"));
        w->show();
        w->close();
        w->show();
        settled(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(w->cxGrid1->model().rowCount(), 8);
        QVERIFY(columnValues(*w->cxGrid1, QStringLiteral("articol")).last().startsWith(u"Zzz "));
        QVERIFY(w->ButtonExportExcel->isEnabled());
        QVERIFY(w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->isEnabled());
    }

    // Export pressed while a large sort is still being made: the export waits for it, and the
    // workbook holds the rows in the order the headers show.
    void exportDuringALargeSort() {
        ListWindow* w = frmUnitatiNealocate;
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(true);
        shown(w);
        GridModel& model = w->cxGrid1->model();
        const int code = model.columnIndex(QStringLiteral("cod_model"));
        const QStringList unsorted = columnValues(*w->cxGrid1, QStringLiteral("cod_model"));
        HeldDerivation held;
        model.setDerivationHook(held.hook());
        model.sortClick(code, Qt::NoModifier);
        model.sortClick(code, Qt::NoModifier); // descending: "Cod99999" first
        QTRY_VERIFY(held.entered());
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("sorted.xlsx"));
        w->ButtonExportExcel->click();
        QVERIFY(model.deriving()); // the sort was still being made when Export was pressed
        QCOMPARE(w->state(), ListWindow::State::ExportWaiting);
        QCOMPARE(columnValues(*w->cxGrid1, QStringLiteral("cod_model")), unsorted);
        held.release();
        settled(w);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(m_desk->infos, QStringList{QStringLiteral("Fisierul a fost exportat.")});
        QCOMPARE(w->LabelLinkExportExcel->text(), QDir::toNativeSeparators(m_desk->saveAnswer));
        const QStringList sorted = columnValues(*w->cxGrid1, QStringLiteral("cod_model"));
        QCOMPARE(sorted.first(), QStringLiteral("Cod99999"));
        QCOMPARE(workbookColumn(m_desk->saveAnswer, u"B"), sorted);
    }

    // An export cancelled by closing the window, which is then shown again: its end leaves the
    // new read's state alone (Export and Refresh disabled, the progress shown).
    void exportEndDuringTheNextRead() {
        ListWindow* w = frmUnitatiNealocate;
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(true);
        shown(w);
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("closed.xlsx"));
        w->ButtonExportExcel->click();
        showsProgress(w, QStringLiteral("Writing"));
        setLongListAwake(false);
        w->close();
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_desk->saveAnswer), 10000); // the export ended
        // the read waits for the export's end, and then at the server
        QTRY_COMPARE_WITH_TIMEOUT(sleepingReads(), 1, 30000);
        QCOMPARE(w->state(), ListWindow::State::Reading);
        QTRY_VERIFY(w->Progress->text().startsWith(QStringLiteral("Waiting")));
        QVERIFY(!w->ButtonExportExcel->isEnabled());
        QVERIFY(!w->cxGrid1->navigator()->button(NavigatorButton::Refresh)->isEnabled());
        QVERIFY(w->Progress->isVisible());
        QCOMPARE(m_desk->infos, QStringList{});
        w->Progress->cancelButton()->click();
        settled(w);
        QCOMPARE(m_desk->errors, QStringList{});
    }

    void cancelAfterTheWorkbookIsBuilt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("closing the window") << "close";
        QTest::newRow("quitting") << "quit";
    }

    // A Cancel (or close, or quitting) that comes after the workbook was written, before the
    // window heard of it, still cancels: no message, no link, no file.
    void cancelAfterTheWorkbookIsBuilt() {
        QFETCH(QString, how);
        ListWindow* w = frmUnitatiNealocate;
        shown(w);
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("late-%1.xlsx").arg(how));
        w->ButtonExportExcel->click();
        // the window thread stays away from its events (the export's end among them) until
        // the writer has made the whole workbook
        QElapsedTimer waited;
        waited.start();
        while (!readWorkbookPart(m_desk->saveAnswer, "xl/worksheets/sheet1.xml") && waited.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QVERIFY(readWorkbookPart(m_desk->saveAnswer, "xl/worksheets/sheet1.xml"));
        QCOMPARE(w->state(), ListWindow::State::Exporting); // the window has not heard of it
        if (how == QLatin1String("quit")) {
            m_startup.reset();
        } else {
            if (how == QLatin1String("close"))
                w->close();
            else
                w->Progress->cancelButton()->click();
            settled(w);
            QVERIFY(w->LabelLinkExportExcel->text().isEmpty());
            QVERIFY(w->cxGrid1->isEnabled());
        }
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(m_desk->infos, QStringList{});
        QVERIFY(!QFileInfo::exists(m_desk->saveAnswer));
    }

    // Reading, sorting, grouping, exporting and copying a large list make and destroy their
    // QObjects on the window thread only.
    void noObjectLivesOnAWorker() {
        ListWindow* w = frmUnitatiNealocate;
        pointAt(m_server, QStringLiteral("tiv_test_long"));
        setLongListAwake(true);
        const ObjectThreadWatch watch;
        shown(w);
        GridModel& model = w->cxGrid1->model();
        model.sortClick(model.columnIndex(QStringLiteral("cod_model")), Qt::NoModifier);
        model.groupBy(model.columnIndex(QStringLiteral("scv")));
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        m_desk->saveAnswer = m_files.filePath(QStringLiteral("objects.xlsx"));
        exported(w);
        GridTableView* view = w->cxGrid1->view();
        view->selectAll();
        view->copySelection();
        QTRY_VERIFY_WITH_TIMEOUT(!view->copying(), 60000);
        w->close();
        shown(w);
        // whatever the new rows still have made beside the window thread has ended too
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving() && !view->copying() && !w->busy(), 60000);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(ObjectThreadWatch::offThread(), 0);
    }

    void companyServerAwayBeforeTheFirstList() {
        MIRTOLO_REQUIRE_SERVER_CONTROL();
        PrivateCluster cluster;
        QVERIFY(cluster.start());
        QVERIFY(cluster.server().createCompanyDatabase(QStringLiteral("tiv_test_away"),
                                                       QStringLiteral("fixtures/company_alfa.sql")));
        pointAt(cluster.server(), QStringLiteral("tiv_test_away"));
        // the test cluster runs without synchronous commits: make the data survive the crash
        cluster.server().psql(QStringLiteral("postgres"), QStringLiteral("CHECKPOINT;"));
        QVERIFY(cluster.stopImmediate());
        shown(frmUnitatiAlocate);
        QCOMPARE(m_desk->errors.size(), 1);
        QVERIFY2(m_desk->errors.first().contains(QStringLiteral("Connection refused")),
                 qPrintable(m_desk->errors.first()));
        QVERIFY(frmUnitatiAlocate->isVisible());
        QVERIFY(cluster.start());
        m_desk->errors.clear();
        frmUnitatiAlocate->close();
        shown(frmUnitatiAlocate);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(frmUnitatiAlocate->query()->recordCount(), size_t(19));
        QCOMPARE(frmUnitatiAlocate->cxGrid1->model().rowCount(), 19);
    }

    void serverStoppedWhileReadingThenBack() {
        MIRTOLO_REQUIRE_SERVER_CONTROL();
        PrivateCluster cluster;
        QVERIFY(cluster.start());
        bool ok = false;
        cluster.server().psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE big;"), &ok);
        QVERIFY(ok);
        cluster.server().psql(
            QStringLiteral("big"),
            QStringLiteral(
                "CREATE TABLE u AS SELECT g FROM generate_series(1, 20) g;"
                // Row 2999599 sleeps as it is sent: it sorts last ("Articol 99"), and
                // cod_model, being volatile and no sort key, is computed after the sort.
                "CREATE FUNCTION slow_at(g int) RETURNS text LANGUAGE plpgsql AS $$ BEGIN"
                " IF g = 2999599 THEN PERFORM pg_sleep(60); END IF; RETURN 'Cod' || g; END $$;"
                "CREATE VIEW view_intrari_unitati AS SELECT date '2024-01-01' + (g % 30) AS data_doc,"
                " 'NIR'::varchar(7) AS tip_doc, g::varchar(15) AS nr_doc, (g % 50)::int AS scv,"
                " ('Articol ' || (g % 500))::varchar(200) AS articol, 1::float8 AS cant,"
                " 1::float8 AS cant_sold, NULL::varchar(100) AS partener, slow_at(g) AS cod_model"
                " FROM u;"
                "GRANT SELECT ON ALL TABLES IN SCHEMA public TO tiv;"),
            &ok);
        QVERIFY(ok);
        pointAt(cluster.server(), QStringLiteral("big"));
        shown(frmUnitatiNealocate);
        QCOMPARE(frmUnitatiNealocate->cxGrid1->model().rowCount(), 20);
        frmUnitatiNealocate->close();
        // now a view large enough to be stopped in the middle of its read
        cluster.server().psql(
            QStringLiteral("big"),
            QStringLiteral("INSERT INTO u SELECT g FROM generate_series(21, 3000000) g; CHECKPOINT;"), &ok);
        QVERIFY(ok);
        // The server stops while the read sleeps at a row near the end: every row before it has
        // been sent by then, so the failure comes in the middle of the rows, not before them.
        std::atomic<bool> readEnded = false;
        bool stoppedWhileSleeping = false;
        std::thread stopper([&] {
            const QString sleeping =
                QStringLiteral("select count(*) from pg_stat_activity where datname = 'big'"
                               " and state = 'active' and wait_event = 'PgSleep'");
            while (!readEnded) {
                if (cluster.server().psql(QStringLiteral("postgres"), sleeping) == QLatin1String("1")) {
                    stoppedWhileSleeping = cluster.stopImmediate();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        shown(frmUnitatiNealocate);
        readEnded = true;
        stopper.join();
        QVERIFY2(stoppedWhileSleeping, "the server was to stop while the read slept at its row");
        QCOMPARE(m_desk->errors.size(), 1);
        qInfo("error box: %s", qPrintable(m_desk->errors.first()));
        QVERIFY(frmUnitatiNealocate->isVisible());
        QCOMPARE(frmUnitatiNealocate->cxGrid1->model().rowCount(), 20); // the grid keeps what it showed
        // back again: the next showing reconnects and reads
        QVERIFY(cluster.start());
        cluster.server().psql(QStringLiteral("big"), QStringLiteral("DELETE FROM u WHERE g > 25;"), &ok);
        QVERIFY(ok);
        m_desk->errors.clear();
        frmUnitatiNealocate->close();
        shown(frmUnitatiNealocate);
        QCOMPARE(m_desk->errors, QStringList{});
        QCOMPARE(frmUnitatiNealocate->cxGrid1->model().rowCount(), 25);
    }
};

QTEST_MAIN(TestLists)
#include "tst_lists.moc"
