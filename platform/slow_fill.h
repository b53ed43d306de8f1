#pragma once

#include <cstddef>
#include <functional>

namespace platform::detail {

// How HeldFile::fillFrom paces its copy: blocks of this size, and what runs before each is
// written (nothing outside tests; see slowFillForTests).
struct FillPace {
    std::size_t blockBytes;
    std::function<void()> pause;
};

const FillPace& fillPace();

} // namespace platform::detail
