// Where the runner finds its programs and the files it reads besides a run's own: the
// controllers beside it in bin/, and in share/pucksim/ next to that the shipped worlds,
// the figure and page files and the chart library. The build tree has this layout (the
// build links share/pucksim/ to the sources) and so has an installed copy.
#pragma once

#include <filesystem>
#include <string_view>

namespace runner {

// The directory of the running program.
std::filesystem::path bin_dir();
// The program of `controller` in bin_dir(); throws RunnerError when the build has not made it.
std::filesystem::path controller_program(std::string_view controller);
// share/pucksim beside bin_dir().
std::filesystem::path data_dir();
// How its user starts the runner: the pucksim script of the sources a build tree's data
// directory links to, else (an install) the runner itself.
std::filesystem::path user_command();

}  // namespace runner
