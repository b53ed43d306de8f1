// Times the list grid's data model alone (no Qt model, no view, no paint) on generated rows:
// its load, filter keystrokes, sorts and grouping; then painting the view at the top and at
// the end of the rows. Prints one line per step; no database. Painting costs the same
// whatever the number of rows, because the view draws only the rows on screen.
// --window-thread-grid: each step under the grid on screen as a user waits for it, to the
// paint of its rows, with the window thread's longest stall (scripts/bench's step table).
#include "bench/bench_util.h"
#include "bench/list_session.h"
#include "bench/process_figures.h"
#include "data/background_task.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/find_bar.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"
#include "lists/grid/view/value_list_popup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

ColumnStorePtr makeRows(size_t rows) {
    auto store = std::make_shared<ColumnStore>(
        std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200},
                                 {QStringLiteral("partener"), ColumnKind::Text, 100},
                                 {QStringLiteral("an"), ColumnKind::Integer, 0},
                                 {QStringLiteral("cant"), ColumnKind::Float, 0},
                                 {QStringLiteral("data_doc"), ColumnKind::Date, 0},
                                 {QStringLiteral("cod_model"), ColumnKind::Memo, 0}});
    store->reserve(rows);
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245U + 12345U; };
    for (size_t r = 0; r < rows; ++r) {
        const std::string articol = "Tractor model " + std::to_string(next() % 5000);
        const std::string partener = "Partener " + std::to_string(next() % 800);
        const std::string an = std::to_string(2000 + next() % 25);
        const std::string cant = std::to_string(next() % 1000) + ".5";
        char date[16];
        std::snprintf(date, sizeof date, "2024-%02u-%02u", next() % 12 + 1, next() % 28 + 1);
        const std::string cod = "Cod " + std::to_string(r);
        store->column(0).append(articol.data(), articol.size());
        store->column(1).append(partener.data(), partener.size());
        store->column(2).append(an.data(), an.size());
        store->column(3).append(cant.data(), cant.size());
        store->column(4).append(date, 10);
        store->column(5).append(cod.data(), cod.size());
        store->commitRow();
    }
    return store;
}

template <class F>
void step(const char* name, F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    QTextStream(stdout) << QString::fromLatin1(name).leftJustified(40) << t.elapsed() << " ms\n";
}

// One text column of distinct article names, in no particular order: words a catalogue
// repeats, then a number of its own, so the texts share their first dozen letters in
// thousands of ways and part only in their digits.
// With codes, the list's model codes instead: three lines, the first distinct on every row.
ColumnStorePtr makeDistinctTexts(size_t rows, bool codes) {
    static const char* const kWords[] = {"Rulment", "Șurub", "Țeavă", "Piuliță", "Garnitură", "Filtru",
                                         "Curea",   "Bucșă", "Arc",   "Ax",      "ȘAIBĂ",     "Învelitoare"};
    static const char* const kMaterials[] = {"oțel", "alamă", "inox", "cauciuc", "fontă", "aluminiu", "PVC"};
    auto store = std::make_shared<ColumnStore>(
        std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200}});
    store->reserve(rows);
    uint32_t seed = 54321;
    const auto next = [&seed] { return seed = seed * 1103515245U + 12345U; };
    for (size_t r = 0; r < rows; ++r) {
        // multiplying by an odd number permutes the 32-bit values: every row's number differs
        const auto own = static_cast<uint32_t>(r) * 2654435761U;
        std::string text;
        if (codes) {
            char code[64];
            text.assign(code,
                        static_cast<size_t>(std::snprintf(code, sizeof code, "Cod %X\nSerie %zu\nAn %zu", own,
                                                          r % 97, 2018 + r % 7)));
        } else {
            text = std::string(kWords[next() % std::size(kWords)]) + " " +
                   kMaterials[next() % std::size(kMaterials)] + " " + std::to_string(own);
        }
        store->column(0).append(text.data(), text.size());
        store->commitRow();
    }
    return store;
}

// Until the rows made beside the window thread show.
void settle(const GridModel& model) {
    while (model.deriving())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// What a user waits for after the first click on a header of all distinct texts: their
// collation order made from nothing, on the rows just shown.
void firstSortOfDistinctTexts(size_t rows, bool codes) {
    GridModel model;
    model.setColumns({{QStringLiteral("articol"), 350, true}});
    model.setData(makeDistinctTexts(rows, codes));
    settle(model);
    step("first sort of distinct texts, shown", [&] {
        model.sortClick(0, Qt::NoModifier);
        settle(model);
    });
}

// A fresh result as the list's read hands it over: prepared (sorted, filtered, grouped and
// keyed for the model's choice) beside the window thread, as the reader does once the rows have
// arrived, then adopted in one step. The user waits for both.
class HandOver {
public:
    HandOver(GridModel& model, ColumnStorePtr store)
        : m_model(model)
        , m_store(std::move(store)) {
        QObject::connect(&m_task, &BackgroundTask::finished, [this] {
            m_task.rethrowFailure();
            m_model.adopt(*m_prepared);
            m_prepared.reset();
        });
    }
    void start() {
        m_prepared = m_model.preparation();
        m_task.start([prepared = m_prepared, store = m_store] { GridModel::prepare(*prepared, store); });
    }
    bool busy() const { return m_prepared != nullptr; }

private:
    GridModel& m_model;
    ColumnStorePtr m_store;
    std::shared_ptr<GridModel::Prepared> m_prepared;
    BackgroundTask m_task;
};

// Each step at this size, from the user's action to the paint that shows its rows (the work
// made beside the window thread and its hand-over included), and the window thread's longest
// stall meanwhile: the longest gap between two ticks of a 5 ms timer on it, as in the list
// windows' tables. Nothing the window thread does is to grow with the rows. Without the grid
// there is no paint: a step ends when its rows are made.
void windowThreadSteps(size_t rows, bool withGrid) {
    std::unique_ptr<ListGrid> grid;
    GridModel alone;
    if (withGrid) {
        grid = std::make_unique<ListGrid>();
        grid->resize(951, 494);
        grid->show();
    }
    GridModel& model = grid ? grid->model() : alone;
    model.setColumns({{QStringLiteral("articol"), 350, true},
                      {QStringLiteral("partener"), 131, true},
                      {QStringLiteral("an"), 40, true},
                      {QStringLiteral("cant"), 40, true},
                      {QStringLiteral("cod_model"), 80, true}});
    HandOver handOver(model, makeRows(rows));
    GridTableView* view = grid ? grid->view() : nullptr;
    FindBar* find = grid ? grid->findBar() : nullptr;
    QPointer<ValueListPopup> valueList;
    const auto busy = [&] {
        return handOver.busy() || model.deriving() || (view && view->copying()) ||
               (find && find->search().searching()) || (valueList && valueList->counting());
    };
    StallProbe probe;
    QTest::qWait(50); // the probe's timer runs before the first step
    const auto timed = [&](const char* name, const std::function<void()>& action) {
        QTest::qWait(20);
        double stall = 0;
        double shown = 0;
        if (grid) {
            shown = userStep(*grid, probe, action, busy, stall);
        } else {
            probe.begin();
            QElapsedTimer clock;
            clock.start();
            action();
            while (busy())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            shown = msSince(clock);
            stall = probe.end();
        }
        // QString::number writes a decimal point whatever the process's (Romanian) locale
        QTextStream(stdout) << QString::fromLatin1(name).leftJustified(40) << " longest window-thread stall "
                            << QString::number(stall, 'f', 1) << " ms, shown after "
                            << QString::number(shown, 'f', 1) << " ms\n";
    };
    timed("a new result shown (prepared, handed over)", [&] { handOver.start(); });
    timed("a refresh (the same rows again)", [&] { handOver.start(); });
    timed("sort by articol", [&] { model.sortClick(0, Qt::NoModifier); });
    timed("second sort (articol descending)", [&] { model.sortClick(0, Qt::NoModifier); });
    timed("filter keystroke (cold)", [&] { model.setFilterRowText(0, QStringLiteral("tractor%")); });
    timed("filter keystroke", [&] { model.setFilterRowText(0, QStringLiteral("tractor model 1%")); });
    timed("clear the filter", [&] { model.clearFilter(); });
    timed("scroll to the last row", [&] { model.setFocusedRow(model.rowCount() - 1); });
    model.saveBookmark();
    timed("group by partener", [&] { model.groupBy(1); });
    timed("expand all", [&] { model.expandAll(); });
    timed("collapse all", [&] { model.collapseAll(); });
    timed("go to bookmark (its group closed)", [&] { model.gotoBookmark(); });
    timed("frozen copy (an export's start)",
          [&] { const std::unique_ptr<GridModel> copy = model.frozenCopy(); });
    timed("ungroup", [&] { model.ungroup(1); });
    timed("hide a column (partener)", [&] { model.setColumnVisible(1, false); });
    model.showAllColumns();
    if (find) {
        model.moveFirst();
        // one partner in 800 rows: the first match lies some way down, the next further on
        timed("find: first match (typed)", [&] { find->findText(QStringLiteral("partener 799")); });
        timed("find: next match (F3)", [&] { find->findNext(); });
        timed("find: no match, every cell read", [&] { find->findText(QStringLiteral("no such text")); });
        find->close();
    }
    if (view) {
        // partener's list: 800 values, each counted over every row
        timed("value list: opened, counted (Alt+Down)",
              [&] { valueList = openValueList(model, 1, view, view->mapToGlobal(QPoint(0, 0))); });
        timed("value list: first check applied (OK)", [&] {
            ValueListModel* values = valueList->values();
            values->setData(values->index(0), Qt::Unchecked, Qt::CheckStateRole);
            values->setData(values->index(1), Qt::Checked, Qt::CheckStateRole);
            valueList->apply();
        });
        timed("value list: cleared (Clear the filter)", [&] { model.clearFilter(); });
        // cod_model's list: every row a value of its own
        timed("value list of cod_model (every row a value): opened and counted",
              [&] { valueList = openValueList(model, 4, view, view->mapToGlobal(QPoint(0, 0))); });
        timed("value list of cod_model: its search typed",
              [&] { QTest::keyClicks(valueList->search(), QStringLiteral("cod 4242")); });
        valueList->search()->clear();
        timed("value list of cod_model: first check applied (OK)", [&] {
            ValueListModel* values = valueList->values();
            values->setData(values->index(0), Qt::Unchecked, Qt::CheckStateRole);
            values->setData(values->index(1), Qt::Checked, Qt::CheckStateRole);
            valueList->apply();
        });
        model.clearFilter();
        timed("copy of every row (Ctrl+A, Ctrl+C)", [&] {
            view->selectAll();
            view->copySelection();
        });
        // A selection that a sort scatters: as many runs as a quarter of the rows.
        timed("sort by articol, every row selected", [&] { model.sortClick(0, Qt::NoModifier); });
        timed("select the first half (Shift+click)", [&] {
            model.selectRows(0, 0, RowSelection::Op::Select, false, true);
            model.selectRows(0, model.rowCount() / 2, RowSelection::Op::Select, true);
        });
        timed("sort by partener, half selected", [&] { model.sortClick(1, Qt::NoModifier); });
        timed("Ctrl+click in the scattered selection", [&] {
            model.selectRows(model.rowCount() / 3, model.rowCount() / 3, RowSelection::Op::Toggle, false);
        });
        timed("filter keystroke, scattered selection",
              [&] { model.setFilterRowText(0, QStringLiteral("tractor%")); });
        timed("clear the filter, scattered selection", [&] { model.clearFilter(); });
        timed("copy of the scattered selection (Ctrl+C)", [&] { view->copySelection(); });
        timed("a click: one row selected again",
              [&] { model.selectRows(5, 5, RowSelection::Op::Select, false, true); });
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Romanian collation, as the users sort: ICU sort keys, not the C locale's shortcut.
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    const size_t rows = argc > 1 ? std::stoul(argv[1]) : 1000000;
    if (argc > 2 && std::strncmp(argv[2], "--first-sort", 12) == 0) {
        // that step alone, at sizes where the rest takes minutes; --first-sort-codes on the
        // list's model codes
        firstSortOfDistinctTexts(rows, std::strcmp(argv[2], "--first-sort-codes") == 0);
        return 0;
    }
    if (argc > 2 && std::strncmp(argv[2], "--window-thread", 15) == 0) {
        // those steps alone, at sizes where the rest takes minutes; --window-thread-grid under
        // the grid on screen
        windowThreadSteps(rows, std::strcmp(argv[2], "--window-thread-grid") == 0);
        return 0;
    }
    ColumnStorePtr store;
    step("generate rows", [&] { store = makeRows(rows); });
    GridModel model;
    model.setColumns({{QStringLiteral("articol"), 350, true},
                      {QStringLiteral("cod_model"), 70, true},
                      {QStringLiteral("partener"), 131, true},
                      {QStringLiteral("an"), 40, true},
                      {QStringLiteral("cant"), 40, true},
                      {QStringLiteral("data_doc"), 65, true}});
    step("setData", [&] { model.setData(store); });
    step("filter keystroke 'T' (first: folds)", [&] { model.setFilterRowText(0, QStringLiteral("T")); });
    step("filter keystroke 'Tr%'", [&] { model.setFilterRowText(0, QStringLiteral("Tr%")); });
    step("filter keystroke 'tractor model 1%'",
         [&] { model.setFilterRowText(0, QStringLiteral("tractor model 1%")); });
    step("filter memo 'cod 5%' (all distinct)", [&] { model.setFilterRowText(1, QStringLiteral("cod 5%")); });
    step("filter memo again 'cod 55%'", [&] { model.setFilterRowText(1, QStringLiteral("cod 55%")); });
    step("clear filter", [&] { model.clearFilter(); });
    step("filter number an = 2010", [&] { model.setFilterRowText(3, QStringLiteral("2010")); });
    step("filter date (display text)", [&] { model.setFilterRowText(5, QStringLiteral("%2024%")); });
    step("clear filter", [&] { model.clearFilter(); });
    step("sort articol (first: collation keys)", [&] { model.sortClick(0, Qt::NoModifier); });
    step("sort articol descending", [&] { model.sortClick(0, Qt::NoModifier); });
    step("shift+sort partener", [&] { model.sortClick(2, Qt::ShiftModifier); });
    step("sort cant", [&] { model.sortClick(4, Qt::NoModifier); });
    step("sort memo (every key distinct)", [&] { model.sortClick(1, Qt::NoModifier); });
    step("filter keystroke while sorted",
         [&] { model.setFilterRowText(0, QStringLiteral("Tractor model 12%")); });
    step("group by partener", [&] { model.groupBy(2); });
    step("expandAll", [&] { model.expandAll(); });
    step("group by an (two levels)", [&] { model.groupBy(3); });
    step("expandAll", [&] { model.expandAll(); });
    step("setData again (refresh)", [&] { model.setData(makeRows(rows)); });
    QTextStream(stdout) << "rows shown: " << model.rowCount() << ", records: " << model.recordCount() << "\n";
    settle(model); // the sorts and groupings above ran beside this thread: not into the next step
    firstSortOfDistinctTexts(rows, false);

    ListGrid grid;
    grid.setColumns(std::vector<GridColumn>{{QStringLiteral("articol"), 350, true},
                                            {QStringLiteral("cod_model"), 70, true},
                                            {QStringLiteral("partener"), 131, true},
                                            {QStringLiteral("an"), 40, true},
                                            {QStringLiteral("cant"), 40, true},
                                            {QStringLiteral("data_doc"), 65, true}});
    grid.resize(951, 494);
    grid.show();
    step("grid setData", [&] { grid.setData(store); });
    step("paint the grid, first rows", [&] { grid.grab(); });
    step("paint the grid again", [&] { grid.grab(); });
    step("scroll to the last row and paint", [&] {
        grid.view()->scrollToBottom();
        grid.grab();
    });
    return 0;
}
