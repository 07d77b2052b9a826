// A TCP proxy on loopback that holds back everything it passes, in either
// direction, by half the given round trip: a link with latency, for the
// benchmark (the kernel here has no netem). Runs until killed.
//
//   delay_proxy LISTEN_PORT SERVER_PORT ROUND_TRIP_MS

#include "loopback_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tabuscan::test::Loopback;

// Chunks read from one socket, each sent to the other once its time has come.
class DelayedPipe {
public:
    // Holds the two descriptors without owning them; Link closes both once both directions have
    // finished.
    DelayedPipe(int from, int to, Clock::duration delay) : m_from(from), m_to(to), m_delay(delay) {}

    // Reads on the calling thread while a writer thread sends, so waiting on a due time never
    // holds up reading.
    void Run()
    {
        std::thread writer([this] { Write(); });
        char buffer[65536];
        for (ssize_t got; (got = recv(m_from, buffer, sizeof buffer, 0)) > 0;) {
            const std::lock_guard lock(m_mutex);
            // Each chunk is due at its arrival plus the fixed delay, so due times only grow and
            // the front of the queue is always the next to send; with a 50 ms round trip, a chunk
            // read at t=100 ms goes out at t=125 ms.
            m_chunks.push_back({Clock::now() + m_delay, std::string(buffer, static_cast<std::size_t>(got))});
            m_changed.notify_one();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
            m_changed.notify_one();
        }
        writer.join();
        // Half-closing only after the writer has drained the queue passes the end of stream on
        // without cutting off the other direction.
        shutdown(m_to, SHUT_WR);
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    void Write()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Returns only when the queue is empty and the reader has ended, so chunks still
            // queued at the end are sent first.
            m_changed.wait(lock, [&] { return !m_chunks.empty() || m_ended; });
            if (m_chunks.empty())
                return;
            Chunk chunk = std::move(m_chunks.front());
            m_chunks.pop_front();
            // Unlocking before the sleep and the send lets the reader keep queuing meanwhile.
            lock.unlock();
            std::this_thread::sleep_until(chunk.due);
            for (std::size_t sent = 0; sent < chunk.bytes.size();) {
                // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE
                // that would end the whole proxy.
                const ssize_t n = send(m_to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
            lock.lock();
        }
    }

    int m_from, m_to;
    Clock::duration m_delay;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    bool m_ended = false;
};

void Link(int client, int serverPort, Clock::duration oneWay)
{
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(serverPort);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(client);
        if (server >= 0)
            close(server);
        return;
    }
    const int on = 1;
    // Without TCP_NODELAY, Nagle's algorithm could hold small chunks back longer than the chosen
    // delay.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    DelayedPipe up(client, server, oneWay), down(server, client, oneWay);
    // One direction runs on a new thread and the other on this one; both must end before the
    // sockets close.
    std::thread upward([&] { up.Run(); });
    down.Run();
    upward.join();
    close(client);
    close(server);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: delay_proxy LISTEN_PORT SERVER_PORT ROUND_TRIP_MS\n");
        return 2;
    }
    const int listenPort = std::atoi(argv[1]), serverPort = std::atoi(argv[2]);
    // Half the round trip, in microseconds: 50 ms gives 25000 µs each way.
    const auto oneWay = std::chrono::microseconds(std::atoi(argv[3]) * 500);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    // Lets a restarted proxy bind the port again while old connections linger.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(listenPort);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 64) != 0) {
        std::perror("delay_proxy");
        return 1;
    }
    for (;;) {
        // A failed accept is skipped; each connection gets its own detached thread.
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0)
            std::thread(Link, client, serverPort, oneWay).detach();
    }
}
