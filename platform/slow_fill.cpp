#include "platform/slow_fill.h"

#include "platform/platform.h"

#include <algorithm>
#include <utility>

namespace {

// Small enough that a Cancel is seen within a second on a slow (network) folder.
constexpr std::size_t usualBlockBytes = std::size_t{256} << 10;

platform::detail::FillPace& pace() {
    static platform::detail::FillPace value{usualBlockBytes, {}};
    return value;
}

} // namespace

const platform::detail::FillPace& platform::detail::fillPace() {
    return pace();
}

void platform::slowFillForTests(std::size_t blockBytes, std::function<void()> pause) {
    if (pause)
        pace() = {std::max<std::size_t>(blockBytes, 1), std::move(pause)};
    else
        pace() = {usualBlockBytes, {}};
}
