// A sweep's stop signals (heeded_stop_signals()): held blocked in every thread and
// looked at, never taken, while the sweep runs. A run under way when one comes may have
// been cut short by it (a terminal's Ctrl-C reaches the controllers too), and the kernel
// makes the signal pending here before such a run can have ended: so a run whose end is
// seen while none is pending ran whole, and its row can be kept.
#pragma once

#include <signal.h>

#include <string_view>

namespace runner {

class SweepSignals {
  public:
    // Blocks them in the calling thread; threads it starts afterwards inherit that.
    SweepSignals();
    ~SweepSignals();
    SweepSignals(const SweepSignals&) = delete;
    SweepSignals& operator=(const SweepSignals&) = delete;

    // Readable once one is pending, to wait on with poll().
    int fd() const { return fd_; }
    // The first pending, 0 while none is.
    int pending() const;
    // For tests: where PUCKSIM_TEST_STOP names `point`, a SIGINT is sent to this process
    // here, as if it came from a terminal at that moment, so that a stop at each moment
    // can be tested without waiting for it.
    static void stop_here_for_tests(std::string_view point);

  private:
    sigset_t set_{};
    sigset_t before_{};
    int fd_ = -1;
};

}  // namespace runner
