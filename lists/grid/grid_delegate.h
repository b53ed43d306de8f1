#pragma once

#include "data/grid_style_sheet.h"

#include <QStyledItemDelegate>

class GridTableView;

// Paints the grid's cells from the style sheet: content rows alternate ContentEven and
// ContentOdd by display position (group rows counted), the selected row takes Selection
// while the grid has the focus and Inactive otherwise, group rows the Group style with the
// group text running across all data columns as one band.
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

private:
    GridTableView* m_view;
};
