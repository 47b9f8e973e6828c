/*
 * Lets a piece of work be stopped by SIGINT, SIGTERM or SIGHUP: a handler raises a flag for the
 * work to see, and the first signal becomes the exit status once the work returns or throws. Which
 * signals to heed is settled once and kept, since installing the handlers would overwrite the
 * dispositions it is read from.
 */
#include "run/stop_signals.hpp"

#include <signal.h>

#include "common/command_errors.hpp"
#include "run/run.hpp"

namespace runner {
namespace {

volatile sig_atomic_t stopSignal = 0;

void on_stop_signal(int signal) {
    // The first signal wins: a Ctrl-C followed by a SIGTERM still ends in 128 + 2 = 130.
    if (stopSignal == 0) {
        stopSignal = signal;
    }
    interruptRequested = true;
}

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal : heeded_stop_signals()) {
        sigaction(signal, &action, nullptr);
    }
}

int stopped_status() {
    return 128 + (stopSignal != 0 ? stopSignal : SIGINT);
}

}  // namespace

const std::vector<int>& heeded_stop_signals() {
    static const std::vector<int> heeded = [] {
        std::vector<int> signals;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_IGN) {
                signals.push_back(signal);
            }
        }
        return signals;
    }();
    return heeded;
}

int with_stop_signals(const std::function<int()>& work) {
    catch_stop_signals();
    try {
        const int status = work();
        return interruptRequested ? stopped_status() : status;
    } catch (const UsageError&) {
        // A usage error passes through unchanged, even when a signal came as well.
        throw;
    } catch (const std::exception& error) {
        if (interruptRequested) {
            throw Stopped(error.what(), stopped_status());
        }
        throw;
    }
}

}  // namespace runner
