#include "loopback_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tabuscan::test {
namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("LoopbackProxy: ") + what);
}

// Copies what is waiting on one socket to the other; false once either end is gone.
bool Pass(int from, int to)
{
    char buffer[16384];
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void CloseLink(int client, int server)
{
    close(client);
    if (server >= 0)
        close(server);
}

} // namespace

LoopbackProxy::LoopbackProxy(Mode mode, int serverPort) : m_serverPort(serverPort), m_mode(mode)
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    Require(m_listener >= 0, "socket");
    sockaddr_in address = Loopback(0);
    Require(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    Require(listen(m_listener, 16) == 0, "listen");
    socklen_t length = sizeof address;
    Require(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    m_port = ntohs(address.sin_port);
    Require(pipe(m_wake) == 0, "pipe");
    m_thread = std::thread([this] { Serve(); });
}

LoopbackProxy::~LoopbackProxy()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

void LoopbackProxy::SetMode(Mode mode)
{
    const std::lock_guard lock(m_mutex);
    m_mode = mode;
}

void LoopbackProxy::CutConnections()
{
    {
        const std::lock_guard lock(m_mutex);
        m_cut = true;
    }
    Wake();
}

void LoopbackProxy::Wake()
{
    const char byte = 0;
    Require(write(m_wake[1], &byte, 1) == 1, "wake");
}

void LoopbackProxy::Serve()
{
    for (;;) {
        std::vector<pollfd> watched = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (const Link& link : m_links) {
            watched.push_back({link.client, static_cast<short>(link.server >= 0 ? POLLIN : 0), 0});
            if (link.server >= 0)
                watched.push_back({link.server, POLLIN, 0});
        }
        poll(watched.data(), watched.size(), -1);

        Mode mode;
        {
            const std::lock_guard lock(m_mutex);
            if (watched[1].revents) {
                char bytes[64];
                (void)!read(m_wake[0], bytes, sizeof bytes);
            }
            if (m_cut || m_stop) {
                for (const Link& link : m_links)
                    CloseLink(link.client, link.server);
                m_links.clear();
                m_cut = false;
                if (m_stop)
                    return;
                continue;
            }
            mode = m_mode;
        }

        // Traffic first, by the links polled above; new links join afterwards.
        std::vector<Link> kept;
        std::size_t at = 2;
        for (const Link& link : m_links) {
            const pollfd& client = watched[at++];
            bool open = !(client.revents & (POLLHUP | POLLERR));
            if (link.server >= 0) {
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
        m_links = std::move(kept);

        if (watched[0].revents & POLLIN) {
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_accepted;
            if (mode == Mode::CloseAtOnce) {
                close(client);
            } else if (mode == Mode::Silent) {
                m_links.push_back({client, -1});
            } else {
                const int server = socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in address = Loopback(m_serverPort);
                if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    m_links.push_back({client, server});
                else
                    CloseLink(client, server);
            }
        }
    }
}

} // namespace tabuscan::test
