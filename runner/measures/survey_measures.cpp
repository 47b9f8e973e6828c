// The light survey's measures: each sensor's lowest raw reading, and when and where.
#include "measures/measure_kinds.hpp"

namespace runner {
namespace {

// The row in which the log's `column` read lowest (the first of equal lows), if the
// track holds the step that wrote it.
std::optional<std::size_t> lowest_row(const MeasuredRun& r, std::size_t column) {
    const auto& rows = r.files.log.rows;
    std::optional<std::size_t> lowest;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].size() > column && (!lowest || rows[k][column] < rows[*lowest][column])) {
            lowest = k;
        }
    }
    return lowest && *lowest + 1 < track_of(r).size() ? lowest : std::nullopt;
}

}  // namespace

std::vector<Measure> survey_measures() {
    std::vector<Measure> m;
    for (const std::string side : {"left", "right"}) {
        const std::string sensor = side == "left" ? "LDR_L (ls7)" : "LDR_R (ls0)";
        const std::size_t column = side == "left" ? 1 : 2;
        m.push_back({side + "_lowest", "lowest raw reading of " + sensor, "", 3, true,
                     [column](const MeasuredRun& r) {
                         const auto k = lowest_row(r, column);
                         return k ? Value(r.files.log.rows[*k][column]) : std::nullopt;
                     }});
        // Row k is what the sensors read after step k + 1, where track point k + 1 is.
        const auto at = [column](const MeasuredRun& r) -> std::optional<TrackPoint> {
            const auto k = lowest_row(r, column);
            return k ? std::optional(track_of(r)[*k + 1]) : std::nullopt;
        };
        m.push_back({side + "_lowest_time_s", "when " + sensor + " read lowest", "s", 3, false,
                     [at](const MeasuredRun& r) {
                         const auto p = at(r);
                         return p ? Value(p->time) : std::nullopt;
                     }});
        for (int axis = 0; axis < 3; ++axis) {
            const std::string name(1, "xyz"[axis]);
            m.push_back(
                {side + "_lowest_" + name + "_m", "where " + sensor + " read lowest: " + name, "m",
                 6, false, [at, axis](const MeasuredRun& r) {
                     const auto p = at(r);
                     return p ? Value(p->position[static_cast<std::size_t>(axis)]) : std::nullopt;
                 }});
        }
    }
    return m;
}

}  // namespace runner
