#pragma once

#include <QString>
#include <stdexcept>

// The one error type the program raises itself: refusals with their fixed texts and
// failures of the data and file layers. The text is kept as UTF-8 so what() stays usable.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text)
        : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
