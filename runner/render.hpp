// Charts through GNU Octave: the figures a plot-script log draws, as PNG files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace runner {

// Runs the log `log` in its own directory and writes each of its figures N to
// figureN.png beside it. Throws RunnerError with Octave's message when the log fails.
std::vector<std::filesystem::path> render_figures(const std::filesystem::path& log);

// Runs an Octave script of ours in `directory` and returns what it printed; throws
// RunnerError, naming `what`, when it fails.
std::string run_octave_script(const std::filesystem::path& directory, const std::string& code,
                              const std::string& what);

// `text` as an Octave single-quoted string literal.
std::string octave_string(const std::string& text);

}  // namespace runner
