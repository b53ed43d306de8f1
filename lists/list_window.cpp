#include "lists/list_window.h"

#include "data/background_task.h"
#include "data/file_paths.h"
#include "data/u_dmCon.h"
#include "lists/export/export_rules.h"
#include "lists/export/workbook_writer.h"
#include "lists/grid/model/grid_reader.h"
#include "lists/grid/model/grid_sheet_source.h"
#include "lists/grid/view/grid_navigator.h"
#include "lists/grid/view/grid_table_view.h"
#include "lists/grid/view/list_grid.h"
#include "lists/last_file_link.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "shell/task_progress.h"

#include <QDir>
#include <QFile>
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

// A workbook whose export was cancelled: removed when the export made it, else left empty.
void discardWorkbook(const QString& file, bool existed) {
    if (existed)
        QFile(file).resize(0);
    else
        QFile::remove(file);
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
    // a screen reader names the table after the list, not after the grid's object name
    cxGrid1->view()->setAccessibleName(layout.title);

    resize(layout.clientSize);
    m_gridAnchors = QMargins(layout.gridGeometry.left(), layout.gridGeometry.top(),
                             layout.clientSize.width() - layout.gridGeometry.right() - 1,
                             layout.clientSize.height() - layout.gridGeometry.bottom() - 1);

    connect(ButtonExportExcel, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonExportExcelClick(); }); });
    connect(LabelLinkExportExcel, &LinkLabel::clicked, this,
            [this] { guarded([this] { LabelLinkExportExcelClick(); }); });
    connect(cxGrid1, &ListGrid::refreshRequested, this,
            [this] { guarded([this] { handle(Event::Refresh); }); });

    Progress = new TaskProgress(this);
    IncompleteNote = label(this, "IncompleteNote", QString());
    IncompleteNote->setTextFormat(Qt::PlainText);
    IncompleteNote->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    IncompleteNote->setIndent(4);
    IncompleteNote->hide();
    m_reader = new GridReader(cxGrid1->model(), this);
    m_export = new BackgroundTask(this);
    connect(m_reader, &GridReader::finished, this, [this] { handle(Event::ReadEnded); });
    connect(m_export, &BackgroundTask::finished, this, [this] { handle(Event::ExportEnded); });
    connect(&cxGrid1->model(), &GridModel::derivingChanged, this, [this](bool deriving) {
        if (!deriving)
            handle(Event::RowsDerived);
    });
    connect(Progress, &TaskProgress::cancelRequested, this, [this] { handle(Event::Cancel); });
    placeProgress();
    // Tab follows the layout: along the top (the strip's Cancel sits at the link's end), then
    // down through the grid as its parts were made. Qt orders only widgets that take the focus,
    // which the link does once it shows a path.
    LabelLinkExportExcel->setFocusPolicy(Qt::TabFocus);
    setTabOrder(LabelLinkExportExcel, Progress->cancelButton());
    LabelLinkExportExcel->setFocusPolicy(Qt::NoFocus);
}

ListWindow::~ListWindow() {
    // The work must end before the query and the grid it reads go.
    cancelWork();
    m_reader->wait();
    // The export works on a frozen copy of the rows; quitting ends it here, leaving behind a
    // library step that cannot be stopped. A workbook it finished that the user was not told of
    // goes, as after a late Cancel.
    if (m_state == State::Exporting && m_export->stop() && m_export->completed())
        discardWorkbook(exportrules::workbookFileName(m_exported), m_exportedExisted);
}

bool ListWindow::busy() const {
    return m_state != State::Idle || m_readQueued;
}

void ListWindow::cancelWork() {
    handle(Event::Cancel);
}

// What every event does in every state: "queued" starts a read once the work under way has wound
// down; "refused" events come from a control that is disabled in that state.
//
// event \ state   Idle             Reading                 ExportWaiting       Exporting
// Shown, Refresh  start a read     queued after a Cancel   queued              queued
//                                  (else one is running)
// Closed, Cancel  ignored          cancel the read,        back to Idle,       cancel the export,
//                                  drop the queued one     drop the queued     drop the queued one
// ExportAccepted  start an export  refused                 refused             refused
// RowsDerived     ignored          ignored                 start the export    ignored
// ReadEnded       -                Idle; its error box     -                   -
//                                  unless cancelled; the
//                                  note while a first
//                                  reading stopped part-
//                                  way shows its rows
// ExportEnded     -                -                       -                   Idle; link and message, or
//                                                                              the error box, or (cancelled)
//                                                                              its file removed
// After ReadEnded and ExportEnded a queued read starts.
void ListWindow::handle(Event event) {
    switch (event) {
    case Event::Shown:
    case Event::Refresh:
        if (m_state == State::Idle)
            startRead();
        else if (m_state != State::Reading || m_cancelled)
            m_readQueued = true;
        return;
    case Event::Closed:
    case Event::Cancel:
        m_readQueued = false;
        m_cancelled = m_state != State::Idle;
        if (m_state == State::Reading)
            m_reader->cancel();
        else if (m_state == State::Exporting)
            m_export->cancel();
        else if (m_state == State::ExportWaiting)
            enter(State::Idle);
        return;
    case Event::ExportAccepted:
        if (m_state == State::Idle)
            startExport();
        return;
    case Event::RowsDerived:
        if (m_state == State::ExportWaiting)
            startExport();
        return;
    case Event::ReadEnded:
        readEnded();
        break;
    case Event::ExportEnded:
        exportEnded();
        break;
    }
    if (m_state == State::Idle && std::exchange(m_readQueued, false))
        startRead();
}

// The strip, the Export button, Refresh and the grid as the state has them.
void ListWindow::enter(State state) {
    m_state = state;
    const bool exporting = state == State::ExportWaiting || state == State::Exporting;
    setGridBusy(cxGrid1, exporting);
    ButtonExportExcel->setEnabled(state == State::Idle);
    cxGrid1->setButtonEnabled(NavigatorButton::Refresh, state == State::Idle);
    if (state == State::Reading)
        Progress->follow(m_reader->task());
    else if (state == State::Exporting)
        Progress->follow(*m_export);
    else if (state == State::ExportWaiting)
        Progress->wait(TaskControl::Phase::Preparing);
    else
        Progress->stop();
    showIncompleteNote();
}

void ListWindow::showIncompleteNote() {
    IncompleteNote->setAccessibleName(m_incomplete); // whole, however short the room
    IncompleteNote->setVisible(m_state == State::Idle && !m_incomplete.isEmpty());
    placeIncompleteNote();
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
    placeIncompleteNote();
}

// In the strip's place. Once the rows read part-way are exported the link shows a path there
// too: the note then keeps the width of its text at the right and the link the room before it;
// where that room is short the note comes first (what it says matters more than where the last
// file lies) and the link keeps a few letters, each shortened where it must be (the note's
// whole text in its tip).
void ListWindow::placeIncompleteNote() {
    constexpr int kLinkLeast = 60; // a path shortened to a few letters: still where to click
    const QRect strip = Progress->geometry();
    const bool beside = !IncompleteNote->isHidden() && !LabelLinkExportExcel->text().isEmpty();
    const int linkWant = LabelLinkExportExcel->sizeHint().width();
    const int margins = 2 * (IncompleteNote->indent() + IncompleteNote->frameWidth());
    const int noteWant = IncompleteNote->fontMetrics().horizontalAdvance(m_incomplete) + margins + 2;
    QRect note = strip;
    int linkWidth = linkWant;
    if (beside) {
        const int room = strip.right() + 1 - LabelLinkExportExcel->x() - 8;
        const int noteWidth =
            std::max(0, std::min({noteWant, strip.width(), room - std::min(linkWant, kLinkLeast)}));
        note.setLeft(strip.right() + 1 - noteWidth);
        linkWidth = std::clamp(note.left() - 8 - LabelLinkExportExcel->x(), 0, linkWant);
    }
    IncompleteNote->setGeometry(note);
    const bool cut = note.width() < noteWant;
    IncompleteNote->setText(cut ? IncompleteNote->fontMetrics().elidedText(m_incomplete, Qt::ElideRight,
                                                                           note.width() - margins - 2)
                                : m_incomplete);
    IncompleteNote->setToolTip(cut ? m_incomplete : QString());
    LabelLinkExportExcel->resize(linkWidth, LabelLinkExportExcel->sizeHint().height());
}

void ListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void ListWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // closed, not minimised
        handle(Event::Closed);
}

void ListWindow::FormShow() {
    if (m_query)
        handle(Event::Shown);
}

// Opens the query on the first showing, refreshes it on each later one. A failed or cancelled
// read leaves the grid as it was.
void ListWindow::startRead() {
    m_cancelled = false;
    if (m_reader->read(m_query->active()))
        enter(State::Reading);
}

void ListWindow::readEnded() {
    if (m_reader->incomplete())
        m_incomplete = m_reader->cancelled() ? QStringLiteral("Lista incompleta: citirea a fost oprita")
                                             : QStringLiteral("Lista incompleta: citirea a esuat");
    else if (m_reader->task().succeeded())
        m_incomplete.clear();
    enter(State::Idle);
    if (!std::exchange(m_cancelled, false))
        guarded([this] { m_reader->rethrowFailure(); });
}

void ListWindow::ButtonExportExcelClick() {
    const QString proposed =
        exportrules::proposedFileName(fromPath(platform::documentsFolder()), m_proposedFileName);
    const QString fileName = desktop().saveFileName(this, QStringLiteral("*.xlsx"), proposed);
    if (fileName.isEmpty())
        return;
    LabelLinkExportExcel->setPath(QString());
    m_exported = fileName;
    m_exportedExisted = QFileInfo::exists(exportrules::workbookFileName(fileName));
    cxGrid1->expandAll();
    if (cxGrid1->model().deriving())
        enter(State::ExportWaiting); // the rows the headers promise are not there yet
    else
        handle(Event::ExportAccepted);
}

// The writer reads a frozen copy of the rows as they are now, so the grid can go on.
void ListWindow::startExport() {
    m_cancelled = false;
    m_export->start([source = cxGrid1->sheetSource().frozen(), fileName = m_exported] {
        TaskControl::current()->setPhase(TaskControl::Phase::Writing);
        WorkbookWriter(source).write(fileName);
    });
    enter(State::Exporting);
}

// A cancelled export shows nothing and leaves the link empty; when the cancel came after the
// workbook was written, the file goes as if it had been stopped part-way.
void ListWindow::exportEnded() {
    enter(State::Idle);
    if (std::exchange(m_cancelled, false) || m_export->cancelled()) {
        if (m_export->completed())
            discardWorkbook(exportrules::workbookFileName(m_exported), m_exportedExisted);
        return;
    }
    guarded([this] {
        m_export->rethrowFailure();
        LabelLinkExportExcel->setPath(m_exported);
        placeIncompleteNote();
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
