/*
 * Answers Qt's item-view queries straight from the GridModel at the moment of asking, keeping no
 * copy of rows or texts. The grid's change signals are relayed as Qt's begin and end notices, so
 * each "about to" signal must be followed by its partner before the view reads again. A whole
 * change becomes a reset, while arriving rows become an insertion.
 */
#include "lists/grid/view/grid_table_model.h"

#include "lists/grid/model/grid_model.h"

GridTableModel::GridTableModel(GridModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model) {
    connect(&m_model, &GridModel::aboutToChangeRows, this, &GridTableModel::beginResetModel);
    connect(&m_model, &GridModel::rowsChanged, this, &GridTableModel::endResetModel);
    // Both ends are inclusive: 50 rows added after 100 come as 100 and 149. Unlike a reset, an
    // insertion keeps the view's current index.
    connect(&m_model, &GridModel::aboutToAddRows, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&m_model, &GridModel::rowsAdded, this, &GridTableModel::endInsertRows);
}

// A valid parent has no children, which keeps the table flat.
int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_model.rowCount();
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_model.columnCount();
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    // Stops an index left from a longer row set before rowKind is asked about it.
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return {};
    const int row = index.row();
    const bool group = m_model.rowKind(row) == GridModel::RowKind::Group;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // Only memo cells of data rows get a tooltip.
        if (role == Qt::ToolTipRole && (group || m_model.columnKind(index.column()) != ColumnKind::Memo))
            return {};
        return group ? m_model.groupText(row) : m_model.displayText(row, index.column());
    case Qt::TextAlignmentRole: {
        const ColumnKind kind = m_model.columnKind(index.column());
        // Group text stays left-aligned even over a number column, as it runs across cells.
        const bool number = !group && (kind == ColumnKind::Integer || kind == ColumnKind::Float);
        return QVariant::fromValue(
            Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    case RowKindRole:
        return group ? 1 : 0;
    case RowLevelRole:
        return m_model.rowLevel(row);
    case ExpandedRole:
        return m_model.isExpanded(row);
    case MemoRole:
        return m_model.columnKind(index.column()) == ColumnKind::Memo;
    default:
        return {};
    }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_model.columnCount() &&
        (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return m_model.headerText(section);
    return {};
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
    // Never editable: the lists show what the database holds and write nothing back.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool GridTableModel::setData(const QModelIndex&, const QVariant&, int) {
    return false;
}
