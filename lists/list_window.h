#pragma once

#include "data/pg_query.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/grid_navigator.h"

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
// Reads and exports run beside the window thread with their progress and a Cancel in the
// strip at the top right; hiding the window cancels them. What each event does in each state
// is in one table, handle() in list_window.cpp.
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
    // In the strip's place once a first reading stopped part-way, until the list is read again:
    // the rows shown are those read until then.
    QLabel* IncompleteNote;

    // The window's query and its data source, bound when the data module exists.
    PgQuery* query() const { return m_query.get(); }
    GridReader* reader() const { return m_reader; }

    // Opens the query on the first showing, refreshes it on each later one.
    void FormShow();
    void ButtonExportExcelClick();
    void LabelLinkExportExcelClick();

    // A read or an export is running, winding down or waiting to start.
    bool busy() const;
    // Cancels what runs and what waits; it ends within about a second.
    void cancelWork();

    // A list window's life: what runs beside the window thread.
    enum class State {
        Idle,
        Reading,       // the read (or its preparation of the rows) runs
        ExportWaiting, // the export waits for a sort or grouping under way
        Exporting,     // the workbook is written
    };
    enum class Event {
        Shown,          // hidden to visible
        Refresh,        // the navigator's Refresh
        Closed,         // visible to hidden
        Cancel,         // the strip's Cancel
        ExportAccepted, // the save dialog named a file
        RowsDerived,    // a large sort or grouping under way ended
        ReadEnded,      // done, failed or cancelled
        ExportEnded,    // done, failed or cancelled
    };
    State state() const { return m_state; }

protected:
    void bindQuery(TdmCon& dm, const QString& name, const QString& sql, std::vector<BoundColumn> columns);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handle(Event event);
    void startRead();
    void readEnded();
    void startExport();
    void exportEnded();
    void enter(State state);
    void placeProgress();
    void showIncompleteNote();
    void placeIncompleteNote();

    std::unique_ptr<PgQuery> m_query;
    GridReader* m_reader;
    BackgroundTask* m_export;
    State m_state = State::Idle;
    bool m_readQueued = false;      // a showing or Refresh came while the last read wound down
    bool m_cancelled = false;       // the running work was cancelled, however it ends
    QString m_incomplete;           // the note on the rows shown, while they are not the whole list
    QString m_exported;             // the file the export writes, as the save dialog named it
    bool m_exportedExisted = false; // that file was there before the export
    QMargins m_gridAnchors;
    QString m_proposedFileName;
};
