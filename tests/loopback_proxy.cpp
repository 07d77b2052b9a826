/*
 * Runs a loopback TCP proxy on one background thread that polls the listener and every held link
 * in rounds of at most 10 ms. The constructor binds to port 0, records the port the system chose,
 * then starts Serve. The destructor sets m_stop under the mutex and joins; Serve closes every link
 * before it returns. SetMode, LimitForwardedConnections, Freeze and CutConnections only set fields
 * under m_mutex, and Serve copies them once per round. CutConnections then blocks on m_cutDone
 * until Serve has closed the links and cleared m_cut. Each accepted connection is closed, held
 * silent, or paired with a new connection to the server port.
 */
#include "loopback_proxy.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <stdexcept>
#include <string>

namespace tabuscan::test {
namespace {

using Socket = LoopbackProxy::Socket;

#ifdef _WIN32
using NativeSocket = SOCKET;
// On Windows, socket handles are unsigned, so the uintptr_t Socket holds INVALID_SOCKET directly.
constexpr Socket kNoSocket = INVALID_SOCKET;
int PollSockets(pollfd* sockets, std::size_t count, int milliseconds)
{
    return WSAPoll(sockets, static_cast<ULONG>(count), milliseconds);
}
void CloseSocket(Socket socket)
{
    closesocket(static_cast<NativeSocket>(socket));
}
// Winsock wants starting once per process before the first socket.
struct WinsockStarted {
    WinsockStarted()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
#else
using NativeSocket = int;
// On POSIX, -1 converts to the largest uintptr_t, so a failed socket() result cast the same way
// compares equal to kNoSocket.
constexpr Socket kNoSocket = static_cast<Socket>(-1);
int PollSockets(pollfd* sockets, std::size_t count, int milliseconds)
{
    return poll(sockets, count, milliseconds);
}
void CloseSocket(Socket socket)
{
    close(static_cast<NativeSocket>(socket));
}
// On POSIX nothing needs starting, so the static object in NewSocket does nothing.
struct WinsockStarted {};
#endif

NativeSocket Native(Socket socket)
{
    return static_cast<NativeSocket>(socket);
}

void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("LoopbackProxy: ") + what);
}

Socket NewSocket()
{
    // A function-local static is built once, thread-safely, on the first call, so the start comes
    // before the first socket() call.
    [[maybe_unused]] static const WinsockStarted started;
    const auto made = socket(AF_INET, SOCK_STREAM, 0);
    // The comparison is made in the native type, so INVALID_SOCKET or -1 is caught before the
    // conversion to Socket.
    return made == Native(kNoSocket) ? kNoSocket : static_cast<Socket>(made);
}

// Copies what is waiting on one socket to the other; false once either end is gone.
bool Pass(Socket from, Socket to)
{
    char buffer[16384];
    // recv gives 0 when the peer has closed and a negative value on error; either one ends the
    // link.
    const long got = static_cast<long>(recv(Native(from), buffer, sizeof buffer, 0));
    if (got <= 0)
        return false;
    // send may write less than asked, so the loop repeats until every received byte has gone on.
    for (long sent = 0; sent < got;) {
        const long n = static_cast<long>(send(Native(to), buffer + sent, static_cast<int>(got - sent), 0));
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void CloseLink(Socket client, Socket server)
{
    CloseSocket(client);
    // A silent link has no server socket, so only the client is closed.
    if (server != kNoSocket)
        CloseSocket(server);
}

} // namespace

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

LoopbackProxy::LoopbackProxy(Mode mode, int serverPort) : m_serverPort(serverPort), m_listener(NewSocket()), m_mode(mode)
{
    Require(m_listener != kNoSocket, "socket");
    // Port 0 lets the system pick a free port, and getsockname reads which one, so tests never
    // clash on a fixed port.
    sockaddr_in address = Loopback(0);
    Require(bind(Native(m_listener), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    Require(listen(Native(m_listener), 16) == 0, "listen");
    socklen_t length = sizeof address;
    Require(getsockname(Native(m_listener), reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    m_port = ntohs(address.sin_port);
    // The thread starts last, after the listener is listening and m_port is set.
    m_thread = std::thread([this] { Serve(); });
}

LoopbackProxy::~LoopbackProxy()
{
    {
        const std::lock_guard lock(m_mutex);
        // Serve sees m_stop within one 10 ms poll, closes every link and returns. The listener is
        // closed only after the join, so Serve never polls a closed socket.
        m_stop = true;
    }
    m_thread.join();
    CloseSocket(m_listener);
}

void LoopbackProxy::SetMode(Mode mode)
{
    const std::lock_guard lock(m_mutex);
    m_mode = mode;
}

void LoopbackProxy::LimitForwardedConnections(int connections)
{
    const std::lock_guard lock(m_mutex);
    m_forwardLimit = connections;
}

void LoopbackProxy::Freeze()
{
    const std::lock_guard lock(m_mutex);
    m_frozen = true;
}

void LoopbackProxy::CutConnections()
{
    std::unique_lock lock(m_mutex);
    m_cut = true;
    // Waits until Serve has closed the links and reset m_cut; the predicate also covers spurious
    // wakeups.
    m_cutDone.wait(lock, [&] { return !m_cut; });
}

void LoopbackProxy::Serve()
{
    for (;;) {
        bool frozen;
        {
            const std::lock_guard lock(m_mutex);
            frozen = m_frozen;
        }
        // A silent link, or a frozen proxy, waits for nothing but the end of the link.
        const short traffic = frozen ? 0 : POLLIN;
        std::vector<pollfd> watched = {{Native(m_listener), POLLIN, 0}};
        for (const Link& link : m_links) {
            // A silent link's client is polled with no events, so its data is never read and only
            // a hangup or error closes it.
            watched.push_back({Native(link.client), static_cast<short>(link.server != kNoSocket ? traffic : 0), 0});
            if (link.server != kNoSocket)
                watched.push_back({Native(link.server), traffic, 0});
        }
        // Short waits: commands are looked at between them.
        PollSockets(watched.data(), watched.size(), 10);

        Mode mode;
        int forwardLimit;
        {
            const std::lock_guard lock(m_mutex);
            // A cut and a stop both close every link. A cut then goes on serving; a stop returns
            // after waking any CutConnections caller.
            if (m_cut || m_stop) {
                for (const Link& link : m_links)
                    CloseLink(link.client, link.server);
                m_links.clear();
                m_cut = false;
                m_cutDone.notify_all();
                if (m_stop)
                    return;
                continue;
            }
            // Copied under the lock, so the rest of the round uses one mode and one limit.
            mode = m_mode;
            forwardLimit = m_forwardLimit;
        }

        // Traffic first, by the links polled above; new links join afterwards.
        std::vector<Link> kept;
        // watched[0] is the listener. The entries after it follow m_links in order, one for a
        // silent link and two for a forwarded one, so at must step the same way the list was
        // built.
        std::size_t at = 1;
        for (const Link& link : m_links) {
            const pollfd& client = watched[at++];
            bool open = !(client.revents & (POLLHUP | POLLERR));
            if (link.server != kNoSocket) {
                const pollfd& server = watched[at++];
                if (open && (client.revents & POLLIN))
                    open = Pass(link.client, link.server);
                if (open && (server.revents & POLLIN))
                    open = Pass(link.server, link.client);
                if (open && (server.revents & (POLLHUP | POLLERR)))
                    open = false;
            }
            if (open)
                kept.push_back(link);
            else
                CloseLink(link.client, link.server);
        }
        // Links accepted below join only after this step; they have no entries in this round's
        // watched list.
        m_links = std::move(kept);

        if (watched[0].revents & POLLIN) {
            const auto accepted = accept(Native(m_listener), nullptr, nullptr);
            // A failed accept skips the rest of the round.
            if (accepted == Native(kNoSocket))
                continue;
            const auto client = static_cast<Socket>(accepted);
            ++m_accepted;
            // With a limit of 2, the first two connections forwarded pass; a third accepted in
            // Forward mode is closed at once. The default of -1 means no limit. m_forwarded counts
            // only successful connects.
            if (mode == Mode::Forward && forwardLimit >= 0 && m_forwarded >= forwardLimit)
                mode = Mode::CloseAtOnce;
            if (mode == Mode::CloseAtOnce) {
                CloseSocket(client);
            } else if (mode == Mode::Silent) {
                m_links.push_back({client, kNoSocket});
            } else {
                const Socket server = NewSocket();
                const sockaddr_in address = Loopback(m_serverPort);
                // If the server cannot be reached, the client is closed at once, and CloseLink
                // also closes the server socket if one was made; nothing is counted as forwarded.
                if (server != kNoSocket && connect(Native(server), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                    m_links.push_back({client, server});
                    ++m_forwarded;
                }
                else
                    CloseLink(client, server);
            }
        }
    }
}

} // namespace tabuscan::test
