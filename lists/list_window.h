#pragma once

#include "data/pg_query.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class TdmCon;

// What both list windows share: a title, the export button with the last-file link beside
// it, and a read-only grid over one query of the company database that is read again each
// time the window passes from hidden to visible.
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
    };

    ListWindow(const Layout& layout, QWidget* parent);
    ~ListWindow() override;

    QLabel* Label1;
    QPushButton* ButtonExportExcel;
    QLabel* LabelUltimFisier;
    QLabel* LabelLinkExportExcel;
    QWidget* cxGrid1;

    // The window's query; bound when the data module exists.
    PgQuery* query() const { return m_query.get(); }

    // Opens the query on the first showing, refreshes it on each later one.
    void FormShow();

protected:
    void setQuery(std::unique_ptr<PgQuery> query) { m_query = std::move(query); }
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<PgQuery> m_query;
    QMargins m_gridAnchors;
};
