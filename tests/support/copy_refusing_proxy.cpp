/*
 * Relays PostgreSQL connections from a loopback port to a server on the same machine, answering
 * certain COPY requests itself. An acceptor thread starts one session thread per client, and each
 * session opens its own connection to the server. Server bytes go back unparsed, while client
 * bytes are first cut into whole messages so that a refused one can be held back. m_stopping ends
 * the acceptor and the sessions, which the destructor joins in that order.
 */
#include "tests/support/copy_refusing_proxy.h"

#include <QByteArray>

#include "tests/support/sockets.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t SslRequest = 80877103;
constexpr uint32_t GssRequest = 80877104;

// Reads a big-endian number; memcpy avoids the alignment a cast pointer would need. The caller
// ensures that four bytes exist at this offset.
uint32_t readUint32(const QByteArray& bytes, qsizetype at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + at, 4);
    return ntohl(value);
}

QByteArray message(char type, const QByteArray& body) {
    // The length counts its own four bytes but not the type byte: a one-byte body gives length 5
    // and six bytes on the wire.
    const uint32_t length = htonl(static_cast<uint32_t>(body.size() + 4));
    return QByteArray(1, type) + QByteArray(reinterpret_cast<const char*>(&length), 4) + body;
}

QByteArray refusal() {
    QByteArray fields;
    for (const char* field : {"SERROR", "VERROR", "C0A000", "MCOPY is not supported by this proxy"})
        fields += QByteArray(field) + '\0';
    // An empty field ends the error's list; the 'Z' message after it tells the client that the
    // query is over, or it would keep waiting.
    fields += '\0';
    return message('E', fields) + message('Z', QByteArray(1, 'I'));
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send() may take just part of the bytes, so the loop continues from there. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closeSocket(fd);
        return -1;
    }
    return fd;
}

// What the client sent so far, cut into whole messages: the start-up packet has no type
// byte, every later message has one.
class ClientStream {
public:
    void add(const char* data, ssize_t size) { m_pending.append(data, size); }

    // The next whole message, or an empty array while it is incomplete.
    QByteArray next() {
        const qsizetype header = m_started ? 5 : 4;
        if (m_pending.size() < header)
            return {};
        // The length excludes the type byte, so a later message with length 13 takes 14 bytes.
        const qsizetype length = readUint32(m_pending, header - 4) + (m_started ? 1 : 0);
        if (m_pending.size() < length)
            return {};
        QByteArray whole = m_pending.left(length);
        m_pending.remove(0, length);
        return whole;
    }

    bool started() const { return m_started; }
    void setStarted() { m_started = true; }

private:
    QByteArray m_pending;
    bool m_started = false;
};

} // namespace

CopyRefusingProxy::CopyRefusingProxy(int serverPort)
    : m_serverPort(serverPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::listen(m_listener, 16) == 0 &&
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        m_port = ntohs(address.sin_port);
    // Started last, because the thread uses m_listener at once.
    m_acceptor = std::thread([this] { accept(); });
}

CopyRefusingProxy::~CopyRefusingProxy() {
    m_stopping = true;
#ifdef _WIN32
    // Winsock wakes an accept() only when its socket is closed.
    closeSocket(m_listener);
    m_acceptor.join();
#else
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    closeSocket(m_listener);
#endif
    // With the acceptor joined, no session can be added any more. serve() never takes this mutex,
    // so joining under it cannot deadlock.
    const std::lock_guard lock(m_mutex);
    for (std::thread& session : m_sessions)
        session.join();
}

void CopyRefusingProxy::accept() {
    for (;;) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0 || m_stopping) {
            if (client >= 0)
                closeSocket(client);
            return;
        }
        const std::lock_guard lock(m_mutex);
        m_sessions.emplace_back([this, client] { serve(client); });
    }
}

// Passes bytes both ways until either side closes, holding back what the client asks of
// COPY.
void CopyRefusingProxy::serve(int client) {
    const int server = connectTo(m_serverPort);
    ClientStream stream;
    std::array<char, 65536> buffer{};
    bool open = server >= 0;
    while (open && !m_stopping) {
        pollfd fds[2] = {{static_cast<SocketFd>(client), POLLIN, 0},
                         {static_cast<SocketFd>(server), POLLIN, 0}};
        // The timeout brings an idle session back to the m_stopping check every 100 ms.
        if (poll(fds, 2, 100) <= 0)
            continue;
        if (fds[1].revents) {
            const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
            open = n > 0 && sendAll(client, QByteArray(buffer.data(), n));
        }
        if (open && fds[0].revents) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            open = n > 0;
            if (open)
                stream.add(buffer.data(), n);
            for (QByteArray whole = stream.next(); open && !whole.isEmpty(); whole = stream.next()) {
                if (!stream.started()) {
                    const uint32_t code = readUint32(whole, 4);
                    if (code == SslRequest || code == GssRequest) {
                        // Encryption is declined without marking the stream started, because the
                        // client's next packet again has no type byte.
                        open = sendAll(client, QByteArray(1, 'N'));
                        continue;
                    }
                    stream.setStarted();
                } else if (whole[0] == 'Q' && whole.toUpper().contains("COPY (")) {
                    // Upper-casing makes the match ignore case: "copy (select 1) to stdout" is
                    // refused, "COPY t TO STDOUT" passes.
                    ++m_refusals;
                    open = sendAll(client, refusal());
                    continue;
                }
                open = sendAll(server, whole);
            }
        }
    }
    closeSocket(client);
    if (server >= 0)
        closeSocket(server);
}
