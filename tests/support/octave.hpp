// Runs a plot-script log in GNU Octave, its real consumer, without a display.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace testing_support {

// Runs `code` with octave-cli in `directory`, figures invisible and warnings off.
ProgramResult run_octave(const std::filesystem::path& directory, const std::string& code);

struct LogShape {
    bool ran = false;   // the script ran without error
    std::string error;  // what Octave said when it did not
    long rows = -1;     // of the data matrix
    long columns = -1;
    std::vector<long> lengths;  // numel of each variable asked for; -1 where undefined
};

// Runs `log` (a file in `directory`) and reports the size of its matrix `matrix`
// and the length of each of `variables`.
LogShape run_log(const std::filesystem::path& directory, const std::string& log,
                 const std::string& matrix, const std::vector<std::string>& variables);

}  // namespace testing_support
