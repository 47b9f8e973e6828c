/*
 * Redraws one status line in place on standard error and wipes it before a message is printed,
 * with a mutex around each draw and wipe.
 */
#include "common/terminal.hpp"

#include <unistd.h>

#include <cstdio>

namespace runner {

StatusLine::StatusLine() : terminal_(isatty(STDERR_FILENO) != 0) {}

void StatusLine::show(const std::string& text) {
    if (!terminal_) {
        return;
    }
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "\r\033[K%s", text.substr(0, 110).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void StatusLine::clear() {
    // shown_ becomes true only on a terminal, so clearing writes no escape codes into redirected
    // output.
    std::lock_guard lock(mutex_);
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }
}

StatusLine statusLine;

void say(const std::string& message) {
    statusLine.clear();
    std::fprintf(stderr, "pucksim: %s\n", message.c_str());
}

}  // namespace runner
