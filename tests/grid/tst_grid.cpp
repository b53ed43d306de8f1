// One Qt Test executable per area, as CTest runs them, so this file is long: it holds every
// case of the grid: the cases share the ten-row fixture and the shown-grid helpers.
#include "data/app_error.h"
#include "data/column_store.h"
#include "data/grid_style_sheet.h"
#include "data/task_control.h"
#include "lists/grid/model/collation.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_sheet_source.h"
#include "lists/grid/view/filter_builder_dialog.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/grid_column_drag.h"
#include "lists/grid/view/grid_delegate.h"
#include "lists/grid/view/grid_navigator.h"
#include "lists/grid/view/grid_style.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/group_by_box.h"
#include "lists/grid/view/list_grid.h"
#include "shell/desktop.h"

#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace {

// The error box and friends, recorded instead of shown.
class RecordingDesktop final : public Desktop {
public:
    QStringList errors;
    void errorBox(const QString&, const QString& text) override { errors << text; }
    void infoBox(const QString&, const QString&) override {}
    QString saveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    void openFile(QWidget*, const QString&, std::function<void(int)> done) override { done(42); }
};

struct Row {
    const char* articol;
    const char* cod;
    const char* partener;
    const char* an;
    const char* cant;
    const char* data;
};

// Ten units in the query's order; nullptr is a null value.
const std::vector<Row> kRows{
    {"Tractor", "T-100\nlinia a doua", "Șerban SRL", "2020", "2.5", "2024-03-01"},
    {"Plug", "P-1", "Agro", "2019", "1", "2024-03-02"},
    {"TRACTOR", "T-200", "șerban srl", "2021", "3", "2024-03-01"},
    {"Sac", "S-1", "Agro", "2020", "2.5", "2023-12-31"},
    {"șa", "S-2", nullptr, "2020", nullptr, "2024-01-15"},
    {"Tractor mare", "T-300", "Agro", "2022", "10", "2024-03-01"},
    {"Tac", "T-1", "Zeta", "2019", "4", nullptr},
    {nullptr, "X", "Zeta", "2021", "5", "2024-02-29"},
    {"Semănătoare", "S-3", "Șerban SRL", "2020", "6", "2024-03-03"},
    {"Zar", "Z-1", "Agro", nullptr, "7", "2024-03-04"},
};

void append(Column& column, const char* text) {
    column.append(text, text ? std::strlen(text) : 0);
}

ColumnStorePtr makeStore(const std::vector<Row>& rows) {
    auto store = std::make_shared<ColumnStore>(
        std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200},
                                 {QStringLiteral("cod_model"), ColumnKind::Memo, 0},
                                 {QStringLiteral("partener"), ColumnKind::Text, 100},
                                 {QStringLiteral("an"), ColumnKind::Integer, 0},
                                 {QStringLiteral("cant"), ColumnKind::Float, 0},
                                 {QStringLiteral("data_doc"), ColumnKind::Date, 0}});
    for (const Row& r : rows) {
        append(store->column(0), r.articol);
        append(store->column(1), r.cod);
        append(store->column(2), r.partener);
        append(store->column(3), r.an);
        append(store->column(4), r.cant);
        append(store->column(5), r.data);
        store->commitRow();
    }
    return store;
}

// The ten units over and over, as many rows as asked for.
ColumnStorePtr repeatedRows(int count) {
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(kRows[static_cast<size_t>(i) % kRows.size()]);
    return makeStore(rows);
}

std::vector<GridColumn> gridColumns() {
    return {{QStringLiteral("articol"), 350, true},  {QStringLiteral("cod_model"), 70, true},
            {QStringLiteral("partener"), 131, true}, {QStringLiteral("an"), 40, true},
            {QStringLiteral("cant"), 40, true},      {QStringLiteral("data_doc"), 78, true}};
}

// The records of the data rows, in display order.
QList<int> records(const GridModel& model) {
    QList<int> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.rowKind(row) == GridModel::RowKind::Data)
            result << model.record(row);
    }
    return result;
}

QList<int> sorted(QList<int> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// The rows' order by a plain stable sort with the collator of the default locale: nulls (null
// QStrings) first ascending, last descending, ties in row order.
QList<int> collatorOrder(const QStringList& rows, const std::vector<std::string>& utf8, Qt::SortOrder order) {
    const Collation collation{QLocale()};
    QList<int> values, nulls;
    for (qsizetype r = 0; r < rows.size(); ++r)
        (rows[r].isNull() ? nulls : values) << static_cast<int>(r);
    std::stable_sort(values.begin(), values.end(), [&](int a, int b) {
        const int byCollator = collation.compare(utf8[static_cast<size_t>(a)], utf8[static_cast<size_t>(b)]);
        return order == Qt::AscendingOrder ? byCollator < 0 : byCollator > 0;
    });
    return order == Qt::AscendingOrder ? nulls + values : values + nulls;
}

QPoint sectionCenter(QHeaderView* header, int logical) {
    const auto* filterHeader = qobject_cast<FilterRowHeader*>(header);
    const int height = filterHeader ? filterHeader->headerHeight() : header->height();
    return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, height / 2);
}

void drop(QWidget* target, const GridColumnDrag& drag, QPoint at) {
    const std::unique_ptr<QMimeData> mime = drag.toMime();
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// One text column of distinct values: its collation keys take a while at this size.
ColumnStorePtr distinctTexts(int rows) {
    auto store = std::make_shared<ColumnStore>(
        std::vector<BoundColumn>{{QStringLiteral("cod_model"), ColumnKind::Memo, 0}});
    for (int i = 0; i < rows; ++i) {
        const std::string text = "Cod " + std::to_string((i * int64_t{7919}) % rows) + " seria " +
                                 std::to_string(i % 97) +
                                 "\nproducător: Tractorul Brașov, linia de montaj a doua";
        store->column(0).append(text.data(), text.size());
        store->commitRow();
    }
    return store;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
constexpr bool kShadowMemory = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kShadowMemory = false;
#endif

int threadCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

[[maybe_unused]] long virtualKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// While it lives the process may take only a little more address space than it holds, as on
// a machine out of memory: a new thread's stack still fits, the rows' index vectors do not.
// Windows has no such limit (set() is false there).
#ifndef Q_OS_WIN
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(long marginKiB) {
        getrlimit(RLIMIT_AS, &m_was);
        const long now = virtualKiB();
        m_set = now > 0;
        if (!m_set)
            return;
        rlimit cap = m_was;
        cap.rlim_cur = static_cast<rlim_t>(now + marginKiB) * 1024;
        m_set = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_was); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_was{};
    bool m_set = false;
};
#else
struct AddressSpaceCap {
    explicit AddressSpaceCap(long) {}
    bool set() const { return false; }
};
#endif

} // namespace

class TstGrid final : public QObject {
    Q_OBJECT

private:
    RecordingDesktop m_desktop;

    static std::unique_ptr<ListGrid> shownGrid(ColumnStorePtr rows = makeStore(kRows)) {
        auto grid = std::make_unique<ListGrid>();
        grid->setColumns(gridColumns());
        grid->setData(std::move(rows));
        grid->resize(1000, 400);
        grid->show();
        grid->activateWindow();
        if (!QTest::qWaitForWindowActive(grid.get()))
            qWarning("grid window not active");
        return grid;
    }

    // The open menu's items a user can pick (checked ones marked "*"); picks the named one with
    // Down and Enter, or closes the menu with Esc when it is not among them.
    static QString pickMenuItem(const QString& name) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return QStringLiteral("none");
        if (menu->objectName() != QLatin1String("headerMenu")) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return QStringLiteral("another");
        }
        QStringList items;
        bool offered = false;
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled())
                continue;
            items << a->objectName() + (a->isChecked() ? QStringLiteral("*") : QString());
            offered = offered || a->objectName() == name;
        }
        const auto onIt = [&] { return menu->activeAction() && menu->activeAction()->objectName() == name; };
        for (int i = 0; offered && !onIt() && i <= items.size(); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, onIt() ? Qt::Key_Return : Qt::Key_Escape);
        return items.join(u',');
    }

    // Sort keys, grouped columns (with their order), filter cells and the number of display rows.
    static QString keyboardState(const GridModel& model) {
        const auto keys = [&](const std::vector<int>& columns) {
            QStringList out;
            for (int c : columns)
                out << QString::number(c) + (model.sortOrder(c) == Qt::AscendingOrder ? u'+' : u'-');
            return out.join(u',');
        };
        std::vector<int> sorted;
        for (const GridModel::SortKey& k : model.sortKeys())
            sorted.push_back(k.column);
        QStringList filter;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (!model.filterRowText(c).isEmpty())
                filter << QString::number(c) + u':' + model.filterRowText(c);
        }
        return QStringLiteral("sort=%1 groups=%2 filter=%3 rows=%4")
            .arg(keys(sorted), keys(model.groupedColumns()), filter.join(u','))
            .arg(model.rowCount());
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
        setDesktop(&m_desktop);
    }
    void cleanupTestCase() { setDesktop(nullptr); }
    void init() { m_desktop.errors.clear(); }

    // A column of mostly unique values stops de-duplicating its texts part-way through a
    // fetch, so equal texts may then have different ids: filtering, sorting and grouping
    // must still treat them as one value.
    void mostlyUniqueTextsStillGroupAsOne() {
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("nr_doc"), ColumnKind::Text, 15}});
        Column& col = store->column(0);
        const auto add = [&](const std::string& text) {
            col.append(text.data(), text.size());
            store->commitRow();
        };
        add("dup");
        for (int i = 0; i < 70000; ++i)
            add("u" + std::to_string(i));
        add("dup");
        add("Dup");
        QVERIFY(col.textId(0) != col.textId(70001)); // the dictionary has given up on this column
        GridModel model;
        model.setColumns({{QStringLiteral("nr_doc"), 100}});
        model.setData(store);
        model.setFilterRowText(0, QStringLiteral("DUP"));
        QCOMPARE(model.recordCount(), 3);
        model.setFilterRowText(0, QString());
        model.groupBy(0);
        int dupGroups = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.rowKind(r) == GridModel::RowKind::Group &&
                model.groupText(r).endsWith(QStringLiteral(" : dup")))
                ++dupGroups;
        QCOMPARE(dupGroups, 1);
    }

    // ---- look ----------------------------------------------------------------------------------

    // The colours and the font each kind of row is painted with. Group rows use the content
    // font as it stands, as the workbook writes them: screen and workbook agree.
    void cellLook_data() {
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("displayRow");
        QTest::addColumn<GridCellSelection>("selection");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        const QColor black(Qt::black);
        QTest::newRow("even data row") << false << 4 << GridCellSelection::None << QColor(0xD9EAF7) << black;
        QTest::newRow("odd data row") << false << 5 << GridCellSelection::None << QColor(0xEAF3FB) << black;
        QTest::newRow("group row, even") << true << 0 << GridCellSelection::None << QColor(0xF1EFE2) << black;
        QTest::newRow("group row, odd") << true << 3 << GridCellSelection::None << QColor(0xF1EFE2) << black;
        QTest::newRow("selected, grid focused")
            << false << 1 << GridCellSelection::Focused << QColor(0x316AC5) << QColor(Qt::white);
        QTest::newRow("selected, grid not focused")
            << false << 2 << GridCellSelection::Unfocused << QColor(0xA4C4EB) << black;
    }

    void cellLook() {
        QFETCH(bool, group);
        QFETCH(int, displayRow);
        QFETCH(GridCellSelection, selection);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        const GridTableViewStyleSheetDevExpress sheet;
        QStyleOptionViewItem option;
        option.font = QFont(QStringLiteral("Serif"), 20);
        const GridCellLook look = gridCellLook(sheet, group, displayRow, selection, option);
        QCOMPARE(look.background, background);
        QCOMPARE(look.text, text);
        QCOMPARE(look.font, toFont(*sheet.content.font));
        QVERIFY(!look.font.bold());
        if (group) {
            const SheetStyles book = sheetStyles(sheet, GridTableView::groupIndent());
            QCOMPARE(book.group.font.bold, look.font.bold());
            QCOMPARE(QColor(*book.group.background), look.background);
        }
    }

    // ---- filter row -------------------------------------------------------------------------

    void filterRow_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("equality ignores case") << "articol"
                                               << "tractor" << QList<int>{0, 2};
        QTest::newRow("prefix without % keeps nothing") << "articol"
                                                        << "TRAC" << QList<int>{};
        QTest::newRow("prefix with %") << "articol"
                                       << "trac%" << QList<int>{0, 2, 5};
        QTest::newRow("suffix with %") << "articol"
                                       << "%MARE" << QList<int>{5};
        QTest::newRow("_ is one character") << "articol"
                                            << "_ac" << QList<int>{3, 6};
        QTest::newRow("_ is one character, not one byte") << "articol"
                                                          << "_a" << QList<int>{4};
        QTest::newRow("% over a diacritic") << "articol"
                                            << "sem%toare" << QList<int>{8};
        QTest::newRow("capital Ș matches ș") << "articol"
                                             << "ȘA" << QList<int>{4};
        QTest::newRow("% alone skips nulls") << "articol"
                                             << "%" << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9};
        QTest::newRow("diacritic case in a partner") << "partener"
                                                     << "ȘERBAN srl" << QList<int>{0, 2, 8};
        QTest::newRow("integer by value") << "an"
                                          << "2020" << QList<int>{0, 3, 4, 8};
        QTest::newRow("integer pattern on its text") << "an"
                                                     << "202_" << QList<int>{0, 2, 3, 4, 5, 7, 8};
        QTest::newRow("float with a point") << "cant"
                                            << "2.5" << QList<int>{0, 3};
        QTest::newRow("float with the locale's comma") << "cant"
                                                       << "2,5" << QList<int>{0, 3};
        QTest::newRow("float shown text pattern") << "cant"
                                                  << "%,5" << QList<int>{0, 3};
        QTest::newRow("date in ISO form") << "data_doc"
                                          << "2024-03-01" << QList<int>{0, 2, 5};
        QTest::newRow("date as the grid shows it")
            << "data_doc" << QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat)
            << QList<int>{0, 2, 5};
        QTest::newRow("date pattern") << "data_doc"
                                      << "%.03.2024" << QList<int>{0, 1, 2, 5, 8, 9};
        QTest::newRow("not a date") << "data_doc"
                                    << "abc" << QList<int>{};
    }

    void filterRow() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.setFilterRowText(model.columnIndex(field), text);
        QCOMPARE(sorted(records(model)), expected);
        QCOMPARE(model.recordCount(), expected.size());
        QVERIFY(model.isFilterActive());
        // Filter cells combine: adding an impossible second condition empties the grid.
        model.setFilterRowText(model.columnIndex(QStringLiteral("cod_model")), QStringLiteral("nope"));
        QCOMPARE(model.rowCount(), 0);
        model.clearFilter();
        QCOMPARE(model.rowCount(), static_cast<int>(kRows.size()));
        QVERIFY(!model.isFilterActive());
    }

    void filterRowTypingAndEsc() {
        auto grid = shownGrid();
        FilterRowEdit* edit = grid->view()->filterRowHeader()->filterEdit(0);
        QVERIFY(edit && edit->isVisible());
        QCOMPARE(edit->placeholderText(), QStringLiteral("Click here to define a filter"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("trac"));
        QCOMPARE(grid->model().rowCount(), 0); // applied at each keystroke: no value is "trac"
        QCOMPARE(grid->model().filterRowText(0), QStringLiteral("trac"));
        QVERIFY(edit->placeholderText().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("%"));
        QCOMPARE(grid->model().rowCount(), 3);
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(grid->model().rowCount(), static_cast<int>(kRows.size()));
        QVERIFY(!grid->model().isFilterActive());
        QCOMPARE(edit->placeholderText(), FilterRowHeader::prompt());
        // Tab moves along the filter row in on-screen order.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid->view()->filterRowHeader()->filterEdit(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), grid->view());
    }

    void filterEditorsFollowSections() {
        auto grid = shownGrid();
        FilterRowHeader* header = grid->view()->filterRowHeader();
        header->resizeSection(1, 120);
        QCOMPARE(header->filterEdit(1)->width(), 119);
        QCOMPARE(grid->model().column(1).width, 120); // kept for the export
        QCOMPARE(header->filterEdit(2)->x(), header->sectionViewportPosition(2));
        grid->resize(500, 400);
        grid->view()->horizontalScrollBar()->setValue(100);
        QCOMPARE(header->filterEdit(2)->x(), header->sectionViewportPosition(2));
        QCOMPARE(header->filterEdit(2)->x(), 350 + 120 - 100);
        // Typing in a filter cell keeps the view where it is.
        QTest::keyClicks(header->filterEdit(2), QStringLiteral("agro"));
        QCOMPARE(grid->model().rowCount(), 4);
        QCOMPARE(grid->view()->horizontalScrollBar()->value(), 100);
    }

    // ---- filter builder ---------------------------------------------------------------------

    void builderOperators_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("expected");
        const auto op = [](FilterOperator o) { return static_cast<int>(o); };
        QTest::newRow("= ignores case")
            << "articol" << op(FilterOperator::Equal) << "TRACTOR" << QList<int>{0, 2};
        QTest::newRow("<> keeps nulls")
            << "articol" << op(FilterOperator::NotEqual) << "tractor" << QList<int>{1, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("< text by collation")
            << "articol" << op(FilterOperator::Less) << "t" << QList<int>{1, 3, 4, 8};
        QTest::newRow(">= number") << "an" << op(FilterOperator::GreaterOrEqual) << "2021"
                                   << QList<int>{2, 5, 7};
        QTest::newRow("<= float") << "cant" << op(FilterOperator::LessOrEqual) << "2,5"
                                  << QList<int>{0, 1, 3};
        QTest::newRow("> date") << "data_doc" << op(FilterOperator::Greater) << "01.03.2024"
                                << QList<int>{1, 8, 9};
        QTest::newRow("is null") << "partener" << op(FilterOperator::IsNull) << "" << QList<int>{4};
        QTest::newRow("is null number") << "cant" << op(FilterOperator::IsNull) << "" << QList<int>{4};
        QTest::newRow("is not null date")
            << "data_doc" << op(FilterOperator::IsNotNull) << "" << QList<int>{0, 1, 2, 3, 4, 5, 7, 8, 9};
        QTest::newRow("like") << "articol" << op(FilterOperator::Like) << "t%r" << QList<int>{0, 2};
        QTest::newRow("not like keeps nulls")
            << "articol" << op(FilterOperator::NotLike) << "t%" << QList<int>{1, 3, 4, 7, 8, 9};
        QTest::newRow("contains") << "articol" << op(FilterOperator::Contains) << "AC"
                                  << QList<int>{0, 2, 3, 5, 6};
        QTest::newRow("does not contain")
            << "cod_model" << op(FilterOperator::DoesNotContain) << "-" << QList<int>{7};
        QTest::newRow("begins with") << "partener" << op(FilterOperator::BeginsWith) << "ș"
                                     << QList<int>{0, 2, 8};
        QTest::newRow("ends with") << "articol" << op(FilterOperator::EndsWith) << "RE" << QList<int>{5, 8};
        QTest::newRow("contains on a number's text")
            << "an" << op(FilterOperator::Contains) << "19" << QList<int>{1, 6};
    }

    void builderOperators() {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QList<int>, expected);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.setFilterConditions({{field, static_cast<FilterOperator>(op), value}});
        QCOMPARE(sorted(records(model)), sorted(expected));
    }

    void builderRefusesValuesItCannotCompare() {
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.setFilterConditions({{QStringLiteral("an"), FilterOperator::Greater, QStringLiteral("2020")}});
        QCOMPARE(model.recordCount(), 3);
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            model.setFilterConditions({{QStringLiteral("an"), FilterOperator::Less, QStringLiteral("abc")}}));
        QCOMPARE(model.recordCount(), 3); // the previous filter stands
        QCOMPARE(model.filterConditions().size(), size_t{1});
    }

    void builderDialog() {
        auto grid = shownGrid();
        {
            FilterBuilderDialog dialog(grid->model(), false, grid.get());
            QCOMPARE(dialog.operatorBox(0)->count(), 8); // no text operators in this window
        }
        FilterBuilderDialog dialog(grid->model(), true, grid.get());
        QCOMPARE(dialog.operatorBox(0)->count(), 14);
        dialog.columnBox(0)->setCurrentText(QStringLiteral("articol"));
        dialog.operatorBox(0)->setCurrentText(QStringLiteral("begins with"));
        dialog.valueEdit(0)->setText(QStringLiteral("tr"));
        dialog.addCondition();
        dialog.columnBox(1)->setCurrentText(QStringLiteral("an"));
        dialog.operatorBox(1)->setCurrentText(QStringLiteral(">"));
        dialog.valueEdit(1)->setText(QStringLiteral("2020"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(sorted(records(grid->model())), (QList<int>{2, 5}));
        QCOMPARE(grid->filterBox()->text(), QStringLiteral("articol begins with 'tr' and an > 2020"));
        // A value that cannot be compared keeps the dialog open and shows why.
        FilterBuilderDialog bad(grid->model(), true, grid.get());
        bad.valueEdit(1)->setText(QStringLiteral("x"));
        bad.accept();
        QCOMPARE(bad.result(), int(QDialog::Rejected));
        QCOMPARE(m_desktop.errors.size(), 1);
        QCOMPARE(sorted(records(grid->model())), (QList<int>{2, 5}));
    }

    void filterBoxAppearsWhileFiltered() {
        auto grid = shownGrid();
        QVERIFY(!grid->filterBox()->isVisible());
        grid->view()->filterRowHeader()->filterEdit(0)->setText(QStringLiteral("Tractor"));
        QVERIFY(grid->filterBox()->isVisible());
        QCOMPARE(grid->filterBox()->text(), QStringLiteral("articol = 'Tractor'"));
        QVERIFY(grid->filterBox()->geometry().top() > grid->view()->geometry().top());
        grid->view()->filterRowHeader()->filterEdit(3)->setText(QStringLiteral("20%"));
        QCOMPARE(grid->filterBox()->text(), QStringLiteral("articol = 'Tractor' and an like 20%"));
        auto* clear = grid->filterBox()->findChild<QToolButton*>(QStringLiteral("filterBoxClear"));
        QVERIFY(clear);
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(!grid->filterBox()->isVisible());
        QVERIFY(grid->view()->filterRowHeader()->filterEdit(0)->text().isEmpty()); // the row follows
        QCOMPARE(grid->model().rowCount(), static_cast<int>(kRows.size()));
    }

    // ---- sorting ----------------------------------------------------------------------------

    void headerGestures() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        QHeaderView* header = grid->view()->horizontalHeader();
        using Keys = std::vector<GridModel::SortKey>;
        const auto click = [&](int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, sectionCenter(header, column));
        };
        QVERIFY(model.sortKeys().empty());
        QCOMPARE(records(model), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})); // the query's order
        click(3);
        QCOMPARE(model.sortKeys(), (Keys{{3, Qt::AscendingOrder}}));
        click(3);
        QCOMPARE(model.sortKeys(), (Keys{{3, Qt::DescendingOrder}}));
        click(2, Qt::ShiftModifier);
        QCOMPARE(model.sortKeys(), (Keys{{3, Qt::DescendingOrder}, {2, Qt::AscendingOrder}}));
        click(2, Qt::ShiftModifier);
        QCOMPARE(model.sortKeys(), (Keys{{3, Qt::DescendingOrder}, {2, Qt::DescendingOrder}}));
        click(3, Qt::ControlModifier);
        QCOMPARE(model.sortKeys(), (Keys{{2, Qt::DescendingOrder}}));
        click(3, Qt::ShiftModifier);
        click(0);
        QCOMPARE(model.sortKeys(), (Keys{{0, Qt::AscendingOrder}})); // plain click drops the others
        click(0, Qt::ControlModifier);
        QVERIFY(model.sortKeys().empty());
        QCOMPARE(records(model), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    void sortOrders_data() {
        QTest::addColumn<QList<int>>("keys"); // column, order (0 asc, 1 desc), ...
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("Romanian collation, null first")
            << QList<int>{0, 0} << QList<int>{7, 1, 3, 8, 4, 6, 0, 2, 5, 9};
        QTest::newRow("stable on ties, nulls first")
            << QList<int>{3, 0} << QList<int>{9, 1, 6, 0, 3, 4, 8, 2, 7, 5};
        QTest::newRow("descending: ties keep order, nulls last")
            << QList<int>{3, 1} << QList<int>{5, 2, 7, 0, 3, 4, 8, 1, 6, 9};
        QTest::newRow("two keys") << QList<int>{2, 0, 3, 1} << QList<int>{4, 5, 3, 1, 9, 2, 0, 8, 7, 6};
        QTest::newRow("float") << QList<int>{4, 0} << QList<int>{4, 1, 0, 3, 2, 6, 7, 8, 9, 5};
        QTest::newRow("date") << QList<int>{5, 1} << QList<int>{9, 8, 1, 0, 2, 5, 7, 4, 3, 6};
    }

    void sortOrders() {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, expected);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        std::vector<GridModel::SortKey> sortKeys;
        for (qsizetype i = 0; i < keys.size(); i += 2)
            sortKeys.push_back({keys[i], keys[i + 1] ? Qt::DescendingOrder : Qt::AscendingOrder});
        model.setSortKeys(sortKeys);
        QCOMPARE(records(model), expected);
        // The filter works on the sorted rows and keeps their order.
        model.setFilterRowText(0, QStringLiteral("%a%"));
        QList<int> kept = expected;
        kept.removeIf([](int r) { return r == 7 || r == 1; });
        QCOMPARE(records(model), kept);
    }

    // Text sorts by its collation keys' leading bytes and only then by the rest: the order must
    // still be the locale's own, whatever the texts share, and texts the locale holds equal
    // (a letter written precomposed or with a combining mark) must tie and keep the query's
    // order. Enough texts that the keys are made in two halves and merged.
    void textOrderFollowsTheLocale_data() {
        QTest::addColumn<bool>("romanian");
        QTest::newRow("Romanian") << true;
        QTest::newRow("C locale: code points") << false;
    }

    void textOrderFollowsTheLocale() {
        QFETCH(bool, romanian);
        const QLocale locale = romanian ? QLocale(QLocale::Romanian, QLocale::Romania) : QLocale::c();
        QLocale::setDefault(locale);
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); });
        std::vector<std::string> texts{"ă",
                                       "a\u0306",
                                       "A",
                                       "a",
                                       "â",
                                       "b",
                                       "Ș",
                                       "ș",
                                       "Ş",
                                       "s",
                                       "ț",
                                       "t",
                                       "",
                                       " ",
                                       "-",
                                       "10",
                                       "9",
                                       "😀",
                                       "\uE000",
                                       "Ω",
                                       "Cooperativa Agricolă Bărăgan",
                                       "Cooperativa Agricolă Bărăgan 1",
                                       "Cooperativa Agricolă Bărăgan 10"};
        const std::vector<std::string> tricky = texts;
        texts.insert(texts.end(), tricky.rbegin(), tricky.rend());
        for (int i = 0; i < 70000; ++i) {
            texts.push_back(std::string("Cooperativa Agricolă ") + (i % 3 ? "Bărăgan " : "BĂRĂGAN ") +
                            std::to_string((i * int64_t{7919}) % 70000) + (i % 5 ? "" : "\nlinia a doua"));
        }
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("partener"), ColumnKind::Text, 100}});
        for (const std::string& text : texts) {
            store->column(0).append(text.data(), text.size());
            store->commitRow();
        }
        GridModel model;
        model.setColumns({{QStringLiteral("partener"), 131, true}});
        model.setData(store);
        model.setSortKeys({{0, Qt::AscendingOrder}});
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        const QList<int> order = records(model);
        QCOMPARE(order.size(), qsizetype(texts.size()));
        if (romanian && QSysInfo::productType() == QLatin1String("windows"))
            QSKIP("Qt's collator there is the system's, not ICU's: no reference");
        const QCollator reference(locale); // Qt's own way to the same collation
        const auto compare = [&](const std::string& a, const std::string& b) {
            return romanian ? reference.compare(QString::fromStdString(a), QString::fromStdString(b))
                            : a.compare(b);
        };
        for (qsizetype i = 1; i < order.size(); ++i) {
            const std::string& before = texts[static_cast<size_t>(order[i - 1])];
            const std::string& after = texts[static_cast<size_t>(order[i])];
            const int cmp = compare(before, after);
            if (cmp > 0 || (cmp == 0 && order[i - 1] > order[i]))
                QFAIL(qPrintable(QStringLiteral("row %1 (\"%2\") shows before row %3 (\"%4\")")
                                     .arg(order[i - 1])
                                     .arg(QString::fromStdString(before))
                                     .arg(order[i])
                                     .arg(QString::fromStdString(after))));
        }
    }

    // The first sort of a text column orders most texts by their letters' first-level ranks
    // and leaves only what those cannot tell to the collator. Whatever the texts share, hold or
    // lack, the rows must come out as a plain stable sort by the collator puts them: nulls
    // first ascending and last descending, ties in the query's order.
    void textOrderMatchesTheCollator_data() {
        QTest::addColumn<QStringList>("texts"); // a null QString is a null value
        QTest::addColumn<QString>("locale");
        const QString a5000(5000, u'a');
        QTest::newRow("common prefixes longer than the letters read at once")
            << QStringList{"Cooperativa Agricolă Bărăgan 10",  "Cooperativa Agricolă Bărăgan 1",
                           "Cooperativa Agricolă Bărăgan",     "Cooperativa Agricolă Bărăgan 2",
                           "Cooperativa Agricola Baragan 1",   "Cooperativa Agricolă Bărăgan 1 ",
                           "Cooperativa Agricolă Bărăgan 1-a", "Cooperativa agricolă bărăgan 1",
                           "Cooperativa Agricolă Bărăgan 10a", "Cooperativa Agricolă Bărăgan 10ă",
                           "Cooperativa Agricolă Bărăgan 10â"}
            << QStringLiteral("ro_RO");
        QTest::newRow("same first sixteen or twenty-four letters, then apart")
            << QStringList{"abcdefghijklmnop",
                           "abcdefghijklmnopa",
                           "abcdefghijklmnoP",
                           "abcdefghijklmnopqrstuvwx",
                           "abcdefghijklmnopqrstuvwxy",
                           "abcdefghijklmnopqrstuvwX",
                           "abcdefghijklmnopqrstuvw",
                           "abcdefghijklmnop ",
                           "abcdefghijklmnopă",
                           "abcdefghijklmnoq",
                           "abcdefgh",
                           "abcdefgH"}
            << QStringLiteral("ro_RO");
        QTest::newRow("accents and case: differences of the second and third level")
            << QStringList{"cote", "côte", "coté", "côté",    "Cote", "COTE",   "cotë",
                           "sac",  "Sac",  "SAC",  "Saç",     "șa",   "Șa",     "ŞA",
                           "şa",   "sa",   "ă",    "a\u0306", "Ă",    "A\u0306"}
            << QStringLiteral("ro_RO");
        QTest::newRow("Romanian letters")
            << QStringList{"ș",  "s", "t",  "ț",  "ă",  "a",    "â",    "î",    "i",   "Î",
                           "Â",  "z", "șa", "sz", "ta", "țz",   "ăb",   "az",   "âa",  "ia",
                           "îa", "Ș", "Ț",  "ţ",  "ş",  "Țara", "Tara", "Șase", "Sase"}
            << QStringLiteral("ro_RO");
        QTest::newRow("texts of several lines")
            << QStringList{"Cod A1\nSerie 3\nAn 2020", "Cod A1 Serie 3",    "Cod A1\tSerie 3",
                           "Cod A1\r\nSerie 3",        "Cod A1\n\nSerie 3", "Cod A1\nSerie 3",
                           "Cod a1\nSerie 3",          "Cod A1-Serie 3",    "Cod A1\nserie 3",
                           "Cod A10\nSerie 3",         "Cod A1\fSerie 3",   "Cod A1\vSerie 3"}
            << QStringLiteral("ro_RO");
        QTest::newRow("empty texts and nulls")
            << QStringList{"", QString(), " ", "a", "", QString(), "A", "  ", QString()}
            << QStringLiteral("ro_RO");
        QTest::newRow("very long texts") << QStringList{a5000 + "b",
                                                        a5000 + "a",
                                                        a5000,
                                                        a5000 + "ă",
                                                        a5000.left(3000) + "Ă",
                                                        a5000 + "A",
                                                        a5000.left(4999) + "b",
                                                        a5000 + "a" + a5000,
                                                        a5000 + "a" + a5000 + "b"}
                                         << QStringLiteral("ro_RO");
        QTest::newRow("letters without rank among letters with one")
            << QStringList{"l·l",     "ll", "la",       "l·a",      "l·", "l.l",    "lm", "naïve",    "naive",
                           "日本",    "😀",  "ß",        "ss",       "st", "æ",      "ae", "a\u00ADb", "ab",
                           "a\u0301", "á",  "a\u0001b", "a\uFFFDb", "Ω",  "\uE000", "ǅ",  "dž"}
            << QStringLiteral("ro_RO");
        QTest::newRow("punctuation, digits and spaces")
            << QStringList{"a-b", "a b", "ab", "a_b", "a–b", "„a”",      "\"a\"", "10", "9",
                           "1 0", "€5",  "$5", "1.5", "1,5", "a\u00A0b", "a\tb",  "#",  "%"}
            << QStringLiteral("ro_RO");
        QTest::newRow("Czech: \"ch\" a letter of its own, after \"h\"")
            << QStringList{"ch", "h", "ci", "cg", "chata", "hrad", "cizí", "Ch", "CH", "c", "cha", "i"}
            << QStringLiteral("cs_CZ");
    }

    // A model code of three lines is sorted by its letters' ranks like a text of one line, not
    // by a collation key for each of ten million of them.
    void lineBreaksHaveRanks() {
        const Collation collation{QLocale(QLocale::Romanian, QLocale::Romania)};
        std::array<uint64_t, 3> words{};
        QVERIFY(collation.ranks("Cod 9E3779B1\nSerie 5\nAn 2021", words) != Collation::npos);
        QVERIFY(collation.ranks("Cod\t9E3779B1\r\n\f\v", words) != Collation::npos);
    }

    void textOrderMatchesTheCollator() {
        QFETCH(QStringList, texts);
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); });
        QStringList rows = texts; // twice, the second time backwards: ties must keep their order
        for (auto it = texts.crbegin(); it != texts.crend(); ++it)
            rows << *it;
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 0}});
        std::vector<std::string> utf8;
        for (const QString& text : rows) {
            utf8.push_back(text.toStdString());
            if (text.isNull())
                store->column(0).append(nullptr, 0);
            else
                store->column(0).append(utf8.back().data(), utf8.back().size());
            store->commitRow();
        }
        GridModel model;
        model.setColumns({{QStringLiteral("articol"), 350, true}});
        model.setData(store);
        model.setSortKeys({{0, Qt::AscendingOrder}});
        QCOMPARE(records(model), collatorOrder(rows, utf8, Qt::AscendingOrder));
        model.setSortKeys({{0, Qt::DescendingOrder}});
        QCOMPARE(records(model), collatorOrder(rows, utf8, Qt::DescendingOrder));
    }

    // Many texts from a few letters behind a few long prefixes, so that the letters read at once
    // tie again and again, sorted on two threads beside the window thread; some hold letters
    // without a rank (a combining mark, "ß", an emoji), in a share that keeps them the exception
    // or makes them the rule.
    void textOrderOfManyTiedTextsMatchesTheCollator_data() {
        QTest::addColumn<bool>("romanian");
        QTest::addColumn<int>("unrankedPerMille");
        QTest::newRow("Romanian, letters with ranks") << true << 0;
        QTest::newRow("Romanian, some letters without rank") << true << 20;
        QTest::newRow("Romanian, mostly letters without rank") << true << 600;
        QTest::newRow("C locale") << false << 20;
    }

    void textOrderOfManyTiedTextsMatchesTheCollator() {
        QFETCH(bool, romanian);
        QFETCH(int, unrankedPerMille);
        const QLocale locale = romanian ? QLocale(QLocale::Romanian, QLocale::Romania) : QLocale::c();
        QLocale::setDefault(locale);
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); });
        const std::vector<std::string> prefixes{"", "Cooperativa Agricolă Bărăgan ",
                                                "SC Țesătoria Ștefănești SRL ",
                                                "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
        const std::vector<std::string> letters{"a", "ă", "â", "A", "Ă", "s", "ș",
                                               "ş", "Ș", "t", "ț", " ", "-", "1"};
        const std::vector<std::string> unranked{"a\u0306", "ß", "😀", "\u00AD"};
        uint32_t seed = 2024;
        const auto next = [&seed](uint32_t below) {
            seed = seed * 1103515245U + 12345U;
            return (seed >> 8) % below;
        };
        QStringList rows;
        std::vector<std::string> utf8;
        for (int i = 0; i < 200000; ++i) {
            if (next(100) == 0) {
                rows << QString();
                utf8.emplace_back();
                continue;
            }
            std::string text = prefixes[next(static_cast<uint32_t>(prefixes.size()))];
            const uint32_t length = next(12);
            const uint32_t odd =
                next(1000) < static_cast<uint32_t>(unrankedPerMille) ? next(length + 1) : ~0U;
            for (uint32_t l = 0; l <= length; ++l) {
                if (l == odd)
                    text += unranked[next(static_cast<uint32_t>(unranked.size()))];
                if (l < length)
                    text += letters[next(static_cast<uint32_t>(letters.size()))];
            }
            rows << QString::fromStdString(text);
            utf8.push_back(std::move(text));
        }
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("partener"), ColumnKind::Text, 0}});
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const std::string& text = utf8[static_cast<size_t>(r)];
            store->column(0).append(rows[r].isNull() ? nullptr : text.data(), text.size());
            store->commitRow();
        }
        GridModel model;
        model.setColumns({{QStringLiteral("partener"), 131, true}});
        model.setData(store);
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            model.setSortKeys({{0, order}});
            QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
            const QList<int> shown = records(model);
            const QList<int> expected = collatorOrder(rows, utf8, order);
            QCOMPARE(shown.size(), expected.size());
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (shown[i] != expected[i])
                    QFAIL(qPrintable(
                        QStringLiteral("position %1 shows row %2 (\"%3\"), the collator puts row %4 (\"%5\")")
                            .arg(i)
                            .arg(shown[i])
                            .arg(rows[shown[i]])
                            .arg(expected[i])
                            .arg(rows[expected[i]])));
            }
        }
    }

    // A large sort, grouping, filter pass or opening of groups runs beside the window thread:
    // until it is ready the model shows the rows it showed (and reads them safely), then exactly
    // what doing it at once shows.
    void backgroundDerivingShowsTheSameRows() {
        GridModel now, later;
        for (GridModel* m : {&now, &later}) {
            m->setColumns(gridColumns());
            m->setData(makeStore(kRows));
        }
        later.setBackgroundRows(1);
        later.setBackgroundPassRows(1);
        const auto step = [&](const std::function<void(GridModel&)>& action) {
            action(now);
            const QList<int> before = records(later);
            action(later);
            QVERIFY(later.deriving());
            QCOMPARE(records(later), before);
            for (int row = 0; row < later.rowCount(); ++row) {
                QVERIFY(later.rowLevel(row) >= 0);
                later.groupText(row);
                later.displayText(row, 0);
            }
            QTRY_VERIFY(!later.deriving());
            QCOMPARE(later.rowCount(), now.rowCount());
            QCOMPARE(records(later), records(now));
            for (int row = 0; row < later.rowCount(); ++row)
                QCOMPARE(later.groupText(row), now.groupText(row));
        };
        step([](GridModel& m) { m.sortClick(0, Qt::NoModifier); });
        step([](GridModel& m) {
            m.groupBy(2); // and a second change while the first is under way
            m.expandAll();
        });
        step([](GridModel& m) { m.sortClick(3, Qt::ShiftModifier); });
        step([](GridModel& m) { m.setFilterRowText(0, QStringLiteral("t%")); });
        step([](GridModel& m) { m.collapseAll(); });
        step([](GridModel& m) { m.setExpanded(0, true); });
        step([](GridModel& m) { m.clearFilter(); });
        step([](GridModel& m) { m.ungroup(2); });
    }

    void changesDuringABackgroundSort_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("cancels");
        QTest::newRow("another sort") << "sort"
                                      << "sort" << true;
        QTest::newRow("a grouping") << "sort"
                                    << "group" << true;
        QTest::newRow("a filter keystroke") << "sort"
                                            << "filter" << false;
        QTest::newRow("the sort taken back") << "sort"
                                             << "back" << true;
        // a pass over very many rows runs beside the window thread too; a newer keystroke
        // makes it stale at once
        QTest::newRow("a filter pass, another keystroke") << "filter"
                                                          << "filter" << true;
        QTest::newRow("a filter pass, then a sort") << "filter"
                                                    << "sort" << true;
        QTest::newRow("a filter pass, then Clear the filter") << "filter"
                                                              << "clear" << true;
    }

    // A change made while a sort runs beside the window thread cancels that work when it makes
    // it stale, and lets it run when it only changes what follows the sort; either way the rows
    // that then show are those of the latest choice, as a model that did it all at once shows.
    void changesDuringABackgroundSort() {
        QFETCH(QString, first);
        QFETCH(QString, change);
        QFETCH(bool, cancels);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.setBackgroundRows(1);
        model.setBackgroundPassRows(first == QLatin1String("filter") ? 1 : 1000000);
        std::atomic<int> started{0};
        std::atomic<bool> sawCancel{false};
        model.setDerivationHook([&, waitMs = cancels ? 30000 : 300] {
            if (started++ > 0)
                return;
            for (int waited = 0; waited < waitMs; waited += 10) {
                try {
                    stopIfCancelled();
                } catch (const TaskCancelled&) {
                    sawCancel = true;
                    throw;
                }
                QThread::msleep(10);
            }
        });
        const std::function<void(GridModel&)> changes[] = {
            [&](GridModel& m) {
                if (first == QLatin1String("filter"))
                    m.setFilterRowText(0, QStringLiteral("t%"));
                else
                    m.sortClick(0, Qt::NoModifier);
            },
            [&](GridModel& m) {
                if (change == QLatin1String("sort"))
                    m.sortClick(3, Qt::NoModifier);
                else if (change == QLatin1String("group"))
                    m.groupBy(2);
                else if (change == QLatin1String("filter"))
                    m.setFilterRowText(2, QStringLiteral("agro"));
                else if (change == QLatin1String("clear"))
                    m.clearFilter();
                else
                    m.sortClick(0, Qt::ControlModifier);
            }};
        const QList<int> before = records(model);
        for (const auto& c : changes)
            c(model);
        QVERIFY(model.deriving());
        QCOMPARE(records(model), before); // untouched until the new rows are made
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 10000);
        QCOMPARE(bool(sawCancel), cancels);
        GridModel now;
        now.setColumns(gridColumns());
        now.setData(makeStore(kRows));
        for (const auto& c : changes)
            c(now);
        QCOMPARE(records(model), records(now));
        QCOMPARE(model.rowCount(), now.rowCount());
    }

    void failedDerivationLeavesNoHiddenFilter_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("filter row") << "filter row";
        QTest::newRow("filter builder") << "builder";
        QTest::newRow("clear the filter") << "clear";
    }

    // A filter changed while a sort runs beside the window thread, then the sort fails: the
    // choice goes back to what the rows show, and no part of the dropped filter stays in force
    // for the next change: the filter row, the filter box's text and the rows agree.
    void failedDerivationLeavesNoHiddenFilter() {
        QFETCH(QString, change);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setBackgroundRows(1);
        if (change == QLatin1String("clear"))
            model.setFilterRowText(0, QStringLiteral("tractor"));
        bool failed = false;
        model.setDerivationHook([&failed] {
            if (!std::exchange(failed, true))
                throw AppError(QStringLiteral("Out of memory"));
        });
        model.sortClick(1, Qt::NoModifier);
        QVERIFY(model.deriving());
        if (change == QLatin1String("filter row"))
            model.setFilterRowText(0, QStringLiteral("tractor"));
        else if (change == QLatin1String("builder"))
            model.setFilterConditions(
                {{QStringLiteral("partener"), FilterOperator::Equal, QStringLiteral("Zeta")}});
        else
            model.clearFilter();
        QTRY_VERIFY(!model.deriving());
        QCOMPARE(m_desktop.errors, QStringList{QStringLiteral("Out of memory.")});
        model.setFilterRowText(3, QStringLiteral("2021")); // the next change, at once
        QTRY_VERIFY(!model.deriving());

        GridModel expected; // the same choice made on a model that never failed
        expected.setColumns(gridColumns());
        expected.setData(makeStore(kRows));
        for (int c = 0; c < model.columnCount(); ++c)
            expected.setFilterRowText(c, model.filterRowText(c));
        expected.setFilterConditions(model.filterConditions());
        QCOMPARE(records(model), records(expected));
        QCOMPARE(grid->filterBox()->text(), expected.filterDescription());
        for (int c = 0; c < model.columnCount(); ++c)
            QCOMPARE(grid->view()->filterRowHeader()->filterEdit(c)->text(), model.filterRowText(c));
    }

    void gotoBookmarkIntoClosedGroups_data() {
        QTest::addColumn<QString>("beside");
        QTest::newRow("at once") << "";
        QTest::newRow("during a background sort") << "sort";
        QTest::newRow("its groups opened beside the window thread") << "pass";
    }

    // Go to bookmark opens the groups that hold the bookmarked record and gives it the focus,
    // whether that is done at once, after a sort under way, or beside the window thread.
    void gotoBookmarkIntoClosedGroups() {
        QFETCH(QString, beside);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.groupBy(2); // partener
        model.expandAll();
        int row = 0;
        while (row < model.rowCount() && model.displayText(row, 0) != QStringLiteral("Zar"))
            ++row;
        QVERIFY(row < model.rowCount());
        model.setFocusedRow(row);
        model.saveBookmark();
        const int bookmarked = model.record(row);
        model.collapseAll();
        model.setFocusedRow(0);
        if (beside == QLatin1String("sort")) {
            model.setBackgroundRows(1);
            model.sortClick(0, Qt::NoModifier);
            QVERIFY(model.deriving());
        } else if (beside == QLatin1String("pass")) {
            model.setBackgroundPassRows(1);
        }
        const QList<int> before = records(model);
        QVERIFY(model.gotoBookmark());
        QCOMPARE(model.deriving(), !beside.isEmpty());
        if (model.deriving())
            QCOMPARE(records(model), before); // until the rows with its groups opened show
        QTRY_VERIFY(!model.deriving());
        QCOMPARE(model.rowKind(model.focusedRow()), GridModel::RowKind::Data);
        QCOMPARE(model.record(model.focusedRow()), bookmarked);
    }

    // ---- grouping ---------------------------------------------------------------------------

    void grouping() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        QHeaderView* header = grid->view()->horizontalHeader();
        drop(grid->groupByBox(), GridColumnDrag{&model, 2, false}, QPoint(20, 10));
        QCOMPARE(model.groupedColumns(), std::vector<int>{2});
        QVERIFY(header->isSectionHidden(2)); // the column leaves the headers
        QVERIFY(!grid->view()->filterRowHeader()->filterEdit(2)->isVisible());
        QCOMPARE(model.shownColumns(), (std::vector<int>{0, 1, 3, 4, 5}));
        // Collapsed at first: one row per partner, in collation order, the null group first.
        QCOMPARE(model.rowCount(), 5);
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.rowKind(row), GridModel::RowKind::Group);
            QCOMPARE(model.rowLevel(row), 0);
            texts << model.groupText(row);
        }
        QCOMPARE(texts, (QStringList{"partener : ", "partener : Agro", "partener : șerban srl",
                                     "partener : Șerban SRL", "partener : Zeta"}));
        model.setExpanded(1, true);
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(records(model), (QList<int>{1, 3, 5, 9}));
        QCOMPARE(model.rowLevel(2), 1);
        model.setFocusedRow(1);
        QTest::keyClick(grid->view(), Qt::Key_Minus); // on the focused group row
        QCOMPARE(model.rowCount(), 5);
        model.expandAll();
        QCOMPARE(model.rowCount(), 15);
        QCOMPARE(records(model), (QList<int>{4, 1, 3, 5, 9, 2, 0, 8, 6, 7}));

        // A second level, dropped after the first.
        drop(grid->groupByBox(), GridColumnDrag{&model, 3, false},
             QPoint(grid->groupByBox()->width() - 5, 10));
        QCOMPARE(model.groupedColumns(), (std::vector<int>{2, 3}));
        model.expandAll();
        QCOMPARE(model.rowLevel(1), 1);
        QCOMPARE(model.groupText(1), QStringLiteral("an : 2020"));
        QCOMPARE(model.rowLevel(2), 2);
        QVERIFY(header->isSectionHidden(3));

        // Dragged back onto the headers: ungrouped, shown where it was dropped.
        drop(header->viewport(), GridColumnDrag{&model, 2, true}, QPoint(2, 5));
        QCOMPARE(model.groupedColumns(), std::vector<int>{3});
        QVERIFY(!header->isSectionHidden(2));
        QCOMPARE(header->visualIndex(2), 0);
        QCOMPARE(model.visualOrder().front(), 2);
        model.ungroup(3);
        QVERIFY(model.groupedColumns().empty());
        QCOMPARE(model.rowCount(), static_cast<int>(kRows.size()));
        QVERIFY(!header->isSectionHidden(3));
    }

    void groupRowsPaintAsOneBand() {
        auto grid = shownGrid();
        grid->model().groupBy(2);
        GridTableView* view = grid->view();
        const QRect band = view->groupBand(0);
        const int last = grid->model().shownColumns().back();
        QCOMPARE(band.left(), view->columnViewportPosition(0));
        QCOMPARE(band.right(), view->columnViewportPosition(last) + view->columnWidth(last) - 1);
        // The glyph toggles the group.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->expandGlyphRect(1).center());
        QVERIFY(grid->model().isExpanded(1));
        QCOMPARE(grid->model().rowCount(), 9);
    }

    // ---- keyboard ------------------------------------------------------------------------------

    // Every grid gesture from the keyboard. A row's steps, in order: "cell:R,C" focuses a cell,
    // "group:C" and "sort:C" / "shiftsort:C" set the grid up as a drop or a header click would,
    // "type:T" types into the focused widget, "header:C" right-clicks a header, "menu:NAME"
    // picks an item of the open menu with Down and Enter, anything else is a key sequence
    // pressed on the focused widget. The end state says what the model and the focus became.
    void keyboardPaths_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        const QString view = QStringLiteral("cxGrid1DBTableView1");
        const auto row = [](const char* name, QStringList steps, const QString& state) {
            QTest::newRow(name) << steps << state;
        };
        row("Menu key, Sort ascending", {"cell:0,3", "Menu", "menu:sortAscending"},
            "sort=3+ groups= filter= rows=10 menu=sortAscending,sortDescending,groupByColumn focus=" + view);
        row("Shift+F10, Sort descending on a sorted column",
            {"sort:2", "cell:0,2", "Shift+F10", "menu:sortDescending"},
            "sort=2- groups= filter= rows=10 menu=sortAscending*,sortDescending,clearSorting,groupByColumn "
            "focus=" +
                view);
        row("Sort ascending drops the other columns' sort",
            {"sort:3", "shiftsort:2", "cell:0,0", "Menu", "menu:sortAscending"},
            "sort=0+ groups= filter= rows=10 menu=sortAscending,sortDescending,addSortAscending,"
            "addSortDescending,groupByColumn focus=" +
                view);
        row("Add to sort: a second column, as Shift+click",
            {"cell:0,3", "Menu", "menu:sortAscending", "cell:0,0", "Menu", "menu:addSortDescending"},
            "sort=3+,0- groups= filter= rows=10 menu=sortAscending,sortDescending,addSortAscending,"
            "addSortDescending,groupByColumn focus=" +
                view);
        row("Add to sort on a sorted column turns it in its place",
            {"sort:3", "shiftsort:2", "cell:0,3", "Menu", "menu:addSortDescending"},
            "sort=3-,2+ groups= filter= rows=10 menu=sortAscending*,sortDescending,addSortAscending,"
            "addSortDescending,clearSorting,groupByColumn focus=" +
                view);
        row("Clear sorting leaves the other columns' sort",
            {"sort:3", "shiftsort:2", "cell:0,3", "Menu", "menu:clearSorting"},
            "sort=2+ groups= filter= rows=10 menu=sortAscending*,sortDescending,addSortAscending,"
            "addSortDescending,clearSorting,groupByColumn focus=" +
                view);
        row("Clear sorting is not offered on an unsorted column", {"cell:0,1", "Menu", "menu:clearSorting"},
            "sort= groups= filter= rows=10 menu=sortAscending,sortDescending,groupByColumn focus=" + view);
        row("Group by this column", {"cell:0,2", "Menu", "menu:groupByColumn"},
            "sort= groups=2+ filter= rows=5 menu=sortAscending,sortDescending,groupByColumn focus=" + view);
        row("without a focused cell, the first column shown", {"nocell", "Menu", "menu:sortDescending"},
            "sort=0- groups= filter= rows=10 menu=sortAscending,sortDescending,groupByColumn focus=" + view);
        row("right click on a header", {"header:4", "menu:sortDescending"},
            "sort=4- groups= filter= rows=10 menu=sortAscending,sortDescending,groupByColumn focus=" + view);
        row("group-by box: Right, then the group's order",
            {"group:2", "group:3", "Shift+Tab", "Right", "Menu", "menu:sortDescending"},
            "sort= groups=2+,3- filter= rows=5 menu=sortAscending*,sortDescending,ungroup focus=groupByBox");
        row("group-by box: Space toggles the group's order", {"group:2", "Shift+Tab", "Space"},
            "sort= groups=2- filter= rows=5 menu= focus=groupByBox");
        row("Ungroup from the group-by box", {"group:2", "Shift+Tab", "Shift+F10", "menu:ungroup"},
            "sort= groups= filter= rows=10 menu=sortAscending*,sortDescending,ungroup focus=" + view);
        row("Delete in the group-by box ungroups",
            {"group:2", "group:3", "Shift+Tab", "Right", "Left", "Del"},
            "sort= groups=3+ filter= rows=5 menu= focus=groupByBox");
        row("Ctrl+Up goes to the focused column's filter cell", {"cell:0,4", "Ctrl+Up"},
            "sort= groups= filter= rows=10 menu= focus=filterRowEdit4");
        row("Ctrl+Up into the filter row, type, Down back", {"cell:0,0", "Ctrl+Up", "type:trac%", "Down"},
            "sort= groups= filter=0:trac% rows=3 menu= focus=" + view);
        row("Enter back", {"cell:0,2", "Ctrl+Up", "type:agro", "Return"},
            "sort= groups= filter=2:agro rows=4 menu= focus=" + view);
        row("Shift+F10 in a filter cell opens the cell's own menu",
            {"cell:0,3", "Ctrl+Up", "Shift+F10", "menu:sortAscending"},
            "sort= groups= filter= rows=10 menu=another focus=filterRowEdit3");
        row("Esc clears the cell", {"cell:0,0", "Ctrl+Up", "type:x", "Esc"},
            "sort= groups= filter= rows=10 menu= focus=filterRowEdit0");
        row("Esc back", {"cell:0,0", "Ctrl+Up", "type:x", "Esc", "Esc"},
            "sort= groups= filter= rows=10 menu= focus=" + view);
        row("Right opens a group", {"group:2", "cell:1,0", "Right"},
            "sort= groups=2+ filter= rows=9 menu= focus=" + view);
        row("Left closes it", {"group:2", "cell:1,0", "Right", "Left"},
            "sort= groups=2+ filter= rows=5 menu= focus=" + view);
        // Agro holds four years of one unit each: its group, four year groups and four units.
        row("* opens every group below", {"group:2", "group:3", "cell:1,0", "*"},
            "sort= groups=2+,3+ filter= rows=13 menu= focus=" + view);
        row("keypad * on a nested group opens that one",
            {"group:2", "group:3", "cell:1,0", "Right", "cell:3,0", "Num+*"},
            "sort= groups=2+,3+ filter= rows=10 menu= focus=" + view);
    }

    void keyboardPaths() {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        view->setFocus(Qt::OtherFocusReason);
        QString menuItems;
        for (const QString& step : steps) {
            const QString arg = step.section(u':', 1);
            if (step == u"nocell") {
                view->selectionModel()->clearCurrentIndex();
            } else if (step.startsWith(u"cell:")) {
                view->setCurrentIndex(
                    view->model()->index(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt()));
            } else if (step.startsWith(u"group:")) {
                model.groupBy(arg.toInt());
            } else if (step.startsWith(u"sort:") || step.startsWith(u"shiftsort:")) {
                model.sortClick(arg.toInt(), step.startsWith(u"shift") ? Qt::ShiftModifier : Qt::NoModifier);
            } else if (step.startsWith(u"type:")) {
                QTest::keyClicks(QApplication::focusWidget(), arg);
            } else if (step.startsWith(u"header:")) {
                QHeaderView* header = view->horizontalHeader();
                const QPoint at = sectionCenter(header, arg.toInt());
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(header->viewport(), &event);
            } else if (step.startsWith(u"menu:")) {
                menuItems = pickMenuItem(arg);
            } else {
                const QKeyCombination key = QKeySequence::fromString(step)[0];
                QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            }
        }
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(keyboardState(model) + QStringLiteral(" menu=") + menuItems + QStringLiteral(" focus=") +
                     QApplication::focusWidget()->objectName(),
                 state);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // The view places rows by arithmetic on the top row: keys, clicks and the scroll bar must
    // land on the rows they name, far from the top as near it. A row's steps: "move:C,V" moves
    // grid column C to visual place V, "top:R" scrolls row R to the top, "click:R" and
    // "shiftclick:R" click column 0 of row R, "indicator:R" and "shiftindicator:R" the row
    // indicator beside it, anything else is a key sequence on the view.
    void rowsByKeyAndMouse_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        const auto row = [](const char* name, QStringList steps, const QString& state) {
            QTest::newRow(name) << steps << state;
        };
        // 1000 rows; {...} is a sum of numbers and p, the whole rows a page holds
        row("Down", {"Down"}, "focus=1,0 selected=1-1 top=0");
        row("Page Down moves a page", {"PgDown"}, "focus={p},0 selected={p}-{p} top=1");
        row("Page Up from the third page", {"PgDown", "PgDown", "PgUp"},
            "focus={p},0 selected={p}-{p} top={p}");
        row("Ctrl+End: the last row, scrolled to", {"Ctrl+End"}, "focus=999,5 selected=999-999 top={1000-p}");
        row("Ctrl+Home back", {"Ctrl+End", "Ctrl+Home"}, "focus=0,0 selected=0-0 top=0");
        row("Shift+Page Down selects a page", {"Shift+PgDown"}, "focus={p},0 selected=0-{p} top=1");
        row("Shift+Down extends the rows selected", {"Down", "Shift+Down", "Shift+Down"},
            "focus=3,0 selected=1-3 top=0");
        row("Shift+Ctrl+End selects to the last row, as one range", {"Down", "Shift+Ctrl+End"},
            "focus=999,5 selected=1-999 top={1000-p}");
        row("Shift+Ctrl+Home back to the first", {"top:500", "click:503", "Shift+Ctrl+Home"},
            "focus=0,0 selected=0-503 top=0");
        row("Ctrl+A selects every row", {"Ctrl+A"}, "focus=0,0 selected=0-999 top=0");
        row("a letter neither moves nor searches", {"T", "Z"}, "focus=0,0 selected=0-0 top=0");
        row("Right and Left follow the columns' places", {"move:4,0", "Left", "Right", "Right"},
            "focus=0,1 selected=0-0 top=0");
        row("Left from a moved first column stays", {"move:4,0", "Left", "Left"},
            "focus=0,4 selected=0-0 top=0");
        row("End goes to the last column shown", {"End"}, "focus=0,5 selected=0-0 top=0");
        row("a click far down picks the row under it", {"top:500", "click:503"},
            "focus=503,0 selected=503-503 top=500");
        row("Shift+click extends from the clicked row", {"top:500", "click:503", "shiftclick:510"},
            "focus=510,0 selected=503-510 top=500");
        row("a click on the row indicator picks its row", {"top:500", "indicator:505"},
            "focus=505,0 selected=505-505 top=500");
        row("Shift+click on the indicator extends", {"top:500", "click:503", "shiftindicator:507"},
            "focus=507,0 selected=503-507 top=500");
        row("Down at the bottom of the page scrolls by one", {"top:500", "click:{500+p-1}", "Down"},
            "focus={500+p},0 selected={500+p}-{500+p} top=501");
    }

    // "{1000-p}" with p = 16 is "984".
    static QString withPage(QString text, int page) {
        static const QRegularExpression sum(QStringLiteral("\\{([^}]*)\\}"));
        static const QRegularExpression term(QStringLiteral("([+-]?)(\\d+|p)"));
        for (QRegularExpressionMatch m = sum.match(text); m.hasMatch(); m = sum.match(text)) {
            int total = 0;
            for (const QRegularExpressionMatch& t : term.globalMatch(m.captured(1))) {
                const int value = t.captured(2) == u"p" ? page : t.captured(2).toInt();
                total += t.captured(1) == u"-" ? -value : value;
            }
            text.replace(m.capturedStart(), m.capturedLength(), QString::number(total));
        }
        return text;
    }

    void rowsByKeyAndMouse() {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        auto grid = shownGrid(repeatedRows(1000));
        GridTableView* view = grid->view();
        view->setFocus(Qt::OtherFocusReason);
        view->selectionModel()->setCurrentIndex(
            view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        for (const QString& step : steps) {
            const QString arg = withPage(step.section(u':', 1), view->pageRows());
            const auto at = [&] {
                return QPoint(20, view->rowViewportPosition(arg.toInt()) + view->rowHeight() / 2);
            };
            if (step.startsWith(u"move:"))
                grid->model().moveColumn(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt());
            else if (step.startsWith(u"top:"))
                view->verticalScrollBar()->setValue(arg.toInt());
            else if (step.startsWith(u"click:"))
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at());
            else if (step.startsWith(u"shiftclick:"))
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at());
            else if (step.startsWith(u"indicator:") || step.startsWith(u"shiftindicator:"))
                QTest::mouseClick(view->rowIndicator(), Qt::LeftButton,
                                  step.startsWith(u"shift") ? Qt::ShiftModifier : Qt::NoModifier,
                                  QPoint(5, at().y()));
            else {
                const QKeyCombination key = QKeySequence::fromString(step)[0];
                QTest::keyClick(view, key.key(), key.keyboardModifiers());
            }
        }
        const QItemSelection selection = view->selectionModel()->selection();
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection.front().left(), 0);
        QCOMPARE(selection.front().right(), view->model()->columnCount() - 1);
        QCOMPARE(QStringLiteral("focus=%1,%2 selected=%3-%4 top=%5")
                     .arg(grid->model().focusedRow())
                     .arg(view->currentIndex().column())
                     .arg(selection.front().top())
                     .arg(selection.front().bottom())
                     .arg(view->topRow()),
                 withPage(state, view->pageRows()));
        // the cell the view says is focused is where a click on it lands
        const QRect focused = view->visualRect(view->currentIndex());
        QCOMPARE(view->indexAt(focused.center()), view->currentIndex());
        QCOMPARE(view->rowAt(focused.center().y()), grid->model().focusedRow());
    }

    // The indicator draws its arrow on the focused row wherever the rows are scrolled, and the
    // view's empty area below the last row.
    void rowIndicatorMarksTheFocusedRow() {
        auto grid = shownGrid(repeatedRows(100));
        GridTableView* view = grid->view();
        RowIndicator* indicator = view->rowIndicator();
        QCOMPARE(indicator->geometry().top(), view->viewport()->geometry().top());
        QCOMPARE(indicator->geometry().right() + 1, view->viewport()->geometry().left());
        const auto arrowAt = [&](int row) {
            const QImage image = indicator->grab().toImage();
            const QPoint mid(indicator->width() / 2 - 1,
                             view->rowViewportPosition(row) + view->rowHeight() / 2);
            return image.pixelColor(mid) == QColor(Qt::black);
        };
        grid->model().setFocusedRow(60);
        QVERIFY(view->topRow() > 0);
        QVERIFY(arrowAt(60));
        QVERIFY(!arrowAt(59));
        QTest::keyClick(view, Qt::Key_Up);
        QVERIFY(arrowAt(59));
        QVERIFY(!arrowAt(60));
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(arrowAt(99));
        grid->setData(makeStore({kRows[0], kRows[1]}));
        const QImage image = indicator->grab().toImage();
        const GridTableViewStyleSheetDevExpress sheet;
        QCOMPARE(image.pixelColor(2, view->rowHeight() * 3), QColor(*sheet.background.color));
        QCOMPARE(image.pixelColor(2, 2), QColor(*sheet.indicator.color));
    }

    // However far down the rows are scrolled, a paint asks for the cells under the painted area
    // alone: a strip at the bottom, below the last row, asks for none.
    void paintTouchesOnlyTheRowsOnScreen_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("strip");
        QTest::newRow("the whole viewport, at the top") << 0 << false;
        QTest::newRow("the whole viewport, at the end") << 5000 << false;
        QTest::newRow("the strip below the last row") << 5000 << true;
    }

    void paintTouchesOnlyTheRowsOnScreen() {
        QFETCH(int, top);
        QFETCH(bool, strip);
        auto grid = shownGrid(repeatedRows(5000));
        GridTableView* view = grid->view();
        view->verticalScrollBar()->setValue(top);
        QCoreApplication::processEvents();
        QSet<int> painted;
        class Counting final : public QStyledItemDelegate {
        public:
            explicit Counting(QSet<int>& rows)
                : m_rows(rows) {}
            void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex& index) const override {
                m_rows.insert(index.row());
            }

        private:
            QSet<int>& m_rows;
        } counting(painted);
        QAbstractItemDelegate* own = view->itemDelegate();
        view->setItemDelegate(&counting);
        QCoreApplication::processEvents(); // the paint the new delegate asked for
        painted.clear();
        const int below = (view->rowAt(view->viewport()->height() - 1) < 0 ? view->viewport()->height() - 1
                                                                           : view->viewport()->height());
        const QRect area = strip ? QRect(0, below, view->viewport()->width(), 1) : view->viewport()->rect();
        // rendered as a paint event of that area alone
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        if (!strip || below < view->viewport()->height())
            view->viewport()->render(&image, QPoint(), QRegion(area));
        view->setItemDelegate(own);
        for (int row : std::as_const(painted))
            QVERIFY2(view->rowViewportPosition(row) + view->rowHeight() > area.top() &&
                         view->rowViewportPosition(row) <= area.bottom(),
                     qPrintable(QStringLiteral("row %1 painted").arg(row)));
        QVERIFY(strip ? painted.isEmpty() : painted.size() >= view->pageRows());
    }

    // A double click on a header's edge fits the column to its header and the cells on screen.
    void headerEdgeFitsTheColumn() {
        auto grid = shownGrid();
        GridTableView* view = grid->view();
        FilterRowHeader* header = view->filterRowHeader();
        QCOMPARE(header->sectionSize(0), 350);
        const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                          header->headerHeight() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
        const int widest = QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("Semănătoare"));
        QVERIFY2(header->sectionSize(0) < 350 && header->sectionSize(0) > widest,
                 qPrintable(QString::number(header->sectionSize(0))));
        QCOMPARE(grid->model().column(0).width, header->sectionSize(0));
    }

    void rowColoursByDisplayPosition() {
        auto grid = shownGrid();
        grid->model().groupBy(2);
        grid->model().setExpanded(1, true);
        grid->model().setFocusedRow(4);
        GridTableView* view = grid->view();
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        const QImage image = view->viewport()->grab().toImage();
        const GridTableViewStyleSheetDevExpress sheet;
        // A spot of the cell that no text reaches: right part of cod_model, just under the top.
        const auto spot = [&](int row) {
            return QPoint(view->columnViewportPosition(1) + 60, view->rowViewportPosition(row) + 2);
        };
        const auto colourOf = [&](int row) { return image.pixelColor(spot(row)); };
        QCOMPARE(colourOf(1), QColor(*sheet.group.color));
        QCOMPARE(colourOf(2), QColor(*sheet.contentEven.color)); // display row 2: counted with group rows
        QCOMPARE(colourOf(3), QColor(*sheet.contentOdd.color));
        QCOMPARE(colourOf(4), QColor(*sheet.inactive.color)); // selected, the grid without focus
        view->setFocus();
        QVERIFY(view->hasFocus());
        QCOMPARE(view->viewport()->grab().toImage().pixelColor(spot(4)), QColor(*sheet.selection.color));
        const QRect empty(0, view->rowViewportPosition(grid->model().rowCount() - 1) + view->rowHeight() + 5,
                          5, 5);
        QCOMPARE(image.pixelColor(empty.center()), QColor(*sheet.background.color));
    }

    // ---- navigator --------------------------------------------------------------------------

    void navigatorFollowsPosition() {
        auto grid = shownGrid();
        GridNavigator* nav = grid->navigator();
        const auto enabled = [&](NavigatorButton b) { return nav->button(b)->isEnabled(); };
        QVERIFY(nav->button(NavigatorButton::Append)->isHidden());
        QCOMPARE(grid->model().focusedRow(), 0);
        QVERIFY(!enabled(NavigatorButton::First) && !enabled(NavigatorButton::Prior) &&
                !enabled(NavigatorButton::PriorPage));
        QVERIFY(enabled(NavigatorButton::Next) && enabled(NavigatorButton::NextPage) &&
                enabled(NavigatorButton::Last));
        for (NavigatorButton b : {NavigatorButton::Insert, NavigatorButton::Delete, NavigatorButton::Edit,
                                  NavigatorButton::Post, NavigatorButton::Cancel})
            QVERIFY(!enabled(b));
        QVERIFY(!enabled(NavigatorButton::GotoBookmark));
        QTest::mouseClick(nav->button(NavigatorButton::Last), Qt::LeftButton);
        QCOMPARE(grid->model().focusedRow(), 9);
        QCOMPARE(grid->view()->currentIndex().row(), 9);
        QVERIFY(!enabled(NavigatorButton::Next) && !enabled(NavigatorButton::Last) &&
                enabled(NavigatorButton::First));
        QTest::mouseClick(nav->button(NavigatorButton::Prior), Qt::LeftButton);
        QTest::mouseClick(nav->button(NavigatorButton::SaveBookmark), Qt::LeftButton);
        QVERIFY(enabled(NavigatorButton::GotoBookmark));
        QTest::mouseClick(nav->button(NavigatorButton::First), Qt::LeftButton);
        QCOMPARE(grid->model().focusedRow(), 0);
        QTest::mouseClick(nav->button(NavigatorButton::GotoBookmark), Qt::LeftButton);
        QCOMPARE(grid->model().focusedRow(), 8);
        // The bookmark follows its record through a sort.
        grid->model().sortClick(0, Qt::NoModifier);
        QTest::mouseClick(nav->button(NavigatorButton::GotoBookmark), Qt::LeftButton);
        QCOMPARE(grid->model().record(grid->model().focusedRow()), 8);
        // A window hides and disables buttons of its own.
        grid->setButtonVisible(NavigatorButton::Insert, false);
        grid->setButtonEnabled(NavigatorButton::Refresh, false);
        QVERIFY(nav->button(NavigatorButton::Insert)->isHidden());
        QVERIFY(!enabled(NavigatorButton::Refresh));
        QVERIFY(nav->findChild<QToolButton*>(QStringLiteral("navGotoBookmark")));
    }

    void infoPanelCountsFilteredRows() {
        std::vector<Row> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back({i % 5 < 3 ? "Tractor" : "Plug", "c", "p", "2020", "1", "2024-01-01"});
        auto grid = shownGrid(makeStore(rows));
        grid->setInfoPanelVisible(true);
        QLabel* info = grid->navigator()->infoPanel();
        QVERIFY(info->isVisible());
        QCOMPARE(info->text(), QStringLiteral("1 of 200"));
        grid->model().setFilterRowText(0, QStringLiteral("tractor"));
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(grid->navigator()->button(NavigatorButton::Next), Qt::LeftButton);
        QCOMPARE(info->text(), QStringLiteral("5 of 120"));
        QTest::mouseClick(grid->navigator()->button(NavigatorButton::NextPage), Qt::LeftButton);
        QCOMPARE(info->text(), QStringLiteral("%1 of 120").arg(5 + grid->view()->pageRows()));
        QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(info->text(), QStringLiteral("120 of 120"));
    }

    void refreshButtonAsksTheWindow() {
        auto grid = shownGrid();
        int asked = 0;
        connect(grid.get(), &ListGrid::refreshRequested, this, [&] { ++asked; });
        QTest::mouseClick(grid->navigator()->button(NavigatorButton::Refresh), Qt::LeftButton);
        QCOMPARE(asked, 1);
    }

    // ---- view ---------------------------------------------------------------------------------

    void readOnly() {
        auto grid = shownGrid();
        GridTableView* view = grid->view();
        const QModelIndex index = view->model()->index(1, 0);
        QVERIFY(!(view->model()->flags(index) & Qt::ItemIsEditable));
        QVERIFY(!view->model()->setData(index, QStringLiteral("changed")));
        view->setCurrentIndex(index);
        view->edit(index);
        QTest::keyClick(view, Qt::Key_F2);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                           view->visualRect(index).center());
        QVERIFY(view->viewport()->findChildren<QWidget*>().isEmpty());
        QCOMPARE(grid->model().displayText(1, 0), QStringLiteral("Plug"));
    }

    void cellsAsShown() {
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        QCOMPARE(model.displayText(0, 5), QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat));
        QCOMPARE(model.displayText(0, 4), QStringLiteral("2,5"));
        QCOMPARE(model.displayText(7, 0), QString());
        QCOMPARE(model.value(0, 5), QVariant(QDate(2024, 3, 1)));
        QCOMPARE(model.value(0, 3), QVariant(2020));
        QVERIFY(model.value(7, 0).isNull());
    }

    void copiesSelectedRows() {
        auto grid = shownGrid();
        GridTableView* view = grid->view();
        view->setFocus();
        view->selectionModel()->select(QItemSelection(view->model()->index(1, 0), view->model()->index(3, 5)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("articol\tcod_model\tpartener\tan\tcant\tdata_doc\n"
                                "Plug\tP-1\tAgro\t2019\t1\t02.03.2024\n"
                                "TRACTOR\tT-200\tșerban srl\t2021\t3\t01.03.2024\n"
                                "Sac\tS-1\tAgro\t2020\t2,5\t31.12.2023\n"));
    }

    // Many rows are copied beside the window thread; the clipboard gets the same text.
    void copiesManyRowsInTheBackground() {
        auto grid = shownGrid(repeatedRows(30000));
        GridTableView* view = grid->view();
        view->setFocus();
        view->selectAll();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(view->copying());
        QTRY_VERIFY(!view->copying());
        const QString text = QGuiApplication::clipboard()->text();
        QCOMPARE(text, view->selectionText());
        QCOMPARE(text.count(u'\n'), 30001);
        QVERIFY(text.startsWith(QStringLiteral("articol\tcod_model\t")));
    }

    void theLastCopyAskedForWins_data() {
        QTest::addColumn<QString>("later");
        QTest::newRow("a one-row copy") << "one row";
        QTest::newRow("a second large copy") << "large";
        QTest::newRow("the clipboard taken meanwhile") << "taken";
    }

    // A large copy still under way when the user copies again, or when the clipboard is taken
    // meanwhile, never reaches the clipboard: what is there at the end is the last thing put
    // there.
    void theLastCopyAskedForWins() {
        QFETCH(QString, later);
        auto grid = shownGrid(repeatedRows(30000));
        GridTableView* view = grid->view();
        QAbstractItemModel* table = view->model();
        view->setFocus();
        view->selectAll();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(view->copying());
        QString expected;
        if (later == QLatin1String("taken")) {
            expected = QStringLiteral("put there by another program");
            QGuiApplication::clipboard()->setText(expected);
        } else {
            const int last = later == QLatin1String("one row") ? 4 : 24999;
            view->selectionModel()->select(QItemSelection(table->index(4, 0), table->index(last, 0)),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            expected = view->selectionText();
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!view->copying(), 30000);
        QTest::qWait(50); // anything still queued lands now
        QCOMPARE(QGuiApplication::clipboard()->text().size(), expected.size());
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void emptyDataShowsHeadersAndFilterRow() {
        auto grid = shownGrid(makeStore({}));
        GridTableView* view = grid->view();
        QCOMPARE(grid->model().rowCount(), 0);
        QVERIFY(view->horizontalHeader()->isVisible());
        QCOMPARE(view->horizontalHeader()->count(), 6);
        QVERIFY(view->filterRowHeader()->filterEdit(0)->isVisible());
        QVERIFY(view->showsNoData());
        // Something is written on the empty rows area (the cream background is not all).
        const QImage image = view->viewport()->grab().toImage();
        int ink = 0;
        for (int y = 0; y < view->rowHeight() * 2; ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
        QVERIFY(ink > 20);
        QVERIFY(!grid->navigator()->button(NavigatorButton::Next)->isEnabled());
        grid->setData(makeStore(kRows));
        QVERIFY(!view->showsNoData());
    }

    void growsWithItsParent() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* grid = new ListGrid(&window);
        layout->addWidget(grid);
        grid->setColumns(gridColumns());
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = grid->view()->size();
        window.resize(900, 700);
        QCoreApplication::processEvents();
        QCOMPARE(grid->view()->width(), before.width() + 300);
        QCOMPARE(grid->view()->height(), before.height() + 300);
        QVERIFY(grid->findChild<QObject*>(QStringLiteral("cxGrid1Level1")));
        QCOMPARE(grid->objectName(), QStringLiteral("cxGrid1"));
    }

    void refreshKeepsTheUsersView() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setFilterRowText(2, QStringLiteral("agro"));
        model.sortClick(3, Qt::NoModifier);
        model.sortClick(3, Qt::NoModifier); // an descending
        model.setFocusedRow(1);
        QCOMPARE(model.record(1), 3); // Sac
        std::vector<Row> changed = kRows;
        changed.erase(changed.begin() + 1);                                                  // Plug gone
        changed.push_back({"Grapa", "G-1", "Agro", "2023", "1", "2024-04-01"});              // new
        changed.insert(changed.begin(), {"Disc", "D-1", "AGRO", "2018", "1", "2024-04-02"}); // new, first
        grid->setData(makeStore(changed));
        QCOMPARE(model.filterRowText(2), QStringLiteral("agro"));
        QCOMPARE(grid->view()->filterRowHeader()->filterEdit(2)->text(), QStringLiteral("agro"));
        QCOMPARE(model.sortKeys(), (std::vector<GridModel::SortKey>{{3, Qt::DescendingOrder}}));
        QStringList articles;
        for (int row = 0; row < model.rowCount(); ++row)
            articles << model.displayText(row, 0);
        QCOMPARE(articles, (QStringList{"Grapa", "Tractor mare", "Sac", "Disc", "Zar"}));
        QCOMPARE(model.displayText(model.focusedRow(), 0), QStringLiteral("Sac")); // focus kept its record
        // Grouping survives too.
        model.groupBy(3);
        model.expandAll();
        const int groups = model.rowCount() - model.recordCount();
        grid->setData(makeStore(changed));
        QCOMPARE(model.groupedColumns(), std::vector<int>{3});
        QCOMPARE(model.rowCount() - model.recordCount(), groups);
        QVERIFY(grid->view()->horizontalHeader()->isSectionHidden(3));
    }

    // ---- export ---------------------------------------------------------------------------

    void sheetSourceReadsTheGridAsShown() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setFilterRowText(0, QStringLiteral("%a%")); // drops Plug and the null article
        model.groupBy(2);
        model.moveColumn(5, 0);                                 // data_doc first
        grid->view()->horizontalHeader()->resizeSection(1, 90); // cod_model resized on screen
        model.expandAll();
        const GridSheetSource source = grid->sheetSource();
        const std::vector<SheetColumn> columns = source.columns();
        QStringList headers;
        for (const SheetColumn& c : columns)
            headers << c.header;
        QCOMPARE(headers, (QStringList{"data_doc", "articol", "cod_model", "an", "cant"}));
        QCOMPARE(columns[2].width, 90);
        QCOMPARE(columns[0].kind, ColumnKind::Date);
        QCOMPARE(source.groupLevels(), 1);
        QCOMPARE(source.rowCount(), size_t(13)); // 5 groups + 8 records
        QVERIFY(source.row(0).isGroup);
        QCOMPARE(source.row(0).level, 0);
        QCOMPARE(source.groupText(2), QStringLiteral("partener : Agro"));
        QVERIFY(!source.row(3).isGroup);
        QCOMPARE(source.row(3).level, 1);
        // Row 3 is Sac: 2023-12-31, "Sac", "S-1", 2020, 2.5.
        QCOMPARE(source.cell(3, 0).kind, SheetCell::Kind::Date);
        QCOMPARE(source.cell(3, 0).julianDay, int32_t(QDate(2023, 12, 31).toJulianDay()));
        QCOMPARE(QString::fromUtf8(source.cell(3, 1).text.data(), qsizetype(source.cell(3, 1).text.size())),
                 QStringLiteral("Sac"));
        QCOMPARE(source.cell(3, 3).number, 2020.0);
        QCOMPARE(source.cell(3, 4).number, 2.5);
        QCOMPARE(source.cell(5, 3).kind, SheetCell::Kind::Null); // Zar has no year
        QCOMPARE(source.cell(2, 0).kind, SheetCell::Kind::Null); // a group row has no cells
        QCOMPARE(source.rowHeight(), grid->rowHeight());
        QVERIFY(source.headerHeight() > 0 &&
                source.headerHeight() < grid->view()->horizontalHeader()->height());
        const SheetStyles styles = source.styles();
        QCOMPARE(styles.header.background, QColor(0x316AC5));
        QCOMPARE(styles.header.font.family, QStringLiteral("MS Sans Serif"));
        QCOMPARE(styles.header.font.pointSize, 8.0);
        QVERIFY(styles.header.font.bold);
        QCOMPARE(styles.background.background, QColor(0xFFFBF0));
        QCOMPARE(styles.contentOdd.background, QColor(0xEAF3FB));
        QVERIFY(styles.contentEven.font.family.isEmpty());
    }

    // ---- scale --------------------------------------------------------------------------------

    void millionRowsSmoke() {
        const size_t n = 1000000;
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200},
                                     {QStringLiteral("an"), ColumnKind::Integer, 0},
                                     {QStringLiteral("cod_model"), ColumnKind::Memo, 0}});
        store->reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const std::string articol = "Articol " + std::to_string((i * 7919) % 3000);
            const std::string an = std::to_string(2000 + i % 25);
            const std::string cod = "Cod " + std::to_string(i);
            store->column(0).append(articol.data(), articol.size());
            store->column(1).append(an.data(), an.size());
            store->column(2).append(cod.data(), cod.size());
            store->commitRow();
        }
        ListGrid grid;
        grid.setColumns({{"articol", 350}, {"an", 40}, {"cod_model", 70}});
        grid.resize(900, 500);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QElapsedTimer t;
        const auto lap = [&](const char* what) { qDebug("%-36s %6lld ms", what, t.restart()); };
        t.start();
        grid.setData(store);
        QCoreApplication::processEvents();
        lap("setData + first paint");
        FilterRowEdit* edit = grid.view()->filterRowHeader()->filterEdit(0);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);
        lap("filter keystroke 'a'");
        QTest::keyClicks(edit, QStringLiteral("rticol 1%"));
        lap("9 more keystrokes");
        QTest::keyClick(edit, Qt::Key_Backspace);
        lap("one keystroke");
        QVERIFY(grid.model().recordCount() > 0);
        QTest::keyClick(edit, Qt::Key_Escape);
        lap("Esc");
        grid.model().sortClick(0, Qt::NoModifier);
        QCoreApplication::processEvents();
        lap("sort text");
        grid.model().sortClick(1, Qt::ShiftModifier);
        lap("add integer sort key");
        grid.model().sortClick(2, Qt::NoModifier);
        lap("sort memo (all distinct)");
        grid.model().groupBy(1);
        grid.model().expandAll();
        QCoreApplication::processEvents();
        lap("group + expand all");
        QTest::keyClick(grid.view(), Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        lap("to the last row + paint");
        QCOMPARE(grid.model().focusedRow(), grid.model().rowCount() - 1);
        QCOMPARE(grid.model().recordCount(), static_cast<int>(n));
        grid.setData(store);
        QCoreApplication::processEvents();
        lap("refresh keeping sort and groups");
    }
    void droppingTheModelStopsItsWork_data() {
        QTest::addColumn<bool>("grouping");
        QTest::newRow("sort") << false;
        QTest::newRow("grouping") << true;
    }

    // A model that goes (its window closing as the program quits) while a large sort or
    // grouping is made beside it stops that work rather than waiting for its end.
    void droppingTheModelStopsItsWork() {
        QFETCH(bool, grouping);
        constexpr int kDistinct = 300000;
        const auto start = [&](GridModel& model) {
            model.setColumns({{QStringLiteral("cod_model"), 100}});
            model.setData(distinctTexts(kDistinct)); // a result of its own: no keys made yet
            if (grouping)
                model.groupBy(0);
            else
                model.sortClick(0, Qt::NoModifier);
            QVERIFY(model.deriving());
        };
        QElapsedTimer timer;
        qint64 whole = 0;
        {
            GridModel model;
            start(model);
            timer.start();
            QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 120000);
            whole = timer.elapsed();
        }
        auto model = std::make_unique<GridModel>();
        start(*model);
        QThread::msleep(static_cast<unsigned long>(whole / 4)); // well under way
        timer.restart();
        model.reset();
        const qint64 dropped = timer.elapsed();
        qInfo("the whole work took %lld ms; dropping the model during it %lld ms",
              static_cast<long long>(whole), static_cast<long long>(dropped));
        QVERIFY2(dropped < whole / 2, "the model waited for work it no longer needs");
    }

    void failedBackgroundWorkIsShown_data() {
        QTest::addColumn<QString>("work");
        QTest::addColumn<int>("marginMiB"); // a thread's stack and the rows' copy fit, the work does not
        QTest::newRow("sort") << "sort" << 12;
        QTest::newRow("grouping") << "grouping" << 12;
        QTest::newRow("copy") << "copy" << 24;
    }

    // Work beside the window thread that fails (here for want of memory) says so in the error
    // box; a failed sort or grouping leaves the headers as the rows still are.
    void failedBackgroundWorkIsShown() {
        if (kShadowMemory)
            QSKIP("a sanitizer's shadow memory takes the whole address space");
        QFETCH(QString, work);
        QFETCH(int, marginMiB);
        const int threads = threadCount();
        auto grid = shownGrid(distinctTexts(300000));
        GridModel& model = grid->model();
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threads, 60000); // the rows made beside the window
        const QList<int> before = records(model);
        {
            const AddressSpaceCap cap(marginMiB * 1024L);
            if (!cap.set() && QSysInfo::productType() == QLatin1String("windows"))
                QSKIP("Windows caps no address space");
            QVERIFY(cap.set());
            if (work == QLatin1String("copy")) {
                grid->view()->selectAll();
                grid->view()->copySelection();
                QVERIFY(grid->view()->copying());
                QTRY_VERIFY_WITH_TIMEOUT(!grid->view()->copying(), 60000);
            } else {
                if (work == QLatin1String("sort"))
                    model.sortClick(1, Qt::NoModifier);
                else
                    model.groupBy(1);
                QVERIFY(model.deriving());
                QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
            }
        }
        QCOMPARE(m_desktop.errors.size(), 1); // the failure as it came: no memory, no thread
        QCOMPARE(records(model), before);
        QCOMPARE(model.sortOrder(1), std::nullopt);
        QVERIFY(model.groupedColumns().empty());
    }
};

QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
