#include "lists/list_window.h"

#include "data/file_paths.h"
#include "data/u_dmCon.h"
#include "lists/export/workbook_writer.h"
#include "lists/grid/grid_sheet_source.h"
#include "lists/grid/list_grid.h"
#include "lists/last_file_link.h"
#include "platform/platform.h"
#include "shell/desktop.h"
#include "shell/fonts.h"
#include "shell/shell.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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

// While an export runs: the hourglass, and a grid that takes no input; both come back
// however the export ends.
class BusyGrid {
public:
    explicit BusyGrid(QWidget* grid)
        : m_grid(grid) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_grid->setEnabled(false);
    }
    ~BusyGrid() {
        m_grid->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    BusyGrid(const BusyGrid&) = delete;
    BusyGrid& operator=(const BusyGrid&) = delete;

private:
    QWidget* m_grid;
};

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
}

ListWindow::~ListWindow() = default;

void ListWindow::bindQuery(TdmCon& dm, const QString& name, const QString& sql,
                           std::vector<BoundColumn> columns) {
    m_query = std::make_unique<PgQuery>(name, dm.conTiv, sql, std::move(columns));
    cxGrid1->setGridStyleSheet(dm.GridTableViewStyleSheetDevExpress);
}

void ListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The grid is anchored to all four edges: it keeps its distances as the window changes.
    cxGrid1->setGeometry(rect().marginsRemoved(m_gridAnchors));
}

void ListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void ListWindow::FormShow() {
    if (m_query)
        readQuery(m_query->active());
}

// A failed read raises before the grid is touched, so the grid keeps what it showed.
void ListWindow::readQuery(bool refresh) {
    if (refresh)
        m_query->refresh();
    else
        m_query->open();
    cxGrid1->setData(m_query->rows());
}

void ListWindow::ButtonExportExcelClick() {
    const QString folder = QFileInfo(fromPath(platform::documentsFolder())).filePath();
    const QString proposed =
        folder.isEmpty() ? m_proposedFileName : QDir::toNativeSeparators(folder + u'/' + m_proposedFileName);
    const QString fileName = desktop().saveFileName(this, QStringLiteral("*.xlsx"), proposed);
    if (fileName.isEmpty())
        return;
    LabelLinkExportExcel->setPath(QString());
    {
        BusyGrid busy(cxGrid1);
        cxGrid1->expandAll();
        WorkbookWriter(cxGrid1->sheetSource()).write(fileName);
    }
    LabelLinkExportExcel->setPath(fileName);
    desktop().infoBox(applicationTitle(), QStringLiteral("Fisierul a fost exportat."));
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
