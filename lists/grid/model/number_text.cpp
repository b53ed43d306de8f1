#include "lists/grid/model/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr int kDigits = 15;

// The value rounded to 15 significant digits as "d.dddddddddddddde±x": exact, and the same
// for every locale (no printf, which follows the process's LC_NUMERIC).
struct Rounded {
    std::array<char, 32> text{};
    size_t length = 0;
    std::string_view view() const { return {text.data(), length}; }
};

Rounded rounded(double value) {
    Rounded r;
    const auto [end, ec] = std::to_chars(r.text.data(), r.text.data() + r.text.size(), value,
                                         std::chars_format::scientific, kDigits - 1);
    r.length = ec == std::errc() ? static_cast<size_t>(end - r.text.data()) : 0;
    return r;
}

// Doubles in the order of their values as unsigned integers, and back: the floats between
// two others are the integers between theirs.
uint64_t orderKey(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

double fromOrderKey(uint64_t key) {
    const uint64_t bits = key >> 63 ? key & ~(uint64_t{1} << 63) : ~key;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The float nearest to outside (which shows otherwise) that still shows as inside does:
// showing is monotonic in the value, so the floats that show alike lie side by side.
double edgeOfShown(double inside, double outside) {
    const Rounded shown = rounded(inside);
    uint64_t in = orderKey(inside);
    uint64_t out = orderKey(outside);
    while (in > out ? in - out > 1 : out - in > 1) {
        const uint64_t mid = in > out ? out + (in - out) / 2 : in + (out - in) / 2;
        if (rounded(fromOrderKey(mid)).view() == shown.view())
            in = mid;
        else
            out = mid;
    }
    return fromOrderKey(in);
}

// Whether the integer part of a number, its sign taken off, is grouped as the locale writes
// it: one to three leading digits, the first not a zero, then groups of three.
bool groupedAsWritten(QStringView integer, QChar group) {
    const qsizetype first = integer.indexOf(group);
    if (first < 1 || first > 3 || integer.front() == u'0')
        return false;
    for (qsizetype at = first; at < integer.size(); at += 4) {
        if (integer[at] != group || at + 4 > integer.size())
            return false;
        for (qsizetype d = at + 1; d < at + 4; ++d) {
            if (!integer[d].isDigit())
                return false;
        }
    }
    return true;
}

} // namespace

QString floatText(double value, const QLocale& locale) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0");
    const Rounded r = rounded(std::fabs(value));
    const std::string_view text = r.view(); // "d.dddddddddddddde+x"
    const size_t e = text.find('e');
    std::string digits{text.substr(0, 1)};
    digits += text.substr(2, e - 2);
    digits.erase(digits.find_last_not_of('0') + 1);
    int exponent = 0;
    const std::string_view exp = text.substr(e + 1);
    std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
    const QString point = locale.decimalPoint();
    QString out = value < 0 ? locale.negativeSign() : QString();
    const auto part = [&](size_t from, size_t count = std::string::npos) {
        return QString::fromLatin1(digits.substr(from, count));
    };
    if (exponent < -5 || exponent >= kDigits) {
        out += part(0, 1);
        if (digits.size() > 1)
            out += point + part(1);
        out += u'E';
        if (exponent < 0)
            out += locale.negativeSign();
        return out + QString::number(std::abs(exponent));
    }
    if (exponent < 0)
        return out + u'0' + point + QString(-exponent - 1, u'0') + part(0);
    const auto whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole)
        return out + part(0) + QString(static_cast<qsizetype>(whole - digits.size()), u'0');
    return out + part(0, whole) + point + part(whole);
}

std::optional<double> readNumber(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = strict.toDouble(t, &ok);
    if (!ok && t.contains(locale.groupSeparator())) {
        // Qt takes "0.125" in Romanian for 125: a group separator counts only where one belongs.
        QStringView integer(t);
        for (const QString& sign : {locale.negativeSign(), locale.positiveSign()}) {
            if (integer.startsWith(sign))
                integer = integer.mid(sign.size());
        }
        const qsizetype end = integer.indexOf(locale.decimalPoint());
        const qsizetype exponent = integer.indexOf(locale.exponential(), 0, Qt::CaseInsensitive);
        integer = integer.left(end >= 0 ? end : exponent);
        if (groupedAsWritten(integer, locale.groupSeparator().front()))
            value = locale.toDouble(t, &ok);
    }
    // "inf" and "nan" are texts: the grid shows those values as the server writes them
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

ShownRange shownRange(double value) {
    if (value == 0 || !std::isfinite(value))
        return {value, value}; // no other float shows as these do
    const double inf = std::numeric_limits<double>::infinity();
    // Three steps of the 15th digit away the text differs for certain: the search starts there.
    const double step = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - (kDigits - 1));
    const double below = value - 3 * step;
    const double above = value + 3 * step;
    return {edgeOfShown(value, std::isfinite(below) ? below : -inf),
            edgeOfShown(value, std::isfinite(above) ? above : inf)};
}
