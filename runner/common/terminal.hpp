// The runner's standard error: one passing line of what is going on, kept on a
// terminal's last line, and the one-line messages that wipe it first.
#pragma once

#include <mutex>
#include <string>

namespace runner {

// Nothing is shown when standard error is not a terminal.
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

}  // namespace runner
