/*
 * Turns typed text and next/previous commands into grid searches and shows what they find. Each
 * request goes to m_search, whose finished signal brings the answer to found(). That drops answers
 * to an older text, moves the view's current cell, has the item delegate mark the text and reports
 * the outcome in the note and to screen readers. The delegate, the note and the edit's description
 * thus hold the last outcome between searches, and closing or emptying the bar has to clear the
 * mark and the note.
 */
#include "lists/grid/view/find_bar.h"

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/grid_delegate.h"
#include "lists/grid/view/grid_table_view.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QToolButton* barButton(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

FindBar::FindBar(GridModel& model, GridTableView* view, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_view(view)
    , m_search(model)
    , m_edit(new QLineEdit(this))
    , m_previous(barButton(this, "findPrevious", QStringLiteral("<"), QStringLiteral("Previous (Shift+F3)")))
    , m_next(barButton(this, "findNext", QStringLiteral(">"), QStringLiteral("Next (F3)")))
    , m_close(barButton(this, "findClose", QStringLiteral("X"), QStringLiteral("Close (Esc)")))
    , m_note(new QLabel(this)) {
    setObjectName(QStringLiteral("findBar"));
    auto* label = new QLabel(QStringLiteral("&Find:"), this);
    label->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("findEdit"));
    m_edit->setAccessibleName(QStringLiteral("Find"));
    m_edit->setClearButtonEnabled(true);
    m_note->setObjectName(QStringLiteral("findNote"));
    m_note->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_note, 1);
    layout->addWidget(m_close);
    connect(m_edit, &QLineEdit::textEdited, this, &FindBar::textEdited);
    connect(m_edit, &QLineEdit::returnPressed, this, &FindBar::findNext);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_close, &QToolButton::clicked, this, &FindBar::close);
    connect(&m_search, &GridSearch::finished, this, &FindBar::found);
    // Hidden explicitly, so that showing the parent does not bring the bar up with it; open() and
    // findAgain() show it.
    hide();
}

QString FindBar::note() const {
    return m_note->text();
}

void FindBar::open() {
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBar::close() {
    // The search is cancelled before the mark is cleared, so that the clearing comes last and
    // stands.
    m_search.cancel();
    if (auto* delegate = qobject_cast<GridItemDelegate*>(m_view->itemDelegate()))
        delegate->setFound(-1, -1, {});
    setNote({});
    // Asked before hide(): Qt takes the focus from a widget it hides, and the answer would then be
    // lost. The view gets the focus back only if the bar had it.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The view's column counts only while its current index lies on the model's focused row. With row
// 7 focused and the index still at row 5, column 2, the result is row 7, column -1.
GridCell FindBar::focusedCell() const {
    const QModelIndex current = m_view->currentIndex();
    const int row = m_model.focusedRow();
    return {row, current.isValid() && current.row() == row ? current.column() : -1};
}

void FindBar::textEdited(const QString& text) {
    setNote({});
    if (text.isEmpty()) {
        m_search.cancel();
        if (auto* delegate = qobject_cast<GridItemDelegate*>(m_view->itemDelegate()))
            delegate->setFound(-1, -1, {});
        return;
    }
    // The last flag is what sets a typed search apart from a repeated one, for which findAgain()
    // passes false.
    m_search.find({text, focusedCell(), true, true});
}

void FindBar::findText(const QString& text) {
    if (isHidden())
        open();
    // QLineEdit emits textEdited for the user's edits, not for setText(), so the search is started
    // by hand on the next line.
    m_edit->setText(text);
    textEdited(text);
}

void FindBar::findAgain(bool forward) {
    // With no text to repeat, the bar opens for typing. With a text it is shown without taking the
    // focus, so F3 pressed in the rows leaves the keyboard there.
    if (m_edit->text().isEmpty()) {
        open();
        return;
    }
    if (isHidden())
        show();
    m_search.find({m_edit->text(), focusedCell(), forward, false});
}

void FindBar::found(const FindRequest& request, const FindResult& result) {
    if (request.text != m_edit->text())
        return; // an answer to a text no longer asked about
    auto* delegate = qobject_cast<GridItemDelegate*>(m_view->itemDelegate());
    if (!result.found) {
        if (delegate)
            delegate->setFound(-1, -1, {});
        setNote(notFoundText());
        tell(notFoundText());
        return;
    }
    const QModelIndex cell = m_view->model()->index(result.cell.row, result.cell.column);
    m_view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    m_view->scrollTo(cell);
    // The mark is tied to the row's record, while the index above and the spoken text use the grid
    // row, told from one: row 11 is read as "row 12".
    if (delegate)
        delegate->setFound(m_model.record(result.cell.row), result.cell.column, request.text);
    QString told = m_model.headerText(result.cell.column) + QStringLiteral(": ") +
                   m_model.displayText(result.cell.row, result.cell.column) +
                   QStringLiteral(", row %1").arg(result.cell.row + 1);
    if (result.wrapped) {
        const QString wrapped = request.forward ? wrappedForwardText() : wrappedBackwardText();
        setNote(wrapped);
        told = wrapped + QStringLiteral(". ") + told;
    } else {
        setNote({});
    }
    tell(told);
}

// Through the edit, which keeps the focus while the user types on.
void FindBar::tell(const QString& text) {
    // Set before the event goes out, because a reader asks for the description in answer to it.
    m_edit->setAccessibleDescription(text);
    QAccessibleEvent event(m_edit, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void FindBar::setNote(const QString& text) {
    m_note->setText(text);
}
