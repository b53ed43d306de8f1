#pragma once

#include <QAbstractTableModel>

class GridModel;

// The Qt face of a GridModel for the grid's view: one table row per display row, one table column
// per grid column (the view hides grouped and invisible ones). Read-only. Group rows answer
// every column with the whole group text; the delegate paints each cell's slice of it.
class GridTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridTableModel)

public:
    enum Role {
        RowKindRole = Qt::UserRole + 1, // 0 data row, 1 group row
        RowLevelRole,
        ExpandedRole,
        MemoRole, // true for a memo column's cells
    };

    explicit GridTableModel(GridModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    GridModel& grid() const { return m_model; }

private:
    GridModel& m_model;
};
