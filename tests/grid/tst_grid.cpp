// One Qt Test executable per area, as CTest runs them, so this file is long: it holds every
// case of the grid: the cases share the ten-row fixture and the shown-grid helpers.
#include "data/app_error.h"
#include "data/column_store.h"
#include "data/grid_style_sheet.h"
#include "data/task_control.h"
#include "lists/grid/model/collation.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_search.h"
#include "lists/grid/model/grid_sheet_source.h"
#include "lists/grid/view/columns_dialog.h"
#include "lists/grid/view/filter_builder_dialog.h"
#include "lists/grid/view/filter_row_header.h"
#include "lists/grid/view/find_bar.h"
#include "lists/grid/view/grid_column_drag.h"
#include "lists/grid/view/grid_delegate.h"
#include "lists/grid/view/grid_navigator.h"
#include "lists/grid/view/grid_style.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/group_by_box.h"
#include "lists/grid/view/list_grid.h"
#include "lists/grid/view/value_list_popup.h"
#include "shell/desktop.h"
#include "shell/fonts.h"

#include <QAccessible>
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
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

#include <unicode/ucol.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace {

// The error box and friends, recorded instead of shown.
class RecordingDesktop final : public Desktop {
public:
    // Texts of the error boxes in the order they came, without their titles. init() empties the
    // list before each test function and data row, so a test can compare the whole list: with
    // QStringList{} to show that no box came up, or with the one message it expects.
    QStringList errors;
    void errorBox(const QString&, const QString& text) override { errors << text; }
    void infoBox(const QString&, const QString&) override {}
    // A null string is also what Qt's own file dialog returns when the user cancels, so a caller
    // goes the way of a cancelled dialog and no file is written by a test.
    QString saveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    // Calls done before returning, where a real program would report back later. The caller's
    // callback therefore runs inside its own call to openFile.
    void openFile(QWidget*, const QString&, std::function<void(int)> done) override { done(42); }
};

// One unit as the server would send it, with the fields in the order of makeStore()'s columns 0 to
// 5. The pointers own nothing: they point at literals or at strings the caller holds, which have
// to live until makeStore() has appended them. distinctCodes() drops its strings right after that.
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

// Numbers that one locale or another writes alike, or that a careless reading confuses: the
// float column (cant) and the integer column (an) hold them, one unit a row.
const std::vector<Row> kNumbers{
    {"n0", "c", "p", "125", "0.125", "2024-01-01"},
    {"n1", "c", "p", "1234", "125", "2024-01-01"},
    {"n2", "c", "p", "-5", "1.234", "2024-01-01"},
    {"n3", "c", "p", "0", "1234", "2024-01-01"},
    {"n4", "c", "p", "2020", "-0.5", "2024-01-01"},
    {"n5", "c", "p", "7", "0.30000000000000004", "2024-01-01"},
    {"n6", "c", "p", "8", "0.3", "2024-01-01"},
    {"n7", "c", "p", "9", "1e308", "2024-01-01"},
    {"n8", "c", "p", "10", "4.9e-324", "2024-01-01"},
    {"n9", "c", "p", "11", "1e15", "2024-01-01"},
    {"n10", "c", "p", "12", "1234567.5", "2024-01-01"},
    {"n11", "c", "p", "-1234", "-1e-7", "2024-01-01"},
};

// Keeps null and empty apart: a null pointer goes on with length 0 as a null value, while "" goes
// on as a real pointer with length 0, an empty text. The test on the pointer also has to come
// before strlen, which may not be given a null pointer.
void append(Column& column, const char* text) {
    column.append(text, text ? std::strlen(text) : 0);
}

// Files the rows as the result of a query with six columns. The tests address columns by number,
// so this order is fixed: 0 articol, 1 cod_model, 2 partener, 3 an, 4 cant, 5 data_doc.
// gridColumns() lists the same names in the same order, and a record's number is its place in the
// rows given here.
ColumnStorePtr makeStore(const std::vector<Row>& rows) {
    auto store = std::make_shared<ColumnStore>(
        std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200},
                                 {QStringLiteral("cod_model"), ColumnKind::Memo, 0},
                                 {QStringLiteral("partener"), ColumnKind::Text, 100},
                                 {QStringLiteral("an"), ColumnKind::Integer, 0},
                                 {QStringLiteral("cant"), ColumnKind::Float, 0},
                                 {QStringLiteral("data_doc"), ColumnKind::Date, 0}});
    // Numbers and dates go in as text too, just as the query delivers them; the column's kind
    // decides how the text is read. "2.5" therefore has a decimal point here although the cells
    // later show "2,5".
    for (const Row& r : rows) {
        append(store->column(0), r.articol);
        append(store->column(1), r.cod);
        append(store->column(2), r.partener);
        append(store->column(3), r.an);
        append(store->column(4), r.cant);
        append(store->column(5), r.data);
        // Ends the row once each of the six columns has had its one append. A null needs its
        // append as well, otherwise the columns would differ in length and the values after it
        // would slip into the wrong row.
        store->commitRow();
    }
    return store;
}

// The ten units over and over, each row's cod_model a value of its own: C00000, C00001, ...
ColumnStorePtr distinctCodes(int count) {
    // Owns the code texts that the rows point into. It has to outlive makeStore(), which is why
    // the store is built before this function returns.
    std::vector<std::string> codes;
    codes.reserve(static_cast<size_t>(count));
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i) {
        // The number is padded with zeros to five digits, 7 giving "C00007", so that the order of
        // the texts is the order of the numbers. Tests rely on it to find a code at a known place:
        // entry 7 of a value list is C00007.
        codes.push_back(QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')).toStdString());
        rows.push_back(kRows[static_cast<size_t>(i) % kRows.size()]);
    }
    // The pointers are taken in a second pass, once the vector of strings has its final size.
    // Texts this short usually lie inside the string object itself, so a vector that grew and
    // moved its strings would leave earlier c_str() pointers dangling.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].cod = codes[i].c_str();
    return makeStore(rows);
}

// The ten units over and over, as many rows as asked for.
ColumnStorePtr repeatedRows(int count) {
    // Row i is unit i % 10 of kRows, which lets a test say what any row holds: row 299 is unit 9,
    // "Zar", and row 900 is unit 0, "Tractor".
    std::vector<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(kRows[static_cast<size_t>(i) % kRows.size()]);
    return makeStore(rows);
}

// The grid's columns in the store's order. The widths add up to 709 pixels, so they fit the 1000
// pixel grid of shownGrid() without a horizontal scroll bar. filterEditorsFollowSections() counts
// on the 350 of the first column when it works out where a filter cell must stand.
std::vector<GridColumn> gridColumns() {
    return {{QStringLiteral("articol"), 350, true},  {QStringLiteral("cod_model"), 70, true},
            {QStringLiteral("partener"), 131, true}, {QStringLiteral("an"), 40, true},
            {QStringLiteral("cant"), 40, true},      {QStringLiteral("data_doc"), 78, true}};
}

// The records of the data rows, in display order.
QList<int> records(const GridModel& model) {
    // Group rows are passed over, and rows that a filter or a closed group hides are not among the
    // display rows at all. What comes back is thus the order and the choice of records a user
    // sees, as indices into the rows the store was made from.
    QList<int> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.rowKind(row) == GridModel::RowKind::Data)
            result << model.record(row);
    }
    return result;
}

// Takes a copy, so the caller's list keeps its order. Used where a test is about which rows a
// filter keeps and not about their order.
QList<int> sorted(QList<int> list) {
    std::sort(list.begin(), list.end());
    return list;
}

using IcuCollator = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// ICU's collator of a locale, opened by the test itself: the reference the grid is checked
// against.
IcuCollator icuCollator(const QLocale& locale) {
    // ICU takes the locale by its name, such as "ro_RO". When it has to fall back to a parent
    // locale's rules it reports a warning, which U_FAILURE lets pass; a real error ends the whole
    // test program, since no comparison with the reference would mean anything then.
    UErrorCode status = U_ZERO_ERROR;
    IcuCollator collator(ucol_open(locale.name().toUtf8().constData(), &status), &ucol_close);
    if (U_FAILURE(status))
        qFatal("no collator for %s", qPrintable(locale.name()));
    return collator;
}

// ICU's sort key of a text by a collator of its own: the bytes compare as the texts collate.
std::string icuSortKey(UCollator* collator, const QString& text) {
    // constData(): utf16() makes a null string an empty one, in the very list it reads
    const auto* chars = reinterpret_cast<const UChar*>(text.constData());
    // The length is passed along, so an embedded U+0000 does not end the text and no terminator is
    // needed.
    const auto length = static_cast<int32_t>(text.size());
    // The first call has no buffer and just returns the number of bytes the key needs, its closing
    // zero byte included; the second call fills a string of that size. The zero at the end is
    // harmless in a comparison, because every key made here has it.
    std::string key(static_cast<size_t>(ucol_getSortKey(collator, chars, length, nullptr, 0)), '\0');
    ucol_getSortKey(collator, chars, length, reinterpret_cast<uint8_t*>(key.data()),
                    static_cast<int32_t>(key.size()));
    return key;
}

// The rows' order by a plain stable sort with ICU's collator of the default locale asked
// directly (code points in the C locale), which the grid does not use: the same on every
// platform, where Qt's collator on Windows is the system's own. Nulls (null QStrings) first
// ascending, last descending, ties in row order.
QList<int> collatorOrder(const QStringList& rows, const std::vector<std::string>& utf8, Qt::SortOrder order) {
    // The default locale is read at this moment, so a test has to set it before it asks for the
    // order. rows and utf8 must be parallel, the same text at the same index, because the two
    // branches of the comparison below read one or the other.
    const QLocale locale;
    const IcuCollator collator = icuCollator(locale);
    // by keys: a comparison puts an empty text before one the collation ignores whole
    std::vector<std::string> keys;
    // One key per row, nulls included, so that a row's number is also its key's index. The null
    // rows' keys are made but not compared, as the nulls are set apart before the sort.
    for (const QString& text : rows)
        keys.push_back(icuSortKey(collator.get(), text));
    const auto compare = [&](int a, int b) {
        // Bytes of UTF-8 compare in code point order, which UTF-16 units do not. U+E000 is EE 80
        // 80 and comes before the emoji U+1F600, F0 9F 98 80; as UTF-16 the emoji starts with the
        // surrogate D83D and would come first.
        if (locale.language() == QLocale::C)
            return utf8[static_cast<size_t>(a)].compare(utf8[static_cast<size_t>(b)]);
        return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
    };
    // Split by isNull() and not by isEmpty(): an empty text is a value and takes part in the sort,
    // whereas a null goes to the front or the back whatever the collation says.
    QList<int> values, nulls;
    for (qsizetype r = 0; r < rows.size(); ++r)
        (rows[r].isNull() ? nulls : values) << static_cast<int>(r);
    // Descending is sorted with the comparison turned round, not by reversing the ascending
    // result. Reversing would turn the ties round too, while the stable sort keeps rows 2 and 7
    // with the same year in that order both ways.
    std::stable_sort(values.begin(), values.end(), [&](int a, int b) {
        const int byCollator = compare(a, b);
        return order == Qt::AscendingOrder ? byCollator < 0 : byCollator > 0;
    });
    return order == Qt::AscendingOrder ? nulls + values : values + nulls;
}

// A point for clicking a column's title, in the coordinates of the header's viewport. The column
// has to be shown: for a hidden section Qt gives -1 as its position, and the point would fall on
// another column.
QPoint sectionCenter(QHeaderView* header, int logical) {
    // The grid's header holds the titles and, below them, the filter cells. Half of its full
    // height could land on a filter cell, so for this class the height of the title part alone is
    // halved.
    const auto* filterHeader = qobject_cast<FilterRowHeader*>(header);
    const int height = filterHeader ? filterHeader->headerHeight() : header->height();
    return QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, height / 2);
}

// Plays the end of a drag without a mouse: the enter event first, as a real drag would send it,
// then the drop at the same point, both carrying the drag's own data. at is in the target's
// coordinates. Both events are delivered before the function returns, so the model can be checked
// right after it.
void drop(QWidget* target, const GridColumnDrag& drag, QPoint at) {
    // The events hold just a bare pointer to this data, so it has to live until the second of them
    // has been handled.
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
        // 7919 shares no factor with the row counts used here, so i * 7919 % rows runs through
        // each number once and the texts are distinct but far from sorted: row 1 of 300000 holds
        // "Cod 7919". The product is made in 64 bits because 299999 * 7919 is 2,375,692,081, more
        // than a 32-bit int holds.
        const std::string text = "Cod " + std::to_string((i * int64_t{7919}) % rows) + " seria " +
                                 std::to_string(i % 97) +
                                 "\nproducător: Tractorul Brașov, linia de montaj a doua";
        store->column(0).append(text.data(), text.size());
        store->commitRow();
    }
    return store;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC tells of its sanitizers by these macros, Clang through __has_feature, hence the two
// branches. The constant makes failedBackgroundWorkIsShown() skip itself, as a cap on the address
// space cannot work beside a sanitizer's shadow memory.
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
constexpr bool kShadowMemory = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kShadowMemory = false;
#endif

// Linux lists each thread of the process as a directory there. On a system without /proc the count
// is 0 both before and after, so a wait for the count to come back down ends at once.
int threadCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The process's address space in KiB as Linux reports it, or -1 where there is no such file or no
// such line. The Windows branch below has no use for it, which would otherwise draw a warning
// about an unused function.
[[maybe_unused]] long virtualKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc give their size as 0, so the text is read to its end in one go and split
    // afterwards; a loop that asks for the end of the file could stop before the first line.
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmSize:   512000 kB". Without its first 7 characters and the blanks
        // around it, the part before the next space is the number, 512000.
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
    // Caps the address space at what the process holds now plus marginKiB. With 512000 KiB in use
    // and a margin of 12288 KiB the limit becomes 524288 * 1024 bytes. Since the present use is
    // measured here, whatever must still fit has to be allocated before the object is made.
    explicit AddressSpaceCap(long marginKiB) {
        // Read before anything can return early, because the destructor writes m_was back whether
        // or not the cap was set.
        getrlimit(RLIMIT_AS, &m_was);
        const long now = virtualKiB();
        // Without a measured size, which virtualKiB() reports as -1, there is nothing to add the
        // margin to. The limit then stays as it was and set() answers false.
        m_set = now > 0;
        if (!m_set)
            return;
        // Starts from a copy so that the hard limit stays as it is. Just the soft limit is
        // lowered, and a process may raise that again up to the hard one without special rights;
        // lowering the hard limit too would make the change final.
        rlimit cap = m_was;
        cap.rlim_cur = static_cast<rlim_t>(now + marginKiB) * 1024;
        m_set = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    // Gives the old limit back at the end of the block, also when a failed check returns from the
    // test early. The cases that run afterwards need the memory.
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_was); }
    // A copy would put the old limit back when it went, and so lift the cap while the first object
    // still stood for it.
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
    bool set() const { return m_set; }

private:
    // The limits as they were before, for the destructor.
    rlimit m_was{};
    bool m_set = false;
};
#else
// The same constructor and the same question as the class above, so that the test using it
// compiles unchanged. Its set() is false, on which that test skips itself on Windows.
struct AddressSpaceCap {
    explicit AddressSpaceCap(long) {}
    bool set() const { return false; }
};
#endif

} // namespace

// Qt Test runs the private slots that return void and take no arguments, in the order they stand
// here; name_data() fills the table whose rows run name() one after another. Helpers kept among
// the slots, such as filterStep() and withPage(), are not run because they take arguments or
// return something. A new helper has to do one or the other.
class TstGrid final : public QObject {
    Q_OBJECT

private:
    // Belongs to the test object, and so outlives all grids the cases make. The program holds a
    // plain pointer to it between initTestCase() and cleanupTestCase().
    RecordingDesktop m_desktop;

    // What the screen shows of the widget once the paints the events so far asked for are done:
    // the window's backing store as those paints left it. A grab() would paint the widget afresh
    // and hide a paint that never came.
    static QImage onScreen(QWidget* widget) {
        // Delivers the paint events already queued, so the window's picture is up to date before
        // it is read. Without it the picture could still be the one from before the last change.
        QCoreApplication::processEvents();
        // The picture is taken by the window's id, so a child's place has to be given in the
        // coordinates of its top-level window.
        const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
        return widget->screen()
            ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage();
    }

    // A grid of 1000 by 400 pixels, on screen and with its window active, over the ten units or
    // the rows given. The caller owns it, and leaving the test closes it. The activation matters
    // because key events go to the focus widget, and there is none while the window is inactive.
    static std::unique_ptr<ListGrid> shownGrid(ColumnStorePtr rows = makeStore(kRows)) {
        auto grid = std::make_unique<ListGrid>();
        grid->setColumns(gridColumns());
        grid->setData(std::move(rows));
        grid->resize(1000, 400);
        grid->show();
        grid->activateWindow();
        // Warns where a test would fail: QVERIFY leaves with a bare return, which cannot be used
        // in a function that has to return a value. The checks on the focus that follow then show
        // the failure.
        if (!QTest::qWaitForWindowActive(grid.get()))
            qWarning("grid window not active");
        return grid;
    }

    // The open menu's items a user can pick (checked ones marked "*"); picks the named one with
    // Down and Enter, or closes the menu with Esc when it is not among them.
    static QString pickMenuItem(const QString& name) {
        // Works on whatever popup is open at this moment. "none" means that no menu came up, which
        // a test sees in the state it compares.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return QStringLiteral("none");
        // A menu other than the grid's own, such as a line edit's, is closed and reported as
        // "another". Left open it would take the keys of the steps that follow.
        if (menu->objectName() != QLatin1String("headerMenu")) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return QStringLiteral("another");
        }
        QStringList items;
        bool offered = false;
        // Separators and disabled items are left out, so an expected list names just what can be
        // chosen. Items are told by their object names, which stay the same if the wording
        // changes.
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled())
                continue;
            items << a->objectName() + (a->isChecked() ? QStringLiteral("*") : QString());
            offered = offered || a->objectName() == name;
        }
        // True while the highlighted item is the wanted one. The item is compared by name because
        // that is how the steps give it.
        const auto onIt = [&] { return menu->activeAction() && menu->activeAction()->objectName() == name; };
        // Presses Down until the wanted item is highlighted, as a user would. The count is bounded
        // by the number of items plus one, so an item the keys cannot reach ends in Esc and a
        // failed comparison and not in an endless loop.
        for (int i = 0; offered && !onIt() && i <= items.size(); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        // Enter picks the item just when the highlight really is on it; otherwise Esc closes the
        // menu without a choice. The items come back either way, which lets a case state that an
        // item is not offered, as with clearSorting on an unsorted column.
        QTest::keyClick(menu, onIt() ? Qt::Key_Return : Qt::Key_Escape);
        return items.join(u',');
    }

    // What the accessibility interface reads of a list: each entry's name and check state.
    static QString accessibleEntries(QAbstractItemView* list) {
        // Without an accessible object for the list the loop below does not run and the result is
        // empty, which then fails the comparison instead of crashing.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QStringList out;
        for (int i = 0; iface && i < iface->childCount(); ++i) {
            QAccessibleInterface* item = iface->child(i);
            const QAccessible::State st = item->state();
            // An entry without a check box is left out, such as a line that is there to tell the
            // user something.
            if (!st.checkable)
                continue;
            // The mixed state is asked for first, as an entry that is partly checked is neither
            // plainly checked nor unchecked. A list with one value checked reads "(Select
            // all)~|Agro (4)-|Zeta (2)+".
            out << item->text(QAccessible::Name) + (st.checkStateMixed ? u'~' : st.checked ? u'+' : u'-');
        }
        return out.join(u'|');
    }

    // Sort keys, grouped columns (with their order), filter cells and the number of display rows.
    static QString keyboardState(const GridModel& model) {
        // Writes columns with their direction: columns 3 and 0, sorted ascending and descending,
        // come out as "3+,0-". Grouped columns go through the same function because a group has a
        // direction too.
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
        // Names the filled filter cells alone, as column and text, such as "0:trac%". An expected
        // state with "filter=" therefore says that every filter cell is empty.
        for (int c = 0; c < model.columnCount(); ++c) {
            if (!model.filterRowText(c).isEmpty())
                filter << QString::number(c) + u':' + model.filterRowText(c);
        }
        // the builder's conditions, such as a cell's value, as the filter box words them
        const QString box = model.filterConditions().empty()
                                ? QString()
                                : QStringLiteral(" box=") + model.filterDescription();
        // The builder's words are added after the arg() calls, not through them: arg() looks for
        // "%" with a digit, and a pattern in a condition may well hold one. A full state reads
        // "sort=3+,0- groups=2+ filter=0:trac% rows=3 box=articol = 'Plug'".
        return QStringLiteral("sort=%1 groups=%2 filter=%3 rows=%4")
                   .arg(keys(sorted), keys(model.groupedColumns()), filter.join(u','))
                   .arg(model.rowCount()) +
               box;
    }

private slots:
    // Runs once, before the first case. The expected texts and orders rest on this locale: "2,5"
    // with a comma, "01.03.2024" for a date, "ș" between "s" and "t". A case that changes the
    // default locale puts this one back with a scope guard.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
        setDesktop(&m_desktop);
    }
    // Takes the pointer to m_desktop out of the program before the test object, and the member
    // with it, goes away.
    void cleanupTestCase() { setDesktop(nullptr); }
    // Qt Test calls this before each test function and again before each row of its table, so an
    // error recorded by one case cannot fail the next.
    void init() { m_desktop.errors.clear(); }

    // A column of mostly unique values stops de-duplicating its texts part-way through a
    // fetch, so equal texts may then have different ids: filtering, sorting and grouping
    // must still treat them as one value.
    void mostlyUniqueTextsStillGroupAsOne() {
        // Rows 0 and 70001 hold "dup" and row 70002 "Dup", with 70000 different texts between
        // them. Those are enough to make the column give up looking for texts it already has, so
        // the second "dup" gets an id of its own.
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
        // Equality in the filter row ignores case, so "DUP" has to find both texts "dup", under
        // their two ids, and "Dup".
        model.setFilterRowText(0, QStringLiteral("DUP"));
        QCOMPARE(model.recordCount(), 3);
        model.setFilterRowText(0, QString());
        model.groupBy(0);
        // The text is compared with case, so a group for "Dup" would not be counted. Two groups
        // ending in " : dup" would mean that the grouping went by the ids and not by the texts.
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
        // displayRow decides between the two stripes for data rows: 4 is even and 5 odd. The group
        // rows are given once with an even and once with an odd row and expect one colour, so the
        // stripes do not count for them, and the selected rows show that a selection goes before
        // the stripe.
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
        // A font no sheet would ask for. If it came back in look.font, the look would have been
        // taken from the style option instead of the sheet.
        option.font = QFont(QStringLiteral("Serif"), 20);
        const GridCellLook look = gridCellLook(sheet, group, displayRow, selection, option);
        QCOMPARE(look.background, background);
        QCOMPARE(look.text, text);
        QCOMPARE(look.font, toFont(*sheet.content.font));
        QVERIFY(!look.font.bold());
        // For a group row the look on screen is held against the style the workbook export writes
        // for the same sheet, so that neither can change without the other.
        if (group) {
            const SheetStyles book = sheetStyles(sheet, GridTableView::groupIndent());
            QCOMPARE(book.group.font.bold, look.font.bold());
            QCOMPARE(QColor(*book.group.background), look.background);
        }
    }

    // The grid's text at a scaled screen: drawn in the sheet's font, as the program loads its
    // faces, a header's text is as much wider and taller as the screen is scaled, and "Ș" and "Ț"
    // stand as tall as "S" and "T" (the same face and size, not a fallback's).
    void gridTextScalesWithTheScreen_data() {
        // Three scales, each for a header and for a cell, since the two have fonts of their own.
        // The row's name is made from the scale: 1.25 gives "125% header".
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("header");
        for (const qreal scale : {1.25, 1.5, 2.0}) {
            const QByteArray percent = QByteArray::number(qRound(scale * 100)) + '%';
            QTest::newRow(percent + " header") << scale << true;
            QTest::newRow(percent + " cell") << scale << false;
        }
    }

    void gridTextScalesWithTheScreen() {
        QFETCH(qreal, scale);
        QFETCH(bool, header);
        // Has to come before the fonts are made below: a font asked for by a name that is not
        // loaded yet would be drawn in some other face, and the measurements would be those of
        // that face.
        loadWindowsFonts();
        const GridTableViewStyleSheetDevExpress sheet;
        const QFont font = header ? headerFont(sheet) : contentFont(sheet);
        // the ink a text leaves, in the image's own pixels
        const auto ink = [&](const QString& text, qreal dpr) {
            // The image has as many pixels as the scaled screen would have for an area of 200 by
            // 40: at 1.5 that is 300 by 60. With the ratio set on it, the painter goes on in
            // unscaled coordinates, as a widget's does.
            QImage image(QSize(200, 40) * dpr, QImage::Format_RGB32);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRect(2, 2, 190, 30), Qt::AlignLeft | Qt::AlignTop, text);
            p.end();
            // Starts as a null rectangle, which takes the first dark pixel as its own and then
            // grows to enclose the others. A text that leaves no ink gives an empty rectangle.
            QRect inked;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Counts a pixel from half dark on. The faint edge pixels of smoothed letters
                    // are left out, as they would make the size depend on the smoothing.
                    if (qGray(image.pixel(x, y)) < 128)
                        inked |= QRect(x, y, 1, 1);
                }
            }
            return inked;
        };
        const QString text = QStringLiteral("partener");
        const QRect unscaled = ink(text, 1);
        const QRect scaled = ink(text, scale);
        // Letter widths are rounded to pixels, so the width may be off by a tenth. A word 40
        // pixels wide has to be 54 to 66 wide at 150%, around the exact 60.
        QVERIFY2(
            qAbs(scaled.width() - unscaled.width() * scale) <= unscaled.width() * scale * 0.1,
            qPrintable(
                QStringLiteral("width %1 at 100%, %2 scaled").arg(unscaled.width()).arg(scaled.width())));
        // The height may be off by a twentieth and one pixel more: 10 pixels at 200% have to
        // become 18 to 22. The pixel is there because at these small sizes one pixel alone is more
        // than five percent.
        QVERIFY2(
            qAbs(scaled.height() - unscaled.height() * scale) <= unscaled.height() * scale * 0.05 + 1,
            qPrintable(
                QStringLiteral("height %1 at 100%, %2 scaled").arg(unscaled.height()).arg(scaled.height())));
        // The mark hangs below the letter, so the ink's bottom may differ, but its top and width
        // must be those of the plain letter. Another face put in for a letter the font lacks would
        // show in one of the two.
        for (const auto& [plain, comma] :
             {std::pair{u'S', u'Ș'}, std::pair{u'T', u'Ț'}, std::pair{u's', u'ș'}, std::pair{u't', u'ț'}}) {
            const QRect letter = ink(QString(QChar(plain)), scale);
            const QRect below = ink(QString(QChar(comma)), scale);
            QCOMPARE(below.top(), letter.top());
            QVERIFY2(qAbs(below.width() - letter.width()) <= 1, qPrintable(QStringLiteral("%1 %2 wide, %3 %4")
                                                                               .arg(QChar(plain))
                                                                               .arg(letter.width())
                                                                               .arg(QChar(comma))
                                                                               .arg(below.width())));
        }
        // a line of the sheet's font keeps the height the layout was made for: MS Sans Serif 8 pt
        QCOMPARE(layoutLineHeight(font), 13);
    }

    // A memo cell's tip shows the database's text as it stands: markup in it is read, not
    // rendered (a tip label guesses rich text from the text itself).
    void memoTipShowsTheTextAsItIs_data() {
        // Each text would lose something if it were taken for markup: tags that vanish, a picture
        // that would be loaded, an entity turned into its character, or a double space drawn as
        // one.
        QTest::addColumn<QString>("memo");
        QTest::newRow("bold") << QStringLiteral("<b>T-100</b> nou");
        QTest::newRow("font") << QStringLiteral("<font color=red size=7>T-200</font>");
        QTest::newRow("image") << QStringLiteral("<img src=\"file:///etc/hostname\">T-300");
        QTest::newRow("entity and two spaces") << QStringLiteral("T &amp;  U");
        QTest::newRow("lines") << QStringLiteral("<i>T-100</i>\nlinia a doua");
    }

    void memoTipShowsTheTextAsItIs() {
        QFETCH(QString, memo);
        // Holds the bytes the row points at until the store has taken them. A temporary here would
        // be gone before makeStore() reads it.
        const QByteArray utf8 = memo.toUtf8();
        std::vector<Row> rows = kRows;
        rows[1].cod = utf8.constData();
        auto grid = shownGrid(makeStore(rows));
        GridTableView* view = grid->view();
        const QRect cell = view->visualRect(view->model()->index(1, 1));
        QVERIFY(cell.isValid());
        // A help event is what Qt sends once the pointer has rested on a cell. Sending it directly
        // spares the wait; the position is in the viewport's coordinates and, for placing the tip,
        // in the screen's.
        QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(view->viewport(), &help);
        QTRY_VERIFY(!QToolTip::text().isEmpty());
        // what the tip label draws: its text read as it reads it
        QTextDocument drawn;
        // Follows a label's own choice between plain and rich text. A tip that was handed
        // "<b>T-100</b> nou" as it stands would be taken for markup here and come out as "T-100
        // nou", so the comparison below would fail.
        if (Qt::mightBeRichText(QToolTip::text()))
            drawn.setHtml(QToolTip::text());
        else
            drawn.setPlainText(QToolTip::text());
        QString shown = drawn.toPlainText();
        // A rich text tip may keep line breaks as U+2028 and double spaces as no-break spaces.
        // Both are turned back into what the memo holds; the two look the same on screen.
        shown.replace(QChar::LineSeparator, u'\n').replace(QChar::Nbsp, u' ');
        QCOMPARE(shown, memo);
        QToolTip::hideText();
    }

    // ---- filter row -------------------------------------------------------------------------

    void filterRow_data() {
        // expected gives records, which are positions in kRows counted from 0. They stand in
        // ascending order, as the test sorts what it gets.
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
        // "ș" takes two bytes in UTF-8. A pattern matched byte by byte would need "__a" to find
        // "șa", and this row would come out empty.
        QTest::newRow("_ is one character, not one byte") << "articol"
                                                          << "_a" << QList<int>{4};
        QTest::newRow("% over a diacritic") << "articol"
                                            << "sem%toare" << QList<int>{8};
        QTest::newRow("capital Ș matches ș") << "articol"
                                             << "ȘA" << QList<int>{4};
        // Even a pattern that fits any text needs a text to fit: record 7, without an article,
        // stays out.
        QTest::newRow("% alone skips nulls") << "articol"
                                             << "%" << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9};
        QTest::newRow("diacritic case in a partner") << "partener"
                                                     << "ȘERBAN srl" << QList<int>{0, 2, 8};
        QTest::newRow("integer by value") << "an"
                                          << "2020" << QList<int>{0, 3, 4, 8};
        QTest::newRow("integer pattern on its text") << "an"
                                                     << "202_" << QList<int>{0, 2, 3, 4, 5, 7, 8};
        // In Romanian the point separates groups of three digits, and the 5 is no such group. The
        // typed text is thus compared with the cell's text, which is "2,5", and nothing is equal
        // to it.
        QTest::newRow("float with a point: no number in Romanian, so text") << "cant"
                                                                            << "2.5" << QList<int>{};
        QTest::newRow("float with the locale's comma") << "cant"
                                                       << "2,5" << QList<int>{0, 3};
        QTest::newRow("float shown text pattern") << "cant"
                                                  << "%,5" << QList<int>{0, 3};
        QTest::newRow("date in ISO form") << "data_doc"
                                          << "2024-03-01" << QList<int>{0, 2, 5};
        QTest::newRow("date as the grid shows it")
            << "data_doc" << QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat)
            << QList<int>{0, 2, 5};
        // A pattern is matched against the date as the cell shows it, 01.03.2024, and not as it
        // was sent, 2024-03-01. Records 3, 4 and 7 fall in other months and record 6 has no date.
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
        // Columns are looked up by name, so the table does not depend on their numbers.
        model.setFilterRowText(model.columnIndex(field), text);
        QCOMPARE(sorted(records(model)), expected);
        QCOMPARE(model.recordCount(), expected.size());
        // The filter counts as active by what was typed, also when it keeps no row at all, as in
        // the cases that expect an empty list.
        QVERIFY(model.isFilterActive());
        // Filter cells combine: adding an impossible second condition empties the grid.
        model.setFilterRowText(model.columnIndex(QStringLiteral("cod_model")), QStringLiteral("nope"));
        QCOMPARE(model.rowCount(), 0);
        // One call takes back both cells, the one from the table and the one just typed.
        model.clearFilter();
        QCOMPARE(model.rowCount(), static_cast<int>(kRows.size()));
        QVERIFY(!model.isFilterActive());
    }

    // What a number cell shows, typed into its filter cell or given to the filter builder, keeps
    // that row and none of another value: the user's decimal separator is a decimal separator,
    // a group separator counts only where the locale puts one, and a text that is no number in
    // the user's locale is compared as any other text (as the cell shows it). A float shows 15
    // significant digits, so the values that show alike pass alike. op -1 is the filter row.
    void numbersInTheUserLocale_data() {
        // expected gives positions in kNumbers. The values come in pairs that a wrong reading
        // would mix up: record 2 is 1.234 and record 3 is 1234, record 0 is 0.125 and record 1 is
        // 125, records 5 and 6 are both shown as 0,3.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        const int row = -1;
        // The operator travels as an int so that -1 can stand for the filter row, which has no
        // operator.
        const auto op = [](FilterOperator o) { return static_cast<int>(o); };
        const QString ro = QStringLiteral("ro_RO");
        const QString en = QStringLiteral("en_US");
        QTest::newRow("decimal comma") << ro << "cant" << row << "0,125" << QList<int>{0};
        // The comma makes it a fraction, so this is record 2, while "1.234" two rows on is a
        // thousand and finds record 3.
        QTest::newRow("decimal comma, thousands") << ro << "cant" << row << "1,234" << QList<int>{2};
        QTest::newRow("group point") << ro << "cant" << row << "1.234" << QList<int>{3};
        QTest::newRow("group points and a decimal comma")
            << ro << "cant" << row << "1.234.567,5" << QList<int>{10};
        // A point with three digits after it could pass for a group, but a number does not begin
        // with a group of just 0. Read carelessly it would be 125 and find record 1, or 0.125 and
        // find record 0.
        QTest::newRow("a point where no group is: text") << ro << "cant" << row << "0.125" << QList<int>{};
        QTest::newRow("a group after a zero: text") << ro << "cant" << row << "01.234" << QList<int>{};
        QTest::newRow("negative") << ro << "cant" << row << "-0,5" << QList<int>{4};
        QTest::newRow("what 0.1 + 0.2 shows") << ro << "cant" << row << "0,3" << QList<int>{5, 6};
        QTest::newRow("trailing zeros") << ro << "cant" << row << "0,30" << QList<int>{5, 6};
        QTest::newRow("exponent") << ro << "cant" << row << "1E308" << QList<int>{7};
        QTest::newRow("exponent, small letter") << ro << "cant" << row << "1e15" << QList<int>{9};
        // The typed fifteen digits are not the stored number written out in full; read as a float
        // they give the smallest one again. So what the cell shows can be typed and finds its row.
        QTest::newRow("the smallest float as shown")
            << ro << "cant" << row << "4,94065645841247E-324" << QList<int>{8};
        QTest::newRow("negative exponent") << ro << "cant" << row << "-1E-7" << QList<int>{11};
        // Finds the values shown with an exponent: 1E308, 4,94065645841247E-324, 1E15 and -1E-7.
        // The pattern sees the shown text, where the E is a capital.
        QTest::newRow("pattern on the shown text") << ro << "cant" << row << "%E%" << QList<int>{7, 8, 9, 11};
        QTest::newRow("pattern on a shown fraction") << ro << "cant" << row << "0,3%" << QList<int>{5, 6};
        QTest::newRow("not a number") << ro << "cant" << row << "abc" << QList<int>{};
        QTest::newRow("English: decimal point") << en << "cant" << row << "0.125" << QList<int>{0};
        QTest::newRow("English: group comma") << en << "cant" << row << "1,234" << QList<int>{3};
        QTest::newRow("English: a comma where no group is: text")
            << en << "cant" << row << "0,125" << QList<int>{};
        QTest::newRow("integer") << ro << "an" << row << "1234" << QList<int>{1};
        QTest::newRow("integer, group point") << ro << "an" << row << "1.234" << QList<int>{1};
        QTest::newRow("integer, negative with a group") << ro << "an" << row << "-1.234" << QList<int>{11};
        // Read as the fraction 1.234 it is equal to no integer. It must not fall back to 1234,
        // which is what the same characters mean in English.
        QTest::newRow("integer, decimal comma") << ro << "an" << row << "1,234" << QList<int>{};
        QTest::newRow("integer, a fraction of another") << ro << "an" << row << "0,125" << QList<int>{};
        QTest::newRow("integer, a point where no group is") << ro << "an" << row << "12.34" << QList<int>{};
        QTest::newRow("builder = decimal comma")
            << ro << "cant" << op(FilterOperator::Equal) << "1,234" << QList<int>{2};
        QTest::newRow("builder <> what 0.1 + 0.2 shows")
            << ro << "cant" << op(FilterOperator::NotEqual) << "0,3"
            << QList<int>{0, 1, 2, 3, 4, 7, 8, 9, 10, 11};
        // Compares as the cells read. 0.30000000000000004 is greater than 0.3 as a float but is
        // shown as 0,3, so record 5 belongs to "up to 0,3" just as record 6 does, and the next row
        // leaves both out of "less than 0,3".
        QTest::newRow("builder <= what 0.1 + 0.2 shows")
            << ro << "cant" << op(FilterOperator::LessOrEqual) << "0,3" << QList<int>{0, 4, 5, 6, 8, 11};
        QTest::newRow("builder < what 0.1 + 0.2 shows")
            << ro << "cant" << op(FilterOperator::Less) << "0,3" << QList<int>{0, 4, 8, 11};
        QTest::newRow("builder >= what 0.1 + 0.2 shows") << ro << "cant" << op(FilterOperator::GreaterOrEqual)
                                                         << "0,3" << QList<int>{1, 2, 3, 5, 6, 7, 9, 10};
        QTest::newRow("builder > decimal comma")
            << ro << "cant" << op(FilterOperator::Greater) << "1,234" << QList<int>{1, 3, 7, 9, 10};
        QTest::newRow("builder > exponent")
            << ro << "cant" << op(FilterOperator::Greater) << "1E15" << QList<int>{7};
        // 1.234 is read as 1234, so the years 1234 and 2020 stay, records 1 and 4.
        QTest::newRow("builder >= integer with a group")
            << ro << "an" << op(FilterOperator::GreaterOrEqual) << "1.234" << QList<int>{1, 4};
        // An integer column may be ordered against a fraction: -5, 0 and -1234 lie below 0,5,
        // which are records 2, 3 and 11.
        QTest::newRow("builder < integer, decimal comma")
            << ro << "an" << op(FilterOperator::Less) << "0,5" << QList<int>{2, 3, 11};
    }

    void numbersInTheUserLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        // Set before the model is made and filled, so that reading the typed text and showing the
        // cells both go by this locale.
        QLocale::setDefault(QLocale(locale));
        // A failed check leaves the function at once, so the locale is put back by a guard and not
        // by a last line that might not be reached. The other cases expect Romanian.
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); });
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kNumbers));
        if (op < 0)
            model.setFilterRowText(model.columnIndex(field), text);
        else
            model.setFilterConditions({{field, static_cast<FilterOperator>(op), text}});
        QCOMPARE(sorted(records(model)), expected);
    }

    // An ordering of a text the user's locale cannot read as a number has no value to order by.
    // Refused at once whether the rows are filtered at once or beside the window thread (where
    // the conditions are only checked on the window thread and made on the worker).
    void builderRefusesTextsThatAreNoNumberHere_data() {
        // With beside set, the smallest threshold makes even twelve rows too many to filter on the
        // window thread.
        QTest::addColumn<bool>("beside");
        QTest::newRow("filtered at once") << false;
        QTest::newRow("filtered beside the window thread") << true;
    }
    void builderRefusesTextsThatAreNoNumberHere() {
        QFETCH(bool, beside);
        GridModel model;
        if (beside)
            model.setBackgroundPassRows(1);
        model.setColumns(gridColumns());
        model.setData(makeStore(kNumbers));
        // Four texts that another reading might let through: a decimal point, a group of four
        // digits, an exponent without its digits, and a word that number parsers often take for
        // infinity.
        for (const char* text : {"0.125", "1.2345", "12E", "inf"}) {
            // The exception has to come out of this very call. Thrown later on the worker, it
            // could not reach the caller, who shows the message next to the builder.
            QVERIFY_THROWS_EXCEPTION(
                AppError, model.setFilterConditions({{QStringLiteral("cant"), FilterOperator::Greater,
                                                      QString::fromLatin1(text)}}));
        }
        // After four refusals no work may be under way and no row may be lost.
        QVERIFY(!model.deriving());
        QCOMPARE(model.recordCount(), static_cast<int>(kNumbers.size()));
        // Shows that the model still takes a good filter. Above 1000 are records 3, 7, 9 and 10,
        // and "N9" takes out record 9, whose article is "n9", as case does not count.
        model.setFilterConditions(
            {{QStringLiteral("cant"), FilterOperator::Greater, QStringLiteral("1000")},
             {QStringLiteral("articol"), FilterOperator::NotEqual, QStringLiteral("N9")}});
        QTRY_VERIFY(!model.deriving());
        QCOMPARE(sorted(records(model)), (QList<int>{3, 7, 10}));
    }

    // "Filter by this value" and "Exclude this value" on a cell: a condition the filter box
    // words, beside the filter row's, on the text the cell shows. Steps: "filter:R,C" and
    // "exclude:R,C" act on display row R, column C; "sort:C", "group:C", "expand", "row:C:T"
    // (the filter row), "clear" and "refresh" (the same rows again).
    void filterByCellValue_data() {
        // The state is the filter box's text and the number of records left. A step names a
        // display row at the moment it runs, so each step sees the rows the one before it has
        // left.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        const auto row = [](const char* name, QStringList steps, const char* state) {
            QTest::newRow(name) << steps << QString::fromUtf8(state);
        };
        row("a text, letter case aside as =", {"filter:0,0"}, "box=articol = 'Tractor' rows=2");
        row("excluding it keeps the nulls", {"exclude:0,0"}, "box=articol <> 'Tractor' rows=8");
        row("a null cell", {"filter:7,0"}, "box=articol is null rows=1");
        row("excluding a null", {"exclude:7,0"}, "box=articol is not null rows=9");
        row("a float as shown", {"filter:0,4"}, "box=cant = 2,5 rows=2");
        row("a date in the short format", {"filter:0,5"}, "box=data_doc = '01.03.2024' rows=3");
        row("an integer", {"filter:0,3"}, "box=an = 2020 rows=4");
        row("a second value on the column takes the first one's place", {"filter:0,0", "filter:0,0"},
            "box=articol = 'Tractor' rows=2");
        // After Plug is filtered and cleared again, "filter:3,0" leaves Sac alone in display row
        // 0. The last step thus picks Sac once more and the box names it a single time.
        row("another value after it", {"filter:1,0", "clear", "filter:3,0", "filter:0,0"},
            "box=articol = 'Sac' rows=1");
        // Plug is in row 1. Once it is gone the rows are Tractor, TRACTOR, Sac and so on, which
        // puts Sac in row 2 for the second step.
        row("exclusions add up, on the rows left", {"exclude:1,0", "exclude:2,0"},
            "box=articol <> 'Plug' and articol <> 'Sac' rows=8");
        row("beside the filter row", {"row:2:Agro", "filter:1,0"},
            "box=partener = 'Agro' and articol = 'Sac' rows=1");
        // Sorted by quantity, the null comes first and 10 last, so row 9 is the tractor with 10.
        // In the order of the query row 9 would be Zar with 7.
        row("on the sorted rows, the value shown there", {"sort:4", "filter:9,4"}, "box=cant = 10 rows=1");
        // Opened groups begin with the one without a partner: row 0 is its group row and row 1 its
        // single unit, "șa".
        row("on a grouped list", {"group:2", "expand", "filter:1,0"}, "box=articol = 'șa' rows=1");
        row("a group row has no value", {"group:2", "filter:0,0"}, "box= rows=10");
        row("Clear the filter removes it", {"filter:0,0", "clear"}, "box= rows=10");
        row("a refresh keeps it", {"exclude:0,0", "refresh"}, "box=articol <> 'Tractor' rows=8");
    }

    // One step of a filter's table of cases on the ten units: "filter:R,C" and "exclude:R,C" by
    // a cell's value, "sort:C", "group:C", "expand", "row:C:text" in the filter row, "clear",
    // "refresh" (the same rows again). Whether the step was one of these.
    static bool filterStep(GridModel& model, const QString& step) {
        // Takes everything after the first colon, so that a text with colons of its own survives
        // in "row:C:text". r and c are worked out for every step, but they mean something just for
        // those that name a cell.
        const QString arg = step.section(u':', 1);
        const int r = arg.section(u',', 0, 0).toInt();
        const int c = arg.section(u',', 1).toInt();
        if (step.startsWith(u"filter:") || step.startsWith(u"exclude:"))
            model.filterByCell(r, c, step.startsWith(u"exclude:"));
        else if (step.startsWith(u"sort:"))
            model.sortClick(arg.toInt(), Qt::NoModifier);
        else if (step.startsWith(u"group:"))
            model.groupBy(arg.toInt());
        else if (step == u"expand")
            model.expandAll();
        else if (step.startsWith(u"row:"))
            model.setFilterRowText(arg.section(u':', 0, 0).toInt(), arg.section(u':', 1));
        else if (step == u"clear")
            model.clearFilter();
        else if (step == u"refresh")
            model.setData(makeStore(kRows));
        else
            return false;
        // An unknown step gives false, and the calling test fails with its name. A misspelt step
        // in a table would otherwise pass without doing anything.
        return true;
    }

    void filterByCellValue() {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        for (const QString& step : steps)
            QVERIFY2(filterStep(model, step), qPrintable(step));
        // The count is of records, not display rows, so group rows do not enter it and a case with
        // grouping can be read like the others.
        QCOMPARE(QStringLiteral("box=%1 rows=%2").arg(model.filterDescription()).arg(model.recordCount()),
                 state);
    }

    // A column's value list: its distinct values as the other filters leave the rows, with their
    // counts, in the column's order and the nulls last; checking values keeps their rows. Steps
    // as filterByCellValue's, and "list:C:A|B|(null)" checks those values of column C, "all:C"
    // every one, "hide:C" hides the column. "values" lists column C's entries (text count).
    void valueList_data() {
        // column is the one whose list is read at the end, which need not be the one the steps
        // filtered. The state holds its entries, the filter box's words and the number of records
        // left.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("state");
        const auto row = [](const char* name, QStringList steps, int column, const char* state) {
            QTest::newRow(name) << steps << column << QString::fromUtf8(state);
        };
        row("texts in the sort order, each as it is written", {}, 0,
            "values=Plug 1|Sac 1|Semănătoare 1|șa 1|Tac 1|Tractor 1|TRACTOR 1|Tractor mare 1|Zar 1|(null) 1 "
            "box= rows=10");
        row("numbers by value, as shown", {}, 4,
            "values=1 1|2,5 2|3 1|4 1|5 1|6 1|7 1|10 1|(null) 1 box= rows=10");
        row("dates by day", {}, 5,
            "values=31.12.2023 1|15.01.2024 1|29.02.2024 1|01.03.2024 3|02.03.2024 1|03.03.2024 1|04.03.2024 "
            "1|(null) 1 box= rows=10");
        // The four units of Agro have four different articles, so each is counted once; the
        // articles of the other partners are not offered at all.
        row("as the filter row leaves the rows", {"row:2:Agro"}, 0,
            "values=Plug 1|Sac 1|Tractor mare 1|Zar 1 box=partener = 'Agro' rows=4");
        // A column's own list does not narrow what it offers: two rows are left in the grid but
        // all ten values can still be checked. Otherwise a value once unchecked could not be
        // brought back from the list.
        row("its own list aside", {"list:0:Plug|Sac"}, 0,
            "values=Plug 1|Sac 1|Semănătoare 1|șa 1|Tac 1|Tractor 1|TRACTOR 1|Tractor mare 1|Zar 1|(null) 1 "
            "box=articol in ('Plug', 'Sac') rows=2");
        row("another column's list counts", {"list:0:Plug|Sac"}, 2,
            "values=Agro 2 box=articol in ('Plug', 'Sac') rows=2");
        row("a column left with nulls only", {"filter:7,0"}, 0, "values=(null) 1 box=articol is null rows=1");
        // A value list keeps texts exactly as written, unlike "=" in the filter row. Checking
        // "Tractor" leaves "TRACTOR" out, so the one partner left is Șerban SRL with one row.
        row("a text kept as it is written", {"list:0:Tractor"}, 2,
            "values=Șerban SRL 1 box=articol in ('Tractor') rows=1");
        row("the nulls with (Blanks)", {"list:2:Zeta|(null)"}, 2,
            "values=Agro 4|șerban srl 1|Șerban SRL 2|Zeta 2|(null) 1 box=partener in ('Zeta', null) rows=3");
        row("a float as shown", {"list:4:2,5|10"}, 0,
            "values=Sac 1|Tractor 1|Tractor mare 1 box=cant in (2,5, 10) rows=3");
        row("a date as shown", {"list:5:01.03.2024"}, 5,
            "values=31.12.2023 1|15.01.2024 1|29.02.2024 1|01.03.2024 3|02.03.2024 1|03.03.2024 1|04.03.2024 "
            "1|(null) 1 box=data_doc in ('01.03.2024') rows=3");
        // Plug is replaced by Sac and Zar, not added to them. Sac is of 2020 and Zar has no year,
        // which is what column 3 then offers.
        row("a second list takes the first one's place", {"list:0:Plug", "list:0:Sac|Zar"}, 3,
            "values=2020 1|(null) 1 box=articol in ('Sac', 'Zar') rows=2");
        row("every value checked needs no list", {"list:0:Plug", "all:0"}, 3,
            "values=2019 2|2020 4|2021 2|2022 1|(null) 1 box= rows=10");
        // "t%" in the filter row decides what the list offers, as it is another filter even on the
        // same column. Of Tac and Plug just Tac begins with t, so one row is left.
        row("beside the filter row on the same column", {"row:0:t%", "list:0:Tac|Plug"}, 0,
            "values=Tac 1|Tractor 1|TRACTOR 1|Tractor mare 1 box=articol like 't%' and articol in ('Tac', "
            "'Plug') "
            "rows=1");
        row("Clear the filter removes it", {"list:0:Plug", "clear"}, 0,
            "values=Plug 1|Sac 1|Semănătoare 1|șa 1|Tac 1|Tractor 1|TRACTOR 1|Tractor mare 1|Zar 1|(null) 1 "
            "box= rows=10");
        row("a refresh keeps it", {"list:2:Zeta", "refresh"}, 2,
            "values=Agro 4|șerban srl 1|Șerban SRL 2|Zeta 2|(null) 1 box=partener in ('Zeta') rows=2");
        // The second click sorts the grid descending, but the value list keeps its own ascending
        // order with the null last.
        row("a sort leaves the list's order", {"sort:0", "sort:0"}, 3,
            "values=2019 2|2020 4|2021 2|2022 1|(null) 1 box= rows=10");
        row("on a grouped column", {"group:2", "list:2:Agro"}, 2,
            "values=Agro 4|șerban srl 1|Șerban SRL 2|Zeta 2|(null) 1 box=partener in ('Agro') rows=4");
        row("on a hidden column: the box says so", {"hide:2", "list:2:Zeta"}, 2,
            "values=Agro 4|șerban srl 1|Șerban SRL 2|Zeta 2|(null) 1 box=partener (hidden) in ('Zeta') "
            "rows=2");
    }

    void valueList() {
        QFETCH(QStringList, steps);
        QFETCH(int, column);
        QFETCH(QString, state);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        for (const QString& step : steps) {
            const QString arg = step.section(u':', 1);
            if (step.startsWith(u"list:")) {
                // A null has no text, so it cannot be one of the values and travels as a flag of
                // its own. "(null)" is just this table's way of writing it.
                std::vector<QString> values;
                bool withNull = false;
                for (const QString& v : arg.section(u':', 1).split(u'|')) {
                    if (v == u"(null)")
                        withNull = true;
                    else
                        values.push_back(v);
                }
                // Replaces whatever list the column had before.
                model.setValueList(arg.section(u':', 0, 0).toInt(), values, withNull);
            } else if (step.startsWith(u"all:"))
                model.setValueList(arg.toInt(), {}, false, true);
            else if (step.startsWith(u"hide:"))
                model.setColumnVisible(arg.toInt(), false);
            else
                QVERIFY2(filterStep(model, step), qPrintable(step));
        }
        QStringList values;
        // valueListWork() hands back the counting as a function, which a popup would run beside
        // the window thread. Here it is called on the spot, so its result can be compared at once.
        for (const GridModel::ListedValue& v : model.valueListWork(column)())
            values << (v.null ? QStringLiteral("(null)") : v.text) + u' ' + QString::number(v.count);
        QCOMPARE(QStringLiteral("values=%1 box=%2 rows=%3")
                     .arg(values.join(u'|'), model.filterDescription())
                     .arg(model.recordCount()),
                 state);
    }

    // The server's NaN is a float like any other: listed once with all of its rows, where the
    // column's sort puts it (above Infinity), and kept by its list.
    void valueListOfFloatsNotANumber() {
        GridModel model;
        model.setColumns(gridColumns());
        std::vector<Row> rows = kRows;
        // One quantity for each of the ten units: four times NaN, two each of 1 and 2.5, one
        // Infinity and one null. NaN is not equal to itself, so a plain comparison would list it
        // four times with one row each and find none of them again.
        const char* cant[] = {"NaN", "2.5", "NaN", "1", "Infinity", "NaN", nullptr, "1", "2.5", "NaN"};
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].cant = cant[i];
        model.setData(makeStore(rows));
        QStringList values;
        for (const GridModel::ListedValue& v : model.valueListWork(4)())
            values << (v.null ? QStringLiteral("(null)") : v.text) + u' ' + QString::number(v.count);
        QCOMPARE(values, (QStringList{"1 2", "2,5 2", "Infinity 1", "NaN 4", "(null) 1"}));
        // The list is given by the text the cell shows, and through it all four rows have to come
        // back.
        model.setValueList(4, {QStringLiteral("NaN")}, false);
        QCOMPARE(model.recordCount(), 4);
    }

    // The counts are made on copies: rows changed after the work was asked for leave it as it was.
    void valueListWorkKeepsItsRows() {
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        // Asks for the work without running it. The two calls after it change the model in both
        // ways that could reach the work: another choice of rows and another store.
        const auto work = model.valueListWork(2);
        model.setFilterRowText(0, QStringLiteral("Plug"));
        model.setData(makeStore({kRows[0]}));
        // The old rows held five partners: none, Agro, șerban srl, Șerban SRL and Zeta.
        QCOMPARE(work().size(), size_t{5});
        // Asked for now, the work sees one unit, a Tractor, under a filter that wants Plug, and so
        // finds no value at all.
        QCOMPARE(model.valueListWork(2)().size(), size_t{0});
    }

    // A column that stopped keeping each text once (its values proved mostly unique) holds a
    // text under several ids: the list has it once, with all of its rows.
    void valueListOfATextKeptTwice() {
        std::vector<std::string> codes;
        std::vector<Row> rows;
        for (int i = 0; i < 70000; ++i) {
            // The first 66000 codes are all different and make the column stop looking for
            // repeats. The last 4000 rows take turns between C00007 and C65999, 2000 each, which
            // with the first appearance makes 2001.
            codes.push_back(i < 66000 ? QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')).toStdString()
                                      : std::string(i % 2 ? "C00007" : "C65999"));
            rows.push_back(kRows[static_cast<size_t>(i) % kRows.size()]);
        }
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].cod = codes[i].c_str();
        GridModel model;
        model.setColumns(gridColumns());
        const ColumnStorePtr store = makeStore(rows);
        QVERIFY(!store->column(1).dictionary().hashing()); // the fixture's point
        model.setData(store);
        const ListedValues values = model.valueListWork(1)();
        // The repeated texts add no entries: 66000 values for 70000 rows. Since the codes are
        // padded with zeros, entry 7 is C00007 and entry 65999 is C65999.
        QCOMPARE(values.size(), size_t{66000});
        QCOMPARE(values[7], (ListedValue{QStringLiteral("C00007"), false, 2001}));
        QCOMPARE(values[65999], (ListedValue{QStringLiteral("C65999"), false, 2001}));
        model.setValueList(1, {QStringLiteral("C00007")}, false);
        QCOMPARE(model.recordCount(), 2001);
    }

    // Walks through one filter cell as a user would: typing, Esc, and the keys that leave it. The
    // grid has to follow at every step, with no Enter needed.
    void filterRowTypingAndEsc() {
        auto grid = shownGrid();
        FilterRowEdit* edit = grid->view()->filterRowHeader()->filterEdit(0);
        QVERIFY(edit && edit->isVisible());
        QCOMPARE(edit->placeholderText(), QStringLiteral("Click here to define a filter"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("trac"));
        QCOMPARE(grid->model().rowCount(), 0); // applied at each keystroke: no value is "trac"
        QCOMPARE(grid->model().filterRowText(0), QStringLiteral("trac"));
        // The prompt goes as soon as the column has a filter, and returns with Esc further down.
        QVERIFY(edit->placeholderText().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("%"));
        // With the % the text is a prefix and finds Tractor, TRACTOR and Tractor mare.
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
        // Down leads from the filter row back into the rows, so the keyboard alone is enough for
        // the round trip.
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), grid->view());
    }

    // The filter cells are widgets of their own laid over the header, so they have to be moved
    // whenever a section is resized or the grid is scrolled sideways.
    void filterEditorsFollowSections() {
        auto grid = shownGrid();
        FilterRowHeader* header = grid->view()->filterRowHeader();
        header->resizeSection(1, 120);
        // A cell is one pixel narrower than its section.
        QCOMPARE(header->filterEdit(1)->width(), 119);
        QCOMPARE(grid->model().column(1).width, 120); // kept for the export
        QCOMPARE(header->filterEdit(2)->x(), header->sectionViewportPosition(2));
        // At 500 pixels the columns no longer fit, which gives the scroll bar a range to move in.
        // At 1000 pixels it could not take the value 100.
        grid->resize(500, 400);
        grid->view()->horizontalScrollBar()->setValue(100);
        QCOMPARE(header->filterEdit(2)->x(), header->sectionViewportPosition(2));
        QCOMPARE(header->filterEdit(2)->x(), 350 + 120 - 100);
        // Typing in a filter cell keeps the view where it is.
        QTest::keyClicks(header->filterEdit(2), QStringLiteral("agro"));
        // Four units are of Agro. The view must still stand at 100 then: new rows or the focus in
        // the edit must not scroll it back.
        QCOMPARE(grid->model().rowCount(), 4);
        QCOMPARE(grid->view()->horizontalScrollBar()->value(), 100);
    }

    // ---- filter builder ---------------------------------------------------------------------

    void builderOperators_data() {
        // The operator is stored as an int, as in the numbers' table, and expected holds positions
        // in kRows.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("expected");
        const auto op = [](FilterOperator o) { return static_cast<int>(o); };
        QTest::newRow("= ignores case")
            << "articol" << op(FilterOperator::Equal) << "TRACTOR" << QList<int>{0, 2};
        QTest::newRow("<> keeps nulls")
            << "articol" << op(FilterOperator::NotEqual) << "tractor" << QList<int>{1, 3, 4, 5, 6, 7, 8, 9};
        // By the Romanian collation "ș" stands between "s" and "t", so "șa" is below "t" although
        // its code point is above it. Record 7 has no article and satisfies no ordering, in
        // whichever direction.
        QTest::newRow("< text by collation")
            << "articol" << op(FilterOperator::Less) << "t" << QList<int>{1, 3, 4, 8};
        // "tractor", "Tractor" and "TRACTOR" are one value here, so records 0 and 2 are both
        // within the bound. "Tractor mare" goes on after it and is greater.
        QTest::newRow("<= text ignores case")
            << "articol" << op(FilterOperator::LessOrEqual) << "tractor" << QList<int>{0, 1, 2, 3, 4, 6, 8};
        QTest::newRow("< text ignores case")
            << "articol" << op(FilterOperator::Less) << "Tractor" << QList<int>{1, 3, 4, 6, 8};
        QTest::newRow(">= text ignores case")
            << "articol" << op(FilterOperator::GreaterOrEqual) << "TRACTOR" << QList<int>{0, 2, 5, 9};
        QTest::newRow("> text ignores case")
            << "articol" << op(FilterOperator::Greater) << "tractor" << QList<int>{5, 9};
        QTest::newRow(">= number") << "an" << op(FilterOperator::GreaterOrEqual) << "2021"
                                   << QList<int>{2, 5, 7};
        QTest::newRow("<= float") << "cant" << op(FilterOperator::LessOrEqual) << "2,5"
                                  << QList<int>{0, 1, 3};
        QTest::newRow("> date") << "data_doc" << op(FilterOperator::Greater) << "01.03.2024"
                                << QList<int>{1, 8, 9};
        // The empty value is not looked at: the question whether a cell is null needs no operand.
        QTest::newRow("is null") << "partener" << op(FilterOperator::IsNull) << "" << QList<int>{4};
        QTest::newRow("is null number") << "cant" << op(FilterOperator::IsNull) << "" << QList<int>{4};
        QTest::newRow("is not null date")
            << "data_doc" << op(FilterOperator::IsNotNull) << "" << QList<int>{0, 1, 2, 3, 4, 5, 7, 8, 9};
        QTest::newRow("like") << "articol" << op(FilterOperator::Like) << "t%r" << QList<int>{0, 2};
        // The negated operators are true where the positive one is not, nulls included, so record
        // 7 stays. The ordering operators above treat a null the other way.
        QTest::newRow("not like keeps nulls")
            << "articol" << op(FilterOperator::NotLike) << "t%" << QList<int>{1, 3, 4, 7, 8, 9};
        QTest::newRow("contains") << "articol" << op(FilterOperator::Contains) << "AC"
                                  << QList<int>{0, 2, 3, 5, 6};
        // Every code has a hyphen but "X", which belongs to record 7.
        QTest::newRow("does not contain")
            << "cod_model" << op(FilterOperator::DoesNotContain) << "-" << QList<int>{7};
        QTest::newRow("begins with") << "partener" << op(FilterOperator::BeginsWith) << "ș"
                                     << QList<int>{0, 2, 8};
        QTest::newRow("ends with") << "articol" << op(FilterOperator::EndsWith) << "RE" << QList<int>{5, 8};
        // A text operator on a number column looks at the number's text: 2019 holds "19", in
        // records 1 and 6.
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

    // <, <=, > and >= on text follow the sort's order with letter case ignored, as ICU's
    // collation of the user's locale has it at its second strength (Qt's case-insensitive
    // collator): a text and its capitals are one value, accents still count.
    void builderTextOrderIgnoresCase() {
        // Texts that differ by case, by accent, or by a cedilla in place of a comma below, in no
        // order, so that each operand finds some that are equal to it but for case and some that
        // are nearly so.
        const QStringList texts{"tractor", "Tractor", "TRACTOR", "tractor mare", "Tractoare", "tac", "Șa",
                                "șa",      "sa",      "Sa",      "ŞA",           "ța",        "Ta",  "ă",
                                "A",       "a",       "Â",       "zar"};
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200}});
        for (const QString& text : texts) {
            const QByteArray utf8 = text.toUtf8();
            store->column(0).append(utf8.constData(), static_cast<size_t>(utf8.size()));
            store->commitRow();
        }
        GridModel model;
        model.setColumns({{QStringLiteral("articol"), 350, true}});
        model.setData(store);
        QCollator reference{QLocale()};
        reference.setCaseSensitivity(Qt::CaseInsensitive);
        // Each operator with what it demands of the reference's comparison, whose result is below,
        // at or above 0. The expected rows are worked out from this and not written down by hand.
        const std::vector<std::pair<FilterOperator, std::function<bool(int)>>> ops{
            {FilterOperator::Less, [](int c) { return c < 0; }},
            {FilterOperator::LessOrEqual, [](int c) { return c <= 0; }},
            {FilterOperator::Greater, [](int c) { return c > 0; }},
            {FilterOperator::GreaterOrEqual, [](int c) { return c >= 0; }}};
        for (const QString& operand : QStringList{"tractor", "TRACTOR", "șa", "Ș", "Ă"}) {
            for (const auto& [op, holds] : ops) {
                QList<int> expected;
                for (qsizetype r = 0; r < texts.size(); ++r) {
                    // The text stands left and the operand right, as in a condition "articol <
                    // 'șa'". Swapped, the operators would be tested as their opposites.
                    if (holds(reference.compare(texts[r], operand)))
                        expected << static_cast<int>(r);
                }
                model.setFilterConditions({{QStringLiteral("articol"), op, operand}});
                QVERIFY2(
                    sorted(records(model)) == expected,
                    qPrintable(QStringLiteral("operator %1 '%2'").arg(static_cast<int>(op)).arg(operand)));
            }
        }
    }

    void builderRefusesValuesItCannotCompare() {
        // Sets a good filter first, so that a refusal has something to leave standing: after 2020
        // come records 2, 5 and 7.
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.setFilterConditions({{QStringLiteral("an"), FilterOperator::Greater, QStringLiteral("2020")}});
        QCOMPARE(model.recordCount(), 3);
        QVERIFY_THROWS_EXCEPTION(
            AppError,
            model.setFilterConditions({{QStringLiteral("an"), FilterOperator::Less, QStringLiteral("abc")}}));
        // The bad condition is checked before the old filter is given up. Were it dropped first,
        // the grid would show all ten rows while the user still reads the error.
        QCOMPARE(model.recordCount(), 3); // the previous filter stands
        QCOMPARE(model.filterConditions().size(), size_t{1});
    }

    // The builder lists a value list as its words, keeps it through OK and removes it.
    void builderListsAValueList() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setValueList(2, {QStringLiteral("Zeta")}, true);
        // The list leaves "șa", "Tac" and the unit without an article, so display row 1 is Tac. It
        // is excluded to give the builder an ordinary condition next to the list.
        model.filterByCell(1, 0, true);
        {
            FilterBuilderDialog dialog(model, true, grid.get());
            QCOMPARE(dialog.conditionCount(), 2);
            QCOMPARE(dialog.operatorBox(0)->currentText(), QStringLiteral("in"));
            QCOMPARE(dialog.valueEdit(0)->text(), QStringLiteral("Zeta, (Blanks)"));
            // The words of a list are for reading. Edited as text they could not be told back into
            // values, as a value may itself hold a comma.
            QVERIFY(dialog.valueEdit(0)->isReadOnly());
            dialog.accept();
        }
        // Nothing was changed in the dialog, so its OK has to give the very filter it began with.
        // The value shown to the user as (Blanks) is again the null of the filter box.
        QCOMPARE(model.filterDescription(),
                 QStringLiteral("partener in ('Zeta', null) and articol <> 'Tac'"));
        QCOMPARE(model.recordCount(), 2);
        FilterBuilderDialog dialog(model, true, grid.get());
        dialog.removeCondition(0);
        dialog.accept();
        QCOMPARE(model.filterDescription(), QStringLiteral("articol <> 'Tac'"));
        // Removing the row has to remove the list from the column too, otherwise the column's
        // popup would still open with Zeta checked.
        QCOMPARE(model.valueList(2), nullptr);
    }

    // Its button (condition<N>Values, Space) drops the row's values down, checked as the row has
    // them, to be checked and unchecked; "keys" act on what has the focus there ("type:T" types),
    // "row" is what the row then reads ("gone": every value checked, no list), "box" the filter
    // after the builder's OK.
    void builderEditsAValueList_data() {
        // The popup lists (Select all), Agro, șerban srl, Șerban SRL, Zeta and (Blanks), and opens
        // on the first. One Down is thus Agro, and End is the blanks.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("box");
        QTest::newRow("a value checked")
            << QStringList{"Down", "Space", "Return"} << QStringLiteral("Agro, Zeta, (Blanks)")
            << QStringLiteral("partener in ('Agro', 'Zeta', null) and articol <> 'Tac'");
        QTest::newRow("the blanks unchecked")
            << QStringList{"End", "Space", "Return"} << QStringLiteral("Zeta")
            << QStringLiteral("partener in ('Zeta') and articol <> 'Tac'");
        // The first Down leads from the search edit to (Select all) and the second to the one
        // value found. Checking it adds Agro to what was checked before, as the search hides the
        // others but does not uncheck them.
        QTest::newRow("a value found by the search")
            << QStringList{"type:agr", "Down", "Down", "Space", "Return"}
            << QStringLiteral("Agro, Zeta, (Blanks)")
            << QStringLiteral("partener in ('Agro', 'Zeta', null) and articol <> 'Tac'");
        // Zeta and the blanks are checked, which makes (Select all) partly checked. Space on it
        // checks the rest, and a list that lets everything through is no condition.
        QTest::newRow("every value checked: the row goes")
            << QStringList{"Space", "Return"} << QStringLiteral("gone") << QStringLiteral("articol <> 'Tac'");
        QTest::newRow("Esc leaves it as it was")
            << QStringList{"Down", "Space", "Esc"} << QStringLiteral("Zeta, (Blanks)")
            << QStringLiteral("partener in ('Zeta', null) and articol <> 'Tac'");
    }

    void builderEditsAValueList() {
        QFETCH(QStringList, keys);
        QFETCH(QString, row);
        QFETCH(QString, box);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setValueList(2, {QStringLiteral("Zeta")}, true);
        // Display row 1 is Tac, one of the two units of Zeta, so the popup below counts Zeta once.
        model.filterByCell(1, 0, true);
        FilterBuilderDialog dialog(model, true, grid.get());
        dialog.show();
        // An ordinary condition has its value in an edit and offers no button for a list.
        QCOMPARE(dialog.valuesButton(1), nullptr);
        QToolButton* values = dialog.valuesButton(0);
        QVERIFY(values);
        QCOMPARE(values->objectName(), QStringLiteral("condition0Values"));
        QCOMPARE(QAccessible::queryAccessibleInterface(values)->text(QAccessible::Name),
                 QStringLiteral("Edit values"));
        values->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(values, Qt::Key_Space);
        // The popup deletes itself when it closes. The guarded pointer then turns to null, which
        // the test uses further down to wait for its end.
        const QPointer<ValueListPopup> popup = dialog.findChild<ValueListPopup*>();
        QVERIFY(popup);
        QTRY_VERIFY(!popup->counting());
        // as the other filters leave the rows, its own list aside; checked as the row has it
        QCOMPARE(accessibleEntries(popup->list()),
                 QStringLiteral(
                     "(Select all)~|Agro (4)-|șerban srl (1)-|Șerban SRL (2)-|Zeta (1)+|(Blanks) (1)+"));
        // The keys go to whatever has the focus, not to a widget the test names, so the case also
        // shows that the focus is where a user would expect it.
        for (const QString& key : keys) {
            if (key.startsWith(u"type:")) {
                QTest::keyClicks(QApplication::focusWidget(), key.section(u':', 1));
            } else {
                const QKeyCombination k = QKeySequence::fromString(key)[0];
                QTest::keyClick(QApplication::focusWidget(), k.key(), k.keyboardModifiers());
            }
        }
        QTRY_VERIFY(!popup);
        // When the list's row goes, the ordinary condition moves up to place 0. That row has no
        // button, which is how the two are told apart.
        const bool listed = dialog.conditionCount() > 0 && dialog.valuesButton(0);
        QCOMPARE(listed ? dialog.valueEdit(0)->text() : QStringLiteral("gone"), row);
        // The popup's OK changes the row in the dialog and not yet the grid. The model has to keep
        // the old filter until the dialog itself is accepted.
        QCOMPARE(model.filterDescription(),
                 QStringLiteral("partener in ('Zeta', null) and articol <> 'Tac'"));
        dialog.accept();
        QCOMPARE(model.filterDescription(), box);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    void builderDialog() {
        auto grid = shownGrid();
        {
            FilterBuilderDialog dialog(grid->model(), false, grid.get());
            // The second argument decides about the text operators. Without them the box has the
            // six comparisons and the two questions about null; with them there are six more.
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
        // Three articles begin with "tr", but the first of them is of 2020, so records 2 and 5
        // remain.
        QCOMPARE(sorted(records(grid->model())), (QList<int>{2, 5}));
        QCOMPARE(grid->filterBox()->text(), QStringLiteral("articol begins with 'tr' and an > 2020"));
        // A value that cannot be compared keeps the dialog open and shows why.
        FilterBuilderDialog bad(grid->model(), true, grid.get());
        // The dialog opens with the two conditions now in force, and the second is the one on the
        // year, an integer that "x" cannot be compared with.
        bad.valueEdit(1)->setText(QStringLiteral("x"));
        bad.accept();
        // Rejected is the result a dialog has from the start. It shows that accept() did not close
        // this one.
        QCOMPARE(bad.result(), int(QDialog::Rejected));
        QCOMPARE(m_desktop.errors.size(), 1);
        QCOMPARE(sorted(records(grid->model())), (QList<int>{2, 5}));
    }

    // The box below the rows tells what is filtered and offers to clear it. It is hidden without a
    // filter and is not to take any space then.
    void filterBoxAppearsWhileFiltered() {
        auto grid = shownGrid();
        QVERIFY(!grid->filterBox()->isVisible());
        grid->view()->filterRowHeader()->filterEdit(0)->setText(QStringLiteral("Tractor"));
        QVERIFY(grid->filterBox()->isVisible());
        QCOMPARE(grid->filterBox()->text(), QStringLiteral("articol = 'Tractor'"));
        QVERIFY(grid->filterBox()->geometry().top() > grid->view()->geometry().top());
        grid->view()->filterRowHeader()->filterEdit(3)->setText(QStringLiteral("20%"));
        // The box names the conditions in the order of the columns and joins them with "and". A
        // text is put in quotes, while the pattern on a number column is not.
        QCOMPARE(grid->filterBox()->text(), QStringLiteral("articol = 'Tractor' and an like 20%"));
        auto* clear = grid->filterBox()->findChild<QToolButton*>(QStringLiteral("filterBoxClear"));
        QVERIFY(clear);
        // The button has to reach the model, the box and the filter cells. A cell that kept its
        // text would show a filter that no longer holds.
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(!grid->filterBox()->isVisible());
        QVERIFY(grid->view()->filterRowHeader()->filterEdit(0)->text().isEmpty()); // the row follows
        QCOMPARE(grid->model().rowCount(), static_cast<int>(kRows.size()));
    }

    // ---- sorting ----------------------------------------------------------------------------

    void headerGestures() {
        // One column after another through the header's clicks: plain sorts by that column alone
        // and turns it on the second click, with Shift the column is added or turned in its place,
        // and with Ctrl it is taken out.
        auto grid = shownGrid();
        GridModel& model = grid->model();
        QHeaderView* header = grid->view()->horizontalHeader();
        using Keys = std::vector<GridModel::SortKey>;
        // The click goes to the header's viewport, which is where Qt delivers mouse events, and to
        // the middle of the title, away from the edges where a press would resize the column.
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
        // Takes the first of two keys out. The second stays with its direction and becomes the
        // first.
        click(3, Qt::ControlModifier);
        QCOMPARE(model.sortKeys(), (Keys{{2, Qt::DescendingOrder}}));
        // Makes two keys again, so that the plain click after it has something to drop.
        click(3, Qt::ShiftModifier);
        click(0);
        QCOMPARE(model.sortKeys(), (Keys{{0, Qt::AscendingOrder}})); // plain click drops the others
        // Removing the last key must bring back the order of the query, not leave the rows as the
        // last sort had them.
        click(0, Qt::ControlModifier);
        QVERIFY(model.sortKeys().empty());
        QCOMPARE(records(model), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    void sortOrders_data() {
        // Keys are pairs in one flat list: {2, 0, 3, 1} means column 2 ascending, then column 3
        // descending.
        QTest::addColumn<QList<int>>("keys"); // column, order (0 asc, 1 desc), ...
        QTest::addColumn<QList<int>>("expected");
        // The names run null, Plug, Sac, Semănătoare, șa, Tac, Tractor, TRACTOR, Tractor mare,
        // Zar. "șa" comes after all the words with s, and of two words that differ by case the one
        // with small letters comes first.
        QTest::newRow("Romanian collation, null first")
            << QList<int>{0, 0} << QList<int>{7, 1, 3, 8, 4, 6, 0, 2, 5, 9};
        // The years run none, 2019 twice, 2020 four times, 2021 twice, 2022. Inside each year the
        // records stand in ascending order, which is the order of the query.
        QTest::newRow("stable on ties, nulls first")
            << QList<int>{3, 0} << QList<int>{9, 1, 6, 0, 3, 4, 8, 2, 7, 5};
        QTest::newRow("descending: ties keep order, nulls last")
            << QList<int>{3, 1} << QList<int>{5, 2, 7, 0, 3, 4, 8, 1, 6, 9};
        // Within Agro the years fall: 2022, 2020, 2019 and then Zar without a year, as a
        // descending key puts nulls last. "șerban srl" and "Șerban SRL" are two values, and the
        // second one's units, 0 and 8, tie and keep their order.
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
        // "%a%" loses the unit without an article, record 7, and Plug, record 1. The others must
        // keep the places the sort gave them.
        QList<int> kept = expected;
        kept.removeIf([](int r) { return r == 7 || r == 1; });
        QCOMPARE(records(model), kept);
    }

    // What the server sends beyond the usual dates: the infinities, dates before Christ and
    // years past 9999. Each shows as the server writes it, in the locale's short form with the
    // whole year, and the filter row finds it by that text and by the server's own.
    void serverDatesShownAndFound_data() {
        // sent is what the server writes and shown what the cell has to read. The short form of
        // the locale leaves the seconds and the zone out of a time stamp.
        QTest::addColumn<bool>("stamp");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char* tag, bool stamp, const char* sent, const char* shown) {
            QTest::newRow(tag) << stamp << QString::fromLatin1(sent) << QString::fromLatin1(shown);
        };
        row("date infinity", false, "infinity", "infinity");
        row("date -infinity", false, "-infinity", "-infinity");
        row("date BC", false, "0044-03-15 BC", "15.03.0044 BC");
        row("leap day of 1 BC", false, "0001-02-29 BC", "29.02.0001 BC");
        row("earliest date", false, "4713-11-24 BC", "24.11.4713 BC");
        row("five-digit year", false, "10000-01-01", "01.01.10000");
        row("latest date", false, "5874897-12-31", "31.12.5874897");
        row("stamp infinity", true, "infinity", "infinity");
        row("stamp -infinity", true, "-infinity", "-infinity");
        row("stamp BC", true, "0044-03-15 12:30:00 BC", "15.03.0044 12:30 BC");
        // The zone with seconds in its offset is how very old local times are sent. The shown time
        // is the one written, 12:00, not one moved to another zone.
        row("stamp with zone, BC", true, "0044-03-15 12:00:00+01:44:24 BC", "15.03.0044 12:00 BC");
        row("stamp five-digit year", true, "10000-01-01 08:05:00", "01.01.10000 08:05");
    }

    void serverDatesShownAndFound() {
        QFETCH(bool, stamp);
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        auto store = std::make_shared<ColumnStore>(std::vector<BoundColumn>{
            {QStringLiteral("data_doc"), stamp ? ColumnKind::DateTime : ColumnKind::Date, 0}});
        // A usual date in row 0 gives the value under test, in row 1, something to be compared
        // with. Row 2 is null and must not turn up in any of the answers.
        const QByteArray usual = stamp ? "2024-03-01 06:00:00" : "2024-03-01";
        // A default-made QByteArray is null, and is passed on as a null value.
        for (const QByteArray& value : {usual, sent.toLatin1(), QByteArray()}) {
            append(store->column(0), value.isNull() ? nullptr : value.constData());
            store->commitRow();
        }
        GridModel model;
        model.setColumns({{QStringLiteral("data_doc"), 78}});
        model.setData(store);
        QVERIFY(!model.isNull(1, 0));
        QCOMPARE(model.displayText(1, 0), shown);
        // what a workbook writes where no date cell holds the value
        const GridTableViewStyleSheetDevExpress sheet;
        // The export writes a text where a date cell cannot hold the value. It has to be the same
        // text as on screen.
        QCOMPARE(GridSheetSource(model, sheet, 22, 17, 20).cellText(1, 0), shown);
        // Capitals are tried as well, since "INFINITY" and "infinity" are the same text to the
        // filter.
        for (const QString& typed : {shown, sent, shown.toUpper()}) {
            model.setFilterRowText(0, typed);
            QCOMPARE(records(model), QList<int>{1});
        }
        // Takes the last three characters as a pattern. For a date before Christ this also finds
        // others of its kind, hence the test for row 1 being among the rows found.
        model.setFilterRowText(0, QStringLiteral("%") + shown.right(3));
        QVERIFY(records(model).contains(1));
        model.clearFilter();
        // an ordering condition takes the server's text or the shown one as an operand, in the
        // value's place
        const bool later = store->column(0).number(1) > store->column(0).number(0);
        // later is true for a value after 2024, such as infinity or the year 10000. "Up to" it
        // then takes in the usual date as well; for a date before Christ the row itself is the
        // only one. The null row is in neither answer.
        for (const QString& operand : {sent, shown}) {
            model.setFilterConditions({{QStringLiteral("data_doc"), FilterOperator::LessOrEqual, operand}});
            QCOMPARE(records(model), (later ? QList<int>{0, 1} : QList<int>{1}));
        }
        model.clearFilter();
        model.groupBy(0);
        model.expandAll();
        // The group for the value has to carry the same text as the cell, after the column's name.
        QStringList groups;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.rowKind(r) == GridModel::RowKind::Group)
                groups << model.groupText(r);
        QVERIFY2(groups.contains(QStringLiteral("data_doc : ") + shown), qPrintable(groups.join(u'|')));
    }

    // The infinities sort before and after every day, dates before Christ before those after,
    // and a five-digit year after 9999; nulls stay first ascending and last descending.
    void serverDatesSortInTheirPlaces_data() {
        // The same days are sorted as dates and as time stamps, since the two kinds are read
        // separately.
        QTest::addColumn<bool>("stamp");
        QTest::newRow("dates") << false;
        QTest::newRow("stamps") << true;
    }

    void serverDatesSortInTheirPlaces() {
        QFETCH(bool, stamp);
        const std::vector<const char*> dates = {"2024-03-01", "infinity",      nullptr,
                                                "-infinity",  "0044-03-15 BC", "10000-01-01",
                                                "1899-12-31", "0001-01-01",    "0045-03-15 BC"};
        auto store = std::make_shared<ColumnStore>(std::vector<BoundColumn>{
            {QStringLiteral("data_doc"), stamp ? ColumnKind::DateTime : ColumnKind::Date, 0}});
        for (const char* d : dates) {
            std::string value = d ? d : "";
            const size_t month = value.find('-', 1); // none in an infinity
            // Puts the time right after the day. In "0044-03-15 BC" the hyphens are at 4 and 7, so
            // 7 + 3 = 10 gives "0044-03-15 10:00:00 BC". The search for the first hyphen starts at
            // 1, so the sign of "-infinity" is not taken for one and the infinities stay as they
            // are.
            if (stamp && month != std::string::npos)
                value.insert(value.find('-', month + 1) + 3, " 10:00:00");
            append(store->column(0), d ? value.c_str() : nullptr);
            store->commitRow();
        }
        GridModel model;
        model.setColumns({{QStringLiteral("data_doc"), 78}});
        model.setData(store);
        model.setSortKeys({{0, Qt::AscendingOrder}});
        // Null, -infinity, 45 BC, 44 BC, the year 1, 1899, 2024, 10000, infinity. Before Christ
        // the greater number is the earlier year, so row 8 comes before row 4.
        QCOMPARE(records(model), (QList<int>{2, 3, 8, 4, 7, 6, 0, 5, 1}));
        model.setSortKeys({{0, Qt::DescendingOrder}});
        QCOMPARE(records(model), (QList<int>{1, 5, 0, 6, 7, 4, 8, 3, 2}));
    }

    // Text sorts by its collation keys' leading bytes and only then by the rest: the order must
    // still be the locale's own, whatever the texts share, and texts the locale holds equal
    // (a letter written precomposed or with a combining mark) must tie and keep the query's
    // order. Enough texts that the keys are made in two halves and merged.
    void textOrderFollowsTheLocale_data() {
        // The C locale is sorted by code points and is thus checked against the bytes of the
        // texts, the other against ICU.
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
        // The tricky texts go in once forwards and once backwards. For each pair that the locale
        // holds equal, one copy has them in one order and the other in the opposite, so a sort
        // that puts ties by anything but their row is caught.
        const std::vector<std::string> tricky = texts;
        texts.insert(texts.end(), tricky.rbegin(), tricky.rend());
        // 70000 texts share a beginning much longer than what a sort key's first bytes hold, and
        // differ in case and in their numbers. Every fifth has a second line.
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
        // This many rows are sorted beside the window thread, and until that is done the model
        // still shows them in the order of the query.
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        const QList<int> order = records(model);
        QCOMPARE(order.size(), qsizetype(texts.size()));
        // ICU's collator of the locale, asked directly: the same reference on every platform
        const IcuCollator reference = icuCollator(locale);
        // Keys are made anew for each pair, which is slow but keeps the reference free of anything
        // shared with the grid's own way of sorting.
        const auto compare = [&](const std::string& a, const std::string& b) {
            return romanian ? icuSortKey(reference.get(), QString::fromStdString(a))
                                  .compare(icuSortKey(reference.get(), QString::fromStdString(b)))
                            : a.compare(b);
        };
        // Comparing neighbours is enough, as an order without a wrong pair of neighbours has no
        // wrong pair at all. Two texts that compare equal must also have ascending row numbers.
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
        // QString() is a null value and "" an empty text. The table uses both, and the test files
        // them differently.
        QTest::addColumn<QStringList>("texts"); // a null QString is a null value
        QTest::addColumn<QString>("locale");
        // 5000 equal letters at the front put the difference far behind anything a sort could hold
        // in a fixed number of bytes.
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
        // In Czech "ch" is sorted as one letter after h, so a sort that ranks texts letter by
        // letter puts "chata" among the words with c. The row shows that such a locale still comes
        // out as its collator has it.
        QTest::newRow("Czech: \"ch\" a letter of its own, after \"h\"")
            << QStringList{"ch", "h", "ci", "cg", "chata", "hrad", "cizí", "Ch", "CH", "c", "cha", "i"}
            << QStringLiteral("cs_CZ");
    }

    // A model code of three lines is sorted by its letters' ranks like a text of one line, not
    // by a collation key for each of ten million of them.
    void lineBreaksHaveRanks() {
        // Asks the ranking itself, since a sort would come out right either way and just be
        // slower. npos as the answer would mean that the text cannot be ranked to its end.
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
            // Null and empty are both of length 0, and what tells them apart is the pointer:
            // nullptr for the null, the string's own data for the empty text.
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
        // The full order is compared, ties included, with the plain sort of collatorOrder().
        // Descending is checked on its own, as its ties and its nulls are not simply the ascending
        // ones read backwards.
        QCOMPARE(records(model), collatorOrder(rows, utf8, Qt::AscendingOrder));
        model.setSortKeys({{0, Qt::DescendingOrder}});
        QCOMPARE(records(model), collatorOrder(rows, utf8, Qt::DescendingOrder));
    }

    // Many texts from a few letters behind a few long prefixes, so that the letters read at once
    // tie again and again, sorted on two threads beside the window thread; some hold letters
    // without a rank (a combining mark, "ß", an emoji), in a share that keeps them the exception
    // or makes them the rule.
    void textOrderOfManyTiedTextsMatchesTheCollator_data() {
        // unrankedPerMille is how many texts in a thousand get one letter without a rank: none, a
        // few, or more than half.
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
        // A small generator of its own with a fixed start gives the same 200000 texts on each
        // platform and in each run, so a position named in a failure can be found again.
        uint32_t seed = 2024;
        // A number from 0 to below - 1; below must not be 0. The lowest bits of such a generator
        // repeat after a few steps, so the lowest 8 are shifted away before the remainder is
        // taken.
        const auto next = [&seed](uint32_t below) {
            seed = seed * 1103515245U + 12345U;
            return (seed >> 8) % below;
        };
        QStringList rows;
        std::vector<std::string> utf8;
        for (int i = 0; i < 200000; ++i) {
            // About one row in a hundred is null. utf8 gets an empty entry for it, so that both
            // lists keep the same numbering.
            if (next(100) == 0) {
                rows << QString();
                utf8.emplace_back();
                continue;
            }
            std::string text = prefixes[next(static_cast<uint32_t>(prefixes.size()))];
            const uint32_t length = next(12);
            // The place where the letter without a rank goes, anywhere from before the first
            // letter to after the last, or a number no place reaches when the text is to have
            // none.
            const uint32_t odd =
                next(1000) < static_cast<uint32_t>(unrankedPerMille) ? next(length + 1) : ~0U;
            // Runs one place further than there are letters, because the odd letter may also stand
            // at the very end. The inner check keeps an ordinary letter from being added there.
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
        // The threads have to be done with the new rows before a sort is asked for, so that the
        // wait in the loop is a wait for that sort.
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            model.setSortKeys({{0, order}});
            QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
            const QList<int> shown = records(model);
            const QList<int> expected = collatorOrder(rows, utf8, order);
            QCOMPARE(shown.size(), expected.size());
            // Goes through the places one by one, so that a failure names the two texts. A
            // comparison of two lists of 200000 numbers would say little.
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
        // Two models get the same actions: now works at once, later beside the window thread. The
        // first serves as the expected result for the second.
        GridModel now, later;
        for (GridModel* m : {&now, &later}) {
            m->setColumns(gridColumns());
            m->setData(makeStore(kRows));
        }
        // With thresholds of 1 even ten rows count as many. They are set after the rows are in, so
        // that the first filling is still done at once.
        later.setBackgroundRows(1);
        later.setBackgroundPassRows(1);
        // Checks one action in three stages: work is under way, the old rows still show, and at
        // the end both models agree. A failed QVERIFY in here leaves the lambda alone, yet the
        // case is still marked as failed.
        const auto step = [&](const std::function<void(GridModel&)>& action) {
            action(now);
            const QList<int> before = records(later);
            action(later);
            QVERIFY(later.deriving());
            QCOMPARE(records(later), before);
            // Reads every row while the worker is busy. Group texts and cell texts must come from
            // the old rows, not from arrays that are being filled.
            for (int row = 0; row < later.rowCount(); ++row) {
                QVERIFY(later.rowLevel(row) >= 0);
                later.groupText(row);
                later.displayText(row, 0);
            }
            QTRY_VERIFY(!later.deriving());
            QCOMPARE(later.rowCount(), now.rowCount());
            QCOMPARE(records(later), records(now));
            // Compares the group rows as well, which records() passes over.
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
        // first is the work under way, change is what is asked for during it, and cancels says
        // whether that makes the first work useless. A filter does not spoil a running sort, since
        // it is applied to the sorted rows.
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
        // In the cases that start with a sort, filtering is to be done at once, so the threshold
        // is out of reach of ten rows. Just the sort then runs beside the window thread, and what
        // is cancelled is clear.
        model.setBackgroundPassRows(first == QLatin1String("filter") ? 1 : 1000000);
        // Both are atomic because the hook runs on the worker while the test reads them on the
        // window thread.
        std::atomic<int> started{0};
        std::atomic<bool> sawCancel{false};
        // Holds the first piece of work until it is cancelled. Where a cancel is expected it waits
        // up to 30 seconds but leaves as soon as the cancel comes; where none is expected 300 ms
        // are enough to show that it stays away.
        model.setDerivationHook([&, waitMs = cancels ? 30000 : 300] {
            if (started++ > 0)
                return;
            for (int waited = 0; waited < waitMs; waited += 10) {
                // The exception is noted and passed on, so the work ends just as it would without
                // the hook. Swallowed here, the stale work would run on to its end.
                try {
                    stopIfCancelled();
                } catch (const TaskCancelled&) {
                    sawCancel = true;
                    throw;
                }
                QThread::msleep(10);
            }
        });
        // The two actions as functions, so that they can be done again on a second model, which
        // does them at once and shows what must come out.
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
        // Both changes are made and no event loop has run since, so no result can have been taken
        // over yet.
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
        // The sort that fails is the same in each row; the rows differ in how the filter is
        // changed while it runs.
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
        // For the case that clears a filter there must be one first. It is set before the hook is
        // in place, so the failure is left for the sort.
        if (change == QLatin1String("clear"))
            model.setFilterRowText(0, QStringLiteral("tractor"));
        // Turned to true by the first piece of work, which alone fails. The work that follows has
        // to succeed so that the state after the failure can be looked at.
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
        // The box shows the exception's text as a sentence, with a full stop added.
        QCOMPARE(m_desktop.errors, QStringList{QStringLiteral("Out of memory.")});
        // Any leftover of the dropped filter would come to light now: it would narrow the rows of
        // 2021 without showing in the filter row or in the box.
        model.setFilterRowText(3, QStringLiteral("2021")); // the next change, at once
        QTRY_VERIFY(!model.deriving());

        GridModel expected; // the same choice made on a model that never failed
        expected.setColumns(gridColumns());
        expected.setData(makeStore(kRows));
        // The reference is built from what the model says its filter is. Rows that do not agree
        // with it would mean that a filter is in force which the model does not name.
        for (int c = 0; c < model.columnCount(); ++c)
            expected.setFilterRowText(c, model.filterRowText(c));
        expected.setFilterConditions(model.filterConditions());
        QCOMPARE(records(model), records(expected));
        QCOMPARE(grid->filterBox()->text(), expected.filterDescription());
        for (int c = 0; c < model.columnCount(); ++c)
            QCOMPARE(grid->view()->filterRowHeader()->filterEdit(c)->text(), model.filterRowText(c));
    }

    void gotoBookmarkIntoClosedGroups_data() {
        // Empty for the case without any work beside the window thread, which the test uses
        // further down to tell whether work has to be under way.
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
        // Looks the unit up by its article, as its row depends on the order of the groups. The
        // model gives group rows no such text, so the search passes over them.
        int row = 0;
        while (row < model.rowCount() && model.displayText(row, 0) != QStringLiteral("Zar"))
            ++row;
        QVERIFY(row < model.rowCount());
        model.setFocusedRow(row);
        model.saveBookmark();
        const int bookmarked = model.record(row);
        // Closing the groups takes the bookmarked row off the screen. The bookmark must therefore
        // hold a record and not a row.
        model.collapseAll();
        model.setFocusedRow(0);
        if (beside == QLatin1String("sort")) {
            // Thresholds are lowered just now, so that the grouping and opening above were done at
            // once and the bookmark was set on settled rows.
            model.setBackgroundRows(1);
            model.sortClick(0, Qt::NoModifier);
            QVERIFY(model.deriving());
        } else if (beside == QLatin1String("pass")) {
            model.setBackgroundPassRows(1);
        }
        const QList<int> before = records(model);
        QVERIFY(model.gotoBookmark());
        // Work is under way in the two cases that ask for it and not in the first, where the focus
        // has to be on the record as soon as the call returns.
        QCOMPARE(model.deriving(), !beside.isEmpty());
        if (model.deriving())
            QCOMPARE(records(model), before); // until the rows with its groups opened show
        QTRY_VERIFY(!model.deriving());
        QCOMPARE(model.rowKind(model.focusedRow()), GridModel::RowKind::Data);
        QCOMPARE(model.record(model.focusedRow()), bookmarked);
    }

    // ---- grouping ---------------------------------------------------------------------------

    void grouping() {
        // From one grouped column to two and back to none, by the same drags a user makes, with
        // the rows counted at each stage.
        auto grid = shownGrid();
        GridModel& model = grid->model();
        QHeaderView* header = grid->view()->horizontalHeader();
        // The last member tells where the drag began: false for the headers, true for the group-by
        // box, as in the drag back further down.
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
        // Row 1 is the group of Agro with four units, so the 5 group rows become 9 rows in all.
        model.setExpanded(1, true);
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(records(model), (QList<int>{1, 3, 5, 9}));
        QCOMPARE(model.rowLevel(2), 1);
        model.setFocusedRow(1);
        QTest::keyClick(grid->view(), Qt::Key_Minus); // on the focused group row
        QCOMPARE(model.rowCount(), 5);
        model.expandAll();
        // Five groups and ten units. The records then follow the groups: 4 without a partner, then
        // Agro, șerban srl, Șerban SRL and Zeta, each in the order of the query.
        QCOMPARE(model.rowCount(), 15);
        QCOMPARE(records(model), (QList<int>{4, 1, 3, 5, 9, 2, 0, 8, 6, 7}));

        // A second level, dropped after the first.
        drop(grid->groupByBox(), GridColumnDrag{&model, 3, false},
             QPoint(grid->groupByBox()->width() - 5, 10));
        QCOMPARE(model.groupedColumns(), (std::vector<int>{2, 3}));
        model.expandAll();
        // Row 0 is now the group without a partner, row 1 the year group inside it and row 2 the
        // unit "șa", each one level deeper than the one before.
        QCOMPARE(model.rowLevel(1), 1);
        QCOMPARE(model.groupText(1), QStringLiteral("an : 2020"));
        QCOMPARE(model.rowLevel(2), 2);
        QVERIFY(header->isSectionHidden(3));

        // Dragged back onto the headers: ungrouped, shown where it was dropped.
        drop(header->viewport(), GridColumnDrag{&model, 2, true}, QPoint(2, 5));
        QCOMPARE(model.groupedColumns(), std::vector<int>{3});
        QVERIFY(!header->isSectionHidden(2));
        // The drop was at the left edge of the first header, which puts the column in front of all
        // others. The header and the model have to agree on this.
        QCOMPARE(header->visualIndex(2), 0);
        QCOMPARE(model.visualOrder().front(), 2);
        model.ungroup(3);
        QVERIFY(model.groupedColumns().empty());
        QCOMPARE(model.rowCount(), static_cast<int>(kRows.size()));
        QVERIFY(!header->isSectionHidden(3));
    }

    // A group row is drawn across all the shown columns as one band, without cell borders,
    // although the view behind it still has cells.
    void groupRowsPaintAsOneBand() {
        auto grid = shownGrid();
        grid->model().groupBy(2);
        GridTableView* view = grid->view();
        const QRect band = view->groupBand(0);
        const int last = grid->model().shownColumns().back();
        QCOMPARE(band.left(), view->columnViewportPosition(0));
        // A rectangle's right edge is its last pixel, not the one after it, hence the minus 1.
        QCOMPARE(band.right(), view->columnViewportPosition(last) + view->columnWidth(last) - 1);
        // The glyph toggles the group.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->expandGlyphRect(1).center());
        QVERIFY(grid->model().isExpanded(1));
        QCOMPARE(grid->model().rowCount(), 9);
    }

    // ---- columns shown and hidden -----------------------------------------------------------

    // A hidden column leaves every place the grid shows its columns (headers, filter row, copy,
    // export), while its filter keeps rows out and the filter box says whose it is; a grouped
    // column stays grouped. Row steps: "filter:C:T", "group:C", "sort:C".
    void hiddenColumnLeavesWhatIsShown_data() {
        // records is the number left after hiding, which must be the number before it: hiding is a
        // matter of the view and not of the filter.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("filterBox");
        QTest::addColumn<QStringList>("headers");
        const QStringList allBut2{"articol", "cod_model", "an", "cant", "data_doc"};
        QTest::newRow("plain") << QStringList{} << 2 << 10 << QString() << allBut2;
        QTest::newRow("its filter stays") << QStringList{"filter:2:agro"} << 2 << 4
                                          << QStringLiteral("partener (hidden) = 'agro'") << allBut2;
        QTest::newRow("another column's filter")
            << QStringList{"filter:0:t%"} << 2 << 4 << QStringLiteral("articol like 't%'") << allBut2;
        QTest::newRow("sorted by it") << QStringList{"sort:2"} << 2 << 10 << QString() << allBut2;
        QTest::newRow("grouped by another") << QStringList{"group:3"} << 2 << 10 << QString()
                                            << QStringList{"articol", "cod_model", "cant", "data_doc"};
        QTest::newRow("grouped by it, it keeps grouping")
            << QStringList{"group:2"} << 2 << 10 << QString() << allBut2;
    }

    void hiddenColumnLeavesWhatIsShown() {
        QFETCH(QStringList, before);
        QFETCH(int, hidden);
        QFETCH(int, records);
        QFETCH(QString, filterBox);
        QFETCH(QStringList, headers);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        for (const QString& step : before) {
            // Steps have the form name:column:text. The text is there for the filter alone.
            const int c = step.section(u':', 1, 1).toInt();
            if (step.startsWith(u"filter:"))
                model.setFilterRowText(c, step.section(u':', 2));
            else if (step.startsWith(u"group:"))
                model.groupBy(c);
            else
                model.sortClick(c, Qt::NoModifier);
        }
        // Noted before the column is hidden, to show that hiding does not change it, not even when
        // the hidden column is the one the rows are grouped by.
        const std::vector<int> grouped = model.groupedColumns();
        QVERIFY(model.setColumnVisible(hidden, false));
        // Groups are opened so that a copy contains records as well.
        model.expandAll();
        QVERIFY(grid->view()->horizontalHeader()->isSectionHidden(hidden));
        QVERIFY(!grid->view()->filterRowHeader()->filterEdit(hidden)->isVisible());
        QCOMPARE(model.recordCount(), records);
        QCOMPARE(model.groupedColumns(), grouped);
        QCOMPARE(grid->filterBox()->isVisible(), !filterBox.isEmpty());
        if (!filterBox.isEmpty())
            QCOMPARE(grid->filterBox()->text(), filterBox);
        QStringList exported;
        for (const SheetColumn& c : grid->sheetSource().columns())
            exported << c.header;
        QCOMPARE(exported, headers);
        grid->view()->selectAll();
        // The first line of a copy holds the headers, joined by tabs. It has to name the same
        // columns as the export.
        QCOMPARE(grid->view()->selectionText().section(u'\n', 0, 0), headers.join(u'\t'));
        // A refresh keeps it hidden; then shown again, where it was.
        grid->setData(makeStore(kRows));
        QVERIFY(!model.column(hidden).visible);
        QCOMPARE(model.recordCount(), records);
        model.showAllColumns();
        // A column the rows are grouped by is not among the headers in any case, so showing all
        // columns brings it back just when it is not grouped.
        QVERIFY(!grid->view()->horizontalHeader()->isSectionHidden(hidden) || model.isGrouped(hidden));
        QCOMPARE(model.recordCount(), records);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // The last column shown stays; a grouped column does not count as shown.
    void theLastShownColumnStays() {
        // Column 0 is grouped and 1 to 4 are hidden, so column 5 is the last one with a header.
        // Hiding it is refused with false, and once column 0 is back among the headers it is
        // allowed.
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.groupBy(0);
        for (int c = 1; c < 5; ++c)
            QVERIFY(model.setColumnVisible(c, false));
        QVERIFY(!model.setColumnVisible(5, false));
        QCOMPARE(model.shownColumns(), std::vector<int>{5});
        model.ungroup(0);
        QVERIFY(model.setColumnVisible(5, false));
        QCOMPARE(model.shownColumns(), std::vector<int>{0});
    }

    // Ctrl+0 hides the focused column, the column menu's "Hide this column" the menu's one, and
    // "Columns..." (Ctrl+Shift+H or the menu) lists the columns in their order: Space checks and
    // unchecks, Alt+Down moves, typing finds a column, "Show all" shows them all.
    void columnsByKeyboard() {
        // Hides and moves columns by keys alone, checking after each step that the dialog, the
        // model and the header agree.
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 1));
        // The key acts on the focused cell's column. That cell disappears with it, so the focus
        // has to go to a neighbour or the next key would have nothing to act on.
        QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(!model.column(1).visible);
        QCOMPARE(view->currentIndex(), view->model()->index(0, 2)); // the focus moves right
        view->setCurrentIndex(view->model()->index(0, 5));
        QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view->currentIndex(), view->model()->index(0, 4)); // or left from the last
        model.setColumnVisible(5, true);
        view->setCurrentIndex(view->model()->index(0, 3));
        QTest::keyClick(view, Qt::Key_Menu);
        QCOMPARE(
            pickMenuItem(QStringLiteral("hideColumn")),
            QStringLiteral(
                "copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
                "groupByColumn,hideColumn,columnsDialog"));
        // cod_model was hidden by the first key and is still hidden, data_doc was shown again, and
        // "an" is now gone too.
        QVERIFY(!model.column(3).visible);
        QCOMPARE(model.shownColumns(), (std::vector<int>{0, 2, 4, 5}));

        QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        // The dialog is a child of the view while it is open and is deleted when it closes, as the
        // end of this test checks.
        auto* dialog = grid->view()->findChild<ColumnsDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QListWidget* list = dialog->list();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // Each line of the dialog as "+" or "-" for its check and the column's name, in the order
        // of the list.
        const auto listed = [&] {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                out << (list->item(i)->checkState() == Qt::Checked ? u'+' : u'-') + list->item(i)->text();
            return out.join(u',');
        };
        QCOMPARE(listed(), QStringLiteral("+articol,-cod_model,+partener,-an,+cant,+data_doc"));
        QTest::keyClicks(list, QStringLiteral("par"));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("partener"));
        QTest::keyClick(list, Qt::Key_Space);
        // Space works on the grid at once, without an OK.
        QVERIFY(!model.column(2).visible);
        // Moves partener one place down, past "an", though both are hidden at this moment: the
        // dialog orders all the columns and not just those shown. The current line goes with the
        // column it moved.
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(model.visualOrder(), (std::vector<int>{0, 1, 3, 2, 4, 5}));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("partener"));
        // Two steps up from place 3 put it at place 1, before cod_model.
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(model.visualOrder(), (std::vector<int>{0, 2, 1, 3, 4, 5}));
        QCOMPARE(grid->view()->horizontalHeader()->visualIndex(2), 1);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("showAllColumns")), Qt::LeftButton);
        // Shows the hidden columns in the places the moves gave them, not in the order they first
        // had.
        QCOMPARE(model.shownColumns(), (std::vector<int>{0, 2, 1, 3, 4, 5}));
        QCOMPARE(listed(), QStringLiteral("+articol,+partener,+cod_model,+an,+cant,+data_doc"));
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!grid->view()->findChild<ColumnsDialog*>());
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // ---- keyboard ------------------------------------------------------------------------------

    // Every grid gesture from the keyboard. A row's steps, in order: "cell:R,C" focuses a cell,
    // "group:C" and "sort:C" / "shiftsort:C" set the grid up as a drop or a header click would,
    // "type:T" types into the focused widget, "header:C" right-clicks a header, "menu:NAME"
    // picks an item of the open menu with Down and Enter, anything else is a key sequence
    // pressed on the focused widget. The end state says what the model and the focus became.
    void keyboardPaths_data() {
        // The state joins what keyboardState() says with the items of the last menu opened and the
        // name of the widget that has the focus. "menu=" with nothing after it means that no step
        // opened one.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        const QString view = QStringLiteral("cxGrid1DBTableView1");
        const auto row = [](const char* name, QStringList steps, const QString& state) {
            QTest::newRow(name) << steps << state;
        };
        row("Menu key, Sort ascending", {"cell:0,3", "Menu", "menu:sortAscending"},
            "sort=3+ groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
            "groupByColumn,"
            "hideColumn,columnsDialog focus=" +
                view);
        row("Shift+F10, Sort descending on a sorted column",
            {"sort:2", "cell:0,2", "Shift+F10", "menu:sortDescending"},
            "sort=2- groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending*,sortDescending,clearSorting,"
            "filterByValues,groupByColumn,hideColumn,columnsDialog "
            "focus=" +
                view);
        row("Sort ascending drops the other columns' sort",
            {"sort:3", "shiftsort:2", "cell:0,0", "Menu", "menu:sortAscending"},
            "sort=0+ groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,"
            "addSortAscending,"
            "addSortDescending,filterByValues,groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        row("Add to sort: a second column, as Shift+click",
            {"cell:0,3", "Menu", "menu:sortAscending", "cell:0,0", "Menu", "menu:addSortDescending"},
            "sort=3+,0- groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,"
            "addSortAscending,"
            "addSortDescending,filterByValues,groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        // Column 3 is the first of two keys and stays first; its direction alone changes. Taken
        // out and added again it would have come second.
        row("Add to sort on a sorted column turns it in its place",
            {"sort:3", "shiftsort:2", "cell:0,3", "Menu", "menu:addSortDescending"},
            "sort=3-,2+ groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending*,sortDescending,"
            "addSortAscending,"
            "addSortDescending,clearSorting,filterByValues,groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        row("Clear sorting leaves the other columns' sort",
            {"sort:3", "shiftsort:2", "cell:0,3", "Menu", "menu:clearSorting"},
            "sort=2+ groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending*,sortDescending,"
            "addSortAscending,"
            "addSortDescending,clearSorting,filterByValues,groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        row("Clear sorting is not offered on an unsorted column", {"cell:0,1", "Menu", "menu:clearSorting"},
            "sort= groups= filter= rows=10 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
            "groupByColumn,"
            "hideColumn,columnsDialog focus=" +
                view);
        row("Group by this column", {"cell:0,2", "Menu", "menu:groupByColumn"},
            "sort= groups=2+ filter= rows=5 "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
            "groupByColumn,"
            "hideColumn,columnsDialog focus=" +
                view);
        row("Menu on a cell: Filter by this value", {"cell:1,0", "Menu", "menu:filterByValue"},
            "sort= groups= filter= rows=1 box=articol = 'Plug' "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
            "groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        // Row 4 is the unit without a partner. Excluding a null reads as "is not null" and leaves
        // the other nine.
        row("Shift+F10 on a null cell: Exclude this value", {"cell:4,2", "Shift+F10", "menu:excludeValue"},
            "sort= groups= filter= rows=9 box=partener is not null "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
            "groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        row("right click on a cell focuses it: Filter by this value",
            {"cell:0,0", "rclick:3,2", "menu:filterByValue"},
            "sort= groups= filter= rows=4 box=partener = 'Agro' "
            "menu=copyRows,copyValue,filterByValue,excludeValue,sortAscending,sortDescending,filterByValues,"
            "groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        // A group row has no cell to copy or to filter by, so the items for that are not in the
        // menu. The column is the one of the focused place in the row.
        row("Menu on a group row: the column's items alone",
            {"group:2", "cell:0,0", "Menu", "menu:sortAscending"},
            "sort=0+ groups=2+ filter= rows=5 "
            "menu=sortAscending,sortDescending,filterByValues,groupByColumn,hideColumn,"
            "columnsDialog focus=" +
                view);
        // Without a focused cell the menu has no value to offer either, and it falls back on the
        // first column shown, here 0.
        row("without a focused cell, the first column shown", {"nocell", "Menu", "menu:sortDescending"},
            "sort=0- groups= filter= rows=10 "
            "menu=sortAscending,sortDescending,filterByValues,groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        row("right click on a header", {"header:4", "menu:sortDescending"},
            "sort=4- groups= filter= rows=10 "
            "menu=sortAscending,sortDescending,filterByValues,groupByColumn,hideColumn,columnsDialog focus=" +
                view);
        // Shift+Tab leads from the rows to the group-by box, where Right goes from the first group
        // to the second. The sort chosen there turns the direction of that group's column and adds
        // no sort key.
        row("group-by box: Right, then the group's order",
            {"group:2", "group:3", "Shift+Tab", "Right", "Menu", "menu:sortDescending"},
            "sort= groups=2+,3- filter= rows=5 "
            "menu=sortAscending*,sortDescending,filterByValues,ungroup,columnsDialog "
            "focus=groupByBox");
        row("group-by box: Space toggles the group's order", {"group:2", "Shift+Tab", "Space"},
            "sort= groups=2- filter= rows=5 menu= focus=groupByBox");
        row("Ungroup from the group-by box", {"group:2", "Shift+Tab", "Shift+F10", "menu:ungroup"},
            "sort= groups= filter= rows=10 "
            "menu=sortAscending*,sortDescending,filterByValues,ungroup,columnsDialog focus=" +
                view);
        row("Delete in the group-by box ungroups",
            {"group:2", "group:3", "Shift+Tab", "Right", "Left", "Del"},
            "sort= groups=3+ filter= rows=5 menu= focus=groupByBox");
        // The filter cell's column is the one of the focused cell, here 4, not the first in the
        // row.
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
        // The first Esc empties the cell and the second, in an empty cell, goes back to the rows.
        row("Esc back", {"cell:0,0", "Ctrl+Up", "type:x", "Esc", "Esc"},
            "sort= groups= filter= rows=10 menu= focus=" + view);
        // Row 1 is Agro with four units: 5 rows become 9.
        row("Right opens a group", {"group:2", "cell:1,0", "Right"},
            "sort= groups=2+ filter= rows=9 menu= focus=" + view);
        row("Left closes it", {"group:2", "cell:1,0", "Right", "Left"},
            "sort= groups=2+ filter= rows=5 menu= focus=" + view);
        // Agro holds four years of one unit each: its group, four year groups and four units.
        row("* opens every group below", {"group:2", "group:3", "cell:1,0", "*"},
            "sort= groups=2+,3+ filter= rows=13 menu= focus=" + view);
        // Right opens Agro and shows its four years, 9 rows. Row 3 is one of these years with a
        // single unit, so opening it makes 10. The keypad's key must not open the groups beside
        // it.
        row("keypad * on a nested group opens that one",
            {"group:2", "group:3", "cell:1,0", "Right", "cell:3,0", "Num+*"},
            "sort= groups=2+,3+ filter= rows=10 menu= focus=" + view);
    }

    // Steps set the grid up through the model or act on it through events, and what counts is the
    // state at the end. Each row starts on a grid of its own.
    void keyboardPaths() {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        // Keys go to the focus widget, so the view gets the focus before the first step.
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
                // Both names go through here; the one that begins with "shift" adds to the sort
                // instead of replacing it.
                model.sortClick(arg.toInt(), step.startsWith(u"shift") ? Qt::ShiftModifier : Qt::NoModifier);
            } else if (step.startsWith(u"type:")) {
                QTest::keyClicks(QApplication::focusWidget(), arg);
            } else if (step.startsWith(u"header:")) {
                QHeaderView* header = view->horizontalHeader();
                const QPoint at = sectionCenter(header, arg.toInt());
                // A right click is sent as the context menu event it leads to. It goes to the
                // viewport of the header, in its coordinates, with the place on the screen for the
                // menu.
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(header->viewport(), &event);
            } else if (step.startsWith(u"rclick:")) {
                const QModelIndex cell =
                    view->model()->index(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt());
                const QPoint at = view->visualRect(cell).center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(view->viewport(), &event);
            } else if (step.startsWith(u"menu:")) {
                menuItems = pickMenuItem(arg);
            } else {
                // What is none of the named steps is read as a key sequence, "Shift+F10" giving
                // the key and its modifier. It goes to the widget that has the focus now, which an
                // earlier step may have changed.
                const QKeyCombination key = QKeySequence::fromString(step)[0];
                QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            }
        }
        // A menu left open would take the keys of the next case and hide the failure there.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(keyboardState(model) + QStringLiteral(" menu=") + menuItems + QStringLiteral(" focus=") +
                     QApplication::focusWidget()->objectName(),
                 state);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // The view places rows by arithmetic on the top row: keys, clicks and the scroll bar must
    // land on the rows they name, far from the top as near it, and select as the desktop's
    // extended selection does. A row's steps: "move:C,V" moves grid column C to visual place V,
    // "top:R" scrolls row R to the top, "click:R", "shiftclick:R" and "ctrlclick:R" click column 0
    // of row R, "indicator:R", "shiftindicator:R" and "ctrlindicator:R" the row indicator beside
    // it, "drag:A,B,C" and "ctrldrag:A,B,C" press on row A, move to B and C and let go there,
    // anything else is a key sequence on the view. "selected" lists the runs of rows.
    void rowsByKeyAndMouse_data() {
        // focus is row and column, selected the runs of rows, top the first row on screen. p
        // depends on the fonts of the machine, so expected numbers are written as sums and worked
        // out when the case runs.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        const auto row = [](const char* name, QStringList steps, const QString& state) {
            QTest::newRow(name) << steps << state;
        };
        // 1000 rows; {...} is a sum of numbers and p, the whole rows the viewport holds
        row("Down", {"Down"}, "focus=1,0 selected=1-1 top=0");
        // With p whole rows on screen, rows 0 to p - 1 show. Row p is the next one below, and
        // scrolling just far enough to show it puts row 1 at the top.
        row("Page Down moves a page", {"PgDown"}, "focus={p},0 selected={p}-{p} top=1");
        // Two pages down the focus is on row 2p with p + 1 at the top. One page up is row p, just
        // above the top, so it becomes the top row.
        row("Page Up from the third page", {"PgDown", "PgDown", "PgUp"},
            "focus={p},0 selected={p}-{p} top={p}");
        // The last p of 1000 rows fill the screen, so with p = 16 the top row is 984. The focus
        // also goes to the last column, 5.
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
        // End stays within the row, as opposed to Ctrl+End.
        row("End goes to the last column shown", {"End"}, "focus=0,5 selected=0-0 top=0");
        row("a click far down picks the row under it", {"top:500", "click:503"},
            "focus=503,0 selected=503-503 top=500");
        row("Shift+click extends from the clicked row", {"top:500", "click:503", "shiftclick:510"},
            "focus=510,0 selected=503-510 top=500");
        row("a click on the row indicator picks its row", {"top:500", "indicator:505"},
            "focus=505,0 selected=505-505 top=500");
        row("Shift+click on the indicator extends", {"top:500", "click:503", "shiftindicator:507"},
            "focus=507,0 selected=503-507 top=500");
        // Row 500 + p - 1 is the last whole row on screen. One step further down must scroll by
        // one row and not jump by a page.
        row("Down at the bottom of the page scrolls by one", {"top:500", "click:{500+p-1}", "Down"},
            "focus={500+p},0 selected={500+p}-{500+p} top=501");
        row("Ctrl+click adds a row", {"click:2", "ctrlclick:4"}, "focus=4,0 selected=2-2,4-4 top=0");
        row("Ctrl+click takes a selected row out", {"click:2", "shiftclick:5", "ctrlclick:3"},
            "focus=3,0 selected=2-2,4-5 top=0");
        row("Ctrl+Down moves the focus alone", {"click:2", "ctrlclick:4", "Ctrl+Down", "Ctrl+Down"},
            "focus=6,0 selected=2-2,4-4 top=0");
        // From row 5 a page leads to row 5 + p. To show it as the last whole row, the top has to
        // be 5 + 1. Ctrl keeps row 5 selected.
        row("Ctrl+Page Down moves the focus alone", {"click:5", "Ctrl+PgDown"},
            "focus={5+p},0 selected=5-5 top={5+1}");
        row("Ctrl+Space toggles the focused row", {"click:2", "Ctrl+Down", "Ctrl+Down", "Ctrl+Space"},
            "focus=4,0 selected=2-2,4-4 top=0");
        row("Ctrl+Space again takes it out", {"click:2", "Ctrl+Down", "Ctrl+Space", "Ctrl+Space"},
            "focus=3,0 selected=2-2 top=0");
        row("Shift+Down after a Ctrl+click extends from it", {"click:2", "ctrlclick:5", "Shift+Down"},
            "focus=6,0 selected=2-2,5-6 top=0");
        row("Ctrl+click on the indicator adds a row", {"indicator:2", "ctrlindicator:4"},
            "focus=4,0 selected=2-2,4-4 top=0");
        row("Ctrl+click on the indicator takes a row out", {"click:2", "shiftclick:5", "ctrlindicator:3"},
            "focus=3,0 selected=2-2,4-5 top=0");
        row("Shift+click on the indicator extends from the anchor",
            {"click:1", "shiftindicator:3", "shiftindicator:5"}, "focus=5,0 selected=1-5 top=0");
        row("Shift+click on the cells extends from an indicator click", {"indicator:3", "shiftclick:6"},
            "focus=6,0 selected=3-6 top=0");
        // The pointer goes as far as row 6 and back to row 5, so row 6 has to be let go of again.
        row("a drag selects the rows it passes", {"click:0", "drag:2,6,5"}, "focus=5,0 selected=2-5 top=0");
        row("a Ctrl+drag adds them", {"click:0", "ctrldrag:3,7,5"}, "focus=5,0 selected=0-0,3-5 top=0");
        // Rows 2 to 8 are selected and the drag begins on one of them, so it takes rows out. On
        // its way it touches row 3, which gets its selection back once the pointer turns to row 6;
        // out are 4 to 6.
        row("a Ctrl+drag from a selected row takes them out", {"click:2", "shiftclick:8", "ctrldrag:4,3,6"},
            "focus=6,0 selected=2-3,7-8 top=0");
    }

    // "{1000-p}" with p = 16 is "984".
    static QString withPage(QString text, int page) {
        // One expression finds a sum in braces, the other the terms inside it. They are static so
        // that they are compiled once for all the rows of the table.
        static const QRegularExpression sum(QStringLiteral("\\{([^}]*)\\}"));
        static const QRegularExpression term(QStringLiteral("([+-]?)(\\d+|p)"));
        // Searches again from the start after each replacement, as the text's length has changed
        // and the old positions no longer hold. It ends because the number put in has no braces.
        for (QRegularExpressionMatch m = sum.match(text); m.hasMatch(); m = sum.match(text)) {
            int total = 0;
            // A term is a number or p with an optional sign before it. "500+p-1" with a page of 16
            // gives 500, +16 and -1, together 515.
            for (const QRegularExpressionMatch& t : term.globalMatch(m.captured(1))) {
                const int value = t.captured(2) == u"p" ? page : t.captured(2).toInt();
                total += t.captured(1) == u"-" ? -value : value;
            }
            text.replace(m.capturedStart(), m.capturedLength(), QString::number(total));
        }
        return text;
    }

    // Writes the selection as "2-2,4-5", one pair for each run of neighbouring rows. A selection
    // made of many single ranges would show here even if the rows were the same.
    static QString selectedRuns(const GridModel& model) {
        QStringList runs;
        for (const RowSpan& span : model.selection().spans())
            runs << QStringLiteral("%1-%2").arg(span.first).arg(span.last);
        return runs.join(u',');
    }

    void rowsByKeyAndMouse() {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        auto grid = shownGrid(repeatedRows(1000));
        GridTableView* view = grid->view();
        view->setFocus(Qt::OtherFocusReason);
        // Starts with row 0 focused and selected, which is the state a case such as "T, Z" expects
        // to find unchanged.
        view->selectionModel()->setCurrentIndex(
            view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The places come from the fixture's geometry, not from the view under test: rows of one
        // height from the top of the viewport, as many whole ones a page as the viewport holds.
        const int height = view->rowHeight();
        // Rounded down, so a row cut off at the bottom does not count as part of the page.
        const int page = view->viewport()->height() / height;
        // The steps click rows several places below the top one. A viewport too short or too tall
        // for them is reported here with its number of rows, not as a puzzling result later.
        QVERIFY2(page > 8 && page < 100, qPrintable(QString::number(page)));
        // Follows the "top:" steps alone. A click in a new case must therefore not come after a
        // key that has scrolled the view, or it would be aimed at the wrong row.
        int top = 0; // as the steps scroll it
        for (const QString& step : steps) {
            const QString arg = withPage(step.section(u':', 1), page);
            // The middle of the row named in the step, 20 pixels from the left and so in the first
            // column. Worked out when called, as it needs the scroll position of that moment.
            const auto at = [&] { return QPoint(20, (arg.toInt() - top) * height + height / 2); };
            const Qt::KeyboardModifiers modifiers = step.startsWith(u"shift")  ? Qt::ShiftModifier
                                                    : step.startsWith(u"ctrl") ? Qt::ControlModifier
                                                                               : Qt::NoModifier;
            // The step's name without its rows. The checks look at how it ends, so "click",
            // "shiftclick" and "ctrlclick" share a branch and differ in the modifiers worked out
            // above.
            const QString what = step.section(u':', 0, 0);
            if (step.startsWith(u"move:")) {
                grid->model().moveColumn(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt());
            } else if (step.startsWith(u"top:")) {
                view->verticalScrollBar()->setValue(arg.toInt());
                top = arg.toInt();
            } else if (what.endsWith(u"drag")) { // pressed on the first row, let go on the last
                const auto place = [&](int n) {
                    return QPoint(20, (arg.section(u',', n, n).toInt() - top) * height + height / 2);
                };
                QTest::mousePress(view->viewport(), Qt::LeftButton, modifiers, place(0));
                for (int n : {1, 2}) { // with the modifiers held, which QTest::mouseMove cannot
                    // A move names no button as its cause but the left one as held down; without
                    // that the view would not take it for a drag.
                    QMouseEvent move(QEvent::MouseMove, place(n), view->viewport()->mapToGlobal(place(n)),
                                     Qt::NoButton, Qt::LeftButton, modifiers);
                    QApplication::sendEvent(view->viewport(), &move);
                }
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, place(2));
            } else if (what.endsWith(u"click")) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at());
            } else if (what.endsWith(u"indicator")) {
                // The indicator is a widget beside the rows with the same heights, so the same y
                // is used, with an x inside its narrow strip.
                QTest::mouseClick(view->rowIndicator(), Qt::LeftButton, modifiers, QPoint(5, at().y()));
            } else {
                const QKeyCombination key = QKeySequence::fromString(step)[0];
                QTest::keyClick(view, key.key(), key.keyboardModifiers());
            }
        }
        QCOMPARE(QStringLiteral("focus=%1,%2 selected=%3 top=%4")
                     .arg(grid->model().focusedRow())
                     .arg(view->currentIndex().column())
                     .arg(selectedRuns(grid->model()))
                     .arg(view->topRow()),
                 withPage(state, page));
        // the cell the view says is focused is where a click on it lands
        const QRect focused = view->visualRect(view->currentIndex());
        // The distance from the top row in whole rows, which also holds far down. It is the sum
        // the view's arithmetic has to agree with.
        QCOMPARE(focused.top(), (grid->model().focusedRow() - view->topRow()) * height);
        QCOMPARE(view->indexAt(focused.center()), view->currentIndex());
        QCOMPARE(view->rowAt(focused.center().y()), grid->model().focusedRow());
    }

    // The wheel over the row indicator scrolls the rows, as over the cells.
    void wheelOverTheIndicatorScrolls() {
        auto grid = shownGrid(repeatedRows(1000));
        GridTableView* view = grid->view();
        RowIndicator* indicator = view->rowIndicator();
        const QPoint at(5, view->rowHeight() * 2);
        // 120 is one notch of a usual wheel, and the minus sign turns it towards the user, which
        // moves the rows up. One notch is worth as many rows as the desktop sets for lines.
        QWheelEvent wheel(at, indicator->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(indicator, &wheel);
        QCOMPARE(view->topRow(), QApplication::wheelScrollLines());
    }

    // The indicator draws its arrow on the focused row wherever the rows are scrolled, and the
    // view's empty area below the last row.
    void rowIndicatorMarksTheFocusedRow() {
        // The strip draws its rows itself and has to be repainted when the focus moves or the rows
        // are scrolled. The pixels are read from the screen, so a repaint that is not asked for
        // shows as a failure.
        auto grid = shownGrid(repeatedRows(100));
        GridTableView* view = grid->view();
        RowIndicator* indicator = view->rowIndicator();
        // The strip has to begin at the height of the first row and end where the cells begin, or
        // the arrow would stand beside the wrong row. The right edge is the last pixel, hence the
        // plus 1.
        QCOMPARE(indicator->geometry().top(), view->viewport()->geometry().top());
        QCOMPARE(indicator->geometry().right() + 1, view->viewport()->geometry().left());
        // Looks at one pixel in the middle of the row's part of the strip, which the arrow covers
        // with black.
        const auto arrowAt = [&](int row) {
            const QImage image = onScreen(indicator);
            const QPoint mid(indicator->width() / 2 - 1,
                             view->rowViewportPosition(row) + view->rowHeight() / 2);
            return image.pixelColor(mid) == QColor(Qt::black);
        };
        // Row 60 is below the screen at first, so setting the focus has to scroll, which the next
        // check makes sure of before the pixels are read.
        grid->model().setFocusedRow(60);
        QVERIFY(view->topRow() > 0);
        QVERIFY(arrowAt(60));
        QVERIFY(!arrowAt(59));
        QTest::keyClick(view, Qt::Key_Up);
        QVERIFY(arrowAt(59));
        QVERIFY(!arrowAt(60));
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(arrowAt(99));
        // With two rows left, the place of row 3 is empty and must have the colour of the view's
        // background, not that of the strip.
        grid->setData(makeStore({kRows[0], kRows[1]}));
        const QImage image = onScreen(indicator);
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
        // 5000 is past the scroll bar's end and is cut to its maximum, which gives the last page
        // whatever the height of the rows.
        view->verticalScrollBar()->setValue(top);
        QCoreApplication::processEvents();
        // Rows whose cells were asked to be painted, collected by the delegate below. It draws
        // nothing itself, as what counts is which cells the view turns to.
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
        // The view does not own its delegate and keeps just a pointer. The first one is therefore
        // noted and put back before the counting one goes out of scope.
        QAbstractItemDelegate* own = view->itemDelegate();
        view->setItemDelegate(&counting);
        QCoreApplication::processEvents(); // the paint the new delegate asked for
        // Drops the rows of the full repaint that came with the change of delegate.
        painted.clear();
        // The lowest line of pixels, when it lies below the last row. If rows reach down to it,
        // below is the full height, there is no such strip, and nothing is rendered further on.
        const int below = (view->rowAt(view->viewport()->height() - 1) < 0 ? view->viewport()->height() - 1
                                                                           : view->viewport()->height());
        const QRect area = strip ? QRect(0, below, view->viewport()->width(), 1) : view->viewport()->rect();
        // rendered as a paint event of that area alone
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        if (!strip || below < view->viewport()->height())
            view->viewport()->render(&image, QPoint(), QRegion(area));
        view->setItemDelegate(own);
        // A row may be painted just when some part of it lies in the painted area: its bottom
        // below the area's top and its top not under the area's bottom.
        for (int row : std::as_const(painted))
            QVERIFY2(view->rowViewportPosition(row) + view->rowHeight() > area.top() &&
                         view->rowViewportPosition(row) <= area.bottom(),
                     qPrintable(QStringLiteral("row %1 painted").arg(row)));
        // For the whole viewport at least a page of rows has to be painted, so that a view that
        // paints nothing does not pass.
        QVERIFY(strip ? painted.isEmpty() : painted.size() >= view->pageRows());
    }

    // A double click on a header's edge fits the column to its header and the cells on screen:
    // a long value off screen does not widen it (reading it would mean reading every row of ten
    // million on the window thread), and a header wider than the cells is not cut.
    void headerEdgeFitsTheColumn_data() {
        QTest::addColumn<int>("column");
        // One column for each side of the rule: articol has long values, while "cant" has a header
        // wider than its few digits.
        QTest::newRow("cells wider than the header") << 0;
        QTest::newRow("the header wider than the cells") << 4;
    }

    void headerEdgeFitsTheColumn() {
        QFETCH(int, column);
        std::vector<Row> rows;
        for (int i = 0; i < 1000; ++i)
            rows.push_back(kRows[static_cast<size_t>(i) % kRows.size()]);
        const char* longValue = "Semănătoare cu brazdare duble, tăvălug și marcatoare de rânduri";
        rows[900].articol = longValue;
        auto grid = shownGrid(makeStore(rows));
        GridTableView* view = grid->view();
        FilterRowHeader* header = view->filterRowHeader();
        // Makes sure that the long value lies off the screen, without which the case would show
        // nothing.
        QVERIFY(view->rowViewportPosition(900) > view->viewport()->height()); // off screen
        // Header and cells have fonts of their own, so each text is measured in the font it is
        // drawn with.
        const QFontMetrics cells(view->font());
        const QFontMetrics headers(header->font());
        int widestShown = 0;
        // Goes on as long as a row begins above the lower edge, so a row that is partly visible
        // counts as shown.
        for (int row = 0; row * view->rowHeight() < view->viewport()->height(); ++row)
            widestShown =
                std::max(widestShown, cells.horizontalAdvance(grid->model().displayText(row, column)));
        const int headerText = headers.horizontalAdvance(grid->model().headerText(column));
        QCOMPARE(column == 4, headerText > widestShown); // the fixture is what the row says
        // One pixel inside the column's right edge, where the header offers the resize handle, and
        // at the height of the title so as not to hit the filter cell.
        const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                          header->headerHeight() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
        const int fitted = header->sectionSize(column);
        const QString what = QStringLiteral("fitted %1, shown cells %2, header %3, off screen %4")
                                 .arg(fitted)
                                 .arg(widestShown)
                                 .arg(headerText)
                                 .arg(cells.horizontalAdvance(QString::fromUtf8(longValue)));
        QVERIFY2(fitted > widestShown && fitted > headerText, qPrintable(what));
        // Some room around the text is expected, but less than 30 pixels. A column fitted to the
        // long text off screen would go well past that.
        QVERIFY2(fitted < std::max(widestShown, headerText) + 30, qPrintable(what));
        // The width has to reach the model as well, from which the export takes it.
        QCOMPARE(grid->model().column(column).width, fitted);
    }

    // Row 1 is the opened group of Agro and rows 2 to 5 are its units. Stripes go by the display
    // row, so the group rows above shift them.
    void rowColoursByDisplayPosition() {
        auto grid = shownGrid();
        grid->model().groupBy(2);
        grid->model().setExpanded(1, true);
        grid->model().setFocusedRow(4);
        GridTableView* view = grid->view();
        // Takes the focus away first, to see the colour of a selection in a grid without focus.
        // The colour with focus is checked on a second picture further down.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        const QImage image = onScreen(view->viewport());
        const GridTableViewStyleSheetDevExpress sheet;
        // A spot of the cell that no text reaches: right part of cod_model, just under the top.
        const auto spot = [&](int row) {
            // cod_model is 70 pixels wide, so 60 is still inside it, and two pixels below the
            // row's top the letters have not begun.
            return QPoint(view->columnViewportPosition(1) + 60, view->rowViewportPosition(row) + 2);
        };
        const auto colourOf = [&](int row) { return image.pixelColor(spot(row)); };
        QCOMPARE(colourOf(1), QColor(*sheet.group.color));
        QCOMPARE(colourOf(2), QColor(*sheet.contentEven.color)); // display row 2: counted with group rows
        QCOMPARE(colourOf(3), QColor(*sheet.contentOdd.color));
        QCOMPARE(colourOf(4), QColor(*sheet.inactive.color)); // selected, the grid without focus
        view->setFocus();
        QVERIFY(view->hasFocus());
        QCOMPARE(onScreen(view->viewport()).pixelColor(spot(4)), QColor(*sheet.selection.color));
        // A small square that begins 5 pixels below the last row, where the view shows its
        // background.
        const QRect empty(0, view->rowViewportPosition(grid->model().rowCount() - 1) + view->rowHeight() + 5,
                          5, 5);
        QCOMPARE(image.pixelColor(empty.center()), QColor(*sheet.background.color));
    }

    // ---- navigator --------------------------------------------------------------------------

    void navigatorFollowsPosition() {
        // The buttons have to say at each moment what can be done: nothing before the first row,
        // nothing after the last, and no going to a bookmark before there is one.
        auto grid = shownGrid();
        GridNavigator* nav = grid->navigator();
        const auto enabled = [&](NavigatorButton b) { return nav->button(b)->isEnabled(); };
        QVERIFY(nav->button(NavigatorButton::Append)->isHidden());
        QCOMPARE(grid->model().focusedRow(), 0);
        QVERIFY(!enabled(NavigatorButton::First) && !enabled(NavigatorButton::Prior) &&
                !enabled(NavigatorButton::PriorPage));
        QVERIFY(enabled(NavigatorButton::Next) && enabled(NavigatorButton::NextPage) &&
                enabled(NavigatorButton::Last));
        // The list is for reading, so the buttons that would change data are there but disabled.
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
        // The focus went to the last row, 9, and one back, so row 8 is bookmarked.
        QTest::mouseClick(nav->button(NavigatorButton::SaveBookmark), Qt::LeftButton);
        QVERIFY(enabled(NavigatorButton::GotoBookmark));
        QTest::mouseClick(nav->button(NavigatorButton::First), Qt::LeftButton);
        QCOMPARE(grid->model().focusedRow(), 0);
        QTest::mouseClick(nav->button(NavigatorButton::GotoBookmark), Qt::LeftButton);
        QCOMPARE(grid->model().focusedRow(), 8);
        // The bookmark follows its record through a sort.
        grid->model().sortClick(0, Qt::NoModifier);
        QTest::mouseClick(nav->button(NavigatorButton::GotoBookmark), Qt::LeftButton);
        // Semănătoare, record 8, has another row after the sort. Comparing the record and not the
        // row shows that the bookmark went along with it.
        QCOMPARE(grid->model().record(grid->model().focusedRow()), 8);
        // A window hides and disables buttons of its own.
        grid->setButtonVisible(NavigatorButton::Insert, false);
        grid->setButtonEnabled(NavigatorButton::Refresh, false);
        QVERIFY(nav->button(NavigatorButton::Insert)->isHidden());
        QVERIFY(!enabled(NavigatorButton::Refresh));
        QVERIFY(nav->findChild<QToolButton*>(QStringLiteral("navGotoBookmark")));
    }

    void infoPanelCountsFilteredRows() {
        // Three of every five rows are tractors: 120 of 200.
        std::vector<Row> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back({i % 5 < 3 ? "Tractor" : "Plug", "c", "p", "2020", "1", "2024-01-01"});
        auto grid = shownGrid(makeStore(rows));
        grid->setInfoPanelVisible(true);
        QLabel* info = grid->navigator()->infoPanel();
        QVERIFY(info->isVisible());
        QCOMPARE(info->text(), QStringLiteral("1 of 200"));
        grid->model().setFilterRowText(0, QStringLiteral("tractor"));
        // Four steps from row 1 give row 5. The second number is that of the rows the filter
        // leaves, not of all.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(grid->navigator()->button(NavigatorButton::Next), Qt::LeftButton);
        QCOMPARE(info->text(), QStringLiteral("5 of 120"));
        QTest::mouseClick(grid->navigator()->button(NavigatorButton::NextPage), Qt::LeftButton);
        // The page button moves by as many rows as the view shows whole, which depends on the
        // fonts and is therefore asked of the view.
        QCOMPARE(info->text(), QStringLiteral("%1 of 120").arg(5 + grid->view()->pageRows()));
        QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(info->text(), QStringLiteral("120 of 120"));
    }

    // The grid does not know where its rows come from, so the button just sends a signal, once for
    // each click.
    void refreshButtonAsksTheWindow() {
        auto grid = shownGrid();
        int asked = 0;
        connect(grid.get(), &ListGrid::refreshRequested, this, [&] { ++asked; });
        QTest::mouseClick(grid->navigator()->button(NavigatorButton::Refresh), Qt::LeftButton);
        QCOMPARE(asked, 1);
    }

    // ---- view ---------------------------------------------------------------------------------

    void readOnly() {
        // Tries each way to an editor: the model's flag, setting a value, the call to edit, F2 and
        // a double click.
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
        // An editor would be a child widget of the viewport, so there must be none.
        QVERIFY(view->viewport()->findChildren<QWidget*>().isEmpty());
        QCOMPARE(grid->model().displayText(1, 0), QStringLiteral("Plug"));
    }

    void cellsAsShown() {
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        QCOMPARE(model.displayText(0, 5), QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat));
        QCOMPARE(model.displayText(0, 4), QStringLiteral("2,5"));
        // A null shows as an empty text, while value() further down still tells that it is null.
        QCOMPARE(model.displayText(7, 0), QString());
        // value() gives the typed value behind the text: a date and a number, not strings.
        QCOMPARE(model.value(0, 5), QVariant(QDate(2024, 3, 1)));
        QCOMPARE(model.value(0, 3), QVariant(2020));
        QVERIFY(model.value(7, 0).isNull());
    }

    // A float shows its value to 15 significant digits, in fixed notation while its exponent
    // runs from -5 to 14 and in scientific notation beyond, with the user's decimal separator:
    // no cell grows to hundreds of digits, none of them reads as zero when it is not.
    void floatsAsShown_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("value"); // as the server sends it
        QTest::addColumn<QString>("shown");
        const QString ro = QStringLiteral("ro_RO");
        // Ten to the power of 308 in fixed notation would be 309 digits wide, which is what the
        // switch to an exponent is there to prevent.
        QTest::newRow("largest power of ten") << ro << "1e308"
                                              << "1E308";
        QTest::newRow("largest float") << ro << "1.7976931348623157e308"
                                       << "1,79769313486232E308";
        QTest::newRow("smallest float") << ro << "4.9e-324"
                                        << "4,94065645841247E-324";
        QTest::newRow("0.1 + 0.2") << ro << "0.30000000000000004"
                                   << "0,3";
        QTest::newRow("a third") << ro << "0.3333333333333333"
                                 << "0,333333333333333";
        QTest::newRow("two thirds, rounded") << ro << "0.6666666666666666"
                                             << "0,666666666666667";
        QTest::newRow("fraction") << ro << "0.125"
                                  << "0,125";
        QTest::newRow("negative") << ro << "-0.5"
                                  << "-0,5";
        QTest::newRow("whole") << ro << "100"
                               << "100";
        QTest::newRow("no group separator") << ro << "1234567.5"
                                            << "1234567,5";
        QTest::newRow("fifteen digits, fixed") << ro << "999999999999999"
                                               << "999999999999999";
        // Seventeen significant digits lie behind the text sent, and the fifteenth is rounded:
        // ...345.6 becomes ...346.
        QTest::newRow("sixteenth digit rounded away") << ro << "123456789012345.6"
                                                      << "123456789012346";
        // Rounding to 15 digits carries over and gives 1 followed by fifteen zeros. The exponent
        // is then 15 and no longer 14, so the notation has to be chosen after the rounding.
        QTest::newRow("rounded up to sixteen digits") << ro << "999999999999999.9"
                                                      << "1E15";
        QTest::newRow("sixteen digits") << ro << "1e15"
                                        << "1E15";
        QTest::newRow("exponent -5, fixed") << ro << "0.00001"
                                            << "0,00001";
        QTest::newRow("exponent -5 with digits") << ro << "0.0000123456"
                                                 << "0,0000123456";
        // One step beyond 0,00001, whose exponent -5 is still written out.
        QTest::newRow("exponent -6") << ro << "0.000001"
                                     << "1E-6";
        QTest::newRow("small negative") << ro << "-1.5e-7"
                                        << "-1,5E-7";
        QTest::newRow("large negative") << ro << "-1.25e20"
                                        << "-1,25E20";
        QTest::newRow("zero") << ro << "0"
                              << "0";
        // The sign of a negative zero is kept in the float but must not show, as "-0" would look
        // like a value of its own.
        QTest::newRow("negative zero") << ro << "-0"
                                       << "0";
        QTest::newRow("not a number") << ro << "NaN"
                                      << "NaN";
        QTest::newRow("infinity") << ro << "Infinity"
                                  << "Infinity";
        QTest::newRow("minus infinity") << ro << "-Infinity"
                                        << "-Infinity";
        QTest::newRow("English: smallest float") << "en_US"
                                                 << "4.9e-324"
                                                 << "4.94065645841247E-324";
        QTest::newRow("English: fraction") << "en_US"
                                           << "1234567.5"
                                           << "1234567.5";
    }

    void floatsAsShown() {
        QFETCH(QString, locale);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); });
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("cant"), ColumnKind::Float, 0}});
        const QByteArray utf8 = value.toUtf8();
        // The value goes in as the text the server sends, so reading it is part of what is tested.
        store->column(0).append(utf8.constData(), static_cast<size_t>(utf8.size()));
        store->commitRow();
        GridModel model;
        model.setColumns({{QStringLiteral("cant"), 40, true}});
        model.setData(store);
        QVERIFY(!model.isNull(0, 0));
        QCOMPARE(model.displayText(0, 0), shown);
        // what is shown, typed, finds it; the group row reads it the same
        model.setFilterRowText(0, shown);
        QCOMPARE(model.recordCount(), 1);
        model.groupBy(0);
        // The group row sits at row 0 and is closed. Its text comes by another path than a cell's
        // and has to end the same.
        QCOMPARE(model.groupText(0), QStringLiteral("cant : ") + shown);
    }

    void copiesSelectedRows() {
        auto grid = shownGrid();
        GridTableView* view = grid->view();
        view->setFocus();
        // Three full rows. What is copied are rows with all their shown columns, headed by the
        // column names, with tabs between the cells and a line break after each row, the last one
        // included.
        view->selectionModel()->select(QItemSelection(view->model()->index(1, 0), view->model()->index(3, 5)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("articol\tcod_model\tpartener\tan\tcant\tdata_doc\n"
                                "Plug\tP-1\tAgro\t2019\t1\t02.03.2024\n"
                                "TRACTOR\tT-200\tșerban srl\t2021\t3\t01.03.2024\n"
                                "Sac\tS-1\tAgro\t2020\t2,5\t31.12.2023\n"));
    }

    // Copy value puts the one cell's text as shown on the clipboard (Ctrl+Shift+C or the menu),
    // the menu's Copy the selected rows as Ctrl+C does. "rclick:R,C" right-clicks a cell.
    void copiesACellsValue_data() {
        // The clipboard has to hold exactly this text: no header and no line break when one value
        // is copied, both when rows are.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("Ctrl+Shift+C") << QStringList{"cell:3,4", "Ctrl+Shift+C"} << QStringLiteral("2,5");
        QTest::newRow("a date as shown")
            << QStringList{"cell:3,5", "Ctrl+Shift+C"} << QStringLiteral("31.12.2023");
        QTest::newRow("a null cell is empty") << QStringList{"cell:7,0", "Ctrl+Shift+C"} << QString();
        QTest::newRow("Menu, Copy value")
            << QStringList{"cell:1,0", "Menu", "menu:copyValue"} << QStringLiteral("Plug");
        QTest::newRow("right click, Copy value")
            << QStringList{"cell:0,0", "rclick:2,2", "menu:copyValue"} << QStringLiteral("șerban srl");
        QTest::newRow("right click, Copy: the rows with their header")
            << QStringList{"cell:0,0", "rclick:1,3", "menu:copyRows"}
            << QStringLiteral("articol\tcod_model\tpartener\tan\tcant\tdata_doc\nPlug\tP-"
                              "1\tAgro\t2019\t1\t02.03.2024\n");
        // Hiding column 0 moves the focus to the next column, so the key copies that one's value,
        // "P-1".
        QTest::newRow("a hidden column's value is not copied")
            << QStringList{"cell:1,0", "hide:0", "Ctrl+Shift+C"} << QStringLiteral("P-1");
    }

    void copiesACellsValue() {
        QFETCH(QStringList, steps);
        QFETCH(QString, clipboard);
        auto grid = shownGrid();
        GridTableView* view = grid->view();
        view->setFocus(Qt::OtherFocusReason);
        // Something is put there first. Otherwise the case of the null cell would find the empty
        // clipboard it expects even if nothing had been copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        for (const QString& step : steps) {
            const QString arg = step.section(u':', 1);
            // Read from each step, although it means something just for those that name a cell.
            const QModelIndex at =
                view->model()->index(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt());
            if (step.startsWith(u"cell:")) {
                view->setCurrentIndex(at);
            } else if (step.startsWith(u"rclick:")) {
                const QPoint pos = view->visualRect(at).center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
                QCoreApplication::sendEvent(view->viewport(), &event);
            } else if (step.startsWith(u"hide:")) {
                grid->model().setColumnVisible(arg.toInt(), false);
            } else if (step.startsWith(u"menu:")) {
                pickMenuItem(arg);
            } else {
                const QKeyCombination key = QKeySequence::fromString(step)[0];
                QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            }
        }
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // The value list from the keyboard: Alt+Down on a cell or the column menu's "Filter by
    // values..." open it on the column, the entries show once counted; then "Space", "Down",
    // "Up", "Return", "Esc" and "type:T" act on what has the focus. "entries" is what a screen
    // reader reads of the list when it shows (name, checked "+", unchecked "-", partly "~"), "state" the end.
    void valueListByKeyboard_data() {
        // entries is read once, when the list first shows, and state once at the end. The numbers
        // in brackets are the rows a value has.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("state");
        const QString all =
            QStringLiteral("(Select all)+|Agro (4)+|șerban srl (1)+|Șerban SRL (2)+|Zeta (2)+|(Blanks) (1)+");
        // Everything is checked at first, so Space on (Select all) clears the list, and one Down
        // leads to Agro, whose check then stands alone with 4 rows.
        QTest::newRow("Alt+Down, uncheck all, check one, Enter")
            << QStringList{"cell:0,2", "Alt+Down", "Space", "Down", "Space", "Return"} << all
            << QStringLiteral("rows=4 box=partener in ('Agro') focus=cxGrid1DBTableView1");
        // Without Agro's four, six rows remain. The null is among the values named, since (Blanks)
        // is still checked.
        QTest::newRow("the column menu's Filter by values...")
            << QStringList{"cell:0,2", "Menu", "menu:filterByValues", "Down", "Space", "Return"} << all
            << QStringLiteral("rows=6 box=partener in ('șerban srl', 'Șerban SRL', 'Zeta', null) "
                              "focus=cxGrid1DBTableView1");
        QTest::newRow("typing searches; (Select all) takes what it found")
            << QStringList{"cell:0,2", "Alt+Down", "Space", "type:ze", "Down", "Space", "Return"} << all
            << QStringLiteral("rows=2 box=partener in ('Zeta') focus=cxGrid1DBTableView1");
        // Opened from a filter cell, the list gives the focus back to that cell and not to the
        // rows.
        QTest::newRow("Alt+Down in a filter cell")
            << QStringList{"cell:0,2", "Ctrl+Up", "Alt+Down", "Space", "Down", "Down", "Space", "Return"}
            << all << QStringLiteral("rows=1 box=partener in ('șerban srl') focus=filterRowEdit2");
        QTest::newRow("Esc leaves it as it was") << QStringList{"cell:0,2", "Alt+Down", "Space", "Esc"} << all
                                                 << QStringLiteral("rows=10 box= focus=cxGrid1DBTableView1");
        QTest::newRow("Tab to OK, Enter applies")
            << QStringList{"cell:0,2", "Alt+Down", "Down", "Space", "Tab", "Return"} << all
            << QStringLiteral("rows=6 box=partener in ('șerban srl', 'Șerban SRL', 'Zeta', null) "
                              "focus=cxGrid1DBTableView1");
        // The second Tab goes past OK to Cancel, and Return then presses the button that has the
        // focus instead of applying the list.
        QTest::newRow("Tab to Cancel, Enter leaves it as it was")
            << QStringList{"cell:0,2", "Alt+Down", "Down", "Space", "Tab", "Tab", "Return"} << all
            << QStringLiteral("rows=10 box= focus=cxGrid1DBTableView1");
        // An empty choice would show no rows at all, so Return does nothing and the popup stays
        // until Esc closes it.
        QTest::newRow("nothing checked: OK waits")
            << QStringList{"cell:0,2", "Alt+Down", "Space", "Return", "Esc"} << all
            << QStringLiteral("rows=10 box= focus=cxGrid1DBTableView1");
        // The list opens with Zeta alone checked. One Space on (Select all) checks the rest, and
        // with everything checked the column needs no filter, so the box is empty again.
        QTest::newRow("all checked again drops the list")
            << QStringList{"list:2:Zeta", "cell:0,2", "Alt+Down", "Space", "Return"}
            << QStringLiteral(
                   "(Select all)~|Agro (4)-|șerban srl (1)-|Șerban SRL (2)-|Zeta (2)+|(Blanks) (1)-")
            << QStringLiteral("rows=10 box= focus=cxGrid1DBTableView1");
        // The grouped column has no header, so its list is reached through the group-by box, which
        // also gets the focus back. Four steps down from (Select all) is Zeta.
        QTest::newRow("a grouped column, from its menu in the group-by box")
            << QStringList{"group:2", "Shift+Tab", "Menu",  "menu:filterByValues",
                           "Space",   "Down",      "Down",  "Down",
                           "Down",    "Space",     "Return"}
            << all << QStringLiteral("rows=2 box=partener in ('Zeta') focus=groupByBox");
    }

    void valueListByKeyboard() {
        QFETCH(QStringList, steps);
        QFETCH(QString, entries);
        QFETCH(QString, state);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        view->setFocus(Qt::OtherFocusReason);
        // What the list read when it was first seen complete. Later steps change the checks, so it
        // is filled a single time.
        QString read;
        for (const QString& step : steps) {
            const QString arg = step.section(u':', 1);
            if (step.startsWith(u"cell:")) {
                view->setCurrentIndex(
                    view->model()->index(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt()));
            } else if (step.startsWith(u"list:")) {
                model.setValueList(arg.section(u':', 0, 0).toInt(), {arg.section(u':', 1)}, false);
            } else if (step.startsWith(u"group:")) {
                model.groupBy(arg.toInt());
            } else if (step.startsWith(u"menu:")) {
                pickMenuItem(arg);
            } else if (step.startsWith(u"type:")) {
                QTest::keyClicks(QApplication::focusWidget(), arg);
            } else {
                const QKeyCombination key = QKeySequence::fromString(step)[0];
                QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            }
            QCoreApplication::processEvents(); // a menu's pick opens it once the menu has gone
            // Looked for after each step, as the step that opens the popup differs from case to
            // case.
            const QPointer<ValueListPopup> popup = grid->findChild<ValueListPopup*>();
            if (popup && read.isEmpty()) {
                // The popup is checked as well, because the wait runs the event loop, in which it
                // could close and be deleted.
                QTRY_VERIFY(popup && !popup->counting());
                read = accessibleEntries(popup->list());
            }
        }
        QCOMPARE(read, entries);
        // The popup is deleted from the event loop some time after it closes, so its end is waited
        // for.
        QTRY_COMPARE(grid->findChild<ValueListPopup*>(), nullptr);
        QCOMPARE(QStringLiteral("rows=%1 box=%2 focus=%3")
                     .arg(model.recordCount())
                     .arg(model.filterDescription(), QApplication::focusWidget()->objectName()),
                 state);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // The header's button drops the list down: shown under the pointer, and always while the
    // column's list filters; a click on it does not sort.
    void valueListFromTheHeadersButton() {
        auto grid = shownGrid();
        auto* header = qobject_cast<FilterRowHeader*>(grid->view()->horizontalHeader());
        QVERIFY(header);
        QVERIFY(!header->filterButtonShown(2));
        const QPoint over = sectionCenter(header, 2);
        // A move of the pointer without a button pressed. It is sent directly, since the pointer
        // of the machine running the test is somewhere else.
        QMouseEvent move(QEvent::MouseMove, over, header->viewport()->mapToGlobal(over), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &move);
        QVERIFY(header->filterButtonShown(2));
        QVERIFY(!header->filterButtonShown(0));
        // The button lies inside the header, where a click would otherwise sort; the check on the
        // sort keys further down shows that it did not.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->filterButtonRect(2).center());
        const QPointer<ValueListPopup> popup = grid->findChild<ValueListPopup*>();
        QVERIFY(popup);
        QCOMPARE(popup->column(), 2);
        QTRY_VERIFY(!popup->counting());
        // Clears all, goes down to the first value, checks it and applies: the same keys as in the
        // keyboard's cases.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Space, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(!popup);
        QCOMPARE(grid->model().filterDescription(), QStringLiteral("partener in ('Agro')"));
        QVERIFY(grid->model().sortKeys().empty());
        // The pointer leaves the header. The button of column 2 has to stay, as it is the sign
        // that a list filters there, while the others go with the pointer.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(header, &leave);
        QVERIFY(header->filterButtonShown(2)); // its list filters
        QVERIFY(!header->filterButtonShown(3));
    }

    // Dropped down near an edge of the screen (the last column of a maximised window, a header
    // low on a scaled screen), the list shows whole, its OK and Cancel in reach. "at": where it
    // is asked for, from the screen's free area's right and bottom edges.
    void valueListStaysOnTheScreen_data() {
        // The distance from the right edge is the first point's x and that from the bottom edge
        // the second point's y; the other two numbers are not used.
        QTest::addColumn<QPoint>("fromRight");
        QTest::addColumn<QPoint>("fromBottom");
        QTest::newRow("by the right edge") << QPoint(60, 0) << QPoint(0, 500);
        QTest::newRow("by the bottom edge") << QPoint(500, 0) << QPoint(0, 60);
        QTest::newRow("in the corner") << QPoint(10, 0) << QPoint(0, 10);
    }

    void valueListStaysOnTheScreen() {
        QFETCH(QPoint, fromRight);
        QFETCH(QPoint, fromBottom);
        auto grid = shownGrid();
        const QRect screen = grid->screen()->availableGeometry();
        // On a screen smaller than the distance asked for the point would fall outside, so it is
        // held at the left or the top edge.
        const QPoint at(std::max(screen.left(), screen.right() - fromRight.x()),
                        std::max(screen.top(), screen.bottom() - fromBottom.y()));
        const QPointer<ValueListPopup> popup = openValueList(grid->model(), 2, grid->view(), at);
        QVERIFY(popup);
        QTRY_VERIFY(!popup->counting());
        // The frame is taken with its borders, and the screen without what the desktop keeps for
        // itself, such as a task bar.
        const QRect shown = popup->frameGeometry();
        QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                        .arg(shown.x())
                                                        .arg(shown.y())
                                                        .arg(shown.width())
                                                        .arg(shown.height())
                                                        .arg(screen.width())
                                                        .arg(screen.height())));
        popup->close();
        QTRY_VERIFY(!popup);
    }

    // A value wider than the list is shortened in its middle: the screen shows how it starts and
    // its count, as the screen reader reads them.
    void valueListShowsTheCountOfALongValue() {
        // what a row of the list shows of its text, cut as the style cuts it
        class Shown final : public QStyledItemDelegate {
        public:
            using QStyledItemDelegate::QStyledItemDelegate;
            // Mutable because paint() is const and still has to note what it was asked to draw.
            mutable QStringList texts;
            void paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const override {
                // A copy completed from the model, as the base class does for itself before
                // drawing. Without this step text and elide mode would still be empty.
                QStyleOptionViewItem o(option);
                initStyleOption(&o, index);
                const QStyle* style = o.widget->style();
                // The margin a style leaves on either side of an item's text. It is taken off
                // twice, so that the text is cut at the width the style really has for it.
                const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, o.widget) + 1;
                const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget).width();
                texts << o.fontMetrics.elidedText(o.text, o.textElideMode, room - 2 * margin);
                QStyledItemDelegate::paint(painter, option, index);
            }
        };
        std::vector<Row> rows = kRows;
        rows[1].articol = "Combinator Lemken Kompaktor K 600 cu grapă rotativă, tăvălug și brăzdar";
        auto grid = shownGrid(makeStore(rows));
        GridTableView* view = grid->view();
        const QPointer<ValueListPopup> popup =
            openValueList(grid->model(), 0, view, view->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(!popup->counting());
        // A child of the list, so it is deleted with it; the list does not take over a delegate it
        // is given.
        auto* shown = new Shown(popup->list());
        popup->list()->setItemDelegate(shown);
        // Painted at once and not through the event loop, so the texts are there in the next line.
        popup->list()->viewport()->repaint();
        const QString entry = QString::fromUtf8(rows[1].articol) + QStringLiteral(" (1)");
        // The accessible text must be the whole one, as a screen reader has no width to keep to.
        QCOMPARE(accessibleEntries(popup->list()).count(entry), 1);
        const auto cut = std::find_if(shown->texts.begin(), shown->texts.end(),
                                      [](const QString& t) { return t.startsWith(u"Combinator"); });
        QVERIFY(cut != shown->texts.end());
        // If the text fitted the list, the check on its end below would say nothing.
        QVERIFY2(*cut != entry, qPrintable(*cut)); // it is wider than the list
        QVERIFY2(cut->endsWith(QStringLiteral(" (1)")), qPrintable(*cut));
        popup->close();
    }

    // Rows that change while the counts are made are counted again: the list shows the new ones.
    void valueListCountsTheRowsShown() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        // Made directly and not through openValueList(), so that the rows can be changed before
        // the event loop has had a chance to bring the first counts. It is deleted by hand at the
        // end.
        auto* popup = new ValueListPopup(model, 2, grid.get());
        model.setFilterRowText(0, QStringLiteral("Plug"));
        QTRY_VERIFY(!popup->counting());
        // Plug is of Agro, so one value with one row is left. The first counts, with five
        // partners, must not show.
        QCOMPARE(accessibleEntries(popup->list()), QStringLiteral("(Select all)+|Agro (1)+"));
        delete popup;
    }

    // New rows shown while the list is open (a refresh that ends then) are counted again, with
    // the checks made so far: a value keeps its check; a value new to the list takes the state
    // the list started from, so unchecking one value still keeps every other value's rows.
    void valueListFollowsARefresh_data() {
        // The keys are pressed before the refresh, the entries are read after it, and the box is
        // what Return then makes of them.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("box");
        // From (Blanks) at the end one step up is Zeta. The list began with everything checked, so
        // the new partner Nou comes in checked.
        QTest::newRow("one value unchecked")
            << QStringList{"End", "Up", "Space"}
            << QStringLiteral("(Select all)~|Agro (4)+|Nou (1)+|șerban srl (1)+|Șerban SRL (2)+|"
                              "Zeta (2)-|(Blanks) (1)+")
            << QStringLiteral("partener in ('Agro', 'Nou', 'șerban srl', 'Șerban SRL', null)");
        // Here everything was cleared first and Agro checked after that, so Nou has to come in
        // unchecked. Otherwise the filter would take in a value the user has not asked for.
        QTest::newRow("none, then one value checked")
            << QStringList{"Space", "Down", "Space"}
            << QStringLiteral("(Select all)~|Agro (4)+|Nou (1)-|șerban srl (1)-|Șerban SRL (2)-|"
                              "Zeta (2)-|(Blanks) (1)-")
            << QStringLiteral("partener in ('Agro')");
    }

    void valueListFollowsARefresh() {
        QFETCH(QStringList, keys);
        QFETCH(QString, entries);
        QFETCH(QString, box);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        const QPointer<ValueListPopup> popup = openValueList(model, 2, view, view->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(!popup->counting());
        for (const QString& key : keys) {
            const QKeyCombination k = QKeySequence::fromString(key)[0];
            QTest::keyClick(QApplication::focusWidget(), k.key(), k.keyboardModifiers());
        }
        // The ten units and one more with a partner that was not there before.
        std::vector<Row> refreshed = kRows;
        refreshed.push_back({"Disc", "D-1", "Nou", "2023", "1", "2024-04-01"});
        grid->setData(makeStore(refreshed));
        QTRY_VERIFY(!popup->counting());
        QCOMPARE(accessibleEntries(popup->list()), entries);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!popup);
        QCOMPARE(model.filterDescription(), box);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // With the mouse: a click on an entry's check box checks or unchecks it, a click on its text
    // only moves to it; the wheel scrolls the entries.
    void valueListByMouse() {
        // Two hundred values, more than the popup can show at once, so that the wheel has
        // something to scroll. Entry 0 is (Select all), and entry 2 is thus the code C00001.
        auto grid = shownGrid(distinctCodes(200));
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        const QPointer<ValueListPopup> popup = openValueList(model, 1, view, view->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(!popup->counting());
        ValueListView* list = popup->list();
        ValueListModel* values = popup->values();
        // Asks the style where it draws the check box of a row. The option has to say that there
        // is a box and a text, or the style would leave no place for it.
        const auto checkAt = [&](int row) {
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.rect = list->visualRect(values->index(row));
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            return list->style()
                ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
                .center();
        };
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkAt(2));
        QCOMPARE(values->index(2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(values->index(0).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        const QRect text = list->visualRect(values->index(3));
        // Near the right end of the row, far from the box. The check has to stay as it was while
        // the current entry moves.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 5, text.center().y()));
        QCOMPARE(values->index(3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(list->currentIndex().row(), 3);
        QWheelEvent wheel(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), {},
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
        // The entry that shows at the top after scrolling, so that the click below falls on a row
        // whose number is known.
        const int top = list->indexAt(QPoint(5, 2)).row(); // three rows a notch
        QVERIFY2(top > 2, qPrintable(QString::number(top)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkAt(top));
        QCOMPARE(values->index(top).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        popup->apply();
        QTRY_VERIFY(!popup);
        // Two of the 200 codes were unchecked, and each belongs to one row.
        QCOMPARE(model.recordCount(), 198);
    }

    // A list of more values than the window thread goes through at once: its search and OK's
    // condition are made beside it, a newer keystroke winning. Through the widgets: keys act on
    // what has the focus ("type:T" types, "clear" empties the search), "shown:N" is the entries
    // listed then ("(Select all)" aside); "box" and "rows" the grid's filter at the end.
    void valueListAtALargeCount_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("rows");
        // "c0299" fits C02990 to C02999, ten codes. All checks were cleared first, so the one set
        // on the first code found is the only one. Two steps down are needed, as the first leads
        // to (Select all).
        QTest::newRow("nothing, then one value found and checked")
            << QStringList{"Space", "type:c0299", "shown:10", "Down", "Down", "Space", "Return"}
            << QStringLiteral("cod_model in ('C02990')") << 1;
        // "c1" fits C10000 to C19999. (Select all) works on what the search shows, so these 10000
        // lose their check and the other 20000 keep it when the search is cleared.
        QTest::newRow("what the search found unchecked")
            << QStringList{"type:c1", "shown:10000", "Down", "Space", "clear", "shown:30000", "Return"}
            << QStringLiteral("cod_model in ('C00000', 'C00001', 'C00002', ") << 20000;
        // the filter box names a long list's first hundred values and how many more it holds
        QTest::newRow("the box's words for a long list")
            << QStringList{"type:c1", "shown:10000", "Down", "Space", "clear", "shown:30000", "Return"}
            << QStringLiteral("cod_model in ('C00000', 'C00001', ") +
                   QStringLiteral("'C00099', ... 19900 more)")
            << 20000;
        // "c12" fits 1000 codes and "c1", after Backspace, 10000. The answer for the longer text
        // must not come in late over that for the shorter one.
        QTest::newRow("the newest keystroke wins")
            << QStringList{"type:c12", "shown:1000", "Backspace", "shown:10000", "Esc"} << QString() << 30000;
        QTest::newRow("unchecked and checked again under a search: no list")
            << QStringList{"type:c1", "Down", "Space", "Space", "clear", "shown:30000", "Return"} << QString()
            << 30000;
        // The search changes what is listed and not what is checked, so C00000 is the one value
        // left out although Return is pressed while just a third of the codes is listed.
        QTest::newRow("a value unchecked, then a search")
            << QStringList{"Down", "Space", "type:c0", "shown:10000", "Return"}
            << QStringLiteral("cod_model in ('C00001', 'C00002', 'C00003', ") << 29999;
    }

    void valueListAtALargeCount() {
        QFETCH(QStringList, keys);
        QFETCH(QString, box);
        QFETCH(int, rows);
        constexpr int kCodes = 30000;
        // Ties the test to the popup's limit: should that be raised above 30000, this no longer
        // compiles, instead of silently testing the short way.
        static_assert(size_t{kCodes} > ValueListPopup::kBesideEntries);
        auto grid = shownGrid(distinctCodes(kCodes));
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        const QPointer<ValueListPopup> popup = openValueList(model, 1, view, view->mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(!popup->counting());
        // One more than there are codes, for (Select all).
        QCOMPARE(popup->values()->rowCount(), kCodes + 1);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(popup->list());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), kCodes + 1);
        QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("C00000 (1)"));
        QCOMPARE(list->child(kCodes)->text(QAccessible::Name), QStringLiteral("C29999 (1)"));
        for (const QString& key : keys) {
            if (key.startsWith(u"type:")) {
                QTest::keyClicks(QApplication::focusWidget(), key.section(u':', 1));
            } else if (key == u"clear") {
                popup->search()->clear();
            } else if (key.startsWith(u"shown:")) {
                // counting() is also true while a search is being made, so this waits for the
                // newest one.
                QTRY_VERIFY(!popup->counting());
                QCOMPARE(popup->values()->rowCount() - 1, key.section(u':', 1).toInt());
            } else {
                const QKeyCombination k = QKeySequence::fromString(key)[0];
                QTest::keyClick(QApplication::focusWidget(), k.key(), k.keyboardModifiers());
            }
        }
        QTRY_VERIFY(!popup);
        // The popup is gone before the grid has its rows: with a list this long, filtering may run
        // on beside the window thread.
        QTRY_VERIFY(!model.deriving());
        const QString words = model.filterDescription();
        // An expected text is usually just the beginning of the words. One that names 'C00099' is
        // cut there: what stands before it must begin the words and the rest must end them, with
        // the first hundred values of the list between. 20000 values less those 100 give the 19900
        // more.
        const qsizetype named = box.indexOf(QStringLiteral("'C00099'"));
        if (named < 0)
            QVERIFY2(words.startsWith(box), qPrintable(words.left(200)));
        else // its start, and its end
            QVERIFY2(words.startsWith(box.left(named)) && words.endsWith(box.mid(named)),
                     qPrintable(words.left(100) + QStringLiteral(" ... ") + words.right(100)));
        QCOMPARE(model.filterDescription().isEmpty(), box.isEmpty());
        QCOMPARE(model.recordCount(), rows);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // A screen reader hears the cell's items of the menu by their names, first.
    void cellMenuIsAccessible() {
        auto grid = shownGrid();
        GridTableView* view = grid->view();
        view->setFocus(Qt::OtherFocusReason);
        // A cell with a value, as the items about the value are the ones to be read.
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Menu);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(iface);
        QStringList names;
        for (int i = 0; i < 4; ++i)
            names << iface->child(i)->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"Copy", "Copy value", "Filter by this value", "Exclude this value"}));
        // Closes the menu, so it does not stay open into the next case.
        QTest::keyClick(menu, Qt::Key_Escape);
    }

    // A copy holds a float's text as the cell shows it.
    void copiesFloatsAsShown() {
        auto grid = shownGrid(makeStore(kNumbers));
        GridTableView* view = grid->view();
        view->setFocus();
        // Rows 5 to 8 hold two values that read alike, one very large and one very small, each of
        // which must come out as in its cell and not with all its digits.
        view->selectionModel()->select(QItemSelection(view->model()->index(5, 0), view->model()->index(8, 5)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("articol\tcod_model\tpartener\tan\tcant\tdata_doc\n"
                                "n5\tc\tp\t7\t0,3\t01.01.2024\n"
                                "n6\tc\tp\t8\t0,3\t01.01.2024\n"
                                "n7\tc\tp\t9\t1E308\t01.01.2024\n"
                                "n8\tc\tp\t10\t4,94065645841247E-324\t01.01.2024\n"));
    }

    // The grid's runs of rows answer as Qt's own selection model does after the same commands:
    // selecting, deselecting and toggling rows and runs, extending (Current) and clearing, in a
    // long random sequence.
    void runsSelectAsQtsSelectionModelDoes() {
        // Few rows and many steps, so that runs often meet, overlap and fall apart.
        constexpr int kCount = 60;
        QStringListModel list(QStringList(kCount, QStringLiteral("row")));
        QItemSelectionModel qt(&list);
        RowSelection runs;
        // A fixed start makes each run take the same steps, so a failure can be followed again.
        QRandomGenerator random(36);
        // The same three actions in the same order as in the array below it, so that one random
        // index picks the matching pair.
        const std::array<RowSelection::Op, 3> ops{RowSelection::Op::Select, RowSelection::Op::Deselect,
                                                  RowSelection::Op::Toggle};
        const std::array<QItemSelectionModel::SelectionFlag, 3> flags{
            QItemSelectionModel::Select, QItemSelectionModel::Deselect, QItemSelectionModel::Toggle};
        for (int step = 0; step < 2000; ++step) {
            const int first = random.bounded(kCount);
            // About six in ten commands are for a single row, the others for a run, which may well
            // end above the row it began on.
            const int last = random.bounded(100) < 60 ? first : random.bounded(kCount);
            const int how = random.bounded(3);
            const bool extend = random.bounded(3) == 0;
            const bool clear = random.bounded(10) == 0;
            QItemSelectionModel::SelectionFlags command = flags[static_cast<size_t>(how)];
            // Current makes the new run take the place of the one before it, as dragging or Shift
            // does, instead of being added to it.
            if (extend)
                command |= QItemSelectionModel::Current;
            // Qt clears as part of the command and the grid's runs by a call before it. Both
            // forget the run that could be extended.
            if (clear) {
                command |= QItemSelectionModel::Clear;
                runs.clear();
            }
            // Qt wants its range from top to bottom, while apply() is given the two ends as they
            // came, so it also has to cope with the reverse order.
            qt.select(QItemSelection(list.index(std::min(first, last)), list.index(std::max(first, last))),
                      command);
            runs.apply(first, last, ops[static_cast<size_t>(how)], extend);
            // The state is written as a line of 60 characters, so that a failure shows where the
            // two differ.
            QString expected, actual;
            for (int row = 0; row < kCount; ++row) {
                expected += qt.isRowSelected(row) ? u'x' : u'.';
                actual += runs.contains(row) ? u'x' : u'.';
            }
            // The spans are what copying and the selection's text go by, so they have to say the
            // same as contains() does row by row.
            QString fromSpans(kCount, u'.');
            for (const RowSpan& span : runs.spans()) {
                for (int row = span.first; row <= span.last; ++row)
                    fromSpans[row] = u'x';
            }
            QCOMPARE(actual, expected);
            QCOMPARE(fromSpans, expected);
        }
        const RowRuns spans = runs.spans();
        // Two runs that touch would have to be one. At least one unselected row therefore lies
        // between each pair.
        for (size_t i = 1; i < spans.size(); ++i)
            QVERIFY(spans[i].first > spans[i - 1].last + 1); // apart, in order
    }

    // The selected records stay selected wherever a sort, a grouping or a group opened or closed
    // moves them, and those a filter or a closed group hides come back selected, at once as beside
    // the window thread; a Ctrl+click while a sort runs counts too. A refresh brings new records:
    // the focused one alone is selected then.
    void selectionFollowsItsRecords_data() {
        // kept names the records still selected at the end: all of the four first chosen, those
        // that a filter on agro leaves, the focused one alone, or all and Zar.
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("kept");
        // Makes two cases of each row, the second with a step in front that moves the work beside
        // the window thread. Both have to end the same.
        const auto row = [](const QString& name, bool grouped, QStringList changes, const char* kept) {
            QTest::newRow(qPrintable(name + QStringLiteral(", at once"))) << grouped << changes << kept;
            QTest::newRow(qPrintable(name + QStringLiteral(", beside the window thread")))
                << grouped << (QStringList{"beside"} + changes) << kept;
        };
        row("sort", false, {"sort:3"}, "all");
        row("sort twice", false, {"sort:0", "sort:0"}, "all");
        row("filter keystrokes, then none", false, {"filter:agr", "filter:agro", "filter:"}, "all");
        row("filter, the ones shown", false, {"filter:agro"}, "agro");
        row("grouping", false, {"group:2", "expandall"}, "all");
        row("ungrouping", true, {"ungroup:2"}, "all");
        row("groups closed and opened", true, {"collapseall", "expandall"}, "all");
        row("sort of grouped rows", true, {"sort:3"}, "all");
        row("refresh", false, {"refresh"}, "focused");
        QTest::newRow("a Ctrl+click while a sort runs")
            << false << QStringList{"beside", "slow", "sort:3", "ctrlclick:9"} << "all+Zar";
    }

    void selectionFollowsItsRecords() {
        QFETCH(bool, grouped);
        QFETCH(QStringList, changes);
        QFETCH(QString, kept);
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        if (grouped) {
            model.groupBy(2);
            model.expandAll();
        }
        view->setFocus();
        // Finds a unit by its article, as the sorts and groups move the rows. -1 means that it is
        // not shown.
        const auto rowOf = [&](const char* article) {
            for (int row = 0; row < model.rowCount(); ++row) {
                if (model.displayText(row, 0) == QString::fromUtf8(article))
                    return row;
            }
            return -1;
        };
        const auto click = [&](const char* article, Qt::KeyboardModifiers modifiers) {
            const int row = rowOf(article);
            QVERIFY(row >= 0);
            // The row may lie below the screen, and a click there would hit nothing.
            view->scrollTo(view->model()->index(row, 0));
            const QPoint at(20, view->rowViewportPosition(row) + view->rowHeight() / 2);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
        };
        // Reads the selection the way a user would, by copying it. The header line is dropped, and
        // so are lines without a tab, which come from group rows. Sorted, as the order of the rows
        // is not what this is about.
        const auto copied = [&] {
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            QStringList articles;
            for (const QString& line : QGuiApplication::clipboard()->text().split(u'\n').mid(1)) {
                if (line.contains(u'\t')) // group rows are not records
                    articles << line.section(u'\t', 0, 0);
            }
            articles.sort();
            return articles;
        };
        click("Plug", Qt::NoModifier); // four rows in a run, then a sort or a filter moves them
        click(grouped ? "Zar" : "șa", Qt::ShiftModifier);
        // Ungrouped, the run goes from Plug down to șa in the order of the query, which is records
        // 1 to 4. Grouped, it is the four units of Agro, which stand together.
        QStringList expected = grouped ? QStringList{"Plug", "Sac", "Tractor mare", "Zar"}
                                       : QStringList{"Plug", "Sac", "TRACTOR", "șa"};
        expected.sort();
        QCOMPARE(copied(), expected);
        for (const QString& change : changes) {
            const QString arg = change.section(u':', 1);
            if (change == u"beside") {
                model.setBackgroundRows(1);
                model.setBackgroundPassRows(1);
            } else if (change == u"slow") { // the sort is still making its rows at the next step
                model.setDerivationHook([] { QThread::msleep(300); });
            } else if (change.startsWith(u"sort:")) {
                model.sortClick(arg.toInt(), Qt::NoModifier);
            } else if (change.startsWith(u"filter:")) {
                // Goes through the filter cell itself, as typing does, so each text sets off a
                // filter of its own.
                grid->view()->filterRowHeader()->filterEdit(2)->setText(arg);
            } else if (change.startsWith(u"group:")) {
                model.groupBy(arg.toInt());
            } else if (change.startsWith(u"ungroup:")) {
                model.ungroup(arg.toInt());
            } else if (change == u"expandall") {
                model.expandAll();
            } else if (change == u"collapseall") {
                // Closing is asked for on settled rows, so that the groups it closes are the ones
                // the case has set up.
                QTRY_VERIFY(!model.deriving());
                model.collapseAll();
            } else if (change == u"refresh") {
                grid->setData(makeStore(kRows));
            } else if (change.startsWith(u"ctrlclick:")) {
                // Makes sure that the sort is still under way, as otherwise the click would be an
                // ordinary one on sorted rows. Row 9 still shows Zar then, since the old rows stay
                // until the new ones are made.
                QVERIFY(model.deriving());
                const QPoint at(20, view->rowViewportPosition(arg.toInt()) + view->rowHeight() / 2);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
                expected << QString::fromUtf8(model.displayText(arg.toInt(), 0).toUtf8());
            }
        }
        QTRY_VERIFY(!model.deriving());
        // Of Plug, Sac, TRACTOR and șa the first two are of Agro. The others are still selected
        // but hidden, and hidden rows are not copied.
        if (kept == u"agro")
            expected = QStringList{"Plug", "Sac"};
        else if (kept == u"focused")
            expected = QStringList{model.displayText(model.focusedRow(), 0)};
        expected.sort();
        QCOMPARE(copied(), expected);
        // Asks the model as well, because the copy has shown just the texts.
        for (const QString& article : std::as_const(expected))
            QVERIFY2(model.isRowSelected(rowOf(article.toUtf8().constData())), qPrintable(article));
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    // Random selections and changes of the choice, quicker than the rows beside the window thread
    // settle: after every step each data row shown is selected exactly when its record is, by a
    // reference kept per record, and once all has settled too.
    void selectionSurvivesRandomChanges_data() {
        QTest::addColumn<bool>("beside");
        QTest::newRow("at once") << false;
        QTest::newRow("beside the window thread") << true;
    }

    void selectionSurvivesRandomChanges() {
        QFETCH(bool, beside);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(repeatedRows(400));
        if (beside) {
            model.setBackgroundRows(1);
            model.setBackgroundPassRows(1);
            // A short pause in each piece of work gives the next steps time to arrive while it
            // runs.
            model.setDerivationHook([] { QThread::msleep(2); });
        }
        QRandomGenerator random(7);
        // The reference: a set of record numbers kept by simple rules and with no knowledge of
        // rows. It starts with the focused record, which is selected when new rows come in.
        std::set<int> selected{model.record(model.focusedRow())}; // records; a new result's focused one
        // Gives an empty text when all is well, or else the place of the first disagreement. A
        // record that is not shown is not looked at here; the end of the test shows all of them.
        const auto check = [&](int step) {
            for (int row = 0; row < model.rowCount(); ++row) {
                if (model.rowKind(row) != GridModel::RowKind::Data)
                    continue;
                if (model.isRowSelected(row) != (selected.count(model.record(row)) > 0))
                    return QStringLiteral("step %1, row %2, record %3")
                        .arg(step)
                        .arg(row)
                        .arg(model.record(row));
            }
            return QString();
        };
        // a row or a run by the mouse or the keys, the reference told the same
        const auto edit = [&] {
            const int rows = model.rowCount();
            if (rows == 0)
                return;
            const int row = random.bounded(rows);
            // One to four rows, cut at the last row.
            const int last = std::min(row + random.bounded(4), rows - 1);
            const auto op = static_cast<RowSelection::Op>(random.bounded(3));
            // Just a plain choice clears the rest first, as a click without Ctrl does; taking out
            // or toggling works on what is there.
            const bool clear = op == RowSelection::Op::Select && random.bounded(4) == 0;
            if (clear)
                selected.clear();
            // The reference is worked out before the model is told, because a toggle depends on
            // whether the row is selected now, and after the call the model would already give the
            // new answer.
            for (int r = row; r <= last; ++r) {
                if (model.rowKind(r) != GridModel::RowKind::Data)
                    continue;
                const int record = model.record(r);
                const bool was = model.isRowSelected(r) && !clear;
                if (op == RowSelection::Op::Select || (op == RowSelection::Op::Toggle && !was))
                    selected.insert(record);
                else
                    selected.erase(record);
            }
            // a group row inside the run is taken along as it is by the view
            model.selectRows(row, last, op, false, clear);
        };
        for (int step = 0; step < 300; ++step) {
            const int roll = random.bounded(100);
            const int rows = model.rowCount();
            const int row = rows > 0 ? random.bounded(rows) : 0;
            if (roll < 35) {
                edit();
            } else if (roll < 38) {
                model.selectAllRows();
                // The reference takes in the records that are shown. Hidden ones keep the state
                // they had, as choosing all rows must not reach what a filter hides.
                for (int r = 0; r < rows; ++r) {
                    if (model.rowKind(r) == GridModel::RowKind::Data)
                        selected.insert(model.record(r));
                }
            } else if (roll < 50) {
                model.sortClick(random.bounded(2) == 0 ? 0 : 3, Qt::NoModifier);
            } else if (roll < 62) {
                const QStringList texts{"", "agro", "%a%", "Zeta"};
                model.setFilterRowText(2, texts[random.bounded(texts.size())]);
            } else if (roll < 70) {
                if (model.isGrouped(2))
                    model.ungroup(2);
                else
                    model.groupBy(2);
            } else if (roll < 78) {
                if (random.bounded(2) == 0)
                    model.expandAll();
                else
                    model.collapseAll();
            } else if (roll < 90 && rows > 0) {
                if (model.rowKind(row) == GridModel::RowKind::Group)
                    model.setExpanded(row, !model.isExpanded(row));
            } else if (roll < 92) {
                // Lets the event loop run for a few milliseconds, so that finished work is taken
                // over at times and still under way at others.
                QTest::qWait(random.bounded(10));
            } else if (roll < 95) { // a sort set off, rows selected while it runs, and its rows shown
                // Waits first, so that the sort is started on settled rows and the two edits are
                // sure to fall into it. At random this would happen rarely.
                QTRY_VERIFY(!model.deriving());
                model.sortClick(random.bounded(2) == 0 ? 0 : 3, Qt::NoModifier);
                edit();
                edit();
                QTRY_VERIFY(!model.deriving());
            } else if (rows > 0) {
                // Moves the focus without touching the selection, so the reference does not
                // change.
                model.moveFocus(row);
            }
            const QString wrong = check(step);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        QTRY_VERIFY(!model.deriving());
        // Brings back every record, without a filter and with open groups, so that those which
        // were hidden are checked too. Step -1 in a message means this last check.
        model.setFilterRowText(2, QString());
        model.expandAll();
        QTRY_VERIFY(!model.deriving());
        const QString wrong = check(-1);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // Many rows are copied beside the window thread; the clipboard gets the same text.
    void copiesManyRowsInTheBackground() {
        auto grid = shownGrid(repeatedRows(30000));
        GridTableView* view = grid->view();
        view->setFocus();
        view->selectAll();
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // Just after the key the copy is still being made, which shows that it did not run on the
        // window thread before the call returned.
        QVERIFY(view->copying());
        QTRY_VERIFY(!view->copying());
        const QString text = QGuiApplication::clipboard()->text();
        QCOMPARE(text, view->selectionText());
        // One line for the headers and one for each row. 3000 of the rows hold a code of two
        // lines, so the number also shows that a break inside a cell does not come out as a line
        // of its own.
        QCOMPARE(text.count(u'\n'), 30001);
        QVERIFY(text.startsWith(QStringLiteral("articol\tcod_model\t")));
    }

    void theLastCopyAskedForWins_data() {
        // What happens while the first large copy is being made: another copy, small or large, or
        // something else put on the clipboard.
        QTest::addColumn<QString>("later");
        QTest::newRow("a one-row copy") << "one row";
        QTest::newRow("a second large copy") << "large";
        QTest::newRow("the clipboard taken meanwhile") << "taken";
#ifdef MIRTOLO_CLIPBOARD_HOLDER
        // only a display server has other programs to take it
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QTest::newRow("the clipboard taken by another program") << "another program";
#endif
    }

    // A large copy still under way when the user copies again, or when the clipboard is taken
    // meanwhile (by this program or another), never reaches the clipboard: what is there at the
    // end is the last thing put there.
    void theLastCopyAskedForWins() {
        QFETCH(QString, later);
        auto grid = shownGrid(repeatedRows(30000));
        GridTableView* view = grid->view();
        QAbstractItemModel* table = view->model();
        // Ends the helper program when the test returns, also after a failed check.
        QProcess holder;
        if (later == QLatin1String("another program"))
            QVERIFY(startClipboardHolder(holder));
        view->setFocus();
        view->selectAll();
        // Emptied so that an earlier case's text cannot pass for a result.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(view->copying());
        QString expected;
        if (later == QLatin1String("taken")) {
            expected = QStringLiteral("put there by another program");
            QGuiApplication::clipboard()->setText(expected);
        } else if (later == QLatin1String("another program")) {
            // The helper sets the clipboard for each line it reads and answers "held" once it has
            // done so. The answer is waited for, as without it the text might arrive after the
            // copy.
            expected = QStringLiteral("put there by another program");
            holder.write(expected.toUtf8() + '\n');
            QVERIFY(holder.waitForReadyRead(10000));
            QCOMPARE(holder.readAll(), QByteArray("held\n"));
            QVERIFY(view->copying()); // taken while the copy was still under way
        } else {
            // Row 4 alone is a copy small enough to be made at once; rows 4 to 24999 go beside the
            // window thread like the first. The rows are fewer than in the first copy, so the two
            // texts differ.
            const int last = later == QLatin1String("one row") ? 4 : 24999;
            view->selectionModel()->select(QItemSelection(table->index(4, 0), table->index(last, 0)),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            expected = view->selectionText();
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!view->copying(), 30000);
        QTest::qWait(50); // anything still queued lands now
        // The sizes are compared first: for texts of this length a wrong size says more than a
        // comparison of their beginnings.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), expected.size());
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    // The helper that takes the clipboard as another program, started and ready for a line.
    static bool startClipboardHolder(QProcess& holder) {
#ifdef MIRTOLO_CLIPBOARD_HOLDER
        holder.start(QStringLiteral(MIRTOLO_CLIPBOARD_HOLDER), QStringList{});
        // Waits for the line the helper writes when it is set up, so that the first text sent to
        // it is not lost. Each wait has a limit, after which the case fails instead of hanging.
        return holder.waitForStarted(10000) && holder.waitForReadyRead(10000) &&
               holder.readAll() == QByteArray("ready\n");
#else
        // Without the helper's path the build adds no table row that needs it, so this branch is
        // there to let the test compile.
        Q_UNUSED(holder);
        return false;
#endif
    }

    // ---- find ---------------------------------------------------------------------------------

    // What Find goes to over the ten units under the Romanian locale: texts ignoring case as
    // the filter folds them, numbers and dates as the cells show them, round the grid with a
    // note. A row: the text, the starting cell, the way, whether the starting cell counts, a
    // column hidden first (-1 none), and the cell found ("-" none) with "w" when it wrapped.
    void findInGrid_data() {
        // found is "row,column", with " w" after it when the search went past the last or the
        // first cell, and "-" when there is nothing.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("includeStart");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<QString>("found");
        QTest::newRow("the starting cell itself") << "tractor" << 0 << 0 << true << true << -1 << "0,0";
        QTest::newRow("next, another case") << "tractor" << 0 << 0 << true << false << -1 << "2,0";
        QTest::newRow("next, inside a longer text") << "tractor" << 2 << 0 << true << false << -1 << "5,0";
        QTest::newRow("next wraps to the top") << "tractor" << 5 << 0 << true << false << -1 << "0,0 w";
        QTest::newRow("previous wraps to the end") << "tractor" << 0 << 0 << false << false << -1 << "5,0 w";
        QTest::newRow("previous") << "tractor" << 5 << 0 << false << false << -1 << "2,0";
        // The search goes through the cells of a row from left to right: "Sac" does not hold the
        // text, and its code "S-1" next to it does.
        QTest::newRow("left to right within a row") << "s-" << 3 << 0 << true << true << -1 << "3,1";
        QTest::newRow("Ș found by ș") << "ȘERBAN" << 0 << 0 << true << true << -1 << "0,2";
        QTest::newRow("no cell at all") << "xyz" << 0 << 0 << true << true << -1 << "-";
        QTest::newRow("a number as shown") << "2,5" << 1 << 0 << true << true << -1 << "3,4";
        // The cells show "2,5". The text as the server sent it is nowhere on screen, so Find must
        // not find it.
        QTest::newRow("not as stored") << "2.5" << 0 << 0 << true << true << -1 << "-";
        QTest::newRow("a date in the short format") << "31.12" << 0 << 0 << true << true << -1 << "3,5";
        // The starting cell does not count at first, but after going all the way round it is
        // reached again and is the answer, with the note that the search wrapped.
        QTest::newRow("the only match, found again") << "plug" << 1 << 0 << true << false << -1 << "1,0 w";
        QTest::newRow("not in a hidden column") << "agro" << 0 << 0 << true << true << 2 << "-";
        // -1 stands for no focused cell. The search then begins at the first cell without having
        // wrapped; "Zeta" is first seen in row 6.
        QTest::newRow("from no focused cell") << "zeta" << -1 << -1 << true << false << -1 << "6,2";
        // The start lies in a hidden column, so no cell shows there. The code in the same row, to
        // the left of that place, still has to be found, and without counting as a wrap.
        QTest::newRow("from a hidden column's cell") << "s-1" << 3 << 2 << true << true << 2 << "3,1";
    }

    void findInGrid() {
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, forward);
        QFETCH(bool, includeStart);
        QFETCH(int, hidden);
        QFETCH(QString, found);
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        if (hidden >= 0)
            model.setColumnVisible(hidden, false);
        // The leading :: names the free function; inside this class the plain name would mean the
        // test itself.
        const FindResult result = ::findInGrid(model, {text, {row, column}, forward, includeStart});
        const QString got = !result.found
                                ? QStringLiteral("-")
                                : QStringLiteral("%1,%2").arg(result.cell.row).arg(result.cell.column) +
                                      (result.wrapped ? QStringLiteral(" w") : QString());
        QCOMPARE(got, found);
    }

    // Collapsed groups hide their rows, and a group row has no cells: Find goes only where the
    // screen shows cells, and follows the sort.
    void findFollowsSortAndGroups() {
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(makeStore(kRows));
        model.sortClick(0, Qt::NoModifier);
        model.sortClick(0, Qt::NoModifier); // articol descending: Zar, Tractor mare, TRACTOR ...
        // Descending, Zar comes first and Tractor mare second, so the first match is another unit
        // than in the order of the query.
        FindResult result = ::findInGrid(model, {QStringLiteral("tractor"), {0, 0}, true, true});
        QVERIFY(result.found);
        QCOMPARE(model.displayText(result.cell.row, 0), QStringLiteral("Tractor mare"));
        model.groupBy(2);
        // The groups are closed. "agro" stands in a group row's text, which is not a cell, so
        // there is nothing to find.
        QVERIFY(!::findInGrid(model, {QStringLiteral("agro"), {0, 0}, true, true}).found);
        model.setExpanded(1, true); // Agro
        result = ::findInGrid(model, {QStringLiteral("tractor"), {0, 0}, true, true});
        QVERIFY(result.found);
        QCOMPARE(model.rowKind(result.cell.row), GridModel::RowKind::Data);
        // Inside Agro the descending sort still holds: Zar, then Tractor mare, which is record 5.
        QCOMPARE(model.record(result.cell.row), 5);
    }

    // Beside the window thread, a newer request stops the one under way and only its answer
    // arrives; new rows stop it too, and it runs again on them.
    void findBesideTheWindowThread() {
        // 200000 rows with a text that none of them has: the first search would have to go through
        // them all, which leaves time for the second request.
        GridModel model;
        model.setColumns(gridColumns());
        model.setData(repeatedRows(200000));
        GridSearch search(model);
        // With a threshold of 0 cells every search goes beside the window thread.
        search.setBesideCells(0);
        QSignalSpy spy(&search, &GridSearch::finished);
        search.find({QStringLiteral("no such text"), {0, 0}, true, true});
        QVERIFY(search.searching());
        search.find({QStringLiteral("zar"), {0, 0}, true, true});
        QTRY_VERIFY(!search.searching());
        // One answer for two requests: the one that was stopped must not report, not even that it
        // found nothing.
        QCOMPARE(spy.count(), 1);
        auto request = spy.at(0).at(0).value<FindRequest>();
        auto result = spy.at(0).at(1).value<FindResult>();
        QCOMPARE(request.text, QStringLiteral("zar"));
        QVERIFY(result.found);
        QCOMPARE(result.cell, (GridCell{9, 0}));

        // New rows while it searches: the answer is for the rows then shown.
        spy.clear();
        // This search is overtaken twice, by new rows and then by a new text. The answer has to be
        // a place in the new rows, as one from the old ones could lie beyond their end.
        search.find({QStringLiteral("no such text"), {0, 0}, true, true});
        model.setData(makeStore(kRows));
        search.find({QStringLiteral("plug"), {0, 0}, true, true});
        QTRY_VERIFY(!search.searching());
        QCOMPARE(spy.count(), 1);
        result = spy.at(0).at(1).value<FindResult>();
        QCOMPARE(result.cell, (GridCell{1, 0}));
    }

    // Ctrl+F, typing, Enter, F3 and Shift+F3, Esc: the found cell takes the grid's focus, its
    // found text painted in the IncSearch colour, the wrap noted in the bar.
    void findBar() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        FindBar* bar = grid->findBar();
        QVERIFY(!bar->isVisible());
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), bar->edit());
        // Row and column that have the focus in the grid, which is how a found cell is shown.
        const auto at = [&] {
            return QStringLiteral("%1,%2").arg(model.focusedRow()).arg(view->currentIndex().column());
        };
        // While typing, the cell the search started from counts, so the focus stays on the Tractor
        // in row 0 as long as it fits. Enter and F3 go on from there.
        QTest::keyClicks(bar->edit(), QStringLiteral("trac"));
        QTRY_COMPARE(at(), QStringLiteral("0,0"));
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        QTRY_COMPARE(at(), QStringLiteral("2,0"));
        QTest::keyClick(bar->edit(), Qt::Key_F3);
        QTRY_COMPARE(at(), QStringLiteral("5,0"));
        QCOMPARE(bar->note(), QString());
        // After row 5 no article has "trac", so the search goes on at the top, and the bar says
        // so.
        QTest::keyClick(bar->edit(), Qt::Key_F3);
        QTRY_COMPARE(at(), QStringLiteral("0,0"));
        QCOMPARE(bar->note(), FindBar::wrappedForwardText());
        QTest::keyClick(bar->edit(), Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(at(), QStringLiteral("5,0"));
        QCOMPARE(bar->note(), FindBar::wrappedBackwardText());

        // The found text in IncSearch, black on #FED547, inside the found cell only.
        const auto marked = [&](int row) {
            // Counts the pixels of exactly the marking colour in one cell. Letters drawn over it
            // take some away, so the checks ask for more than none and not for a number.
            const QImage image = view->viewport()->grab().toImage();
            const QRect cell = view->visualRect(view->model()->index(row, 0));
            int count = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    count += QColor(image.pixel(x, y)) == QColor(0xFED547);
            return count;
        };
        QVERIFY(marked(5) > 0);
        QCOMPARE(marked(2), 0);
        // A refresh counts its records afresh: the mark does not land on whatever is now record 5
        // (șa, once the rows come in the other order); the focus follows Tractor mare to row 4.
        grid->setData(makeStore(std::vector<Row>(kRows.rbegin(), kRows.rend())));
        QCOMPARE(at(), QStringLiteral("4,0"));
        QCOMPARE(marked(5), 0);
        // In reversed order the rows after Tractor mare are șa, Sac and TRACTOR, which puts the
        // next match in row 7.
        QTest::keyClick(bar->edit(), Qt::Key_F3);
        QTRY_COMPARE(at(), QStringLiteral("7,0"));
        QVERIFY(marked(7) > 0);
        // The keys go in at the end of the text, which becomes "tracxyz". With nothing found, the
        // mark on the old match has to go too.
        QTest::keyClicks(bar->edit(), QStringLiteral("xyz"));
        QTRY_COMPARE(bar->note(), FindBar::notFoundText());
        QCOMPARE(marked(7), 0);

        // Esc closes it, back in the rows; F3 reopens it and goes on with its text.
        QTest::keyClick(bar->edit(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(m_desktop.errors, QStringList{});
    }

    void emptyDataShowsHeadersAndFilterRow() {
        // A query without rows is still a grid: columns, filter cells and a note in place of the
        // rows.
        auto grid = shownGrid(makeStore({}));
        GridTableView* view = grid->view();
        QCOMPARE(grid->model().rowCount(), 0);
        QVERIFY(view->horizontalHeader()->isVisible());
        QCOMPARE(view->horizontalHeader()->count(), 6);
        QVERIFY(view->filterRowHeader()->filterEdit(0)->isVisible());
        QVERIFY(view->showsNoData());
        // Something is written on the empty rows area (the cream background is not all).
        const QImage image = onScreen(view->viewport());
        // Dark pixels in the height of the first two rows. The note's wording is not checked, just
        // that something can be read there.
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
        // Put into a layout as the program's windows do it, the grid has to pass on the space it
        // gets to its rows: 300 pixels more each way for the window are 300 more for the view.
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
        // The names of these objects are part of what the tests of the program look for.
        QVERIFY(grid->findChild<QObject*>(QStringLiteral("cxGrid1Level1")));
        QCOMPARE(grid->objectName(), QStringLiteral("cxGrid1"));
    }

    // A grid with its columns and no result yet, as a list window's is before its first reading.
    static std::unique_ptr<ListGrid> gridWithoutRows() {
        // The columns are set but no data, so the model has no rows until a test files some.
        auto grid = std::make_unique<ListGrid>();
        grid->setColumns(gridColumns());
        grid->setInfoPanelVisible(true);
        grid->resize(1000, 400);
        grid->show();
        return grid;
    }

    // The end of a first reading, as the reader makes it: the whole result prepared for the
    // choice as it stands, then adopted in one step.
    static void adoptWhole(GridModel& model, const ColumnStorePtr& store) {
        // Takes down the choice as it is now: sorts, filters, groups and selection. The
        // preparation works from this and not from the model, which allows it to run on another
        // thread.
        const std::shared_ptr<GridModel::Prepared> prepared = model.preparation();
        GridModel::prepare(*prepared, store);
        // If the selection is still the one the preparation knew, the result can be taken over as
        // it is. If it was changed in the meantime, the change has to be carried over to the new
        // rows, which may take a further step beside the window thread.
        if (model.selectionSameAs(*prepared))
            model.adopt(*prepared);
        else
            model.adoptCarrying(prepared);
        QTRY_VERIFY(!model.deriving());
    }

    // A first result shows as it is read: its rows in the order read, each step adding rows at
    // the end, so the rows on screen, the focus and the selection stay where they are while the
    // count, the navigator and the scroll bar grow; the whole result then takes their place
    // with the focus and the selection on the same records.
    void rowsShowAsTheyArrive() {
        auto grid = gridWithoutRows();
        GridModel& model = grid->model();
        GridTableView* view = grid->view();
        // The store has all 300 rows from the start; showArriving() is told how many of them count
        // as read so far.
        const ColumnStorePtr store = repeatedRows(300);
        model.showArriving(store, 30);
        QVERIFY(model.arriving());
        QCOMPARE(model.rowCount(), 30);
        QCOMPARE(model.focusedRow(), 0);
        QCOMPARE(grid->navigator()->infoPanel()->text(), QStringLiteral("1 of 30"));
        // In the order read, the row number is the record number, and a unit can be looked up in
        // kRows by it.
        for (int row = 0; row < 30; ++row) {
            const char* articol = kRows[static_cast<size_t>(row) % kRows.size()].articol;
            QCOMPARE(model.record(row), row);
            QCOMPARE(model.displayText(row, 0), articol ? QString::fromUtf8(articol) : QString());
            QCOMPARE(model.isNull(row, 0), articol == nullptr);
        }
        // Watched from after the first rows on. A reset would throw away the view's scroll
        // position and the focus, so the rows that follow must come as insertions.
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
        model.setFocusedRow(12);
        // Adds to the selection, as clearing is not asked for. With the focused row 12 the rows
        // 12, 14 and 15 are selected, which the end of the test looks for.
        model.selectRows(14, 15, RowSelection::Op::Select, false);
        view->verticalScrollBar()->setValue(10);
        const int top = view->topRow();
        const int maximum = view->verticalScrollBar()->maximum();
        // The same number twice stands for a step in which nothing new was read.
        for (const size_t rows : {size_t(120), size_t(120), size_t(300)}) {
            model.showArriving(store, rows);
            QCOMPARE(model.rowCount(), static_cast<int>(rows));
            QCOMPARE(view->model()->rowCount(), static_cast<int>(rows));
            QCOMPARE(model.focusedRow(), 12);
            QCOMPARE(grid->navigator()->infoPanel()->text(), QStringLiteral("13 of %1").arg(rows));
            QCOMPARE(view->topRow(), top);
        }
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 2); // a step with no new rows adds none
        // The signal's arguments are the parent, the first and the last new row: the first
        // insertion begins at 30, right after the rows already there, and the second ends at 299.
        QCOMPARE(inserted.at(0).at(1).toInt(), 30);
        QCOMPARE(inserted.at(1).at(2).toInt(), 299);
        QVERIFY(view->verticalScrollBar()->maximum() > maximum);
        QCOMPARE(model.displayText(299, 0), QStringLiteral("Zar"));
        adoptWhole(model, store);
        QVERIFY(!model.arriving());
        QCOMPARE(model.rowCount(), 300);
        QCOMPARE(model.focusedRow(), 12);
        QList<int> selected;
        // The whole result is a new set of rows for the view, so the selection is read anew, row
        // by row.
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.isRowSelected(row))
                selected << row;
        }
        QCOMPARE(selected, (QList<int>{12, 14, 15}));
    }

    void choiceMadeWhileRowsArrive_data() {
        QTest::addColumn<QString>("change");
        // The record that must have the focus in the end: 4 where the test has put it there, 3
        // where the bookmark leads to it.
        QTest::addColumn<int>("focusedRecord"); // after the end
        QTest::newRow("a sort") << "sort" << 4;
        QTest::newRow("a filter keystroke") << "filter" << 4;
        QTest::newRow("a builder condition") << "builder" << 4;
        QTest::newRow("a grouping, opened") << "group" << 4;
        QTest::newRow("go to bookmark under a sort") << "bookmark" << 3;
        QTest::newRow("go to bookmark in the order read") << "bookmark at once" << 3;
    }

    // A sort, a filter or a grouping asked for while the rows arrive shows in the headers at
    // once and on the rows once every row is in: until then the rows stay in the order read.
    // The focus, the selection and the bookmark made meanwhile follow their records.
    void choiceMadeWhileRowsArrive() {
        QFETCH(QString, change);
        QFETCH(int, focusedRecord);
        GridModel model;
        model.setColumns(gridColumns());
        const ColumnStorePtr store = makeStore(kRows);
        // Six of ten rows are in when the choice is made, so the last four must come under it as
        // well.
        model.showArriving(store, 6);
        // The same choice for two models, the one that is still being filled and the one with all
        // its rows, so that their results can be compared.
        const auto apply = [&](GridModel& m) {
            if (change == QLatin1String("sort")) {
                m.sortClick(0, Qt::NoModifier);
            } else if (change == QLatin1String("filter")) {
                m.setFilterRowText(0, QStringLiteral("%a%")); // Plug and the null article out
            } else if (change == QLatin1String("builder")) {
                m.setFilterConditions({{QStringLiteral("articol"), FilterOperator::NotEqual, "Plug"}});
            } else if (change == QLatin1String("group")) {
                m.groupBy(3);
                m.expandAll();
            } else {
                m.setFocusedRow(3);
                // The bookmark is set on record 3 while the rows stand in the order read; then the
                // focus goes elsewhere, so that going back is a real move.
                m.saveBookmark();
                if (change == QLatin1String("bookmark"))
                    m.sortClick(2, Qt::NoModifier);
                m.setFocusedRow(5);
                QVERIFY(m.gotoBookmark());
            }
        };
        model.setFocusedRow(4); // șa
        // With the focused row 4, the rows 0, 2 and 4 are selected, which in the order read are
        // the records of the same numbers.
        model.selectRows(0, 0, RowSelection::Op::Select, false);
        model.selectRows(2, 2, RowSelection::Op::Select, false);
        QSignalSpy state(&model, &GridModel::stateChanged);
        apply(model);
        // A bookmark without a sort asks for no other order, so nothing is left to wait for and
        // the focus moves at once.
        const bool reordered = change != QLatin1String("bookmark at once");
        QCOMPARE(model.deriving(), reordered);
        QVERIFY(state.count() > 0);
        // The rows stay in the order read, although the model already names the new sort or
        // filter.
        QCOMPARE(records(model), (QList<int>{0, 1, 2, 3, 4, 5}));
        if (!reordered)
            QCOMPARE(model.focusedRow(), 3);
        // More rows may still come after the choice; they are added at the end and the choice goes
        // on waiting.
        model.showArriving(store, 10);
        QCOMPARE(records(model), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(model.deriving(), reordered);
        adoptWhole(model, store);

        GridModel expected; // the same choice made on the whole result
        expected.setColumns(gridColumns());
        expected.setData(store);
        apply(expected);
        QCOMPARE(records(model), records(expected));
        QCOMPARE(model.sortKeys(), expected.sortKeys());
        QCOMPARE(model.record(model.focusedRow()), focusedRecord);
        if (change.startsWith(QLatin1String("bookmark")))
            return; // Go to bookmark selects its record alone
        // The filter and the condition leave out record 1, which is not selected, so the three
        // selected ones are still there to be checked in each of these cases.
        for (int row = 0; row < model.rowCount(); ++row) {
            const int r = model.record(row);
            if (model.rowKind(row) == GridModel::RowKind::Data)
                QCOMPARE(model.isRowSelected(row), r == 0 || r == 2 || r == 4);
        }
    }

    // A read stopped part-way: the rows it filed become the model's result beside the window
    // thread, for the choice made meanwhile; what needs the whole result waits for it.
    void arrivedRowsSettle() {
        auto grid = gridWithoutRows();
        GridModel& model = grid->model();
        // The store holds six rows, of which four have been shown. Settling has to bring in the
        // other two as well.
        const ColumnStorePtr store = makeStore({kRows.begin(), kRows.begin() + 6});
        model.showArriving(store, 4);
        model.setFocusedRow(2);
        model.sortClick(0, Qt::NoModifier);
        QVERIFY(model.deriving());
        // A list of values would count an unfinished result, so none is opened and the call gives
        // a null pointer.
        QVERIFY(!openValueList(model, 0, grid.get(), QPoint()));
        // made beside the window thread, like a sort: held there until the rows are looked at
        auto entered = std::make_shared<std::atomic<bool>>(false);
        // The flags are shared with the hook, which keeps them alive. If a check fails and the
        // test returns, the worker may still be looking at them.
        auto released = std::make_shared<std::atomic<bool>>(false);
        model.setDerivationHook([entered, released] {
            *entered = true;
            while (!*released) {
                // Leaves the loop when the work is cancelled. Without it a failed check would
                // leave the worker waiting for a flag that no one sets any more.
                stopIfCancelled();
                QThread::msleep(5);
            }
        });
        model.settleArrived();
        QTRY_VERIFY(*entered);
        // The worker is known to be in the middle of its work here, and the rows shown are still
        // the four that had arrived.
        QCOMPARE(records(model), (QList<int>{0, 1, 2, 3}));
        *released = true;
        QTRY_VERIFY(!model.deriving());
        QVERIFY(!model.arriving());
        GridModel expected;
        expected.setColumns(gridColumns());
        expected.setData(store);
        expected.sortClick(0, Qt::NoModifier);
        QCOMPARE(records(model), records(expected));
        QCOMPARE(model.record(model.focusedRow()), 2);
    }

    void refreshKeepsTheUsersView() {
        // The user's filter, sort, focus and grouping belong to the grid and not to the rows, so
        // new rows have to be shown under the same choice.
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setFilterRowText(2, QStringLiteral("agro"));
        model.sortClick(3, Qt::NoModifier);
        model.sortClick(3, Qt::NoModifier); // an descending
        // Descending by year, the four units of Agro are Tractor mare, Sac, Plug and Zar without a
        // year. Row 1 is therefore Sac.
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
        // By falling year: Grapa 2023, Tractor mare 2022, Sac 2020, Disc 2018 and Zar without one.
        // Disc is there because "AGRO" equals "agro" to the filter. Sac has gone from row 1 to row
        // 2, and the focus with it.
        QCOMPARE(articles, (QStringList{"Grapa", "Tractor mare", "Sac", "Disc", "Zar"}));
        QCOMPARE(model.displayText(model.focusedRow(), 0), QStringLiteral("Sac")); // focus kept its record
        // Grouping survives too.
        model.groupBy(3);
        model.expandAll();
        // Display rows less records are the group rows. The number must be the same after the
        // refresh, which shows that the groups are open as before.
        const int groups = model.rowCount() - model.recordCount();
        grid->setData(makeStore(changed));
        QCOMPARE(model.groupedColumns(), std::vector<int>{3});
        QCOMPARE(model.rowCount() - model.recordCount(), groups);
        QVERIFY(grid->view()->horizontalHeader()->isSectionHidden(3));
    }

    // ---- export ---------------------------------------------------------------------------

    // The export takes the rows a value list and a cell's "Exclude this value" leave.
    void sheetSourceHonoursValueFilters() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        model.setValueList(2, {QStringLiteral("Agro"), QStringLiteral("Zeta")}, false);
        // Under the list, Plug is the first row, so this excludes it. The unit of Zeta without an
        // article stays, as an exclusion keeps nulls; it is the empty text below.
        model.filterByCell(0, 0, true); // Plug out
        const GridSheetSource source = grid->sheetSource();
        QStringList articles;
        for (size_t r = 0; r < source.rowCount(); ++r)
            articles << source.cellText(r, 0);
        QCOMPARE(articles, (QStringList{"Sac", "Tractor mare", "Tac", "", "Zar"}));
    }

    void sheetSourceReadsTheGridAsShown() {
        auto grid = shownGrid();
        GridModel& model = grid->model();
        // Eight units are left: without record 1, Plug, and record 7, which has no article.
        model.setFilterRowText(0, QStringLiteral("%a%")); // drops Plug and the null article
        model.groupBy(2);
        model.moveColumn(5, 0);                                 // data_doc first
        // Resized through the header as a user would, so the new width has to find its way to the
        // model before the export can read it.
        grid->view()->horizontalHeader()->resizeSection(1, 90); // cod_model resized on screen
        model.expandAll();
        const GridSheetSource source = grid->sheetSource();
        const std::vector<SheetColumn> columns = source.columns();
        QStringList headers;
        for (const SheetColumn& c : columns)
            headers << c.header;
        // partener is missing because the rows are grouped by it; its values stand in the group
        // rows instead. The others follow the screen, with data_doc moved to the front.
        QCOMPARE(headers, (QStringList{"data_doc", "articol", "cod_model", "an", "cant"}));
        QCOMPARE(columns[2].width, 90);
        QCOMPARE(columns[0].kind, ColumnKind::Date);
        QCOMPARE(source.groupLevels(), 1);
        QCOMPARE(source.rowCount(), size_t(13)); // 5 groups + 8 records
        QVERIFY(source.row(0).isGroup);
        QCOMPARE(source.row(0).level, 0);
        // Row 0 is the group without a partner and row 1 its unit șa, so row 2 is the group of
        // Agro. Rows 3 to 5 are Sac, Tractor mare and Zar.
        QCOMPARE(source.groupText(2), QStringLiteral("partener : Agro"));
        QVERIFY(!source.row(3).isGroup);
        QCOMPARE(source.row(3).level, 1);
        // Row 3 is Sac: 2023-12-31, "Sac", "S-1", 2020, 2.5.
        QCOMPARE(source.cell(3, 0).kind, SheetCell::Kind::Date);
        // Dates go to the workbook as day numbers and not as texts, so that they can be sorted and
        // calculated with there.
        QCOMPARE(source.cell(3, 0).julianDay, int32_t(QDate(2023, 12, 31).toJulianDay()));
        QCOMPARE(QString::fromUtf8(source.cell(3, 1).text.data(), qsizetype(source.cell(3, 1).text.size())),
                 QStringLiteral("Sac"));
        QCOMPARE(source.cell(3, 3).number, 2020.0);
        QCOMPARE(source.cell(3, 4).number, 2.5);
        QCOMPARE(source.cell(5, 3).kind, SheetCell::Kind::Null); // Zar has no year
        QCOMPARE(source.cell(2, 0).kind, SheetCell::Kind::Null); // a group row has no cells
        QCOMPARE(source.rowHeight(), grid->rowHeight());
        // The header on screen includes the filter row, which the workbook does not have, so its
        // own header must be lower.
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
        // A run with a million rows that prints the time of each step. The times are for reading;
        // what is checked are the results, since a limit in milliseconds would fail on a slow
        // machine.
        const size_t n = 1000000;
        auto store = std::make_shared<ColumnStore>(
            std::vector<BoundColumn>{{QStringLiteral("articol"), ColumnKind::Text, 200},
                                     {QStringLiteral("an"), ColumnKind::Integer, 0},
                                     {QStringLiteral("cod_model"), ColumnKind::Memo, 0}});
        store->reserve(n);
        // Three kinds of columns for a sort: 3000 different articles that repeat, 25 years, and a
        // code that is different in every row.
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
        // restart() gives the time since the last lap and starts the next one, so each line
        // printed covers the steps since the line before it.
        const auto lap = [&](const char* what) { qDebug("%-36s %6lld ms", what, t.restart()); };
        t.start();
        grid.setData(store);
        QCoreApplication::processEvents();
        lap("setData + first paint");
        FilterRowEdit* edit = grid.view()->filterRowHeader()->filterEdit(0);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);
        lap("filter keystroke 'a'");
        // Each key sets off a filter over all the rows. The typed text ends as "articol 1%".
        QTest::keyClicks(edit, QStringLiteral("rticol 1%"));
        lap("9 more keystrokes");
        QTest::keyClick(edit, Qt::Key_Backspace);
        lap("one keystroke");
        // Without the % the text is "articol 1", which is the whole name of an article, so some
        // rows are equal to it.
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
        // The same rows once more, as a refresh: the sort and the groups have to be made again for
        // them.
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
        // Fills a model with fresh texts and starts the work on them. A store used before might
        // already have its sort keys, and the second run would be too short to be interrupted.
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
        // How long the whole work takes on this machine, measured first because the test can name
        // no fixed time.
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
        // After a quarter of the time about three quarters of the work are left. Waiting for its
        // end would take well over the half allowed below.
        QThread::msleep(static_cast<unsigned long>(whole / 4)); // well under way
        timer.restart();
        // The destructor has to tell the worker to stop and wait for it, as the worker must not go
        // on using a model that is gone.
        model.reset();
        const qint64 dropped = timer.elapsed();
        qInfo("the whole work took %lld ms; dropping the model during it %lld ms",
              static_cast<long long>(whole), static_cast<long long>(dropped));
        QVERIFY2(dropped < whole / 2, "the model waited for work it no longer needs");
    }

    void failedBackgroundWorkIsShown_data() {
        // A thread that cannot start and work that runs out of memory are two failures. The
        // margins leave room for the first, so that it is the work that fails.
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
        // Counted before the grid exists, to know later when the threads it started have ended.
        const int threads = threadCount();
        auto grid = shownGrid(distinctTexts(300000));
        GridModel& model = grid->model();
        QTRY_VERIFY_WITH_TIMEOUT(!model.deriving(), 60000);
        // A thread's stack counts as address space in use. Waiting for those threads to end makes
        // the measurement that the cap starts from a steady one.
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threads, 60000); // the rows made beside the window
        // Read before the cap is set, as making this list takes memory too.
        const QList<int> before = records(model);
        {
            // Holds for this block alone, so the checks after it can allocate freely again. The
            // margin is given in MiB and passed on in KiB: 12 becomes 12288.
            const AddressSpaceCap cap(marginMiB * 1024L);
            // Windows has no such limit and the case is skipped there. Anywhere else a limit that
            // cannot be set is a failure, as the case would pass without having tested anything.
            if (!cap.set() && QSysInfo::productType() == QLatin1String("windows"))
                QSKIP("Windows caps no address space");
            QVERIFY(cap.set());
            if (work == QLatin1String("copy")) {
                grid->view()->selectAll();
                grid->view()->copySelection();
                // The work has really started beside the window thread; had it failed at once, it
                // would not have been the failure this case is about.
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
        // in the program's words, whether the rows or a thread found no memory
        QCOMPARE(m_desktop.errors, QStringList{outOfMemoryText()});
        // The rows, the sort and the groups are those from before: a header with a sort arrow over
        // rows that are not sorted would mislead the user.
        QCOMPARE(records(model), before);
        QCOMPARE(model.sortOrder(1), std::nullopt);
        QVERIFY(model.groupedColumns().empty());
    }
};

// Makes the application object and runs the slots of TstGrid. The generated file included after it
// holds the code for the Q_OBJECT of a class declared in a .cpp file, and therefore has to come
// after that class.
QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
