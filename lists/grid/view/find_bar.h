#pragma once

#include "lists/grid/model/grid_search.h"

#include <QWidget>

class GridModel;
class GridTableView;
class QLabel;
class QLineEdit;
class QToolButton;

// The grid's find bar (findBar), above the navigator: a named edit ("Find", findEdit), the
// buttons "Previous" (findPrevious), "Next" (findNext) and "Close" (findClose) and a note
// (findNote). Typing searches the shown cells from the focused one, beside the window thread
// when they are many, each keystroke stopping the search before it; Enter and F3 go to the next
// match, Shift+F3 to the previous one, wrapping round with a note; Esc closes the bar. The
// found cell becomes the grid's focused cell, its found text painted in the IncSearch style,
// and a screen reader is told of it through the edit's description.
class FindBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)

public:
    static QString wrappedForwardText() { return QStringLiteral("Reached the end, continued from the top"); }
    static QString wrappedBackwardText() { return QStringLiteral("Reached the top, continued from the end"); }
    static QString notFoundText() { return QStringLiteral("No match"); }

    FindBar(GridModel& model, GridTableView* view, QWidget* parent = nullptr);

    // Shows the bar with the focus in its edit, its text selected.
    void open();
    void close();
    // As if the text were typed into the edit.
    void findText(const QString& text);
    void findNext() { findAgain(true); }
    void findPrevious() { findAgain(false); }
    GridSearch& search() { return m_search; }
    QLineEdit* edit() const { return m_edit; }
    QString note() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void textEdited(const QString& text);
    void findAgain(bool forward);
    void found(const FindRequest& request, const FindResult& result);
    GridCell focusedCell() const;
    void setNote(const QString& text);
    void tell(const QString& text);

    GridModel& m_model;
    GridTableView* m_view;
    GridSearch m_search;
    QLineEdit* m_edit;
    QToolButton* m_previous;
    QToolButton* m_next;
    QToolButton* m_close;
    QLabel* m_note;
};
