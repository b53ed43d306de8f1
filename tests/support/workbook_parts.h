#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One part of a written .xlsx (a zip archive), as its bytes: "xl/worksheets/sheet1.xml",
// "xl/styles.xml"...; std::nullopt when the archive or the part cannot be read whole.
std::optional<QByteArray> readWorkbookPart(const QString& xlsx, const char* part);
