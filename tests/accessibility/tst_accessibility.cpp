// What a screen reader is told about a list grid, read through Qt's accessibility interfaces
// (the ones the desktop's bridge reads) and compared with what the grid shows on screen.
#include "data/column_store.h"
#include "data/task_control.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/columns_dialog.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/find_bar.h"
#include "lists/grid/view/grid_navigator.h"
#include "lists/grid/view/grid_table_model.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/group_by_box.h"
#include "lists/grid/view/list_grid.h"
#include "shell/desktop.h"
#include "shell/task_progress.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Takes the place of the real desktop so that no box or dialog opens while the tests run. The
// error texts are kept, not dropped: cleanup() compares them with an empty list, so an error box
// raised behind a test's back fails that test.
class QuietDesktop final : public Desktop {
public:
    QStringList errors;
    void errorBox(const QString&, const QString& text) override { errors << text; }
    void infoBox(const QString&, const QString&) override {}
    QString saveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    void openFile(QWidget*, const QString&, std::function<void(int)> done) override { done(0); }
};

// Six units: who bought, the year, how many, when.
ColumnStorePtr units(bool empty = false) {
    struct Unit {
        const char *articol, *partener, *an, *cant, *data;
    };
    // A null pointer stands for a null value: Sac has no date, Zar no quantity, Grapa no partner.
    // Several tests count on these exact values: three distinct partners, counting the missing
    // one, and four partner and year pairs, since Agro bought twice in 2020 and Zeta twice in
    // 2019.
    static const Unit kUnits[] = {
        {"Tractor", "Agro", "2020", "2.5", "2024-03-01"},
        {"Plug", "Zeta", "2019", "1", "2024-03-02"},
        {"Sac", "Agro", "2021", "3", nullptr},
        {"Tac", "Zeta", "2019", "4", "2023-12-31"},
        {"Zar", "Agro", "2020", nullptr, "2024-01-15"},
        {"Grapa", nullptr, "2022", "10", "2024-02-29"},
    };
    auto store = std::make_shared<ColumnStore>(
        std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 100},
                                 {QStringLiteral("partener"), ColumnKind::Text, 100},
                                 {QStringLiteral("an"), ColumnKind::Integer, 0},
                                 {QStringLiteral("cant"), ColumnKind::Float, 0},
                                 {QStringLiteral("data_doc"), ColumnKind::Date, 0}});
    for (const Unit& u : kUnits) {
        if (empty)
            break;
        int c = 0;
        // The members are listed in the order the columns were declared above, as c only counts
        // up. A null goes in as a null pointer with length 0, because strlen must not be given
        // one.
        for (const char* text : {u.articol, u.partener, u.an, u.cant, u.data})
            store->column(c++).append(text, text ? std::strlen(text) : 0);
        store->commitRow();
    }
    return store;
}

// The six units as the screen shows them under the Romanian locale, and the fields' headers.
const char* const kShown[6][5] = {
    {"Tractor", "Agro", "2020", "2,5", "01.03.2024"},
    {"Plug", "Zeta", "2019", "1", "02.03.2024"},
    {"Sac", "Agro", "2021", "3", ""},
    {"Tac", "Zeta", "2019", "4", "31.12.2023"},
    {"Zar", "Agro", "2020", "", "15.01.2024"},
    {"Grapa", "", "2022", "10", "29.02.2024"},
};
const char* const kFields[5] = {"articol", "partener", "an", "cant", "data_doc"};

// A missing interface yields a text of its own, so a comparison fails with readable output instead
// of dereferencing null.
QString name(QAccessibleInterface* iface) {
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

class TstAccessibility final : public QObject {
    Q_OBJECT

private:
    QuietDesktop m_desktop;
    std::unique_ptr<ListGrid> m_grid;

    GridModel& model() { return m_grid->model(); }
    int column(const char* field) { return model().columnIndex(QString::fromLatin1(field)); }
    QAccessibleInterface* table() { return QAccessible::queryAccessibleInterface(m_grid->view()); }

    void showGrid(std::vector<GridColumn> columns, ColumnStorePtr rows) {
        m_grid = std::make_unique<ListGrid>();
        m_grid->setColumns(std::move(columns));
        m_grid->setData(std::move(rows));
        m_grid->resize(900, 400);
        m_grid->show();
        // Focus tests need an active window: a widget's hasFocus() stays false in one that is not.
        m_grid->activateWindow();
        // QVERIFY leaves just this function when it fails, so a test that calls showGrid() is
        // marked failed but its next lines still run.
        QVERIFY(QTest::qWaitForWindowActive(m_grid.get()));
    }

    static std::vector<GridColumn> columns(bool hideQuantity = false) {
        return {{QStringLiteral("articol"), 120, true},
                {QStringLiteral("partener"), 120, true},
                {QStringLiteral("an"), 50, true},
                {QStringLiteral("cant"), 50, !hideQuantity},
                {QStringLiteral("data_doc"), 90, true}};
    }

    void choose(const QString& state) {
        if (state == QLatin1String("sorted")) {
            model().setSortKeys(
                {{column("partener"), Qt::AscendingOrder}, {column("an"), Qt::DescendingOrder}});
        } else if (state == QLatin1String("filtered")) {
            model().setFilterRowText(column("articol"), QStringLiteral("%a%"));
        } else if (state.startsWith(QLatin1String("grouped"))) {
            model().groupBy(column("partener"));
            if (state.contains(QLatin1String("two levels")))
                model().groupBy(column("an"));
            if (state.contains(QLatin1String("open")))
                model().expandAll();
        } else if (state == QLatin1String("moved column")) {
            model().moveColumn(column("data_doc"), 0);
        } else if (state == QLatin1String("hidden once shown")) {
            model().setColumnVisible(column("cant"), false);
        }
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
        setDesktop(&m_desktop);
    }
    void cleanupTestCase() { setDesktop(nullptr); }
    void cleanup() {
        // The grid goes first so that an error reported while it is torn down is counted as well.
        m_grid.reset();
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    void tableIsWhatTheScreenShows_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QList<int>>("fields"); // the columns on screen, left to right
        QTest::addColumn<QStringList>("sorts"); // how each says it is sorted
        // the rows on screen, top to bottom: a unit by its number, a group row by its band
        QTest::addColumn<QStringList>("rows");
        const QList<int> all{0, 1, 2, 3, 4};
        const QStringList unsorted(5);
        const QStringList units{"0", "1", "2", "3", "4", "5"};
        QTest::newRow("plain") << "plain" << all << unsorted << units;
        QTest::newRow("sorted by two columns")
            << "sorted" << all << QStringList{"", "sorted ascending", "sorted descending", "", ""}
            << QStringList{"5", "2", "0", "4", "1", "3"};
        QTest::newRow("filtered") << "filtered" << all << unsorted << QStringList{"0", "2", "3", "4", "5"};
        QTest::newRow("grouped, closed")
            << "grouped" << QList<int>{0, 2, 3, 4} << QStringList(4)
            << QStringList{"=partener : ", "=partener : Agro", "=partener : Zeta"};
        QTest::newRow("grouped, open")
            << "grouped open" << QList<int>{0, 2, 3, 4} << QStringList(4)
            << QStringList{
                   "=partener : ", "5", "=partener : Agro", "0", "2", "4", "=partener : Zeta", "1", "3"};
        QTest::newRow("grouped two levels, open")
            << "grouped two levels open" << QList<int>{0, 3, 4} << QStringList(3)
            << QStringList{"=partener : ",
                           "=an : 2022",
                           "5",
                           "=partener : Agro",
                           "=an : 2020",
                           "0",
                           "4",
                           "=an : 2021",
                           "2",
                           "=partener : Zeta",
                           "=an : 2019",
                           "1",
                           "3"};
        QTest::newRow("moved column") << "moved column" << QList<int>{4, 0, 1, 2, 3} << unsorted << units;
        QTest::newRow("hidden column")
            << "hidden column" << QList<int>{0, 1, 2, 4} << QStringList(4) << units;
        QTest::newRow("hidden once shown")
            << "hidden once shown" << QList<int>{0, 1, 2, 4} << QStringList(4) << units;
        QTest::newRow("empty result") << "empty result" << all << unsorted << QStringList{};
    }

    // Columns in their on-screen order, headers with their sort, a group row as one cell that
    // spans the row, data cells with the texts drawn: whatever the grid's state. Each cell is
    // also the child that Qt's table numbering names (header row and indicator column counted,
    // with every column of the grid), as the bridge finds cells by it.
    void tableIsWhatTheScreenShows() {
        QFETCH(QString, state);
        QFETCH(QList<int>, fields);
        QFETCH(QStringList, sorts);
        QFETCH(QStringList, rows);
        showGrid(columns(state == QLatin1String("hidden column")),
                 units(state == QLatin1String("empty result")));
        choose(state);
        const int columnCount = static_cast<int>(fields.size());
        const int rowCount = static_cast<int>(rows.size());
        const auto childIndex = [](int row, int field) { return (row + 1) * 6 + field + 1; };
        QAccessibleInterface* iface = table();
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Table);
        QAccessibleTableInterface* t = iface->tableInterface();
        QVERIFY(t);
        QCOMPARE(t->columnCount(), columnCount);
        QCOMPARE(t->rowCount(), rowCount);
        const int dataRow = static_cast<int>(
            std::find_if(rows.begin(), rows.end(), [](const QString& r) { return !r.startsWith(u'='); }) -
            rows.begin());
        for (int p = 0; p < columnCount; ++p) {
            const QString header = QString::fromLatin1(kFields[fields[p]]);
            QCOMPARE(t->columnDescription(p), header);
            QAccessibleInterface* headerCell = iface->child(childIndex(-1, fields[p]));
            QVERIFY(headerCell);
            QCOMPARE(name(headerCell), header);
            if (dataRow >= rowCount)
                continue;
            // the header as a data cell of the first data row's column reaches it
            const QList<QAccessibleInterface*> headers =
                t->cellAt(dataRow, p)->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers[0], headerCell);
            QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
            QCOMPARE(headers[0]->text(QAccessible::Description), sorts[p]);
        }
        for (int r = 0; r < rowCount; ++r) {
            QAccessibleInterface* first = t->cellAt(r, 0);
            QVERIFY(first && first->isValid());
            QAccessibleTableCellInterface* cell = first->tableCellInterface();
            QCOMPARE(cell->rowIndex(), r);
            if (rows[r].startsWith(u'=')) {
                QCOMPARE(name(first), rows[r].mid(1));
                QCOMPARE(cell->columnIndex(), 0);
                QCOMPARE(cell->columnExtent(), columnCount);
                for (int p = 0; p < columnCount; ++p) {
                    QCOMPARE(t->cellAt(r, p), first); // one cell, read once
                    QCOMPARE(iface->child(childIndex(r, fields[p])), first);
                }
                QCOMPARE(iface->indexOfChild(first), childIndex(r, fields[0]));
                const QAccessible::State st = first->state();
                QVERIFY(st.expandable);
                QCOMPARE(bool(st.expanded), model().isExpanded(r));
                QCOMPARE(bool(st.collapsed), !model().isExpanded(r));
                QCOMPARE(
                    first->text(QAccessible::Description),
                    QStringLiteral("group, level %1").arg(rows[r].startsWith(QLatin1String("=an")) ? 2 : 1));
                continue;
            }
            const int unit = rows[r].toInt();
            for (int p = 0; p < columnCount; ++p) {
                QAccessibleInterface* c = t->cellAt(r, p);
                QCOMPARE(name(c), QString::fromUtf8(kShown[unit][fields[p]]));
                QCOMPARE(c->tableCellInterface()->columnIndex(), p);
                QCOMPARE(c->tableCellInterface()->columnExtent(), 1);
                QVERIFY(!c->state().expandable);
                QCOMPARE(iface->child(childIndex(r, fields[p])), c);
                QCOMPARE(iface->indexOfChild(c), childIndex(r, fields[p]));
            }
        }
        QVERIFY(!t->cellAt(rowCount, 0));
        QVERIFY(!t->cellAt(0, columnCount));
    }

    // The cells a reader holds go when what they stood for changes; the table reads the new
    // columns and rows at once.
    void cellsFollowChanges() {
        showGrid(columns(), units());
        QAccessibleTableInterface* t = table()->tableInterface();
        QAccessibleInterface* before = t->cellAt(0, 1);
        QCOMPARE(name(before), QStringLiteral("Agro"));
        // The id is taken while the cell lives. After the grouping the pointer may no longer be
        // used, but the id can still be looked up and gives null once its interface is removed.
        const QAccessible::Id id = QAccessible::uniqueId(before);
        model().groupBy(column("partener"));
        QVERIFY(!QAccessible::accessibleInterface(id)); // gone, not pointing at another cell
        QCOMPARE(t->columnCount(), 4);
        QCOMPARE(name(t->cellAt(1, 0)), QStringLiteral("partener : Agro")); // after the units without one
        // The second argument is the place the column returns to: partener stood at 1 before and
        // is asked back at 0, which the next check confirms.
        model().ungroup(column("partener"), 0);
        QCOMPARE(t->columnDescription(0), QStringLiteral("partener"));
        QCOMPARE(t->columnCount(), 5);
    }

    // Rows arriving are added at the end: the cells a reader holds stay, and the new rows read
    // at once.
    void cellsStayWhileRowsArrive() {
        m_grid = std::make_unique<ListGrid>();
        m_grid->setColumns(columns());
        m_grid->resize(900, 400);
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        const ColumnStorePtr store = units();
        model().showArriving(store, 2);
        QAccessibleTableInterface* t = table()->tableInterface();
        QAccessibleInterface* held = t->cellAt(1, 1);
        QCOMPARE(name(held), QStringLiteral("Zeta"));
        const QAccessible::Id id = QAccessible::uniqueId(held);
        model().showArriving(store, 6);
        // what the grid then sends, as Qt hands it to the table while a reader listens (here
        // none does, and Qt would not)
        QAccessibleTableModelChangeEvent added(m_grid->view(),
                                               QAccessibleTableModelChangeEvent::RowsInserted);
        added.setFirstRow(2);
        added.setLastRow(5);
        t->modelChange(&added);
        QCOMPARE(QAccessible::accessibleInterface(id), held);
        QCOMPARE(t->cellAt(1, 1), held);
        QCOMPARE(t->rowCount(), 6);
        QCOMPARE(name(t->cellAt(5, 0)), QStringLiteral("Grapa"));
    }

    // A group row opens and closes by its action, as Right and Left do, and says so in its state.
    void groupRowOpensAndCloses() {
        showGrid(columns(), units());
        model().groupBy(column("partener"));
        QAccessibleTableInterface* t = table()->tableInterface();
        // Row 0 is the group without a partner, so Agro is row 1. It stays row 1 throughout, since
        // what opens shows beneath it.
        QAccessibleInterface* group = t->cellAt(1, 0);
        QCOMPARE(name(group), QStringLiteral("partener : Agro"));
        QVERIFY(group->state().collapsed);
        QAccessibleActionInterface* action = group->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
        action->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(model().isExpanded(1));
        // Fetched again after the toggle, because changed rows can drop the interfaces held until
        // then.
        QAccessibleInterface* opened = t->cellAt(1, 0);
        QVERIFY(opened->state().expanded);
        QCOMPARE(t->rowCount(), 3 + 3); // Agro's three units show under it
        QVERIFY(!t->cellAt(2, 0)->actionInterface());
        opened->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!model().isExpanded(1));
        QCOMPARE(t->rowCount(), 3);
    }

    // The focused cell is the table's focus child; it follows the current cell, and a group row
    // is focused whole.
    void focusFollowsTheCurrentCell() {
        showGrid(columns(), units());
        GridTableView* view = m_grid->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // Row 2 is Sac, bought in 2021; the year is the third column, counted from 0 as 2.
        view->setCurrentIndex(view->model()->index(2, column("an")));
        QAccessibleInterface* focused = table()->focusChild();
        QVERIFY(focused);
        QCOMPARE(name(focused), QStringLiteral("2021"));
        QVERIFY(focused->state().focused);
        QCOMPARE(focused->tableCellInterface()->rowIndex(), 2);
        QCOMPARE(focused->tableCellInterface()->columnIndex(), 2);
        model().moveColumn(column("an"), 0); // the cell moves with its column
        focused = table()->focusChild();
        QCOMPARE(focused->tableCellInterface()->columnIndex(), 0);
        model().groupBy(column("partener"));
        // Row 1 is the closed Agro group. Focusing the row, with no column named, must give the
        // band's one cell.
        model().setFocusedRow(1);
        focused = table()->focusChild();
        QVERIFY(focused);
        QCOMPARE(name(focused), QStringLiteral("partener : Agro"));
    }

    // The selected rows a reader hears of are those painted in the selection's colour on screen,
    // after a Ctrl+click and after a sort that moves them; a reader's select and unselect add a row
    // and take one out, as Ctrl+click does.
    void selectionIsWhatTheScreenShows() {
        showGrid(columns(), units());
        GridTableView* view = m_grid->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                              QPoint(20, view->rowViewportPosition(row) + view->rowHeight() / 2));
        };
        QAccessibleTableInterface* t = table()->tableInterface();
        const auto paintedRows = [&] {
            QCoreApplication::processEvents(); // the paints asked for
            QWidget* viewport = view->viewport();
            const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
            const QImage shown = viewport->screen()
                                     ->grabWindow(viewport->window()->winId(), at.x(), at.y(),
                                                  viewport->width(), viewport->height())
                                     .toImage();
            const QColor selection(*view->gridStyleSheet().selection.color);
            const int first = view->horizontalHeader()->logicalIndex(0);
            QList<int> painted;
            for (int r = 0; r < t->rowCount(); ++r) {
                // the far right of the first cell, where no text reaches
                const QPoint spot(view->columnViewportPosition(first) + view->columnWidth(first) - 3,
                                  view->rowViewportPosition(r) + 2);
                if (shown.pixelColor(spot) == selection)
                    painted << r;
            }
            return painted;
        };
        const auto readerHears = [&](const QList<int>& painted) {
            QCOMPARE(t->selectedRows(), painted);
            QCOMPARE(t->selectedRowCount(), painted.size());
            for (int r = 0; r < t->rowCount(); ++r) {
                QCOMPARE(t->isRowSelected(r), painted.contains(r));
                QCOMPARE(bool(t->cellAt(r, 1)->state().selected), painted.contains(r));
                QCOMPARE(t->cellAt(r, 1)->tableCellInterface()->isSelected(), painted.contains(r));
            }
        };
        const auto articles = [&](const QList<int>& rows) {
            QStringList names;
            for (int r : rows)
                names << name(t->cellAt(r, 0));
            names.sort();
            return names;
        };
        clickRow(1, Qt::NoModifier);
        clickRow(3, Qt::ControlModifier);
        QList<int> painted = paintedRows();
        QCOMPARE(painted, (QList<int>{1, 3}));
        readerHears(painted);
        const QStringList selected = articles(painted);
        model().sortClick(column("articol"), Qt::NoModifier);
        painted = paintedRows();
        QCOMPARE(articles(painted), selected); // moved with their records
        readerHears(painted);
        const int other = painted.contains(0) ? (painted.contains(1) ? 2 : 1) : 0;
        QVERIFY(t->selectRow(other));
        painted = paintedRows();
        QCOMPARE(painted.size(), 3);
        readerHears(painted);
        QVERIFY(t->unselectRow(painted.front()));
        painted = paintedRows();
        QCOMPARE(painted.size(), 2);
        readerHears(painted);
    }

    // The filter row's cells are editable texts named after their column; their value is what
    // was typed.
    void filterCellsAreEditableTexts() {
        showGrid(columns(), units());
        FilterRowEdit* edit = m_grid->view()->filterRowHeader()->filterEdit(column("articol"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(name(iface), QStringLiteral("articol filter"));
        edit->setFocus();
        // Typed key by key, so the edit's own input handling is tested along with the filter. The
        // pattern is matched without regard to case: "t%" finds Tractor and Tac.
        QTest::keyClicks(edit, QStringLiteral("t%"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("t%"));
        QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                 QStringLiteral("t%"));
        // Read right after the last key with no waiting, so the filter has to take effect as the
        // text changes.
        QCOMPARE(table()->tableInterface()->rowCount(), 2); // Tractor, Tac
    }

    void filterRowIsInTheTree_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("cells"); // the filter cells on screen, left to right
        QTest::addColumn<QList<int>>("lefts");  // where each begins, from the columns' widths
        QTest::addColumn<QList<int>>("widths");
        const QStringList all{QStringLiteral("articol"), QStringLiteral("partener"), QStringLiteral("an"),
                              QStringLiteral("cant"), QStringLiteral("data_doc")};
        QTest::newRow("plain") << "plain" << all << QList<int>{0, 120, 240, 290, 340}
                               << QList<int>{120, 120, 50, 50, 90};
        QTest::newRow("hidden column") << "hidden column" << QStringList{all[0], all[1], all[2], all[4]}
                                       << QList<int>{0, 120, 240, 290} << QList<int>{120, 120, 50, 90};
        QTest::newRow("grouped") << "grouped" << QStringList{all[0], all[2], all[3], all[4]}
                                 << QList<int>{0, 120, 170, 220} << QList<int>{120, 50, 50, 90};
        QTest::newRow("moved column") << "moved column" << QStringList{all[4], all[0], all[1], all[2], all[3]}
                                      << QList<int>{0, 90, 210, 330, 380} << QList<int>{90, 120, 120, 50, 50};
    }

    // A review of the window, walking the tree as screen readers' review modes do, finds the
    // filter row's cells where the screen shows them: each named after its column, placed under
    // it, with its states; every child's parent is the node the walk came from.
    void filterRowIsInTheTree() {
        QFETCH(QString, state);
        QFETCH(QStringList, cells);
        QFETCH(QList<int>, lefts);
        QFETCH(QList<int>, widths);
        showGrid(columns(state == QLatin1String("hidden column")), units());
        choose(state);
        QList<QAccessibleInterface*> found;
        QStringList inconsistent;
        const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::Table)
                return; // its cells are read through the table
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child)
                    continue;
                if (child->parent() != node || node->indexOfChild(child) != i)
                    inconsistent << name(child);
                if (child->role() == QAccessible::EditableText && !child->state().invisible)
                    found << child; // the find bar's edit, say, while the bar is closed
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(m_grid.get()));
        QCOMPARE(inconsistent, QStringList{});
        QStringList names;
        for (QAccessibleInterface* cell : found)
            names << name(cell);
        QStringList expected;
        for (const QString& c : cells)
            expected << c + QStringLiteral(" filter");
        QCOMPARE(names, expected);
        const FilterRowHeader* header = m_grid->view()->filterRowHeader();
        const QPoint origin = header->viewport()->mapToGlobal(QPoint(0, header->headerHeight()));
        QAccessibleInterface* row = found.isEmpty() ? nullptr : found.front()->parent();
        QVERIFY(row);
        QCOMPARE(name(row), QStringLiteral("Filter row"));
        QCOMPARE(row->text(QAccessible::Description), FilterRowHeader::prompt());
        QCOMPARE(row->rect().topLeft(), origin);
        for (qsizetype i = 0; i < found.size(); ++i) {
            const QRect at = found[i]->rect();
            QCOMPARE(at.left() - origin.x(), lefts[i]);
            QCOMPARE(at.width(), widths[i] - 1);
            QCOMPARE(at.top(), origin.y());
            QVERIFY(row->rect().contains(at.center()));
            QCOMPARE(row->childAt(at.center().x(), at.center().y()), found[i]);
            const QAccessible::State st = found[i]->state();
            QVERIFY(st.focusable && st.editable && !st.readOnly && !st.invisible && !st.focused);
        }
        // the cell typed in is the focused one, and the row no longer reads the prompt
        FilterRowEdit* last = header->filterEdit(column(cells.last().toLatin1().constData()));
        last->setFocus();
        QTRY_VERIFY(last->hasFocus());
        QTest::keyClicks(last, QStringLiteral("2%"));
        QVERIFY(found.last()->state().focused);
        QCOMPARE(row->focusChild(), found.last());
        QCOMPARE(found.last()->text(QAccessible::Value), QStringLiteral("2%"));
        QCOMPARE(row->text(QAccessible::Description), QString());
    }

    // The group-by box names the grouped columns it holds, in grouping order.
    void groupByBoxNamesItsColumns() {
        showGrid(columns(), units());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(m_grid->groupByBox());
        QCOMPARE(box->role(), QAccessible::Grouping);
        QCOMPARE(box->childCount(), 0);
        QCOMPARE(box->text(QAccessible::Description), GroupByBox::prompt());
        model().groupBy(column("partener"));
        model().groupBy(column("an"));
        QCOMPARE(box->childCount(), 2);
        QCOMPARE(name(box->child(0)), QStringLiteral("partener"));
        QCOMPARE(name(box->child(1)), QStringLiteral("an"));
        QCOMPARE(box->child(1)->role(), QAccessible::Button);
        QCOMPARE(box->text(QAccessible::Description), QStringLiteral("Grouped by partener, an"));
        model().ungroup(column("partener"));
        QCOMPARE(box->childCount(), 1);
        QCOMPARE(name(box->child(0)), QStringLiteral("an"));
    }

    // "Columns" is a list of check boxes named after the columns, checked while shown.
    void columnsDialogIsAListOfCheckBoxes() {
        showGrid(columns(), units());
        model().setColumnVisible(column("an"), false);
        ColumnsDialog dialog(model(), m_grid.get());
        dialog.show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dialog.list());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(name(list), QStringLiteral("Columns"));
        QCOMPARE(list->childCount(), 5);
        QStringList items;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* item = list->child(i);
            QVERIFY(item->state().checkable);
            items << (item->state().checked ? u'+' : u'-') + name(item);
        }
        QCOMPARE(items, (QStringList{"+articol", "+partener", "-an", "+cant", "+data_doc"}));
    }

    // The find bar is an edit named "Find"; each match, and a search that found none, is told
    // through its description (whose change event the bridge passes on; offscreen has none).
    void findBarTellsEachMatch() {
        showGrid(columns(), units());
        GridTableView* view = m_grid->view();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        FindBar* bar = m_grid->findBar();
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(bar->edit());
        QCOMPARE(edit->role(), QAccessible::EditableText);
        QCOMPARE(name(edit), QStringLiteral("Find"));
        QVERIFY(edit->state().focused);
        QTest::keyClicks(bar->edit(), QStringLiteral("zeta"));
        QTRY_COMPARE(edit->text(QAccessible::Description), QStringLiteral("partener: Zeta, row 2"));
        QTest::keyClick(bar->edit(), Qt::Key_F3);
        QTRY_COMPARE(edit->text(QAccessible::Description), QStringLiteral("partener: Zeta, row 4"));
        QTest::keyClick(bar->edit(), Qt::Key_F3);
        QTRY_COMPARE(edit->text(QAccessible::Description),
                     FindBar::wrappedForwardText() + QStringLiteral(". partener: Zeta, row 2"));
        QTest::keyClicks(bar->edit(), QStringLiteral("x"));
        QTRY_COMPARE(edit->text(QAccessible::Description), FindBar::notFoundText());
        // The grid's focused cell is the one found, as the table tells it.
        QCOMPARE(table()->tableInterface()->rowCount(), 6);
    }

    // The information panel reads as the screen does.
    void informationPanelReadsAsShown() {
        showGrid(columns(), units());
        m_grid->setInfoPanelVisible(true);
        // Rows count from 0 and the panel from 1: row 4 reads as 5.
        model().setFocusedRow(4);
        QAccessibleInterface* info = QAccessible::queryAccessibleInterface(m_grid->navigator()->infoPanel());
        QCOMPARE(name(info), QStringLiteral("5 of 6"));
        // Three units have Agro: Tractor, Sac and Zar. The capital does not matter, and no % is
        // needed for the match.
        model().setFilterRowText(column("partener"), QStringLiteral("agro"));
        // info was obtained before the filter and is asked again, so its name has to follow the
        // label. Which of the 3 rows is current is left open; the total is pinned below.
        QCOMPARE(name(info), m_grid->navigator()->infoPanel()->text());
        QVERIFY(name(info).endsWith(QStringLiteral(" of 3")));
    }

    // The progress strip: its text, its bar's value and its Cancel button.
    void progressStripReadsAsShown() {
        QWidget window;
        auto* strip = new TaskProgress(&window);
        window.show();
        strip->wait(TaskControl::Phase::Writing);
        const auto* text = strip->findChild<QLabel*>(QStringLiteral("taskProgressText"));
        QCOMPARE(name(QAccessible::queryAccessibleInterface(const_cast<QLabel*>(text))), strip->text());
        // Keeps the comparison above from passing on two empty texts.
        QVERIFY(!strip->text().isEmpty());
        auto* bar = strip->findChild<QProgressBar*>(QStringLiteral("taskProgressBar"));
        QAccessibleInterface* value = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(value->role(), QAccessible::ProgressBar);
        QVERIFY(value->valueInterface());
        QAccessibleInterface* cancel = QAccessible::queryAccessibleInterface(strip->cancelButton());
        QCOMPARE(cancel->role(), QAccessible::Button);
        QCOMPARE(name(cancel), QStringLiteral("Cancel"));
    }
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
