#include "sweep/sweep_signals.hpp"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/child_process.hpp"
#include "run/stop_signals.hpp"

namespace runner {

SweepSignals::SweepSignals() {
    sigemptyset(&set_);
    for (const int signal : heeded_stop_signals()) {
        sigaddset(&set_, signal);
    }
    pthread_sigmask(SIG_BLOCK, &set_, &before_);
    fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        throw RunnerError(std::string("cannot watch for stop signals: ") + std::strerror(error));
    }
}

SweepSignals::~SweepSignals() {
    // One that came stays blocked: the sweep has said how it stopped and exits with its
    // status, which the signal's default action would take from it.
    if (pending() == 0) {
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    ::close(fd_);
}

int SweepSignals::pending() const {
    sigset_t now;
    sigpending(&now);
    for (const int signal : heeded_stop_signals()) {
        if (sigismember(&now, signal) == 1) {
            return signal;
        }
    }
    return 0;
}

void SweepSignals::stop_here_for_tests(std::string_view point) {
    const char* asked = std::getenv("PUCKSIM_TEST_STOP");
    if (asked != nullptr && point == asked) {
        ::kill(::getpid(), SIGINT);
    }
}

}  // namespace runner
