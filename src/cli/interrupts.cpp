/*
 * Turns the first SIGINT or SIGTERM (on Windows, a console control event) into a call of the
 * watch's handler outside any signal handler. A second one ends the process at once. The
 * file-level atomics are shared by the watch and InterruptedStatus. WorkUnderWay hands an
 * interrupt to the stop of the current work, or to the next work begun.
 */
#include "cli/interrupts.h"

#include "cli/exit_status.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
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

std::atomic<int> g_interrupts{0};
// Stays 130 on Windows, where nothing sets it.
std::atomic<int> g_firstInterruptStatus{kInterrupted};
// Lets the watch thread tell the destructor's own SIGINT apart from a user's.
std::atomic<bool> g_stopping{false};

} // namespace

#ifdef _WIN32

namespace {

// The watch's handler; the mutex keeps it from going while a call is under way.
std::mutex g_handlerMutex;
std::function<void()>* g_onInterrupt = nullptr;

// Windows calls this on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    // On Windows the second event exits with 130, whatever its kind.
    if (++g_interrupts > 1)
        ExitProcess(kInterrupted);
    // Held while the handler runs, so the destructor cannot clear the pointer mid-call.
    const std::lock_guard lock(g_handlerMutex);
    if (g_onInterrupt)
        (*g_onInterrupt)();
    return TRUE;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    {
        const std::lock_guard lock(g_handlerMutex);
        // Set before the handler is installed, so the first event already finds it.
        g_onInterrupt = &m_onInterrupt;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    const std::lock_guard lock(g_handlerMutex);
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
    // Blocked before the thread starts: the thread inherits the mask, and sigwait receives only
    // blocked signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_thread = std::thread([this, signals] {
        for (;;) {
            int signal = 0;
            sigwait(&signals, &signal);
            if (g_stopping)
                return;
            // The second signal exits with 128 + its number, e.g. 143 for SIGTERM, and _exit skips
            // exit handlers.
            if (++g_interrupts > 1)
                _exit(128 + signal);
            g_firstInterruptStatus = 128 + signal;
            m_onInterrupt();
        }
    });
}

InterruptWatch::~InterruptWatch()
{
    g_stopping = true;
    // Wakes sigwait so the thread sees g_stopping and returns. The signals are unblocked only
    // after the join.
    pthread_kill(m_thread.native_handle(), SIGINT);
    m_thread.join();
    const sigset_t signals = Watched();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

#endif

int InterruptedStatus()
{
    return g_firstInterruptStatus;
}

void WorkUnderWay::Interrupt() noexcept
{
    // The stop runs under the mutex, so it must not call Interrupt or Begin. ~Scope takes the same
    // mutex, so a stop is never called after its scope has ended.
    const std::lock_guard lock(m_mutex);
    m_interrupted = true;
    if (m_stop)
        m_stop();
}

WorkUnderWay::Scope WorkUnderWay::Begin(std::function<void()> stop)
{
    const std::lock_guard lock(m_mutex);
    m_stop = std::move(stop);
    if (m_interrupted)
        m_stop();
    return Scope(*this);
}

WorkUnderWay::Scope::~Scope()
{
    const std::lock_guard lock(m_work.m_mutex);
    m_work.m_stop = nullptr;
}

} // namespace tabuscan::cli
