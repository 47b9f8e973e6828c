/*
 * Words a Summary's figures for display without changing it; a non-empty timesFromLog makes both
 * the time and the step text name that log as their source.
 */
#include "measures/summary.hpp"

#include <cmath>

#include "common/text.hpp"

namespace runner {

// The reference points into `s`, so it is valid only as long as `s` is.
const std::filesystem::path& work_directory(const Summary& s) {
    return s.work.empty() ? s.directory : s.work;
}

std::string simulated_text(const Summary& s) {
    if (s.timesFromLog.empty()) {
        return fixed(s.simulated, 3) + " s";
    }
    // Must precede the formatting below, or NaN would be shown as a time.
    if (std::isnan(s.simulated)) {
        return "not known: no track.csv beside " + s.timesFromLog + ", and no time column in it";
    }
    return fixed(s.simulated, 3) + " s, the last time in " + s.timesFromLog +
           " (no track.csv beside it)";
}

std::string steps_text(const Summary& s) {
    return std::to_string(s.steps) +
           (s.timesFromLog.empty() ? "" : ", the rows of " + s.timesFromLog);
}

std::string not_modelled_line(const Summary& s) {
    int things = 0;
    std::string names;
    for (const auto& what : s.notModelled) {
        // Adds counts, not entries: counts of 2 and 1 give "3 things" but two names.
        things += what.count;
        names += (names.empty() ? "" : ", ") + what.node +
                 (what.count > 1 ? " x" + std::to_string(what.count) : "");
    }
    // An empty list gives "0 things ()".
    return std::to_string(things) + (things == 1 ? " thing (" : " things (") + names + ")";
}

}  // namespace runner
