/*
 * Follows a chain of symbolic links to the file behind it.
 */
#include "platform/platform.h"

namespace fs = std::filesystem;

fs::path platform::linkedFile(fs::path file) {
    for (int depth = 0; depth < 40; ++depth) { // a loop of links ends somewhere
        std::error_code error;
        if (!fs::is_symlink(file, error))
            break;
        const fs::path link = fs::read_symlink(file, error);
        if (error)
            break;
        // A relative target starts at the link's folder: /a/x pointing to ../b/y becomes /b/y. An
        // absolute target replaces the path.
        file = (file.parent_path() / link).lexically_normal();
    }
    return file;
}
