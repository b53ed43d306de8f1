#include "lists/list_window.h"

#include "data/background_task.h"
#include "data/file_paths.h"
#include "data/u_dmCon.h"
#include "lists/export/export_rules.h"
#include "lists/export/workbook_writer.h"
#include "lists/grid/grid_navigator.h"
#include "lists/grid/grid_reader.h"
#include "lists/grid/grid_sheet_source.h"
#include "lists/grid/list_grid.h"
#include "lists/last_file_link.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "shell/task_progress.h"

#include <QDir>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// While an export runs the grid shows the hourglass and takes no input; the rest of the
// window (the Cancel) stays usable.
void setGridBusy(QWidget* grid, bool busy) {
    grid->setEnabled(!busy);
    if (busy)
        grid->setCursor(Qt::WaitCursor);
    else
        grid->unsetCursor();
}

} // namespace

ListWindow::ListWindow(const Layout& layout, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_proposedFileName(layout.proposedFileName) {
    setObjectName(QString::fromLatin1(layout.objectName));
    setWindowTitle(layout.caption);
    setFont(layout.font);
    setAttribute(Qt::WA_QuitOnClose, false);

    Label1 = label(this, "Label1", layout.title);
    Label1->setGeometry(layout.titleGeometry);
    Label1->setFont(windowsFont(QStringLiteral("Tahoma"), 15, true));
    QPalette teal = Label1->palette();
    teal.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x80));
    Label1->setPalette(teal);
    growToText(Label1);

    ButtonExportExcel = new QPushButton(QStringLiteral("Export Excel"), this);
    ButtonExportExcel->setObjectName(QStringLiteral("ButtonExportExcel"));
    ButtonExportExcel->setGeometry(layout.exportGeometry);

    LabelUltimFisier = label(this, "LabelUltimFisier", QStringLiteral("Ultimul fisier:"));
    LabelUltimFisier->setGeometry(layout.lastFileLabelGeometry);
    growToText(LabelUltimFisier);

    LabelLinkExportExcel = new LinkLabel(this);
    LabelLinkExportExcel->setObjectName(QStringLiteral("LabelLinkExportExcel"));
    LabelLinkExportExcel->setCaption(LabelUltimFisier->text());
    // its place, unless a wider substitute face pushed the label beside it over it
    LabelLinkExportExcel->move(std::max(layout.linkPosition.x(), LabelUltimFisier->geometry().right() + 6),
                               layout.linkPosition.y());
    QFont linkFont = windowsFont(QStringLiteral("Segoe UI"), 12);
    linkFont.setUnderline(true);
    LabelLinkExportExcel->setFont(linkFont);
    QPalette link = LabelLinkExportExcel->palette();
    link.setColor(QPalette::WindowText, link.color(QPalette::Text));
    LabelLinkExportExcel->setPalette(link);

    cxGrid1 = new ListGrid(this);
    cxGrid1->setGeometry(layout.gridGeometry);
    cxGrid1->setColumns(layout.columns);
    for (NavigatorButton b : layout.hiddenButtons) {
        cxGrid1->setButtonEnabled(b, false);
        cxGrid1->setButtonVisible(b, false);
    }
    cxGrid1->setInfoPanelVisible(layout.infoPanel);
    cxGrid1->setTextOperatorsAllowed(layout.textOperators);

    resize(layout.clientSize);
    m_gridAnchors = QMargins(layout.gridGeometry.left(), layout.gridGeometry.top(),
                             layout.clientSize.width() - layout.gridGeometry.right() - 1,
                             layout.clientSize.height() - layout.gridGeometry.bottom() - 1);

    connect(ButtonExportExcel, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonExportExcelClick(); }); });
    connect(LabelLinkExportExcel, &LinkLabel::clicked, this,
            [this] { guarded([this] { LabelLinkExportExcelClick(); }); });
    connect(cxGrid1, &ListGrid::refreshRequested, this, [this] { guarded([this] { readQuery(true); }); });

    Progress = new TaskProgress(this);
    m_reader = new GridReader(cxGrid1->model(), this);
    m_export = new BackgroundTask(this);
    connect(m_reader, &GridReader::started, this, &ListWindow::readStarted);
    connect(m_reader, &GridReader::finished, this, &ListWindow::readEnded);
    connect(m_export, &BackgroundTask::finished, this, &ListWindow::exportEnded);
    connect(Progress, &TaskProgress::cancelRequested, this, &ListWindow::cancelWork);
    placeProgress();
}

ListWindow::~ListWindow() {
    // The work must end before the query and the grid it reads go.
    cancelWork();
    m_reader->wait();
    m_export->wait();
}

bool ListWindow::busy() const {
    return m_reader->reading() || m_export->running();
}

void ListWindow::cancelWork() {
    m_reader->cancel();
    m_export->cancel();
}

void ListWindow::bindQuery(TdmCon& dm, const QString& name, const QString& sql,
                           std::vector<BoundColumn> columns) {
    m_query = std::make_unique<PgQuery>(name, dm.conTiv, sql, std::move(columns));
    m_reader->setQuery(m_query.get());
    cxGrid1->setGridStyleSheet(dm.GridTableViewStyleSheetDevExpress);
}

void ListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid is anchored to all four edges: it keeps its distances as the window changes.
    cxGrid1->setGeometry(rect().marginsRemoved(m_gridAnchors));
    placeProgress();
}

// At the top right, beside the last-file caption: over the link, which an export has emptied.
void ListWindow::placeProgress() {
    const int left = std::max(LabelUltimFisier->geometry().right() + 8, width() - 8 - 380);
    Progress->setGeometry(left, 6, std::max(0, width() - 8 - left), 29);
}

void ListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void ListWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // closed, not minimised
        cancelWork();
}

void ListWindow::FormShow() {
    if (m_query)
        readQuery(m_query->active());
}

// A second showing or Refresh while a read runs starts nothing new. A failed or cancelled
// read leaves the grid as it was.
void ListWindow::readQuery(bool refresh) {
    m_reader->read(refresh);
}

void ListWindow::readStarted() {
    ButtonExportExcel->setEnabled(false);
    cxGrid1->setButtonEnabled(NavigatorButton::Refresh, false);
    Progress->follow(m_reader->task());
}

void ListWindow::readEnded() {
    Progress->stop();
    ButtonExportExcel->setEnabled(true);
    cxGrid1->setButtonEnabled(NavigatorButton::Refresh, true);
    guarded([this] { m_reader->rethrowFailure(); });
}

void ListWindow::ButtonExportExcelClick() {
    const QString proposed =
        exportrules::proposedFileName(fromPath(platform::documentsFolder()), m_proposedFileName);
    const QString fileName = desktop().saveFileName(this, QStringLiteral("*.xlsx"), proposed);
    if (fileName.isEmpty())
        return;
    if (busy() || cxGrid1->model().deriving())
        return; // the rows the grid is about to show are not ready yet
    LabelLinkExportExcel->setPath(QString());
    cxGrid1->expandAll();
    // The writer reads a frozen copy of the rows as they are now, so the grid can go on.
    m_exported = fileName;
    m_export->start([source = cxGrid1->sheetSource().frozen(), fileName] {
        TaskControl::current()->setPhase(TaskControl::Phase::Writing);
        WorkbookWriter(source).write(fileName);
    });
    setGridBusy(cxGrid1, true);
    ButtonExportExcel->setEnabled(false);
    Progress->follow(*m_export);
}

// A cancelled export shows nothing and leaves the link empty; one that had written its file
// before the cancel came counts as done, since the file is there.
void ListWindow::exportEnded() {
    Progress->stop();
    setGridBusy(cxGrid1, false);
    ButtonExportExcel->setEnabled(true);
    guarded([this] {
        m_export->rethrowFailure();
        if (!m_export->completed())
            return;
        LabelLinkExportExcel->setPath(m_exported);
        desktop().infoBox(applicationTitle(), QStringLiteral("Fisierul a fost exportat."));
    });
}

void ListWindow::LabelLinkExportExcelClick() {
    const QString path = LabelLinkExportExcel->text();
    if (path.isEmpty())
        return;
    desktop().openFile(this, path, [](int code) {
        const QString text = openResultText(code);
        if (!text.isEmpty())
            showError(text);
    });
}
