#pragma once

#include "lists/grid/model/grid_model.h"
#include "lists/grid/view/value_list_view.h"

#include <QAbstractListModel>
#include <QFrame>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class BackgroundTask;
class QLabel;
class QLineEdit;
class QPushButton;

// Which entries of a value list are checked, kept in the steps the user took rather than as a
// flag per entry: "(Select all)" with nothing searched sets one flag whatever the number of
// entries, under a search it lays the entries found over what was there, and each check
// made since is one entry of a map.
struct ValueChecks {
    struct Layer {
        std::shared_ptr<const LargeVector<uint32_t>> entries; // ascending
        bool on = true;
    };
    bool base = true;
    std::vector<Layer> layers; // the newest last
    std::unordered_map<uint32_t, bool> points;

    bool on(uint32_t entry) const;
};

// A column's distinct values with their counts, each checkable, behind "(Select all)"; only
// the entries the search finds are listed. A list over the shared entries: what it paints is
// what shows, and nothing it does on a check grows with the number of values.
class ValueListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueListModel)

public:
    using Entries = std::shared_ptr<const ListedValues>;
    using Found = std::shared_ptr<const LargeVector<uint32_t>>; // none: every entry

    explicit ValueListModel(QObject* parent = nullptr)
        : QAbstractListModel(parent) {}
    void setValues(Entries values, ValueChecks checks, size_t checked);
    // The entries a search found, and how many of them are checked.
    void setFound(Found found, size_t checked);
    bool loaded() const { return m_values != nullptr; }
    const Entries& values() const { return m_values; }
    const ValueChecks& checks() const { return m_checks; }
    // Grows at every change of the checks: work on a copy of older ones is stale.
    uint64_t checksGeneration() const { return m_generation; }
    size_t size() const { return m_values ? m_values->size() : 0; }
    bool allChecked() const { return loaded() && m_checked == size(); }
    bool noneChecked() const { return m_checked == 0; }

    // What the list holds, taken out of it (which then lists nothing) to be let go of elsewhere.
    struct Held {
        Entries values;
        Found found;
        ValueChecks checks;
    };
    Held takeAll();

    // The entries whose text (or count) holds the search, letter case aside, and how many of
    // them the checks check; stops when its task is cancelled.
    struct Search {
        Found found;
        size_t checked = 0;
    };
    static Search search(const ListedValues& values, const ValueChecks& checks, const QString& text);
    // The checked entries' texts, and whether the nulls' entry is among them.
    static ValueSet checkedTexts(const ListedValues& values, const ValueChecks& checks, bool& withNull);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    size_t foundCount() const { return m_found ? m_found->size() : size(); }
    uint32_t entryAt(int row) const;
    Qt::CheckState selectAllState() const;
    void selectAll(bool on);

    Entries m_values;
    Found m_found;
    ValueChecks m_checks;
    uint64_t m_generation = 0;
    size_t m_checked = 0;      // of every entry
    size_t m_foundChecked = 0; // of those found
};

// The drop-down list behind a column's header ("valueList"): a search box (valueListSearch),
// the values with their counts as the other filters leave the rows (valueListItems, counted
// beside the window thread and shown when ready; a change of the rows meanwhile counts again),
// OK (valueListOk) and Cancel. Checking values and OK (or Enter) keep the rows showing them;
// with every value checked the column's value list goes. Keys: the arrows, Space to check, typing
// searches, Enter applies, Esc leaves. A long list searches and makes its condition beside the
// window thread, a newer keystroke stopping an older search.
//
// Given a condition to edit (the filter builder's), it starts from that one's checks and hands
// the result to edited() instead of the grid.
class ValueListPopup final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueListPopup)

public:
    ValueListPopup(GridModel& model, int column, QWidget* parent,
                   std::optional<FilterCondition> editing = std::nullopt);
    ~ValueListPopup() override;
    int column() const { return m_column; }
    ValueListModel* values() const { return m_values; }
    ValueListView* list() const { return m_list; }
    QLineEdit* search() const { return m_search; }
    // The counts, a search or OK's condition are under way.
    bool counting() const;
    void apply();

    // From this many entries on, a search and OK's condition are made beside the window thread.
    static constexpr size_t kBesideEntries = 20000;

signals:
    // An edited condition's new values; all: every value checked, no condition needed.
    void edited(const FilterCondition& condition, bool all);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void count();
    void counted();
    void searchFor();
    void searched();
    void applied(ValueSet values, bool withNull, bool all);
    void madeCondition();
    void updateOk();

    GridModel& m_model;
    int m_column;
    std::optional<FilterCondition> m_editing;
    BackgroundTask* m_task;
    BackgroundTask* m_searchTask;
    BackgroundTask* m_applyTask;
    struct Counted;
    std::shared_ptr<Counted> m_result;
    struct Searched;
    std::shared_ptr<Searched> m_found;
    struct Made;
    std::shared_ptr<Made> m_made;
    ValueListModel* m_values;
    QLineEdit* m_search;
    ValueListView* m_list;
    QLabel* m_status;
    QPushButton* m_ok;
};

// Opens a column's value list at a point of the screen, the list focused; it goes once closed.
ValueListPopup* openValueList(GridModel& model, int column, QWidget* parent, const QPoint& globalPos,
                              std::optional<FilterCondition> editing = std::nullopt);
