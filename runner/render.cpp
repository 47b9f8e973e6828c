/*
 * Runs Octave on a script passed as an argument and turns its failures into RunnerErrors.
 * render_figures() builds a script that sources the log and prints each figure, and
 * run_octave_script() runs it in the log's directory. The two sides talk through text: lines
 * starting "error: " carry the failure and lines starting "wrote " name the files made.
 */
#include "render.hpp"

#include <sstream>

#include "child_process.hpp"

namespace runner {
namespace {

constexpr const char* octave = "/usr/bin/octave-cli";

// Headless: gnuplot draws, figures stay invisible, and cairo writes PNG without a display.
// Its fonts come out large for these stacked subplots, hence the small default sizes.
constexpr const char* prelude =
    "warning('off', 'all'); graphics_toolkit('gnuplot'); "
    "set(0, 'defaultfigurevisible', 'off'); "
    "set(0, 'defaultaxesfontsize', 5); set(0, 'defaulttextfontsize', 5);\n";

// Gives the last line that starts with "error: " or, without one, the first line that is not
// empty. Later lines without the prefix cannot replace a line already kept.
std::string last_lines(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (line.rfind("error: ", 0) == 0 || last.empty()) {
            last = line;
        }
    }
    return last;
}

}  // namespace

// Doubles each quote, so it's becomes 'it''s'. Backslashes need nothing, as Octave takes them
// literally in single quotes.
std::string octave_string(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

std::string run_octave_script(const std::filesystem::path& directory, const std::string& code,
                              const std::string& what) {
    // Tested first, so a missing Octave gives the advice to install it.
    if (!std::filesystem::exists(octave)) {
        throw RunnerError(std::string("cannot render ") + what + ": " + octave +
                          " is not installed (./pucksim setup installs it)");
    }
    Child child;
    child.argv = {octave,         "--no-gui", "--norc",      "--quiet",
                  "--no-history", "--eval",   prelude + code};
    child.workingDirectory = directory;
    // Captured so that the error below can quote Octave's message.
    child.err = Stream::capture;
    const auto finished = run_child(child);
    if (finished.exitStatus != 0) {
        throw RunnerError("Octave could not render " + what + ": " +
                          last_lines(finished.out + finished.err));
    }
    return finished.out;
}

std::vector<std::filesystem::path> render_figures(const std::filesystem::path& log) {
    // A bare file name has an empty parent path, which stands for the current directory.
    const auto directory =
        log.parent_path().empty() ? std::filesystem::path(".") : log.parent_path();
    if (!std::filesystem::is_regular_file(log)) {
        throw RunnerError("no log '" + log.string() + "' to plot");
    }
    // The log is sourced by its bare name because Octave runs in its directory. The catch writes
    // the "error: " prefix that last_lines() looks for, and exit(3) makes run_octave_script()
    // throw. Figures are sorted so that they are printed and listed by number.
    const std::string code =
        "try\n"
        "  source(" +
        octave_string(log.filename().string()) +
        ");\n"
        "catch failure\n"
        "  fprintf(2, 'error: %s\\n', failure.message); exit(3);\n"
        "end\n"
        "figures = sort(get(0, 'children'));\n"
        "for k = 1:numel(figures)\n"
        "  name = sprintf('figure%d.png', figures(k));\n"
        "  print(figures(k), name, '-dpngcairo', '-S1200,900');\n"
        "  printf('wrote %s\\n', name);\n"
        "end\n";
    const auto output = run_octave_script(directory, code, "the figures of '" + log.string() + "'");
    std::vector<std::filesystem::path> written;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Other lines, such as what the log itself prints, are passed over. substr(6) cuts off
        // "wrote ", so "wrote figure2.png" gives figure2.png in the log's directory.
        if (line.rfind("wrote ", 0) == 0) {
            written.push_back(directory / line.substr(6));
        }
    }
    // A log that opens no figure still ends with status 0, so it is caught here.
    if (written.empty()) {
        throw RunnerError("the log '" + log.string() + "' drew no figure");
    }
    return written;
}

}  // namespace runner
