#pragma once

#include "data/large_allocator.h"
#include "lists/grid/model/value_set.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The comparison operators of the filter builder. The last six work on the value's text and
// are offered only where a window allows them; the filter row uses Equal and Like.
enum class FilterOperator {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    IsNull,
    IsNotNull,
    // A column's value list: the values checked in it (texts as shown), and the nulls with
    // withNull; not offered among the builder's operators, which lists and removes it.
    InList,
    Like,
    NotLike,
    Contains,
    DoesNotContain,
    BeginsWith,
    EndsWith,
};

// One condition of a grid filter: a grid column (by field name), an operator and the value
// as the user typed it. A filter is the AND of its conditions.
struct FilterCondition {
    QString fieldName;
    FilterOperator op = FilterOperator::Equal;
    QString value;
    ValueSet values{};     // InList's
    bool withNull = false; // InList's: "(Blanks)" checked

    bool operator==(const FilterCondition&) const = default;
};

// How an operator reads in the builder and in the filter box ("=", "like", "contains" ...).
QString filterOperatorText(FilterOperator op);
// The operators in the order the builder lists them.
std::vector<FilterOperator> filterOperators(bool withTextOperators);
bool isTextOperator(FilterOperator op);
bool operatorTakesValue(FilterOperator op);
// Operators that a null value satisfies: "is null" and the negative ones ("<>", "not like",
// "does not contain"), since a missing value is not equal to, like or containing anything.
bool nullSatisfies(FilterOperator op);

// A value list's condition as the filter box shows it: articol in ('Plug', 'Sac', null). A long
// list names its first values and how many more it holds, so that the box's text (made again at
// every change of the filter) stays as short as what it can show.
QString valueListDescription(const QString& header, const ValueSet& values, bool withNull, bool quoted);

// The filter row's rule: a text with "%" or "_" is a pattern, anything else an equality.
bool isWildcardPattern(const QString& text);

// One condition as the filter box shows it, e.g. articol = 'Tractor' or an > 2020.
QString conditionDescription(const QString& header, FilterOperator op, const QString& value, bool quoted);

// Case folding as QString::toCaseFolded does it, kept as UTF-8 so a predicate compares bytes.
std::string foldedUtf8(const QString& text);
// The same for UTF-8 text, appended to out: plain ASCII (most codes and numbers) is folded
// byte by byte, without the round trip through QString.
void appendFoldedUtf8(std::string_view utf8, LargeVector<char>& out);

// SQL LIKE on UTF-8: "%" any run of characters, "_" exactly one character (code point).
// Both sides are expected already case-folded when the match must ignore case.
bool likeMatch(std::string_view text, std::string_view pattern);

// Tests a case-folded value against a case-folded operand with one of the text operators
// (Equal, NotEqual and the six text operators).
bool textMatches(FilterOperator op, std::string_view value, std::string_view operand);
