// A malformed file or environment value, found before the first control step.
#pragma once

#include <stdexcept>
#include <string>

namespace pucksim {

// The message names the file (or variable), the line and what was expected; the
// runtime prints it once and ends the program with status 2.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pucksim
