#pragma once

#include <QString>

#include <filesystem>

// Between Qt's texts and the platform layer's paths, through UTF-16 on both sides, so that no
// locale decides how a name with a Romanian letter is spelled on the way.
inline std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

inline QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}
