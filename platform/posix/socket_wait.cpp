#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace platform {

int waitReadable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error) {
    pollfd fd{static_cast<int>(socket), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, timeoutMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue; // a signal is not the server's answer
        if (ready < 0) {
            error = {errno, std::strerror(errno)};
            return -1;
        }
        return ready > 0 ? 1 : 0;
    }
}

} // namespace platform
