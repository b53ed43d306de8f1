/*
 * Turns each filter-row text and each condition into a compiled test, runs the tests over one pass
 * byte per record, and lists the surviving records in sorted order. compile() picks the cheapest
 * form of test that fits the column's kind and the operator, apply() narrows the pass bytes with
 * it, and refilter() joins the two into the filtered list and its inverse. The setters change
 * m_choice and the compiled tests together through update(), which takes one callable for each.
 * Compiled tests depend on the store's columns and dictionaries, so they belong to the rows they
 * were compiled for.
 */
#include "lists/grid/model/collation.h"
#include "lists/grid/model/grid_model.h"
#include "lists/grid/model/grid_model_p.h"
#include "lists/grid/model/number_text.h"
#include "lists/grid/model/shown_dates.h"

#include "data/app_error.h"
#include "data/task_control.h"

#include <algorithm>
#include <utility>

namespace {

// Booleans, dates and date-times count as not numeric: their equality goes by displayed text as
// well as by value, and descriptions quote their operands.
bool isNumeric(ColumnKind kind) {
    return kind == ColumnKind::Integer || kind == ColumnKind::Float;
}

// Operators outside these six give false. A NaN value satisfies NotEqual alone.
bool compareNumbers(FilterOperator op, double value, double operand) {
    switch (op) {
    case FilterOperator::Equal:
        return value == operand;
    case FilterOperator::NotEqual:
        return value != operand;
    case FilterOperator::Less:
        return value < operand;
    case FilterOperator::LessOrEqual:
        return value <= operand;
    case FilterOperator::Greater:
        return value > operand;
    case FilterOperator::GreaterOrEqual:
        return value >= operand;
    default:
        return false;
    }
}

// A float against the floats that show as the operand does: what passes is what the cell
// shows, so "0,3" keeps 0.1 + 0.2, which shows "0,3" as well.
bool compareShown(FilterOperator op, double value, const ShownRange& operand) {
    // The range is inclusive at both ends, and Less and Greater begin outside it. So Less, Equal
    // and Greater never overlap: a value that shows as the operand does is Equal and is neither
    // below nor above it.
    switch (op) {
    case FilterOperator::Equal:
        return value >= operand.low && value <= operand.high;
    case FilterOperator::NotEqual:
        return !(value >= operand.low && value <= operand.high);
    case FilterOperator::Less:
        return value < operand.low;
    case FilterOperator::LessOrEqual:
        return value <= operand.high;
    case FilterOperator::Greater:
        return value > operand.high;
    case FilterOperator::GreaterOrEqual:
        return value >= operand.low;
    default:
        return false;
    }
}

// A three-way result stands to 0 as the left side stands to the right: cmp = -1 under LessOrEqual
// asks -1 <= 0 and passes.
bool compareOrder(FilterOperator op, int cmp) {
    return compareNumbers(op, cmp, 0);
}

// The typed operand as the column's number (Julian day for dates, ms for date-times).
std::optional<double> parseOperand(const QLocale& locale, ColumnKind kind, const QString& text) {
    // An empty result means the text can't be read as this kind. That is no error here: compile()
    // and check() decide whether the operator can do without a number.
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float:
        return readNumber(text, locale);
    case ColumnKind::Boolean: {
        // Trimmed and case-folded first, so " TRUE " reads as 1.
        const QString t = text.trimmed().toCaseFolded();
        if (t == u"true" || t == u"1")
            return 1.0;
        if (t == u"false" || t == u"0")
            return 0.0;
        return std::nullopt;
    }
    case ColumnKind::Date:
        if (const auto d = typedDay(locale, text))
            return static_cast<double>(*d);
        return std::nullopt;
    case ColumnKind::DateTime:
        if (const auto ms = typedStamp(locale, text))
            return static_cast<double>(*ms);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Built here and thrown by the callers, so compile() and check() report a bad operand in the same
// words.
AppError invalidOperand(const FilterCondition& condition) {
    return AppError(
        QStringLiteral("'%1' is not a valid value for %2").arg(condition.value, condition.fieldName));
}
} // namespace

// A pass byte is only ever cleared, never set again, so successive tests combine as "and" and
// their order doesn't change the result. The bytes are indexed by record number, not by sorted
// position.
void GridModel::Derivation::apply(const Compiled& c, std::vector<uint8_t>& pass) const {
    using Test = Compiled::Test;
    if (c.test == Test::Nothing || c.test == Test::Always)
        return;
    const size_t n = pass.size();
    // Has to come before the column is fetched: a negative storeColumn cast to size_t would become
    // a huge index.
    if (c.test == Test::Never || c.storeColumn < 0) {
        std::fill(pass.begin(), pass.end(), 0);
        return;
    }
    const Column& col = m_rows.store->column(static_cast<size_t>(c.storeColumn));
    if (c.test == Test::Nulls || c.test == Test::Values) {
        // One loop serves both tests: IsNull keeps records whose isNull equals true, IsNotNull
        // those whose isNull equals false.
        const bool wantNull = c.test == Test::Nulls;
        for (size_t r = 0; r < n; ++r)
            pass[r] = pass[r] && col.isNull(r) == wantNull;
        return;
    }
    if (c.test == Test::Table) {
        for (size_t r = 0; r < n; ++r) {
            // The null check comes first, so a null record's text id is never used as an index.
            // The table needs an entry for every id the column can hold.
            if (pass[r])
                pass[r] = col.isNull(r) ? c.nullPasses : c.table[col.textId(r)];
        }
        return;
    }
    // Must precede the plain Compare branch, which would test a float against the exact operand
    // and drop values that merely look equal.
    if (c.test == Test::Compare && c.shown) {
        for (size_t r = 0; r < n; ++r) {
            if (pass[r])
                pass[r] = col.isNull(r) ? c.nullPasses : compareShown(c.op, col.number(r), *c.shown);
        }
        return;
    }
    // compile() chooses Compare only after the operand was read, which is what allows the
    // dereference below.
    if (c.test == Test::Compare) {
        for (size_t r = 0; r < n; ++r) {
            if (pass[r])
                pass[r] = col.isNull(r) ? c.nullPasses : compareNumbers(c.op, col.number(r), *c.operand);
        }
        return;
    }
    // Memo: the verdict on a value's display text, worked out once per distinct value.
    std::unordered_map<uint64_t, uint8_t> verdicts;
    for (size_t r = 0; r < n; ++r) {
        if (!pass[r])
            continue;
        if (col.isNull(r)) {
            pass[r] = c.nullPasses;
            continue;
        }
        // Records that share a key share a verdict, so equal keys must mean equal displayed text.
        // Otherwise the first record met would decide for the rest.
        const uint64_t k = m_rows.key(col, c.storeColumn, static_cast<uint32_t>(r));
        auto it = verdicts.find(k);
        if (it == verdicts.end()) {
            const std::string text = foldedUtf8(m_rows.cellText(col, static_cast<uint32_t>(r)));
            bool ok = false;
            // List members are looked up by the text as displayed, not by its folded form as the
            // other operators are.
            if (c.op == FilterOperator::InList) {
                ok = c.members.contains(m_rows.cellText(col, static_cast<uint32_t>(r)).toStdString());
            } else if (c.op == FilterOperator::Equal || c.op == FilterOperator::NotEqual) {
                // Equal if either the text or the number agrees: "1" typed for a boolean column
                // matches a cell whose number is 1, whatever word it shows.
                const bool equal = text == c.foldedOperand || (c.operand && col.number(r) == *c.operand);
                // Flips the result for NotEqual: with equal false, false == false gives true and
                // the record stays.
                ok = (c.op == FilterOperator::Equal) == equal;
            } else {
                ok = textMatches(c.op, text, c.foldedOperand);
            }
            it = verdicts.emplace(k, ok ? 1 : 0).first;
        }
        pass[r] = it->second;
    }
}

// A value list keeps exactly the values it lists, as they are shown: a text column's test is
// one verdict per distinct text, any other column's one per distinct value.
GridModel::Compiled GridModel::Derivation::compileValueList(const FilterCondition& condition, Compiled c,
                                                            const Column& col) const {
    // Replaces the verdict compile() took from the operator, since a value list says for itself
    // whether nulls are among its values.
    c.nullPasses = condition.withNull;
    if (col.isText()) {
        c.test = Compiled::Test::Table;
        c.table = condition.values.tableFor(m_rows.store, c.storeColumn);
        return c;
    }
    c.test = Compiled::Test::Memo;
    c.members = condition.values;
    return c;
}

// Empty text gives a default Compiled, the same value clearFilter() puts in every slot. The index
// must be valid for both columns and filterRow, which setFilterRowText() checks before it gets
// here.
GridModel::Compiled GridModel::Derivation::compileFilterRow(int c) const {
    const QString& text = m_choice.filterRow[static_cast<size_t>(c)];
    if (text.isEmpty())
        return {};
    const FilterOperator op = isWildcardPattern(text) ? FilterOperator::Like : FilterOperator::Equal;
    return compile({m_choice.columns[static_cast<size_t>(c)].fieldName, op, text}, true);
}

GridModel::Compiled GridModel::Derivation::compile(const FilterCondition& condition,
                                                   bool fromFilterRow) const {
    using Test = Compiled::Test;
    Compiled c;
    c.op = condition.op;
    c.nullPasses = nullSatisfies(condition.op);
    const int gridColumn = grid_model_detail::columnIndexIn(m_choice.columns, condition.fieldName);
    const Column* col = bound(gridColumn);
    if (!col) {
        // With no store there is nothing to keep out. With a store that lacks the field, no record
        // can satisfy the condition, so none is shown.
        c.test = m_rows.store ? Test::Never : Test::Always;
        return c;
    }
    c.storeColumn = m_rows.binding[static_cast<size_t>(gridColumn)];
    if (condition.op == FilterOperator::IsNull || condition.op == FilterOperator::IsNotNull) {
        c.test = condition.op == FilterOperator::IsNull ? Test::Nulls : Test::Values;
        return c;
    }
    if (condition.op == FilterOperator::InList)
        return compileValueList(condition, c, *col);
    c.foldedOperand = foldedUtf8(condition.value);
    // Relies on the four ordering operators standing together in FilterOperator, from Less to
    // GreaterOrEqual. An operator placed between them would be treated as an ordering.
    const bool ordering =
        condition.op >= FilterOperator::Less && condition.op <= FilterOperator::GreaterOrEqual;
    if (col->isText()) {
        const TextDictionary& dict = col->dictionary();
        c.test = Test::Table;
        // One verdict per distinct text, so the comparing grows with the dictionary and not with
        // the rows: a million records over 200 texts cost 200 comparisons here and a lookup each
        // in apply().
        std::vector<uint8_t> table(dict.size());
        if (ordering) {
            // The sort's collation over the case-folded texts: letter case aside, as = has it,
            // so "Tractor" <= 'tractor' and both sides of 'tractor' agree with its =.
            const Collation collation{QLocale()};
            for (uint32_t id = 0; id < dict.size(); ++id) {
                const int order = collation.compare(m_rows.folded(c.storeColumn, id), c.foldedOperand);
                table[id] = compareOrder(condition.op, order);
            }
        } else {
            for (uint32_t id = 0; id < dict.size(); ++id)
                table[id] = textMatches(condition.op, m_rows.folded(c.storeColumn, id), c.foldedOperand);
        }
        c.table = std::move(table);
        return c;
    }
    c.operand = parseOperand(m_rows.locale, col->kind(), condition.value);
    // Only floats get a range. Integers, dates and date-times are compared with the exact operand.
    if (c.operand && col->kind() == ColumnKind::Float)
        c.shown = shownRange(*c.operand);
    // An ordering has no text to fall back on, so it needs a readable operand. Equality doesn't:
    // with "abc" on an integer column it goes on to Memo and is matched against the displayed
    // text.
    if (ordering) {
        if (!c.operand) {
            if (fromFilterRow) {
                c.test = Test::Never;
                return c;
            }
            throw invalidOperand(condition);
        }
        c.test = Test::Compare;
        return c;
    }
    // Numeric equality with a readable operand compares numbers. Everything else left goes by
    // displayed text: Like on a number, equality on a date or boolean, or an operand that couldn't
    // be read.
    const bool byValue =
        (condition.op == FilterOperator::Equal || condition.op == FilterOperator::NotEqual) &&
        isNumeric(col->kind()) && c.operand;
    c.test = byValue ? Test::Compare : Test::Memo;
    return c;
}

// Finds the operand error compile() would throw for a condition, without building any table. The
// two must stay in step, or a condition accepted here would fail later, when the deferred compile
// runs.
void GridModel::Derivation::check(const FilterCondition& condition) const {
    const Column* col = bound(grid_model_detail::columnIndexIn(m_choice.columns, condition.fieldName));
    const bool ordering =
        condition.op >= FilterOperator::Less && condition.op <= FilterOperator::GreaterOrEqual;
    if (col && !col->isText() && ordering && !parseOperand(m_rows.locale, col->kind(), condition.value))
        throw invalidOperand(condition);
}

// Needs the sorted order and the compiled tests of the current store to be in place already. With
// no store, n is 0 and the loops do nothing.
void GridModel::Derivation::refilter() {
    const size_t n = m_rows.store ? m_rows.store->rowCount() : 0;
    std::vector<uint8_t> pass(n, 1);
    bool any = false;
    // a pass made beside the window thread stops between its conditions when a newer
    // keystroke has made it stale
    for (const Compiled& c : m_rows.rowCompiled) {
        // rowCompiled has a slot per column, filled or not, so the test itself has to be looked
        // at. A condition counts merely by being in its list.
        any = any || c.test != Compiled::Test::Nothing;
        apply(c, pass);
        stopIfCancelled();
    }
    for (const Compiled& c : m_rows.conditionCompiled) {
        any = true;
        apply(c, pass);
        // Nothing in m_rows has been written up to here, so a pass that stops leaves the former
        // filtered list and positions as they were.
        stopIfCancelled();
    }
    // When the sorted order is the record order, sortedAll isn't read, here or below. The numbers
    // 0 to n - 1 are made instead.
    if (!any && m_rows.sortedIsIdentity) {
        LargeVector<uint32_t> all(n);
        std::iota(all.begin(), all.end(), 0U);
        m_rows.filtered = std::move(all);
    } else if (!any) {
        m_rows.filtered = m_rows.sortedAll; // the same rows: shared, not copied
    } else {
        LargeVector<uint32_t> kept;
        kept.reserve(n);
        const LargeVector<uint32_t>& sorted = m_rows.sortedAll.get();
        for (size_t i = 0; i < n; ++i) {
            // Walks in sorted order but tests by record, so the sort survives the filter: sorted
            // {2, 0, 1} with pass {1, 0, 1} keeps {2, 0}.
            const uint32_t row = m_rows.sortedIsIdentity ? static_cast<uint32_t>(i) : sorted[i];
            if (pass[row])
                kept.push_back(row);
        }
        m_rows.filtered = std::move(kept);
    }
    // The inverse of filtered, with -1 for a record kept out: filtered {2, 0} over three records
    // gives {1, -1, 0}. Both must be replaced together, or a record would be sought at the wrong
    // row.
    LargeVector<int32_t> position(n, -1);
    const LargeVector<uint32_t>& filtered = m_rows.filtered.get();
    for (size_t pos = 0; pos < filtered.size(); ++pos)
        position[filtered[pos]] = static_cast<int32_t>(pos);
    m_rows.recordPosition = std::move(position);
}

// An unchanged text returns early, with no refiltering and no signal.
void GridModel::setFilterRowText(int c, const QString& text) {
    if (c < 0 || c >= columnCount() || m_choice.filterRow[static_cast<size_t>(c)] == text)
        return;
    // The compile step reads the text back from m_choice, so the choice has to be changed first.
    // Only this column's test is compiled anew.
    update(
        Stage::Filter, [&] { m_choice.filterRow[static_cast<size_t>(c)] = text; },
        [&] { m_rows.rowCompiled[static_cast<size_t>(c)] = derivation().compileFilterRow(c); });
    emit stateChanged();
}

QString GridModel::filterRowText(int c) const {
    return c >= 0 && c < columnCount() ? m_choice.filterRow[static_cast<size_t>(c)] : QString();
}

void GridModel::setFilterConditions(std::vector<FilterCondition> conditions) {
    // A text condition's table has an entry per distinct value (ten million model codes): made
    // beside the window thread whenever the refiltering is (and with the whole result while one
    // arrives, its dictionaries still growing), only checked here.
    const bool now = !beside(Stage::Filter);
    // Filled only when compiling now. A bad operand throws in this loop, ahead of update(), so the
    // filter in force stays untouched.
    std::vector<Compiled> compiled;
    for (const FilterCondition& condition : conditions) {
        if (now)
            compiled.push_back(derivation().compile(condition, false));
        else
            derivation().check(condition);
    }
    // conditions is moved away in here, so the loop above must be done with it by now.
    update(
        Stage::Filter, [&] { m_choice.conditions = std::move(conditions); },
        [&] { m_rows.conditionCompiled = std::move(compiled); });
    emit stateChanged();
}

// Acts on data rows alone, since a group row has no single record's cell to filter by.
void GridModel::filterByCell(int row, int c, bool exclude) {
    if (row < 0 || row >= rowCount() || c < 0 || c >= columnCount() || rowKind(row) != RowKind::Data)
        return;
    const bool null = isNull(row, c);
    FilterCondition condition{column(c).fieldName, FilterOperator::Equal, QString()};
    // A null has no value to compare with, so it is kept or excluded by the null operators.
    if (null)
        condition.op = exclude ? FilterOperator::IsNotNull : FilterOperator::IsNull;
    else
        condition = {column(c).fieldName, exclude ? FilterOperator::NotEqual : FilterOperator::Equal,
                     displayText(row, c)};
    // Starts from the conditions in force. Exclusions pile up: leaving out 'a' and then 'b' keeps
    // both NotEqual conditions.
    std::vector<FilterCondition> conditions = m_choice.conditions;
    if (!exclude) { // one value kept: an earlier one on the column would leave no row
        std::erase_if(conditions, [&](const FilterCondition& k) {
            return k.fieldName == condition.fieldName &&
                   (k.op == FilterOperator::Equal || k.op == FilterOperator::IsNull);
        });
    }
    // Repeating the same exclusion adds no second copy.
    if (std::find(conditions.begin(), conditions.end(), condition) == conditions.end())
        conditions.push_back(std::move(condition));
    setFilterConditions(std::move(conditions));
}

void GridModel::clearFilter() {
    if (!isFilterActive())
        return;
    const auto choose = [&] {
        m_choice.filterRow.assign(m_choice.columns.size(), QString());
        m_choice.conditions.clear();
    };
    update(Stage::Filter, choose, [&] {
        // One default test per column rather than an empty vector: setFilterRowText() later writes
        // to its column's slot by index.
        m_rows.rowCompiled.assign(m_choice.columns.size(), Compiled());
        m_rows.conditionCompiled.clear();
    });
    emit stateChanged();
}

// Only an empty text counts as unset. Blanks typed into the filter row make it active.
bool GridModel::isFilterActive() const {
    return !m_choice.conditions.empty() || std::any_of(m_choice.filterRow.begin(), m_choice.filterRow.end(),
                                                       [](const QString& t) { return !t.isEmpty(); });
}

// Lists the filter-row texts in the order the columns are shown, then the conditions in the order
// they were added. Joining them with "and" matches how apply() combines the tests.
QString GridModel::filterDescription() const {
    QStringList parts;
    // A negative index stands for a field with no grid column. It is tested first, so columnKind()
    // isn't asked about it, and the value is quoted.
    const auto quoted = [&](int c) { return c < 0 || !isNumeric(columnKind(c)); };
    // A hidden column's filter still keeps rows out: the box says whose it is.
    const auto header = [&](int c, const QString& name) {
        return c >= 0 && !column(c).visible ? name + QStringLiteral(" (hidden)") : name;
    };
    for (int c : m_choice.visualOrder) {
        const QString& text = m_choice.filterRow[static_cast<size_t>(c)];
        if (!text.isEmpty()) {
            // Must choose the operator as compileFilterRow() does, or the description would tell
            // of another test than the one run.
            const FilterOperator op = isWildcardPattern(text) ? FilterOperator::Like : FilterOperator::Equal;
            parts << conditionDescription(header(c, headerText(c)), op, text, quoted(c));
        }
    }
    for (const FilterCondition& condition : m_choice.conditions) {
        const int c = columnIndex(condition.fieldName);
        if (condition.op == FilterOperator::InList)
            parts << valueListDescription(header(c, condition.fieldName), condition.values,
                                          condition.withNull, quoted(c));
        else
            parts << conditionDescription(header(c, condition.fieldName), condition.op, condition.value,
                                          quoted(c));
    }
    return parts.join(QStringLiteral(" and "));
}
