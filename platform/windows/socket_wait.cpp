#include "platform/platform.h"

#include <winsock2.h>

namespace platform {

int waitReadable(std::intptr_t socket, int timeoutMilliseconds)
{
    WSAPOLLFD fd{};
    fd.fd = static_cast<SOCKET>(socket);
    fd.events = POLLRDNORM;
    const int ready = ::WSAPoll(&fd, 1, timeoutMilliseconds);
    return ready == SOCKET_ERROR ? -1 : (ready > 0 ? 1 : 0);
}

} // namespace platform
