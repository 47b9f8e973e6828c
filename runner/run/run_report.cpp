/*
 * Prints a finished run's Summary as aligned lines on standard output and passes a controller's
 * own messages on to standard error while it works. Both share statusLine with the progress
 * display, so it is cleared before other text goes out and a half-drawn status never mixes with a
 * message. A Status bundles the two callbacks a run reports through: one for progress, one for
 * messages. pass_on_named labels the lines first and then takes the same way out as a single run's
 * messages.
 */
#include "run/run_report.hpp"

#include <algorithm>
#include <cstdio>

#include "common/text.hpp"
#include "measures/measures.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// The controller's own messages, as it wrote them.
void pass_on(const std::string&, const std::string& text) {
    statusLine.clear();
    std::fputs(text.c_str(), stderr);
}

}  // namespace

// An empty result means there is no relative form; that, and anything reached through two or more
// parents, falls back to the path as given. From /a/b/c, /a/b/x.csv is shown as ../x.csv, while
// /a/x.csv would be ../../x.csv and stays as it is.
std::string shown(const fs::path& file) {
    const auto relative = fs::relative(file);
    return relative.empty() || relative.string().starts_with("../../") ? file.string()
                                                                       : relative.string();
}

// Simulated seconds per second of wall time: 60 s simulated in 0.5 s gives 120. A wall time of 0
// gives 0 instead of a division by zero.
double real_time_factor(const Summary& s) {
    return s.wall > 0 ? s.simulated / s.wall : 0.0;
}

void print_summary(const Summary& s) {
    statusLine.clear();
    if (!s.controller.empty()) {
        std::printf("controller       %s\n", s.controller.c_str());
    }
    if (!s.world.empty()) {
        std::printf("world            %s\n", s.world.c_str());
    }
    if (!s.notModelled.empty()) {
        std::printf("not modelled     %s\n", not_modelled_line(s).c_str());
    }
    if (s.seed) {
        std::printf("seed             %lld\n", *s.seed);
    }
    std::printf("simulated time   %s\n", simulated_text(s).c_str());
    std::printf("control steps    %s\n", steps_text(s).c_str());
    if (s.wall > 0) {
        std::printf("wall time        %s s\n", fixed(s.wall, 3).c_str());
        std::printf("real-time factor %s x\n", fixed(real_time_factor(s), 0).c_str());
    }
    if (!s.stop.empty()) {
        std::printf("stop             %s\n", s.stop.c_str());
    }
    // An odometry run's stop line says what it came to; the others' measures say it here.
    if (const Experiment* e =
            s.experiment != nullptr ? s.experiment : find_experiment(s.controller);
        e != nullptr && !e->stops_itself() && !s.measures.empty()) {
        std::printf("measured         %s\n", summary_measures(*e, s.measures, s.whyNone).c_str());
    }
    if (!s.repeat.empty()) {
        std::printf("repeat           %s\n", s.repeat.c_str());
    }
    std::printf("files\n");
    for (const auto& file : s.files) {
        std::printf("  %s\n", shown(file).c_str());
    }
    if (!s.leftovers.empty()) {
        std::printf("left from an earlier run (this run did not make them)\n");
        for (const auto& file : s.leftovers) {
            std::printf("  %s\n", shown(file).c_str());
        }
    }
    // Matched by the exact path, so the hint appears only when the run lists its page among its
    // files.
    const auto page = std::find(s.files.begin(), s.files.end(), s.directory / "index.html");
    if (page != s.files.end()) {
        std::printf("open %s in a browser to see the run\n", shown(*page).c_str());
    }
    for (const auto& problem : s.problems) {
        say(problem);
    }
}

// A final newline adds no empty line, and a last line without one is given one: "a\nb" from
// controller c becomes "c: a\nc: b\n".
void pass_on_named(const std::string& controller, const std::string& text) {
    std::string named;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = std::min(text.find('\n', at), text.size());
        named += controller + ": " + text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    pass_on(controller, named);
}

Status status_for_one() {
    return {[](const std::string& controller, const std::string& what) {
                statusLine.show(controller + ": " + what);
            },
            pass_on};
}

}  // namespace runner
