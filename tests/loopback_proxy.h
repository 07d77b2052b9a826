#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tabuscan::test {

// A TCP listener on loopback that stands between a client and a server port,
// to stage what a network does to a connection: it forwards, it cuts every
// connection, it accepts and then never answers, or it closes each connection
// as soon as it is made. POSIX sockets.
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
    // Closes every connection held now, as a server going away would.
    void CutConnections();

private:
    struct Link {
        int client;
        int server; // -1 while silent
    };
    void Serve();
    void Wake();

    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    Mode m_mode;
    bool m_cut = false;
    bool m_stop = false;
    std::vector<Link> m_links; // only the serving thread touches it
    std::thread m_thread;
};

} // namespace tabuscan::test
