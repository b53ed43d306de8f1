#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QToolButton;
class GridModel;

// The navigator bar's buttons, in the order the bar shows them.
enum class NavigatorButton {
    First,
    PriorPage,
    Prior,
    Next,
    NextPage,
    Last,
    Insert,
    Append,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh,
    SaveBookmark,
    GotoBookmark,
    Filter,
};
constexpr int kNavigatorButtonCount = 16;

// The navigator bar ("navigator") under the grid. Its buttons are QToolButtons named
// navFirst, navPriorPage, navPrior, navNext, navNextPage, navLast, navInsert, navAppend,
// navDelete, navEdit, navPost, navCancel, navRefresh, navSaveBookmark, navGotoBookmark and
// navFilter; the information panel is the label navInfoPanel ("5 of 120").
// A window hides or disables buttons; on top of that, movement buttons follow the focused
// row, Go to bookmark waits for a saved bookmark, and the editing buttons (Insert, Append,
// Delete, Edit, Post, Cancel) stay disabled because the lists are read-only. Tab reaches the
// enabled buttons.
class GridNavigator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridNavigator)

public:
    explicit GridNavigator(GridModel& model, QWidget* parent = nullptr);

    static QString objectNameOf(NavigatorButton button);
    QToolButton* button(NavigatorButton button) const;
    void setButtonVisible(NavigatorButton button, bool visible);
    void setButtonEnabled(NavigatorButton button, bool enabled);
    void setInfoPanelVisible(bool visible);
    QLabel* infoPanel() const { return m_info; }
    // Re-reads the focused row, the row count and the bookmark.
    void updateState();

signals:
    void buttonClicked(NavigatorButton button);

private:
    GridModel& m_model;
    std::array<QToolButton*, kNavigatorButtonCount> m_buttons{};
    std::array<bool, kNavigatorButtonCount> m_allowed{};
    QLabel* m_info;
};
