#pragma once

// The few socket calls the test servers and proxies make, on POSIX and Windows alike: Windows
// keeps them in Winsock, which must be started once, closes a socket with closesocket() and
// has no SIGPIPE to keep away.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

using SocketFd = SOCKET;
#define SHUT_RDWR SD_BOTH
#define MSG_NOSIGNAL 0

inline int closeSocket(int fd) {
    return ::closesocket(static_cast<SOCKET>(fd));
}
inline int poll(pollfd* fds, unsigned long count, int timeout) {
    return ::WSAPoll(fds, count, timeout);
}

namespace sockets_detail {
struct Started {
    Started() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
};
inline const Started started;
} // namespace sockets_detail
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using SocketFd = int;

inline int closeSocket(int fd) {
    return ::close(fd);
}
#endif
