/*
 * Supplies the helpers behind the store's plain structs: sorted access to a record's sparse
 * values, the login table's built-in definition, and the mapping between row states and their
 * names. Looking up and setting a value share one binary search, so both depend on the entries
 * staying ascending by column. One table of names serves both directions of the state mapping.
 */
#include "signin/login_store_document.h"

#include <algorithm>

namespace {

// Templated on the list so that findValue gets a const iterator and setValue one it can write
// through. The result is the first entry not below the wanted column, so callers must still
// compare the column.
template <class Values>
auto lowerBound(Values& values, int column) {
    return std::lower_bound(values.begin(), values.end(), column,
                            [](const auto& entry, int c) { return entry.first < c; });
}

StoreColumn loginColumn(const QString& name, qint64 position) {
    StoreColumn column;
    column.name = name;
    column.sourceId = position;
    column.dataType = QStringLiteral("WideString");
    column.size = 200;
    column.searchable = true;
    column.allowNull = true;
    column.base = true;
    column.oAllowNull = true;
    column.oInUpdate = true;
    column.oInWhere = true;
    return column;
}

constexpr std::pair<RowState, const char*> kStateNames[] = {
    {RowState::Detached, "Detached"}, {RowState::Unchanged, "Unchanged"}, {RowState::Inserted, "Inserted"},
    {RowState::Modified, "Modified"}, {RowState::Deleted, "Deleted"},
};

} // namespace

// The pointer leads into the list itself, so a later insertion by setValue can invalidate it. A
// stored empty text gives a non-null pointer, unlike a column without a value.
const QString* findValue(const StoreValues& values, int column) {
    const auto it = lowerBound(values, column);
    return it != values.end() && it->first == column ? &it->second : nullptr;
}

void setValue(StoreValues& values, int column, const QString& text) {
    const auto it = lowerBound(values, column);
    if (it != values.end() && it->first == column)
        it->second = text;
    else
        values.insert(it, {column, text});
}

StoreDocument builtInLoginDocument() {
    StoreDocument document;
    document.manager.updatesRegistry = true;
    StoreTable& table = document.table;
    table.name = QStringLiteral("dsLogin");
    table.tabId = 0;
    table.enforceConstraints = false;
    table.minimumCapacity = 50;
    table.checkNotNull = false;
    table.columns = {loginColumn(QStringLiteral("company"), 1), loginColumn(QStringLiteral("username"), 2)};
    return document;
}

const char* rowStateName(RowState state) {
    for (const auto& [value, name] : kStateNames) {
        if (value == state)
            return name;
    }
    // Reached only by a value that is none of the named enumerators.
    return "Unchanged";
}

std::optional<RowState> rowStateFromName(const QString& name) {
    for (const auto& [value, text] : kStateNames) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}
