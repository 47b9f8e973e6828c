/*
 * Draws a run's pictures by handing one generated program to an Octave child process and reading
 * back its standard output. Lines there carry the results: "drawing FILE" announces a picture and
 * "log-error TEXT" says why the log failed. render() reads them twice, live to report progress and
 * again after the exit to build its result.
 */
#include "draw/render.hpp"

#include <sstream>

#include "common/child_process.hpp"
#include "common/installed_files.hpp"
#include "common/log_script.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr const char* octave = "/usr/bin/octave-cli";

fs::path figures_script() {
    return data_dir() / "figures.m";
}

std::string units_struct() {
    std::string code = "struct(";
    bool first = true;
    for (const auto& [name, unit] : column_units()) {
        code += (first ? "" : ", ") + octave_string(name) + ", " + octave_string(unit);
        first = false;
    }
    return code + ")";
}

// The session: the log's figures, then the arena; what went wrong is said on standard
// output, in order, so one failure does not hide the other picture.
std::string session_code(const RenderJob& job) {
    // A session ended by a signal would leave octave-workspace in the run's directory.
    std::string code =
        "crash_dumps_octave_core(false); sighup_dumps_octave_core(false); "
        "sigterm_dumps_octave_core(false);\n"
        "warning('off', 'all'); global pucksim_units; pucksim_units = " +
        units_struct() + ";\nsource(" + octave_string(figures_script().string()) + ");\n";
    if (!job.log.empty()) {
        // An error in the log is caught and printed, so the session goes on to the arena. `close
        // all` then removes the log's figures: the arena script draws into figure 1 with hold on
        // and would otherwise add to the log's own.
        code += "try\n  pucksim_source(" + octave_string(job.log) +
                ");\n  pucksim_print_all('figure%d.png');\n"
                "catch failure\n  printf('log-error %s\\n', failure.message);\nend\n"
                "close all;\n";
    }
    if (!job.arenaScript.empty()) {
        code += "try\n  source(" + octave_string(job.arenaScript) +
                ");\ncatch failure\n  printf('arena-error %s\\n', failure.message);\nend\n";
    }
    return code + "pucksim_finish();\n";
}

std::string last_line(const std::string& text) {
    std::istringstream lines(text);
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

}  // namespace

std::string octave_string(const std::string& text) {
    // A line end cannot stand in a quoted string: such bytes are joined on as char(N).
    bool joined = false;
    // A quote is doubled and a control byte leaves the literal: it's becomes 'it''s', and a, line
    // feed, b becomes ['a', char(10), 'b'], where the brackets join the pieces into one value.
    // Backslashes stay as they are, since Octave takes them literally in single quotes.
    std::string quoted = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            quoted += "', char(" + std::to_string(byte) + "), '";
            joined = true;
            continue;
        }
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    quoted += "'";
    return joined ? "[" + quoted + "]" : quoted;
}

Rendered render(const RenderJob& job, const std::function<void(const std::string&)>& drawing) {
    if (!fs::exists(octave)) {
        throw RunnerError(std::string("cannot draw the pictures: ") + octave +
                          " is not installed (./pucksim setup installs it)");
    }
    Child child;
    child.argv = {octave,         "--no-gui", "--norc",         "--quiet",
                  "--no-history", "--eval",   session_code(job)};
    // The script names its files relative to this directory, and the figures are printed into it.
    child.workingDirectory = job.directory;
    child.err = Stream::capture;
    // Offset just past the last complete line handled. It outlives each call, so a line that
    // arrives in pieces waits for its end; after "drawing figure1.png" and its line feed it is 20.
    std::size_t told = 0;
    const auto finished = run_child(child, [&](const Progress& p) {
        // Each complete "drawing FILE" line, once.
        for (auto end = p.sofar.out.find('\n', told); end != std::string::npos;
             end = p.sofar.out.find('\n', told)) {
            const std::string line = p.sofar.out.substr(told, end - told);
            told = end + 1;
            if (drawing && line.starts_with("drawing ")) {
                drawing(line.substr(8));
            }
        }
    });
    if (finished.exitStatus != 0) {
        throw RunnerError("Octave could not draw the pictures: " +
                          last_line(finished.err.empty() ? finished.out : finished.err));
    }
    Rendered rendered;
    std::istringstream lines(finished.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("drawing ")) {
            // The line comes when a picture is begun, so it counts only if its file exists.
            const fs::path picture = job.directory / line.substr(8);
            if (picture.filename() == "arena.png") {
                rendered.arena = fs::exists(picture);
            } else if (fs::exists(picture)) {
                rendered.figures.push_back(picture);
            }
        } else if (line.starts_with("log-error ")) {
            rendered.logError = line.substr(10);
            // A log that failed part way counts as having drawn nothing, even if figures were
            // already listed.
            rendered.figures.clear();
        }
    }
    // A log that ends without an error but leaves no picture is reported too; with no log asked
    // for, an empty list is normal.
    if (rendered.logError.empty() && !job.log.empty() && rendered.figures.empty()) {
        rendered.logError = "it drew no figure";
    }
    return rendered;
}

}  // namespace runner
