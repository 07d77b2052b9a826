#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace tabuscan::cli {

// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console).
// The first calls the handler, on a thread of the watch's own, never inside a
// signal handler; the handler must not wait on anything that can hang (a
// driver), or the second could not end the process, at once, with 128 and the
// second's number.
// Make the watch before any other thread: the threads made after it inherit
// the blocked signals, so that only the watch receives them.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    std::function<void()> m_onInterrupt;
#ifndef _WIN32
    std::thread m_thread;
#endif
};

// The exit status of a run that an interrupt ended, as shells expect of a
// program the signal ends: 128 + the number of the first signal, 130 for
// SIGINT (and on Windows), 143 for SIGTERM.
int InterruptedStatus();

// The work under way that an interrupt ends: the listing of a server's
// databases, then the scan. An interrupt that comes between two ends the next
// as it begins.
class WorkUnderWay {
public:
    // Stops the work under way, if any; from the interrupt watch.
    void Interrupt() noexcept;

    // While it lives, an interrupt calls the stop it was begun with.
    class Scope {
    public:
        explicit Scope(WorkUnderWay& work) : m_work(work) {}
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkUnderWay& m_work;
    };
    // stop must return at once (it runs on the watch's thread); it is called
    // now when an interrupt has come already.
    [[nodiscard]] Scope Begin(std::function<void()> stop);

private:
    std::mutex m_mutex;
    bool m_interrupted = false;
    std::function<void()> m_stop;
};

} // namespace tabuscan::cli
