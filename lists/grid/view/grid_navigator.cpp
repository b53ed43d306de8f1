/*
 * Builds a bar of navigation and editing buttons with a record counter at its end. A click only
 * emits buttonClicked with the button's identity; nothing here moves the focus or changes data.
 * The way back runs through the model's signals, which all lead to updateState, where the enabled
 * states and the counter are worked out afresh. A button is enabled only when both the owner's
 * permission in m_allowed and the model's state agree.
 */
#include "lists/grid/view/grid_navigator.h"

#include "lists/grid/model/grid_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

struct ButtonInfo {
    const char* name;
    const char16_t* glyph;
    const char* hint;
};

// The position in this table is the button's numeric value, cast in both directions, so the
// entries must stay in the order of NavigatorButton.
constexpr std::array<ButtonInfo, kNavigatorButtonCount> kButtons{{
    {"navFirst", u"|\u25C0", "First"},
    {"navPriorPage", u"\u25C0\u25C0", "Prior Page"},
    {"navPrior", u"\u25C0", "Prior"},
    {"navNext", u"\u25B6", "Next"},
    {"navNextPage", u"\u25B6\u25B6", "Next Page"},
    {"navLast", u"\u25B6|", "Last"},
    {"navInsert", u"+", "Insert"},
    {"navAppend", u"+|", "Append"},
    {"navDelete", u"\u2212", "Delete"},
    {"navEdit", u"\u270E", "Edit"},
    {"navPost", u"\u2713", "Post"},
    {"navCancel", u"\u2715", "Cancel"},
    {"navRefresh", u"\u21BB", "Refresh"},
    {"navSaveBookmark", u"\u2606", "Save Bookmark"},
    {"navGotoBookmark", u"\u2605", "Goto Bookmark"},
    {"navFilter", u"\u25BD", "Filter"},
}};

// A range test: it holds only while the editing buttons stay together in the enum, with Insert
// first and Cancel last.
bool isEditing(NavigatorButton b) {
    return b >= NavigatorButton::Insert && b <= NavigatorButton::Cancel;
}

size_t slot(NavigatorButton b) {
    return static_cast<size_t>(b);
}

} // namespace

GridNavigator::GridNavigator(GridModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_info(new QLabel(this)) {
    setObjectName(QStringLiteral("navigator"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    for (size_t i = 0; i < kButtons.size(); ++i) {
        auto* b = new QToolButton(this);
        const auto which = static_cast<NavigatorButton>(i);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setText(QString::fromUtf16(kButtons[i].glyph));
        b->setToolTip(QString::fromLatin1(kButtons[i].hint));
        b->setAccessibleName(QString::fromLatin1(kButtons[i].hint));
        // Reached by Tab and pressed with Space; a click leaves the focus on the rows.
        b->setFocusPolicy(Qt::TabFocus);
        b->setAutoRaise(true);
        b->setFixedSize(22, 20);
        // The identity is captured by value because the loop variable is gone by the time of a
        // click.
        connect(b, &QToolButton::clicked, this, [this, which] { emit buttonClicked(which); });
        layout->addWidget(b);
        m_buttons[i] = b;
        // Every button starts out permitted, and this must be set before the first updateState
        // reads it.
        m_allowed[i] = true;
    }
    m_info->setObjectName(QStringLiteral("navInfoPanel"));
    m_info->setMinimumWidth(80);
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFrameShape(QFrame::Panel);
    m_info->setFrameShadow(QFrame::Sunken);
    m_info->setVisible(false);
    layout->addWidget(m_info);
    layout->addStretch(1);
    // Append starts hidden but keeps its slot, so its index stays valid and the owner can show it
    // later.
    setButtonVisible(NavigatorButton::Append, false);
    connect(&m_model, &GridModel::focusChanged, this, &GridNavigator::updateState);
    connect(&m_model, &GridModel::rowsChanged, this, &GridNavigator::updateState);
    connect(&m_model, &GridModel::rowsAdded, this, &GridNavigator::updateState);
    connect(&m_model, &GridModel::stateChanged, this, &GridNavigator::updateState);
    // No signal has arrived yet, so the first states and the counter text are set by hand.
    updateState();
}

QString GridNavigator::objectNameOf(NavigatorButton button) {
    return QString::fromLatin1(kButtons[slot(button)].name);
}

QToolButton* GridNavigator::button(NavigatorButton button) const {
    return m_buttons[slot(button)];
}

void GridNavigator::setButtonVisible(NavigatorButton button, bool visible) {
    // setVisible on an unshown parent would not stick as "hidden"; setHidden records it.
    m_buttons[slot(button)]->setHidden(!visible);
}

// Permission is remembered apart from the current state, so it outlasts model changes. Permitting
// First while the focus is on the first row leaves it disabled until the focus moves on.
void GridNavigator::setButtonEnabled(NavigatorButton button, bool enabled) {
    m_allowed[slot(button)] = enabled;
    updateState();
}

void GridNavigator::setInfoPanelVisible(bool visible) {
    m_info->setHidden(!visible);
}

void GridNavigator::updateState() {
    // With no rows, all six movement buttons and SaveBookmark go off, whatever isFirst and isLast
    // return.
    const bool rows = m_model.rowCount() > 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const auto b = static_cast<NavigatorButton>(i);
        bool state = true;
        switch (b) {
        case NavigatorButton::First:
        case NavigatorButton::PriorPage:
        case NavigatorButton::Prior:
            state = rows && !m_model.isFirst();
            break;
        case NavigatorButton::Next:
        case NavigatorButton::NextPage:
        case NavigatorButton::Last:
            state = rows && !m_model.isLast();
            break;
        case NavigatorButton::SaveBookmark:
            state = rows;
            break;
        case NavigatorButton::GotoBookmark:
            state = m_model.hasBookmark();
            break;
        default:
            // The buttons from Insert to Cancel stay disabled even when permitted; the others that
            // get here depend on m_allowed alone.
            state = !isEditing(b);
        }
        m_buttons[i]->setEnabled(m_allowed[i] && state);
    }
    // The text is kept current while the panel is hidden, so setInfoPanelVisible has only to show
    // it.
    m_info->setText(QStringLiteral("%1 of %2").arg(m_model.recordIndex()).arg(m_model.recordCount()));
}
