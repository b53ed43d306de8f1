#pragma once

#include <QString>
#include <new>
#include <stdexcept>

// The one error type the program raises itself: refusals with their fixed texts and
// failures of the data and file layers. The text is kept as UTF-8 so what() stays usable.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text)
        : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// Memory ran out: an allocation was refused, or a container was asked to grow past its most
// (a row count beyond what the system can hold). Every step that can run out (a read, a sort,
// a grouping, a filter pass, a copy, an export) leaves the grid as it was, which the text says.
inline QString outOfMemoryText() {
    return QStringLiteral("Randurile nu incap in memorie. Grila a pastrat ce arata.");
}

// What the user reads of an error: its own text, or the program's words for memory running out
// in place of the library's ("std::bad_alloc", "vector::reserve").
inline QString errorText(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return outOfMemoryText();
    return QString::fromUtf8(e.what());
}
