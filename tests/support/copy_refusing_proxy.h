#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A proxy in front of the server that does not offer COPY, as some proxies and poolers do
// not: a simple-protocol message that asks for one is answered with "feature not
// supported" and never reaches the server; everything else passes as it stands. It declines
// TLS, so that it can read what the client sends.
class CopyRefusingProxy {
public:
    explicit CopyRefusingProxy(int serverPort);
    ~CopyRefusingProxy();
    CopyRefusingProxy(const CopyRefusingProxy&) = delete;
    CopyRefusingProxy& operator=(const CopyRefusingProxy&) = delete;

    int port() const { return m_port; }
    // Messages answered with the refusal so far.
    int refusals() const { return m_refusals.load(); }

private:
    void accept();
    void serve(int client);

    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_refusals{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_sessions;
};
