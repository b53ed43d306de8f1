/*
 * Waits with poll until one socket can be read or written; both directions share a loop that gives
 * 1 when ready, 0 on timeout and -1 with error filled in.
 */
#include "platform/platform.h"

#include <cerrno>
#include <poll.h>
#include <system_error>

namespace platform {

namespace {

int waitFor(std::intptr_t socket, short events, int timeoutMilliseconds, SystemError& error) {
    pollfd fd{static_cast<int>(socket), events, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, timeoutMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue; // a signal is not the server's answer
        if (ready < 0) {
            error = {errno, std::system_category().message(errno)}; // strerror is not thread-safe
            return -1;
        }
        // A hang-up or socket error also makes poll return above 0, so 1 does not promise that the
        // next read or write succeeds.
        return ready > 0 ? 1 : 0;
    }
}

} // namespace

int waitReadable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error) {
    return waitFor(socket, POLLIN, timeoutMilliseconds, error);
}

int waitWritable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error) {
    return waitFor(socket, POLLOUT, timeoutMilliseconds, error);
}

} // namespace platform
