#pragma once

#include "data/pg_query.h"
#include "lists/grid/grid_model.h"
#include "lists/grid/grid_navigator.h"

#include <QWidget>

#include <memory>
#include <vector>

class BackgroundTask;
class GridReader;
class QLabel;
class QPushButton;
class LinkLabel;
class ListGrid;
class TaskProgress;
class TdmCon;

// What both list windows share: a title, the export button with the last-file link beside
// it, and a read-only grid over one query of the company database that is read again each
// time the window passes from hidden to visible.
//
// Reads and exports run beside the window thread, one of each at a time, with their progress
// and a Cancel in the strip at the top right; hiding the window cancels them.
class ListWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListWindow)

public:
    struct Layout {
        const char* objectName;
        QString caption;
        QSize clientSize;
        QFont font;
        QString title;
        QRect titleGeometry;
        QRect exportGeometry;
        QRect lastFileLabelGeometry;
        QPoint linkPosition;
        QRect gridGeometry;
        QString proposedFileName; // of the export
        std::vector<GridColumn> columns;
        std::vector<NavigatorButton> hiddenButtons;
        bool infoPanel = false;
        bool textOperators = false;
    };

    ListWindow(const Layout& layout, QWidget* parent);
    ~ListWindow() override;

    QLabel* Label1;
    QPushButton* ButtonExportExcel;
    QLabel* LabelUltimFisier;
    LinkLabel* LabelLinkExportExcel;
    ListGrid* cxGrid1;
    TaskProgress* Progress;

    // The window's query and its data source, bound when the data module exists.
    PgQuery* query() const { return m_query.get(); }

    // Opens the query on the first showing, refreshes it on each later one.
    void FormShow();
    void ButtonExportExcelClick();
    void LabelLinkExportExcelClick();

    // A read or an export is running.
    bool busy() const;
    // Cancels what runs; it ends within about a second.
    void cancelWork();

protected:
    void bindQuery(TdmCon& dm, const QString& name, const QString& sql, std::vector<BoundColumn> columns);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void readQuery(bool refresh);
    void readStarted();
    void readEnded();
    void exportEnded();
    void placeProgress();

    std::unique_ptr<PgQuery> m_query;
    GridReader* m_reader;
    BackgroundTask* m_export;
    QString m_exported; // the file the running export writes, as the save dialog named it
    QMargins m_gridAnchors;
    QString m_proposedFileName;
};
