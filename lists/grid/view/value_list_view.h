#pragma once

#include <QAbstractItemView>

// The value list's entries as a column of check boxes of one height: it lays nothing out per
// entry, so a list of ten million opens, scrolls and resets as one of ten (Qt's list view
// places every item once, on the window thread). Space and a click check, as in Qt's views;
// its accessible interface is a list of check boxes answered per row from the model.
class ValueListView final : public QAbstractItemView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueListView)

public:
    explicit ValueListView(QWidget* parent = nullptr);
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    int rowHeight() const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return firstRow() * rowHeight(); }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    int firstRow() const;
    int rows() const { return model() ? model()->rowCount() : 0; }
    int rowsOnScreen() const;
};
