// The stop signal caught (SIGINT or SIGTERM), 0 before one. The Controller library's
// handler sets it; long work reads it to end early: the loading of a run, and the basic
// steps of a long control step.
#pragma once

#include <csignal>

namespace pucksim {

inline volatile std::sig_atomic_t stopSignal = 0;

// Thrown while a run is being loaded once a stop signal has come: the program then
// ends before its first step, with nothing written.
struct StoppedWhileLoading {};

inline void stop_if_asked() {
    if (stopSignal != 0) {
        throw StoppedWhileLoading{};
    }
}

}  // namespace pucksim
