#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// A float as the lists show it: 15 significant digits, in fixed notation while the exponent
// runs from -5 to 14 and in scientific notation beyond it ("1E308", "4.94065645841247E-324"),
// trailing zeros dropped, with the locale's decimal separator and minus sign and no group
// separator. NaN and the infinities read as the server writes them ("NaN", "Infinity",
// "-Infinity").
QString floatText(double value, const QLocale& locale);

// The number a text typed in the locale stands for: its decimal separator read as decimal, a
// group separator only where the locale would write one ("1.234" in Romanian, but not
// "0.125" or "01.234"), an exponent allowed. Nothing for a text that is no finite number there.
std::optional<double> readNumber(const QString& text, const QLocale& locale);

// The floats that show as value does, from the lowest to the highest: a filter on the shown
// text keeps all of them (0.1 + 0.2 shows "0,3" as 0.3 does).
struct ShownRange {
    double low = 0;
    double high = 0;
};
ShownRange shownRange(double value);
