// What the runner reports to its user when something fails: one line, then a non-zero
// exit status (1, or what a subclass in command_errors.hpp says).
#pragma once

#include <stdexcept>

namespace runner {

class RunnerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace runner
