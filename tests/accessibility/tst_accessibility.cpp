// What a screen reader is told about a list grid, read through Qt's accessibility interfaces
// (the ones the desktop's bridge reads) and compared with what the grid shows on screen.
#include "data/column_store.h"
#include "data/task_control.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/filter_row_header.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstring>
#include <memory>

namespace {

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
        for (const char* text : {u.articol, u.partener, u.an, u.cant, u.data})
            store->column(c++).append(text, text ? std::strlen(text) : 0);
        store->commitRow();
    }
    return store;
}

// What the screen shows: the headers left to right (hidden sections left out), how each is
// sorted, and each row's texts: a group row's one band, a data row's cells.
struct Screen {
    QStringList headers;
    QStringList sorts;
    QList<QStringList> rows;
    QList<bool> groups;
};

Screen screenOf(const GridTableView& view) {
    Screen s;
    const QHeaderView* header = view.horizontalHeader();
    const QAbstractItemModel* table = view.model();
    QList<int> shown;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        shown << logical;
        s.headers << table->headerData(logical, Qt::Horizontal).toString();
        const std::optional<Qt::SortOrder> order = view.grid().sortOrder(logical);
        s.sorts << (!order                         ? QString()
                    : *order == Qt::AscendingOrder ? QStringLiteral("sorted ascending")
                                                   : QStringLiteral("sorted descending"));
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        const bool group = table->index(r, 0).data(GridTableModel::RowKindRole).toInt() == 1;
        QStringList texts;
        for (int logical : shown) {
            texts << table->index(r, logical).data().toString();
            if (group)
                break;
        }
        s.rows << texts;
        s.groups << group;
    }
    return s;
}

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
        m_grid->activateWindow();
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
        }
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
        setDesktop(&m_desktop);
    }
    void cleanupTestCase() { setDesktop(nullptr); }
    void cleanup() {
        m_grid.reset();
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    void tableIsWhatTheScreenShows_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("columnCount");
        QTest::addColumn<int>("rowCount");
        QTest::newRow("plain") << "plain" << 5 << 6;
        QTest::newRow("sorted by two columns") << "sorted" << 5 << 6;
        QTest::newRow("filtered") << "filtered" << 5 << 5;
        QTest::newRow("grouped, closed") << "grouped" << 4 << 3;
        QTest::newRow("grouped, open") << "grouped open" << 4 << 9;
        QTest::newRow("grouped two levels, open") << "grouped two levels open" << 3 << 13;
        QTest::newRow("moved column") << "moved column" << 5 << 6;
        QTest::newRow("hidden column") << "hidden column" << 4 << 6;
        QTest::newRow("empty result") << "empty result" << 5 << 0;
    }

    // Columns in their on-screen order, headers with their sort, a group row as one cell that
    // spans the row, data cells with the texts drawn: whatever the grid's state.
    void tableIsWhatTheScreenShows() {
        QFETCH(QString, state);
        QFETCH(int, columnCount);
        QFETCH(int, rowCount);
        showGrid(columns(state == QLatin1String("hidden column")),
                 units(state == QLatin1String("empty result")));
        choose(state);
        const Screen screen = screenOf(*m_grid->view());
        QAccessibleInterface* iface = table();
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Table);
        QAccessibleTableInterface* t = iface->tableInterface();
        QVERIFY(t);
        QCOMPARE(t->columnCount(), columnCount);
        QCOMPARE(t->rowCount(), rowCount);
        QCOMPARE(screen.headers.size(), columnCount);
        QCOMPARE(screen.rows.size(), rowCount);
        for (int p = 0; p < columnCount; ++p) {
            QCOMPARE(t->columnDescription(p), screen.headers[p]);
            if (rowCount == 0)
                continue;
            // the header as a data cell of the first data row's column reaches it
            int dataRow = static_cast<int>(screen.groups.indexOf(false));
            if (dataRow < 0)
                continue;
            const QList<QAccessibleInterface*> headers =
                t->cellAt(dataRow, p)->tableCellInterface()->columnHeaderCells();
            QCOMPARE(headers.size(), 1);
            QCOMPARE(headers[0]->role(), QAccessible::ColumnHeader);
            QCOMPARE(name(headers[0]), screen.headers[p]);
            QCOMPARE(headers[0]->text(QAccessible::Description), screen.sorts[p]);
        }
        for (int r = 0; r < rowCount; ++r) {
            QAccessibleInterface* first = t->cellAt(r, 0);
            QVERIFY(first && first->isValid());
            QAccessibleTableCellInterface* cell = first->tableCellInterface();
            QCOMPARE(cell->rowIndex(), r);
            if (screen.groups[r]) {
                QCOMPARE(name(first), screen.rows[r].front());
                QCOMPARE(cell->columnExtent(), columnCount);
                for (int p = 1; p < columnCount; ++p)
                    QCOMPARE(t->cellAt(r, p), first); // one cell, read once
                const QAccessible::State st = first->state();
                QVERIFY(st.expandable);
                QCOMPARE(bool(st.expanded), model().isExpanded(r));
                QCOMPARE(bool(st.collapsed), !model().isExpanded(r));
                QCOMPARE(first->text(QAccessible::Description),
                         QStringLiteral("group, level %1").arg(model().rowLevel(r) + 1));
                continue;
            }
            for (int p = 0; p < columnCount; ++p) {
                QAccessibleInterface* c = t->cellAt(r, p);
                QCOMPARE(name(c), screen.rows[r][p]);
                QCOMPARE(c->tableCellInterface()->columnIndex(), p);
                QCOMPARE(c->tableCellInterface()->columnExtent(), 1);
                QVERIFY(!c->state().expandable);
                // numbered as the table numbers its children
                QCOMPARE(iface->child(iface->indexOfChild(c)), c);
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
        const QAccessible::Id id = QAccessible::uniqueId(before);
        model().groupBy(column("partener"));
        QVERIFY(!QAccessible::accessibleInterface(id)); // gone, not pointing at another cell
        QCOMPARE(t->columnCount(), 4);
        QCOMPARE(name(t->cellAt(1, 0)), QStringLiteral("partener : Agro")); // after the units without one
        model().ungroup(column("partener"), 0);
        QCOMPARE(t->columnDescription(0), QStringLiteral("partener"));
        QCOMPARE(t->columnCount(), 5);
    }

    // A group row opens and closes by its action, as Right and Left do, and says so in its state.
    void groupRowOpensAndCloses() {
        showGrid(columns(), units());
        model().groupBy(column("partener"));
        QAccessibleTableInterface* t = table()->tableInterface();
        QAccessibleInterface* group = t->cellAt(1, 0);
        QCOMPARE(name(group), QStringLiteral("partener : Agro"));
        QVERIFY(group->state().collapsed);
        QAccessibleActionInterface* action = group->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
        action->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(model().isExpanded(1));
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
        QTest::keyClicks(edit, QStringLiteral("t%"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("t%"));
        QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                 QStringLiteral("t%"));
        QCOMPARE(table()->tableInterface()->rowCount(), 2); // Tractor, Tac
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

    // The information panel reads as the screen does.
    void informationPanelReadsAsShown() {
        showGrid(columns(), units());
        m_grid->setInfoPanelVisible(true);
        model().setFocusedRow(4);
        QAccessibleInterface* info = QAccessible::queryAccessibleInterface(m_grid->navigator()->infoPanel());
        QCOMPARE(name(info), QStringLiteral("5 of 6"));
        model().setFilterRowText(column("partener"), QStringLiteral("agro"));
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
