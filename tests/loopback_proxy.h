#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct sockaddr_in;

namespace tabuscan::test {

// 127.0.0.1 at the port (the caller includes the socket headers).
sockaddr_in Loopback(int port);

// A TCP listener on loopback that stands between a client and a server port,
// to stage what a network does to a connection: it forwards, it cuts every
// connection, it accepts and then never answers, or it closes each connection
// as soon as it is made.
class LoopbackProxy {
public:
    enum class Mode {
        Forward,    // to the server port, both ways
        Silent,     // accept, never write
        CloseAtOnce // accept, close
    };

    // Listens on a free loopback port; Forward needs the server port.
    explicit LoopbackProxy(Mode mode, int serverPort = 0);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int Port() const { return m_port; }
    // Connections accepted so far.
    int Accepted() const { return m_accepted; }
    // Applies to the connections accepted from now on.
    void SetMode(Mode mode);
    // Forwards no more than this many connections in all; closes the later
    // ones as soon as they are made.
    void LimitForwardedConnections(int connections);
    // Closes every connection held now, as a server going away would; returns
    // once they are closed.
    void CutConnections();
    // Passes nothing on any connection from now on, held or new, as a network
    // that goes silent.
    void Freeze();

    using Socket = std::uintptr_t; // a file descriptor, or a Windows SOCKET

private:
    struct Link {
        Socket client;
        Socket server; // none while silent
    };
    void Serve();

    int m_serverPort;
    Socket m_listener;
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::condition_variable m_cutDone;
    Mode m_mode;
    int m_forwardLimit = -1;
    int m_forwarded = 0; // only the serving thread touches it
    bool m_cut = false;
    bool m_frozen = false;
    bool m_stop = false;
    std::vector<Link> m_links; // only the serving thread touches it
    std::thread m_thread;
};

} // namespace tabuscan::test
