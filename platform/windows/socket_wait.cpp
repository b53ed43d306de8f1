// winsock2.h before anything that includes windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include "platform/platform.h"
#include "platform/windows/system_error.h"

namespace platform {

namespace {

int waitFor(std::intptr_t socket, SHORT events, int timeoutMilliseconds, SystemError& error) {
    WSAPOLLFD fd{};
    fd.fd = static_cast<SOCKET>(socket);
    fd.events = events;
    const int ready = ::WSAPoll(&fd, 1, timeoutMilliseconds);
    if (ready == SOCKET_ERROR) {
        // Socket calls report through WSAGetLastError(), not errno.
        error = windows::systemError(static_cast<DWORD>(::WSAGetLastError()));
        return -1;
    }
    return ready > 0 ? 1 : 0;
}

} // namespace

int waitReadable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error) {
    return waitFor(socket, POLLRDNORM, timeoutMilliseconds, error);
}

int waitWritable(std::intptr_t socket, int timeoutMilliseconds, SystemError& error) {
    return waitFor(socket, POLLWRNORM, timeoutMilliseconds, error);
}

} // namespace platform
