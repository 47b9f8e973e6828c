// How a command ends other than well, besides a RunnerError (one line, status 1).
#pragma once

#include <string>

#include "common/runner_error.hpp"

namespace runner {

// A mistake in how the runner was called, found before anything is written: one line,
// status 2.
class UsageError : public RunnerError {
  public:
    using RunnerError::RunnerError;
};

// Work that a stop signal ended: one line, and the status a shell expects of it.
class Stopped : public RunnerError {
  public:
    Stopped(const std::string& what, int status) : RunnerError(what), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

}  // namespace runner
