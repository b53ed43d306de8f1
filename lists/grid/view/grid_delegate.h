#pragma once

#include "data/column_store.h"
#include "data/grid_style_sheet.h"

#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>

#include <memory>

class GridTableView;

// How one cell of the grid is painted, from the style sheet.
struct GridCellLook {
    QColor background;
    QColor text;
    QFont font;
};

enum class GridCellSelection { None, Focused, Unfocused };

// Content rows alternate ContentEven and ContentOdd by display position (group rows counted),
// the selected row takes Selection while the grid has the focus and Inactive otherwise, group
// rows the Group style. What a slot leaves unset comes from Content, then from the view.
GridCellLook gridCellLook(const GridTableViewStyleSheetDevExpress& sheet, bool group, int displayRow,
                          GridCellSelection selection, const QStyleOptionViewItem& option);

// Paints the grid's cells by gridCellLook; a group row's text runs across all data columns as
// one band.
class GridItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridItemDelegate)

public:
    explicit GridItemDelegate(GridTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The cell Find went to, by record so it stays marked while the rows move: its found text is
    // painted in the IncSearch style (a memo cell, wrapped over lines, takes the focus alone).
    // New rows from the database drop the mark: their records are counted afresh. A record below
    // 0 marks none.
    void setFound(int record, int column, const QString& text);
    int foundRecord() const { return m_foundRecord; }

private:
    void paintFound(QPainter* painter, const QRect& textRect, int flags, const QString& value) const;

    void paintGroupBand(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        const QColor& text) const;
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    GridTableView* m_view;
    std::weak_ptr<const ColumnStore> m_foundIn; // the result the record is counted in
    int m_foundRecord = -1;
    int m_foundColumn = -1;
    QString m_foundText;
};
