// What the runner tells its user on the terminal while a run or a plot works and once it
// has: the controller's own messages, the summary; the status line and one-line messages
// are terminal.hpp's.
#pragma once

#include <filesystem>
#include <string>

#include "common/terminal.hpp"
#include "run/run.hpp"

namespace runner {

// A file's path relative to here where that is shorter to read.
std::string shown(const std::filesystem::path& file);
double real_time_factor(const Summary& s);
void print_summary(const Summary& s);
// The controller's messages from one of several at work side by side: each line says
// whose.
void pass_on_named(const std::string& controller, const std::string& text);
// The status of one run (or plot) on its own.
Status status_for_one();

}  // namespace runner
