// The runner's commands on its one command line: each file command_NAME.cpp sets up one
// (its options, and what it does once they are read) as a subcommand of `app`.
#pragma once

#include <CLI/CLI.hpp>

namespace runner {

// A file or folder given as an empty word is a mistake of the command line, not a path.
inline const CLI::Validator nameGiven(
    [](std::string& value) {
        return value.empty() ? std::string("expected a file or folder name, found an empty one")
                             : std::string();
    },
    "", "a name");

void setup_run(CLI::App& app);
void setup_plot(CLI::App& app);
void setup_list(CLI::App& app);
void setup_sweep(CLI::App& app);  // and its merge
void setup_compare(CLI::App& app);

// Ends a command's callback with `status`: CLI11 carries one other than 0 out of parse.
inline void finish(int status) {
    if (status != 0) {
        throw CLI::RuntimeError(status);
    }
}

}  // namespace runner
