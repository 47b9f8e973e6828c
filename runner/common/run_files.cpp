/*
 * Loads what a run left behind. The track comes first and must hold at least one point; the log
 * and trace follow as asked. traced then picks single numbers out of the trace lines.
 */
#include "run_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "runner_error.hpp"

namespace runner {

namespace fs = std::filesystem;

Trace read_trace(const fs::path& path) {
    std::ifstream in(path);
    Trace trace;
    trace.missing = !in;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    // One empty line anywhere switches the whole trace to the spaced reading: the lines "a", "",
    // "b", "c" give the step "b", with "a" and "c" in `other`.
    const bool spaced = std::find(lines.begin(), lines.end(), "") != lines.end();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            continue;
        }
        const bool step = !spaced || (i > 0 && lines[i - 1].empty());
        (step ? trace.steps : trace.other).push_back(lines[i]);
    }
    return trace;
}

std::optional<double> traced(const std::string& line, std::string_view name) {
    const auto at = line.find(std::string(name) + " = ");
    if (at == std::string::npos || (at != 0 && line[at - 1] != ' ')) {
        return std::nullopt;
    }
    // The 3 skips " = "; strtod stops at the first character that cannot belong to the number, and
    // gives 0 if there is none.
    return std::strtod(line.c_str() + at + name.size() + 3, nullptr);
}

RunFiles read_run_files(const Experiment& e, const fs::path& directory, FilesRead read) {
    RunFiles files;
    files.track = read_track(directory / "track.csv");
    if (files.track.points.empty()) {
        throw RunnerError("the track '" + (directory / "track.csv").string() + "' has no pose");
    }
    if (read.log) {
        const fs::path log = directory / std::string(e.log);
        if (!fs::exists(log)) {
            throw RunnerError("the run left no log '" + log.string() + "'");
        }
        files.log = read_log_script(log);
    }
    if (read.trace) {
        files.trace = read_trace(directory / "trace.txt");
    }
    return files;
}

}  // namespace runner
