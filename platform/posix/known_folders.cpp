#include "platform/platform.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// XDG base directories only honour absolute paths; a relative value is ignored, as if unset.
fs::path absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return {};
    fs::path path(value);
    return path.is_absolute() ? path : fs::path();
}

fs::path homeFolder() {
    if (fs::path home = absoluteEnvironmentPath("HOME"); !home.empty())
        return home;
    // No usable $HOME (a service or a stripped environment): the account database still knows.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    fs::path home(found->pw_dir);
    return home.is_absolute() ? home : fs::path();
}

// The text of a shell-quoted value as user-dirs.dirs writes it: "..." with \" \\ \$ \` escapes,
// or a bare word.
std::string unquote(std::string_view value) {
    if (value.empty() || value.front() != '"')
        return std::string(value.substr(0, value.find_first_of(" \t#")));
    std::string text;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"')
            return text;
        if (c == '\\' && i + 1 < value.size() &&
            std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos)
            text += value[++i];
        else
            text += c;
    }
    return {}; // no closing quote: the shell would reject the file
}

// user-dirs.dirs allows "$HOME/relative" or an absolute path; anything else is invalid.
fs::path userDirValue(std::string_view value, const fs::path& home) {
    const std::string text = unquote(value);
    constexpr std::string_view homeVariable = "$HOME";
    if (text.compare(0, homeVariable.size(), homeVariable) == 0) {
        const std::string_view rest = std::string_view(text).substr(homeVariable.size());
        if (home.empty() || (!rest.empty() && rest.front() != '/'))
            return {};
        return rest.empty() ? home : home / fs::path(rest.substr(1));
    }
    fs::path path(text);
    return path.is_absolute() ? path : fs::path();
}

// The folder xdg-user-dir would name for key: the last valid setting in user-dirs.dirs.
fs::path userDir(std::string_view key, const fs::path& configFolder, const fs::path& home) {
    if (configFolder.empty())
        return {};
    std::ifstream in(configFolder / "user-dirs.dirs");
    fs::path result;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::string_view assignment = std::string_view(line).substr(start);
        if (assignment.size() <= key.size() || assignment.compare(0, key.size(), key) != 0 ||
            assignment[key.size()] != '=')
            continue;
        if (fs::path path = userDirValue(assignment.substr(key.size() + 1), home); !path.empty())
            result = std::move(path);
    }
    return result;
}

} // namespace

fs::path platform::roamingAppDataFolder() {
    if (fs::path config = absoluteEnvironmentPath("XDG_CONFIG_HOME"); !config.empty())
        return config;
    const fs::path home = homeFolder();
    return home.empty() ? fs::path() : home / ".config";
}

fs::path platform::documentsFolder() {
    const fs::path home = homeFolder();
    if (fs::path documents = userDir("XDG_DOCUMENTS_DIR", roamingAppDataFolder(), home); !documents.empty())
        return documents;
    return home.empty() ? fs::path() : home / "Documents";
}
