/*
 * Copies one named entry out of a zip archive through libzip, closing the entry and the archive on
 * each path that opened them.
 */
#include "tests/support/workbook_parts.h"

#include <QFile>

#include <zip.h>

std::optional<QByteArray> readWorkbookPart(const QString& xlsx, const char* part) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    zip_stat_t stat;
    if (zip_stat(archive, part, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen(archive, part, 0)) {
            QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
            // A short or failed read leaves bytes empty, so the caller gets std::nullopt, not a
            // partial part.
            if (zip_fread(file, data.data(), stat.size) == static_cast<zip_int64_t>(stat.size))
                bytes = data;
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return bytes;
}
