#include "lists/list_window.h"

#include "app/fonts.h"
#include "app/shell.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

ListWindow::ListWindow(const Layout& layout, QWidget* parent) : QWidget(parent, Qt::Window)
{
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

    ButtonExportExcel = new QPushButton(QStringLiteral("Export Excel"), this);
    ButtonExportExcel->setObjectName(QStringLiteral("ButtonExportExcel"));
    ButtonExportExcel->setGeometry(layout.exportGeometry);

    LabelUltimFisier = label(this, "LabelUltimFisier", QStringLiteral("Ultimul fisier:"));
    LabelUltimFisier->setGeometry(layout.lastFileLabelGeometry);

    LabelLinkExportExcel = label(this, "LabelLinkExportExcel", QString());
    LabelLinkExportExcel->move(layout.linkPosition);
    QFont linkFont = windowsFont(QStringLiteral("Segoe UI"), 12);
    linkFont.setUnderline(true);
    LabelLinkExportExcel->setFont(linkFont);
    LabelLinkExportExcel->setCursor(Qt::PointingHandCursor);

    cxGrid1 = new QWidget(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setGeometry(layout.gridGeometry);
    resize(layout.clientSize);
    m_gridAnchors = QMargins(layout.gridGeometry.left(), layout.gridGeometry.top(),
                             layout.clientSize.width() - layout.gridGeometry.right() - 1,
                             layout.clientSize.height() - layout.gridGeometry.bottom() - 1);
}

ListWindow::~ListWindow() = default;

void ListWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid is anchored to all four edges: it keeps its distances as the window changes.
    cxGrid1->setGeometry(rect().marginsRemoved(m_gridAnchors));
}

void ListWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void ListWindow::FormShow()
{
    if (!m_query)
        return;
    if (m_query->active())
        m_query->refresh();
    else
        m_query->open();
}
