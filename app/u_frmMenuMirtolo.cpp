/*
 * Builds the main window by hand from two panels and switches between them: the login strip shows
 * first, and the menu replaces it once the login dialog is accepted. The constructor creates the
 * widgets, routes the clicks through guarded, publishes the window in a global pointer and runs
 * FormCreate, which hides the menu. No Qt layout manages the geometry, so a change of size or of
 * visible panel has to go through layOutPanels. The dialog and the list windows are reached
 * through global pointers, which must be set before a button is clicked.
 */
#include "app/u_frmMenuMirtolo.h"
#include "app/version.h"

#include "lists/u_frmUnitatiAlocate.h"
#include "lists/u_frmUnitatiNealocate.h"
#include "shell/fonts.h"
#include "shell/shell.h"
#include "signin/u_frmLogin.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

TfrmMenuMirtolo* frmMenuMirtolo = nullptr;

namespace {

constexpr int LoginStripHeight = 41;
// Space kept right of the label: the window starts 309 wide and the label ends at 146 + 152 = 298,
// which leaves 11 pixels.
constexpr int VersionLabelRightMargin = 309 - (146 + 152);

QFrame* panel(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return frame;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

QLabel* versionLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("mirtolo v. " MIRTOLO_RELEASE_DATE), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(146, 6, 152, 13);
    label->setFont(windowsFont(QStringLiteral("Tahoma"), 11, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x80));
    label->setPalette(palette);
    return label;
}

// The version label keeps its distance to the right edge as the window is resized.
void anchorTopRight(QLabel* label, int parentWidth) {
    // In a parent 400 wide the 152-wide label moves to 400 - 11 - 152 = 237; at 309 it stays at
    // 146.
    label->move(parentWidth - VersionLabelRightMargin - label->width(), label->y());
}

} // namespace

TfrmMenuMirtolo::TfrmMenuMirtolo(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmMenuMirtolo"));
    setWindowTitle(QStringLiteral("frmMenuMirtolo"));
    setFont(windowsFont(QStringLiteral("Tahoma"), 11));
    setAttribute(Qt::WA_QuitOnClose, true);

    PanelLogin = panel(this, "PanelLogin");
    ButtonLogin = button(PanelLogin, "ButtonLogin", QStringLiteral("Login"), {8, 5, 75, 30});
    Label1 = versionLabel(PanelLogin, "Label1");

    PanelMenu = panel(this, "PanelMenu");
    Label2 = versionLabel(PanelMenu, "Label2");
    ButtonUnitatiAlocate =
        button(PanelMenu, "ButtonUnitatiAlocate", QStringLiteral("Unitati alocate"), {8, 24, 121, 25});
    ButtonUnitatiNealocate =
        button(PanelMenu, "ButtonUnitatiNealocate", QStringLiteral("Unitati nealocate"), {8, 55, 121, 25});
    setTabOrder(ButtonUnitatiAlocate, ButtonUnitatiNealocate);

    connect(ButtonLogin, &QPushButton::clicked, this, [this] { guarded([this] { ButtonLoginClick(); }); });
    connect(ButtonUnitatiAlocate, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonUnitatiAlocateClick(); }); });
    connect(ButtonUnitatiNealocate, &QPushButton::clicked, this,
            [this] { guarded([this] { ButtonUnitatiNealocateClick(); }); });

    // Comes after the panels and labels are created, because a resize leads to layOutPanels, which
    // dereferences all four.
    resize(309, 294);
    frmMenuMirtolo = this;
    guarded([this] { FormCreate(); });
}

TfrmMenuMirtolo::~TfrmMenuMirtolo() {
    // A window that is no longer the registered one leaves the global pointer alone.
    if (frmMenuMirtolo == this)
        frmMenuMirtolo = nullptr;
}

void TfrmMenuMirtolo::FormCreate() {
    PanelMenu->hide();
    layOutPanels();
}

void TfrmMenuMirtolo::layOutPanels() {
    // isHidden tells an explicit hide. isVisible would also be false while the window itself is
    // not yet shown, and the menu would then cover the strip's place.
    const int top = PanelLogin->isHidden() ? 0 : LoginStripHeight;
    PanelLogin->setGeometry(0, 0, width(), LoginStripHeight);
    PanelMenu->setGeometry(0, top, width(), height() - top);
    anchorTopRight(Label1, PanelLogin->width());
    anchorTopRight(Label2, PanelMenu->width());
}

void TfrmMenuMirtolo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutPanels();
}

void TfrmMenuMirtolo::ButtonLoginClick() {
    if (frmLogin->exec() != QDialog::Accepted)
        return;
    PanelLogin->hide();
    PanelMenu->show();
    // Hiding the strip does not resize the window, so no resizeEvent comes to move the menu up to
    // the top.
    layOutPanels();
}

namespace {

// A window already on screen is only brought forward; its show handler runs only when it
// passes from hidden to visible.
void showModeless(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void TfrmMenuMirtolo::ButtonUnitatiAlocateClick() {
    showModeless(frmUnitatiAlocate);
}

void TfrmMenuMirtolo::ButtonUnitatiNealocateClick() {
    showModeless(frmUnitatiNealocate);
}
