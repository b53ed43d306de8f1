#pragma once

#include <cstddef>

namespace platform {

// resizePages where the system cannot move pages: a new block, the content copied over, the
// old block freed. nullptr when there is no memory (the block is then left whole).
void* resizePagesByCopy(void* block, std::size_t oldBytes, std::size_t newBytes);

} // namespace platform
