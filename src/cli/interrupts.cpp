#include "cli/interrupts.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

namespace tabuscan::cli {
namespace {

constexpr int kInterruptedStatus = 130;

std::atomic<int> g_interrupts{0};
std::atomic<bool> g_stopping{false};

} // namespace

#ifdef _WIN32

namespace {

std::function<void()>* g_onInterrupt = nullptr;

// Windows calls this on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    if (++g_interrupts > 1)
        ExitProcess(kInterruptedStatus);
    (*g_onInterrupt)();
    return TRUE;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    g_onInterrupt = &m_onInterrupt;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_onInterrupt = nullptr;
}

#else

namespace {

sigset_t Watched()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    const sigset_t signals = Watched();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_thread = std::thread([this, signals] {
        for (;;) {
            int signal = 0;
            sigwait(&signals, &signal);
            if (g_stopping)
                return;
            if (++g_interrupts > 1)
                _exit(kInterruptedStatus);
            m_onInterrupt();
        }
    });
}

InterruptWatch::~InterruptWatch()
{
    g_stopping = true;
    pthread_kill(m_thread.native_handle(), SIGINT);
    m_thread.join();
    const sigset_t signals = Watched();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

#endif

} // namespace tabuscan::cli
