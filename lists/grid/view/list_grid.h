#pragma once

#include "data/column_store.h"
#include "data/grid_style_sheet.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_sheet_source.h"
#include "lists/grid/view/grid_navigator.h"

#include <QWidget>

#include <initializer_list>
#include <utility>
#include <vector>

class QLabel;
class QToolButton;
class FindBar;
class GroupByBox;
class GridTableView;

// The filter box at the bottom of the view, shown only while a filter is active: the
// filter's description, a button that clears it and one that opens the filter builder.
class GridFilterBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridFilterBox)

public:
    explicit GridFilterBox(GridModel& model, QWidget* parent = nullptr);
    void setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet);
    QString text() const;

signals:
    void customizeRequested();

private:
    void refresh();

    GridModel& m_model;
    QToolButton* m_clear;
    QLabel* m_text;
    QToolButton* m_customize;
};

// A list window's grid (cxGrid1): group-by box, headers with the filter row, rows, filter box
// and navigator over one GridModel. What a list window uses:
//
//   auto* grid = new ListGrid(this);                          // named "cxGrid1"
//   grid->setColumns({{"articol", 350}, {"cod_model", 70}});   // header = field name
//   grid->setGridStyleSheet(dmCon->styleSheet);               // the data module's sheet
//   grid->setButtonVisible(NavigatorButton::Insert, false);    // per window
//   grid->setInfoPanelVisible(true);                           // "5 of 120"
//   grid->setTextOperatorsAllowed(true);                       // filter builder
//   connect(grid, &ListGrid::refreshRequested, ...);           // navigator Refresh
//   grid->setData(rows);                                      // after every open/refresh
//   grid->model();  grid->columnPixelWidth(c);  grid->rowHeight();   // for the export
//
// Children by object name: "groupByBox", "cxGrid1DBTableView1" (GridTableView), "filterBox",
// "findBar" (FindBar, shown by Ctrl+F), "navigator" (GridNavigator) and the non-visual
// "cxGrid1Level1". Keys anywhere in the grid: Ctrl+F find, F3 and Shift+F3 the next and previous
// match, Ctrl+0 hides the focused column, Ctrl+Shift+H opens "Columns".
class ListGrid final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListGrid)

public:
    explicit ListGrid(QWidget* parent = nullptr);
    ~ListGrid() override;

    void setColumns(std::initializer_list<std::pair<const char*, int>> columns);
    void setColumns(std::vector<GridColumn> columns);
    void setGridStyleSheet(const GridTableViewStyleSheetDevExpress& sheet);
    void setData(ColumnStorePtr rows);
    void expandAll();

    void setButtonVisible(NavigatorButton button, bool visible);
    void setButtonEnabled(NavigatorButton button, bool enabled);
    void setInfoPanelVisible(bool visible);
    void setTextOperatorsAllowed(bool allowed) { m_textOperators = allowed; }

    GridModel& model() { return m_model; }
    const GridModel& model() const { return m_model; }
    GridTableView* view() const { return m_view; }
    GroupByBox* groupByBox() const { return m_groupByBox; }
    GridFilterBox* filterBox() const { return m_filterBox; }
    GridNavigator* navigator() const { return m_navigator; }
    FindBar* findBar() const { return m_findBar; }
    // On-screen sizes, as the export sizes the sheet's columns and rows.
    int columnPixelWidth(int column) const;
    int rowHeight() const;
    // The grid as the workbook writer reads it: what it shows, with its on-screen sizes.
    GridSheetSource sheetSource() const;

    // Opens the filter builder; the filter changes when the user presses OK.
    void showFilterBuilder();

signals:
    void refreshRequested();

private:
    void navigate(NavigatorButton button);
    void addKeys();
    void hideFocusedColumn();
    void keepFocusShown();

    GridModel m_model;
    GroupByBox* m_groupByBox;
    GridTableView* m_view;
    GridFilterBox* m_filterBox;
    FindBar* m_findBar;
    GridNavigator* m_navigator;
    bool m_textOperators = false;
};
