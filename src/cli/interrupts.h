#pragma once

#include <functional>
#include <thread>

namespace tabuscan::cli {

// Ctrl-C and SIGTERM (on Windows Ctrl-C, Ctrl-Break and closing the console).
// The first calls the handler, on a thread of the watch's own, never inside a
// signal handler; the handler must not wait on anything that can hang (a
// driver), or the second could not end the process, at once, with status 130.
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

} // namespace tabuscan::cli
