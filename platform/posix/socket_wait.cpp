#include "platform/platform.h"

#include <cerrno>
#include <poll.h>

namespace platform {

int waitReadable(std::intptr_t socket, int timeoutMilliseconds)
{
    pollfd fd{static_cast<int>(socket), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, timeoutMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue; // a signal is not the server's answer
        return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
    }
}

} // namespace platform
