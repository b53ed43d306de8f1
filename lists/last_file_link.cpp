/*
 * Draws and drives a clickable path label, describes it to assistive technology, and turns
 * file-opening result codes into messages. The label's own text is the one store of the path:
 * setPath writes it, painting shortens only what is drawn, and the accessible interface reads it
 * back whole. Mouse, keyboard and the accessible press action all end in the clicked signal, which
 * carries no path, so the receiver reads text() itself.
 */
#include "lists/last_file_link.h"

#include "platform/platform.h"

#include <QAccessibleWidget>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

class LinkLabelAccessible final : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(LinkLabel* link)
        : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        const auto* link = static_cast<const LinkLabel*>(widget());
        const QString path = link->text();
        switch (kind) {
        case QAccessible::Name:
            // With the caption "Ultimul fisier:" and the path "/tmp/a.xlsx" the name is "Ultimul
            // fisier: /tmp/a.xlsx"; without a path the caption is left out too.
            return path.isEmpty() ? QString() : link->caption() + QLatin1Char(' ') + path;
        case QAccessible::Value:
        case QAccessible::Description:
            return path;
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction())
            emit static_cast<LinkLabel*>(widget())->clicked();
    }
};

// Qt asks installed factories by class name; nullptr for other classes lets it go on to the next
// candidate. The widget check comes before the cast.
QAccessibleInterface* linkLabelAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("LinkLabel") && object && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabel*>(object));
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(QWidget* parent)
    : QLabel(parent) {
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first label and not again for later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(linkLabelAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText); // a path may hold "<" and "&": shown as it is
    setFocusPolicy(Qt::NoFocus);  // until there is a path to open
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void LinkLabel::setPath(const QString& path) {
    setText(QDir::toNativeSeparators(path));
    adjustSize();
    // The policy changes before the focus moves on: changing it does not take away focus the label
    // already holds, so an emptied label must pass it on itself.
    setFocusPolicy(path.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    if (path.isEmpty() && hasFocus())
        focusNextChild();
    // Sent after the text is set, so a client that asks for the name in response gets the new one.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the label and released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

// Narrower than its path (a note beside it takes the rest of the line), it keeps the path's
// start and its file name.
void LinkLabel::paintEvent(QPaintEvent* event) {
    const QRect room = contentsRect();
    if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(event);
    } else {
        // This painter ends with the block, before the focus frame opens its own: a widget takes
        // one active painter at a time.
        QPainter p(this);
        style()->drawItemText(&p, room, static_cast<int>(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()),
                              foregroundRole());
    }
    if (!hasFocus() || text().isEmpty())
        return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // drawRect with a one-pixel pen reaches one pixel past the width and height, so the rectangle
    // is shrunk to keep its right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString openResultText(int code) {
    switch (code) {
    case platform::OpenOutOfResources:
        return QStringLiteral("Insuficienta memorie sau resurse system!");
    case platform::OpenFileNotFound:
        return QStringLiteral("Fisier Inexistent!");
    case platform::OpenPathNotFound:
        return QStringLiteral("Director Inexistent!");
    case platform::OpenAccessDenied:
        return QStringLiteral("Nu aveti acces asupra fisierului!");
    case platform::OpenOutOfMemory:
        return QStringLiteral("Insuficienta memorie!");
    case platform::OpenShareViolation:
        return QStringLiteral("Sharing violation!");
    case platform::OpenAssociationIncomplete:
        return QStringLiteral("Aplicatie asocitata in mod eronat!");
    case platform::OpenNoAssociation:
        return QStringLiteral("Nu exista nici o alplicatie asociata acestui tip de fisier!");
    // Codes not listed give an empty string, OpenDone (42) among them, and the caller then shows
    // no box.
    default:
        return {};
    }
}
