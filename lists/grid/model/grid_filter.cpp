/*
 * Words filter conditions for display and matches UTF-8 texts against them byte by byte. Case is
 * settled beforehand: for a match that ignores it, foldedUtf8() or appendFoldedUtf8() has to fold
 * both the value and the operand, since textMatches() and likeMatch() compare the bytes as they
 * come. textMatches() hands the LIKE operators to likeMatch(), which steps over whole code points
 * where a wildcard consumes text. The functions share no state, but some of them classify an
 * operator by its place in the enum.
 */
#include "lists/grid/model/grid_filter.h"

#include <QStringList>

#include <algorithm>

QString filterOperatorText(FilterOperator op) {
    switch (op) {
    case FilterOperator::Equal:
        return QStringLiteral("=");
    case FilterOperator::NotEqual:
        return QStringLiteral("<>");
    case FilterOperator::Less:
        return QStringLiteral("<");
    case FilterOperator::LessOrEqual:
        return QStringLiteral("<=");
    case FilterOperator::Greater:
        return QStringLiteral(">");
    case FilterOperator::GreaterOrEqual:
        return QStringLiteral(">=");
    case FilterOperator::IsNull:
        return QStringLiteral("is null");
    case FilterOperator::IsNotNull:
        return QStringLiteral("is not null");
    case FilterOperator::InList:
        return QStringLiteral("in");
    case FilterOperator::Like:
        return QStringLiteral("like");
    case FilterOperator::NotLike:
        return QStringLiteral("not like");
    case FilterOperator::Contains:
        return QStringLiteral("contains");
    case FilterOperator::DoesNotContain:
        return QStringLiteral("does not contain");
    case FilterOperator::BeginsWith:
        return QStringLiteral("begins with");
    case FilterOperator::EndsWith:
        return QStringLiteral("ends with");
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return {};
}

std::vector<FilterOperator> filterOperators(bool withTextOperators) {
    std::vector<FilterOperator> ops{FilterOperator::Equal,   FilterOperator::NotEqual,
                                    FilterOperator::Less,    FilterOperator::LessOrEqual,
                                    FilterOperator::Greater, FilterOperator::GreaterOrEqual,
                                    FilterOperator::IsNull,  FilterOperator::IsNotNull};
    if (withTextOperators) {
        ops.insert(ops.end(),
                   {FilterOperator::Like, FilterOperator::NotLike, FilterOperator::Contains,
                    FilterOperator::DoesNotContain, FilterOperator::BeginsWith, FilterOperator::EndsWith});
    }
    return ops;
}

// Relies on the enum's order: Like and whatever is declared after it count as text operators. An
// operator that does not work on text has to be declared before Like, as InList is.
bool isTextOperator(FilterOperator op) {
    return op >= FilterOperator::Like;
}

bool operatorTakesValue(FilterOperator op) {
    return op != FilterOperator::IsNull && op != FilterOperator::IsNotNull;
}

bool nullSatisfies(FilterOperator op) {
    return op == FilterOperator::IsNull || op == FilterOperator::NotEqual || op == FilterOperator::NotLike ||
           op == FilterOperator::DoesNotContain;
}

// There is no escape character, so a text such as "A_1" is taken as a pattern even when the
// underscore was meant literally.
bool isWildcardPattern(const QString& text) {
    return text.contains(u'%') || text.contains(u'_');
}

QString conditionDescription(const QString& header, FilterOperator op, const QString& value, bool quoted) {
    QString text = header + u' ' + filterOperatorText(op);
    if (!operatorTakesValue(op))
        return text;
    if (!quoted)
        return text + u' ' + value;
    // Quotes are doubled as in SQL, so O'Neil reads 'O''Neil' and the end of the value stays
    // recognisable.
    QString escaped = value;
    escaped.replace(u'\'', QStringLiteral("''"));
    return text + QStringLiteral(" '") + escaped + u'\'';
}

QString valueListDescription(const QString& header, const ValueSet& values, bool withNull, bool quoted) {
    constexpr size_t kNamed = 100;
    QStringList items;
    for (size_t i = 0; i < values.size() && i < kNamed; ++i) {
        const QString value = values[i];
        QString escaped = value;
        escaped.replace(u'\'', QStringLiteral("''"));
        items << (quoted ? u'\'' + escaped + u'\'' : value);
    }
    // With 103 values the first 100 are named, followed by "... 3 more". The null is added after
    // this and is not part of that count.
    if (values.size() > kNamed)
        items << QStringLiteral("... %1 more").arg(values.size() - kNamed);
    if (withNull)
        items << QStringLiteral("null");
    return header + QStringLiteral(" in (") + items.join(QStringLiteral(", ")) + u')';
}

std::string foldedUtf8(const QString& text) {
    return text.toCaseFolded().toStdString();
}

void appendFoldedUtf8(std::string_view utf8, LargeVector<char>& out) {
    // A single byte outside ASCII sends the whole text through QString, because folding then works
    // on characters and may change the number of bytes.
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        const std::string folded =
            foldedUtf8(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        out.insert(out.end(), folded.begin(), folded.end());
        return;
    }
    // out may already hold earlier texts, so folding starts at the first byte added here.
    const size_t start = out.size();
    out.insert(out.end(), utf8.begin(), utf8.end());
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a'); // ASCII folds to lower case alone
    }
}

namespace {

size_t codePointLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // The high bits of the lead byte give the length: 0xC8, which starts "ș", shifted right by 5
    // is 6, so the character takes two bytes.
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1; // a stray continuation byte counts as one character rather than stalling
}

} // namespace

bool likeMatch(std::string_view text, std::string_view pattern) {
    // Greedy matching with one backtrack point per "%": linear for the patterns users type.
    size_t t = 0, p = 0;
    // starP is the pattern position just after the last "%", and starT the text position up to
    // which that "%" has swallowed characters. npos means no "%" was met yet, so a mismatch is
    // final.
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == '_') {
            t += codePointLength(static_cast<unsigned char>(text[t]));
            ++p;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++t;
            ++p;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last "%" swallows one more character and the rest of the pattern
            // is tried again from there. With "%b" on "abcb", the "b" at 1 matches but text is
            // left over, so starT moves on to 2 and then 3, where the match reaches the end.
            starT += codePointLength(static_cast<unsigned char>(text[starT]));
            t = starT;
            p = starP;
        } else {
            return false;
        }
    }
    // A sequence cut off at the end of the text can carry t past it: a lone 0xC8 matched by "_"
    // leaves t at 2 for a size of 1.
    if (t > text.size())
        return false;
    // A "%" also stands for no characters, so "ab%" matches "ab"; any other pattern left over
    // fails the match.
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

bool textMatches(FilterOperator op, std::string_view value, std::string_view operand) {
    switch (op) {
    case FilterOperator::Equal:
        return value == operand;
    case FilterOperator::NotEqual:
        return value != operand;
    case FilterOperator::Like:
        return likeMatch(value, operand);
    case FilterOperator::NotLike:
        return !likeMatch(value, operand);
    case FilterOperator::Contains:
        return value.find(operand) != std::string_view::npos;
    case FilterOperator::DoesNotContain:
        return value.find(operand) == std::string_view::npos;
    case FilterOperator::BeginsWith:
        // substr() shortens the count to what there is, so a value shorter than the operand simply
        // compares unequal.
        return value.substr(0, operand.size()) == operand;
    case FilterOperator::EndsWith:
        // The size test has to come first: the subtraction is unsigned and would wrap for a value
        // shorter than the operand.
        return value.size() >= operand.size() && value.substr(value.size() - operand.size()) == operand;
    // The ordering, null and list operators are not decided on text here and match nothing.
    default:
        return false;
    }
}
