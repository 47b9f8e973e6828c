// Ctrl-C ends the controller's run as the simulator would; the runner goes on to draw
// what there is and to say so, then exits as a shell expects of a program that signal
// ended (130 for a Ctrl-C). A SIGTERM or SIGHUP of the runner alone does the same, so
// that no controller runs on without it.
#pragma once

#include <functional>
#include <vector>

namespace runner {

// SIGINT, SIGTERM and SIGHUP, less those this program was started with ignored: under
// nohup a hang-up stops nothing, in a background job of a script neither does a Ctrl-C.
// Read from the dispositions the program started with, before anything changes them.
const std::vector<int>& heeded_stop_signals();

// Runs `work` with SIGINT, SIGTERM and SIGHUP setting interruptRequested (run.hpp): its
// status, or 128 + the first of them once one came; an error of the work that a signal
// cut short is thrown on as Stopped, with that status.
int with_stop_signals(const std::function<int()>& work);

}  // namespace runner
