/*
 * Makes a label act like a button, emitting clicked() for a left-button release or an activating
 * key, and maps result codes to message texts.
 */
#include "lists/export/last_file_link.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The label keeps receiving the mouse while the button is down, so dragging off it before
    // releasing cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        // Returning without the base call leaves the key accepted, so a parent dialog does not
        // also act on Enter.
        return;
    }
    QLabel::keyPressEvent(event);
}

QString openResultText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Insuficienta memorie sau resurse system!");
    case 2:
        return QStringLiteral("Fisier Inexistent!");
    case 3:
        return QStringLiteral("Director Inexistent!");
    case 5:
        return QStringLiteral("Nu aveti acces asupra fisierului!");
    case 8:
        return QStringLiteral("Insuficienta memorie!");
    case 26:
        return QStringLiteral("Sharing violation!");
    case 27:
        return QStringLiteral("Aplicatie asocitata in mod eronat!");
    case 31:
        return QStringLiteral("Nu exista nici o alplicatie asociata acestui tip de fisier!");
    // Codes without a case above give an empty string.
    default:
        return {};
    }
}
