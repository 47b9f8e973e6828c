// What the runner tells its user on the terminal while a run or a plot works and once it
// has: a passing status line, the controller's own messages, one-line messages, the
// summary.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "run.hpp"

namespace runner {

// One line of what is going on, kept on the terminal's last line and wiped before
// anything else is printed; nothing when standard error is not a terminal.
class StatusLine {
  public:
    StatusLine();
    void show(const std::string& text);
    void clear();

  private:
    bool terminal_;
    bool shown_ = false;
    std::mutex mutex_;
};

extern StatusLine statusLine;

// "pucksim: MESSAGE" on standard error, on a line of its own.
void say(const std::string& message);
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
