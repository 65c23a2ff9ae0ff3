#pragma once
// Ends the test program when a scope outlasts its time, so that a call that blocks (an open
// that waits for a FIFO's writer, a lock that is never granted) fails the run at once instead
// of hanging it until CI gives up.

#include <csignal>
#include <unistd.h>

class ScopedTestTimeout {
public:
    explicit ScopedTestTimeout(unsigned seconds) {
        std::signal(SIGALRM, [](int) {
            static const char message[] = "\ntest timed out: a call blocked\n";
            (void)!::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(124);
        });
        ::alarm(seconds);
    }
    ~ScopedTestTimeout() { ::alarm(0); }
    ScopedTestTimeout(const ScopedTestTimeout&) = delete;
    ScopedTestTimeout& operator=(const ScopedTestTimeout&) = delete;
};
