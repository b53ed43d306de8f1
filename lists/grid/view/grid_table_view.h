#pragma once

#include "data/grid_style_sheet.h"
#include "lists/grid/model/row_selection.h"

#include <QAbstractItemView>
#include <QHeaderView>

#include <memory>
#include <vector>

class FilterRowHeader;
class GridTableView;
class GridAccessibility;
class BackgroundTask;
class QMimeData;
class GridModel;
class GridTableModel;
class GridSelectionModel;

// The row indicator down the left edge: an arrow on the focused row; a click picks the row as a
// click on its cells does, the wheel scrolls the rows. It draws the rows on screen from the model
// and keeps nothing per row.
class RowIndicator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowIndicator)

public:
    explicit RowIndicator(GridTableView* view);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    GridTableView* m_view;
};

// The list grid's table view (cxGrid1DBTableView1): read-only rows of fixed height over a
// GridModel, the filter row under the headers, the row indicator, group rows that open and
// close by click, "+"/"-" or Right/Left ("*" opens every group inside), and Ctrl+C copying the
// selected rows as text. The Menu key or Shift+F10 opens the focused column's menu, Ctrl+Up goes
// to its filter cell. Scrolling and painting touch only the rows on screen, and nothing in the
// view holds an entry per row: rows have one height, the vertical scroll bar counts rows, and
// a new result of ten million rows costs the view what one of ten does.
class GridTableView final : public QAbstractItemView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridTableView)

public:
    static QString noDataText() { return QStringLiteral("<No data to display>"); }
    // Pixels a group row's text moves right per grouping level.
    static constexpr int groupIndent() { return 16; }

    explicit GridTableView(GridModel& model, QWidget* parent = nullptr);

    GridModel& grid() const { return m_model; }
    FilterRowHeader* filterRowHeader() const { return m_header; }
    GridAccessibility* accessibility() const { return m_accessibility; }
    RowIndicator* rowIndicator() const { return m_indicator; }
    QHeaderView* horizontalHeader() const;
    const GridTableViewStyleSheetDevExpress& gridStyleSheet() const { return m_sheet; }
    void setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet);
    int rowHeight() const { return m_rowHeight; }
    // The cell borders: the button-shadow colour.
    QColor gridLineColor() const { return palette().color(QPalette::Dark); }
    // Rows a page holds, for Prior page / Next page.
    int pageRows() const;
    // True while the focus is on the grid or one of its parts (the filter row included).
    bool gridHasFocus() const;
    // The band a group row's text runs across, in viewport coordinates, and its +/- box.
    QRect groupBand(int row) const;
    QRect expandGlyphRect(int row) const;
    // Where rows and columns are, in viewport coordinates; -1 where there is none. A row off
    // screen has its place above or below the viewport.
    int topRow() const;
    int rowAt(int y) const;
    int rowViewportPosition(int row) const;
    int columnAt(int x) const;
    int columnViewportPosition(int column) const;
    int columnWidth(int column) const;
    // A press on the row indicator beside the row, as on its cells: the row is focused and
    // selected alone, Ctrl adds it to the selection or takes it out, Shift extends the selection
    // from its anchor to it.
    void indicatorPressed(int row, Qt::KeyboardModifiers modifiers);
    void indicatorWheel(QWheelEvent* event) { wheelEvent(event); }
    // Whether "<No data to display>" is painted: there are no display rows.
    bool showsNoData() const;
    // The selected rows as text: a header line, then one tab-separated line per row.
    QString selectionText() const;
    // Puts the selection's text on the clipboard; a large one is written beside the window
    // thread from a frozen copy of the rows, under a busy cursor, and lands when done unless
    // it went stale meanwhile: a later copy, or the clipboard taken by another program, cancels
    // it, so the clipboard always ends with the last thing put there.
    void copySelection();
    // The focused data cell's text as the grid shows it, alone (Ctrl+Shift+C); a copy under way
    // is stale then and stops.
    void copyFocusedValue();
    // A large copy is under way, or waits for a stale one to stop.
    bool copying() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;
    // No search by typing: the grid's incremental search is off, and a search walks the rows.
    void keyboardSearch(const QString&) override {}
    // The widest of the column's cells on screen and its header.
    int sizeHintForColumn(int column) const override;
    // Every row shown, as one run: nothing per row.
    void selectAll() override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class GridSelectionModel;
    struct CopyJob;
    RowRuns selectedSpans() const;
    void startCopy(std::shared_ptr<CopyJob> job);
    void copyEnded();
    struct ClipboardMark {
        bool owned = false;
        const QMimeData* data = nullptr;
    };
    static ClipboardMark clipboardMark();
    void putOnClipboard(const QString& text);
    bool clipboardHoldsNewer(const ClipboardMark& now) const;
    void clipboardChanged();
    void applyStyle();
    void connectHeader();
    void updateScrollBars();
    // `focused`: the current cell while the view has the focus, else none.
    void paintRow(QPainter& painter, QStyleOptionViewItem& option, int row, const QRect& area,
                  const QModelIndex& focused) const;
    void fitColumn(int column);
    // Every column of the rows from first to last, either way round.
    QItemSelection wholeRows(int first, int last) const;
    void syncFocus(int row);
    void ensureRowVisible(int row);
    void toggleGroup(int row, bool expand);
    bool groupKey(int key, int row);
    // The column the keyboard acts on: the focused cell's, else the first one shown; -1 if none.
    int keyboardColumn() const;
    void openColumnMenu();
    void openColumnValueList();
    void popupMenu(int column, const QPoint& globalPos);

    GridModel& m_model;
    BackgroundTask* m_copy;
    ClipboardMark m_clipboardAtCopy;     // the clipboard as the copy under way found it
    const QMimeData* m_placed = nullptr; // what this view put there last, while it is there
    QString m_onClipboard;               // a hold on its text, let go beside the window thread
    std::shared_ptr<QString> m_copied;
    std::shared_ptr<CopyJob> m_nextCopy; // asked for while a stale copy winds down
    GridTableViewStyleSheetDevExpress m_sheet;
    GridTableModel* m_tableModel;
    FilterRowHeader* m_header;
    RowIndicator* m_indicator;
    QWidget* m_corner;
    GridAccessibility* m_accessibility;
    int m_rowHeight = 18;
    bool m_placing = false;
    bool m_syncingFocus = false;
    int m_currentColumn = -1;
    int m_pointerRow = -1; // under the pointer while a drag extends the selection
    mutable QItemSelectionModel::SelectionFlag m_ctrlDrag = QItemSelectionModel::Select;
};
