/*
 * Moves the sign-in document's bytes between disk and memory through the platform layer and turns
 * a system error into an AppError whose message shows the path in absolute, native form.
 */
#include "signin/login_store_file.h"

#include "data/app_error.h"
#include "data/file_paths.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <string>
#include <string_view>

namespace {

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString reason(const platform::SystemError& error) {
    return QString::fromStdString(error.message);
}

[[noreturn]] void cannotOpen(const QString& path, const platform::SystemError& error) {
    // The two-argument form fills both places in one pass, so a path that itself contains %2 is
    // not altered by the reason.
    throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(shownPath(path), reason(error)));
}

[[noreturn]] void cannotCreate(const QString& path, const platform::SystemError& error) {
    throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(shownPath(path), reason(error)));
}

} // namespace

QByteArray readLoginStoreFile(const QString& path, qsizetype maxBytes) {
    std::string bytes;
    // One is added after the cast to an unsigned type, so even the largest maxBytes cannot
    // overflow a signed sum.
    if (const platform::SystemError error =
            platform::readFileShared(toPath(path), static_cast<std::size_t>(maxBytes) + 1, bytes))
        cannotOpen(path, error);
    return QByteArray::fromStdString(bytes);
}

void writeLoginStoreFile(const QString& path, const QByteArray& bytes) {
    // The explicit length keeps zero bytes in the data from ending the view.
    const std::string_view data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (const platform::SystemError error = platform::replaceFileContents(toPath(path), data))
        cannotCreate(path, error);
}
