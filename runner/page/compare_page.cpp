#include "page/compare_page.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <set>

#include "common/command_errors.hpp"
#include "common/experiments.hpp"
#include "common/load_world.hpp"
#include "common/log_script.hpp"
#include "common/run_files.hpp"
#include "common/run_track.hpp"
#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "draw/scene.hpp"
#include "measures/measures.hpp"
#include "page/page.hpp"
#include "page/page_assets.hpp"
#include "page/page_pack.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t packAbove = 2'000'000;
const char* const palette[] = {"#0072bd", "#d95319", "#2ca02c", "#7e2f8e",
                               "#e6a700", "#17becf", "#a2142f", "#555555"};

struct ComparedRun {
    fs::path directory;
    std::string controller;  // empty when the world's robot runs no known experiment
    std::string logName;     // empty when there is no log
    Track track;
    LogScript log;
    std::optional<pucksim::WorldDescription> world;
    const pucksim::Robot* robot;  // in `world`; null when it has none the track names
    const Experiment* experiment = nullptr;
    // A controller of one's own, measured as any run is.
    std::optional<Experiment> own = std::nullopt;

    const Experiment* measured_as() const {
        return experiment != nullptr ? experiment : own ? &*own : nullptr;
    }
};

// Whether the runs' worlds name the floor's axes differently (x and y in ENU, z and x in
// NUE and EUN): then every run is drawn on the floor by the compass, east across and north
// up, as a sweep's floor columns are.
bool frames_differ(const std::vector<ComparedRun>& runs) {
    std::set<pucksim::Frame> frames;
    for (const auto& r : runs) {
        if (r.world) {
            frames.insert(r.world->frame);
        }
    }
    return frames.size() > 1;
}

// An EUN world's picture (z across, x up) is north across and east up: its mirror in the
// diagonal is the compass's.
Point mirrored(Point p) {
    return {p.up, p.across};
}

// A grid of cells row by row from the top, `size` values a cell, mirrored as its points are:
// the old bottom row is the new right column.
template <typename T>
std::vector<T> mirrored_cells(const std::vector<T>& cells, int columns, int rows, int size) {
    std::vector<T> out(cells.size());
    const auto n = static_cast<std::size_t>(size);
    for (int r = 0; r < columns; ++r) {
        for (int c = 0; c < rows; ++c) {
            const auto from =
                static_cast<std::size_t>((rows - 1 - c) * columns + columns - 1 - r) * n;
            const auto to = static_cast<std::size_t>(r * rows + c) * n;
            std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(from), n,
                        out.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

template <typename Grid>
void mirror_box(Grid& grid) {
    grid.low = mirrored(grid.low);
    grid.high = mirrored(grid.high);
    std::swap(grid.columns, grid.rows);
}

// The scene of an EUN world on the compass's axes.
void mirror_onto_compass(Scene& scene) {
    const auto mirror_all = [](std::vector<Point>& points) {
        for (auto& p : points) {
            p = mirrored(p);
        }
    };
    for (auto* outlines : {&scene.walls, &scene.blocks}) {
        std::for_each(outlines->begin(), outlines->end(), mirror_all);
    }
    for (auto& wall : scene.paintedWalls) {
        mirror_all(wall.outline);
    }
    mirror_all(scene.lights);
    for (auto& robot : scene.robots) {
        robot.at = mirrored(robot.at);
        robot.angle = std::numbers::pi / 2 - robot.angle;
    }
    for (auto& floor : scene.floors) {
        floor.rgba = mirrored_cells(floor.rgba, floor.columns, floor.rows, 4);
        mirror_box(floor);
    }
    scene.light.values =
        mirrored_cells(scene.light.values, scene.light.columns, scene.light.rows, 1);
    mirror_box(scene.light);
}

// The log of a run: the one its experiment writes, else the only log there.
std::string log_of(const fs::path& dir, const Experiment* e) {
    if (e != nullptr && fs::exists(dir / std::string(e->log))) {
        return std::string(e->log);
    }
    const auto logs = logs_in(dir);
    return logs.size() == 1 ? logs.front() : "";
}

ComparedRun read_run(const fs::path& dir) {
    if (!fs::is_directory(dir)) {
        throw UsageError("compare: '" + dir.string() + "' is not a directory");
    }
    if (!fs::is_regular_file(dir / runFile::track)) {
        throw UsageError("compare: '" + dir.string() +
                         "' holds no track.csv: not the directory of a run");
    }
    ComparedRun run{dir, "", "", read_track(dir / runFile::track), {}, std::nullopt, nullptr};
    if (!run.track.world.empty() && fs::exists(run.track.world)) {
        run.world = load_world(run.track.world);
        // The robot the track says ran: its experiment, and it is left out of the scene.
        try {
            const auto& t = run.track;
            run.robot = &pucksim::choose_robot(
                *run.world, t.robot.empty() ? std::nullopt : std::optional(t.robot), "");
        } catch (const pucksim::InputError&) {
            run.robot = nullptr;
        }
    }
    const Experiment* e = run.robot != nullptr ? find_experiment(run.robot->controller) : nullptr;
    run.experiment = e;
    run.controller = e != nullptr ? std::string(e->controller) : "";
    if (e == nullptr && run.robot != nullptr && !run.robot->controller.empty()) {
        // Its name lives in the world's robot, which moves with the run untouched.
        run.own = Experiment{.controller = run.robot->controller,
                             .world = "",
                             .log = "",
                             .kind = ExperimentKind::own,
                             .shows = "",
                             .sweepMeasure = ""};
        run.controller = run.robot->controller;
    }
    run.logName = log_of(dir, e);
    if (!run.logName.empty()) {
        run.log = read_log_script(dir / run.logName);
    }
    return run;
}

// The label of each run: its directory's name, or its path where two share a name.
std::vector<std::string> labels(const std::vector<ComparedRun>& runs) {
    std::map<std::string, int> count;
    for (const auto& r : runs) {
        ++count[r.directory.filename().string()];
    }
    std::vector<std::string> out;
    for (const auto& r : runs) {
        const auto name = r.directory.filename().string();
        out.push_back(count[name] > 1 || name.empty() ? r.directory.string() : name);
    }
    return out;
}

// Where it started, in its world's own axes: "x 0.300 m, y 0.200 m, heading 1.000 rad".
std::string start_text(const ComparedRun& r) {
    if (r.track.points.empty() || !r.world) {
        return "";
    }
    const auto& first = r.track.points.front();
    const auto at = pucksim::to_floor(first.position, r.world->frame);
    return "x " + fixed(at.x, 3) + " m, " +
           std::string(pucksim::second_floor_axis(r.world->frame)) + " " + fixed(at.second, 3) +
           " m, heading " + fixed(first.heading, 3) + " rad";
}

// The log's named columns, and the time of each row: that of the step that wrote it.
json run_json(const ComparedRun& r, const std::string& label, const char* colour, bool onCompass) {
    json columns = json::object();
    for (const auto& c : r.log.columns) {
        columns[c.name] = column_values(r.log, c);
    }
    json rowTimes = json::array();
    for (std::size_t k = 0; k < r.log.rows.size(); ++k) {
        rowTimes.push_back(k + 1 < r.track.points.size() ? json(r.track.points[k + 1].time)
                                                         : json(nullptr));
    }
    const auto frame = r.world ? r.world->frame : pucksim::Frame::enu;
    return {{"label", label},
            {"controller", r.controller},
            {"world", r.track.world.empty() ? "" : fs::path(r.track.world).filename().string()},
            {"frame", r.world ? std::string(pucksim::frame_name(frame)) : ""},
            {"seed", r.track.seed ? json(*r.track.seed) : json(nullptr)},
            {"start", start_text(r)},
            {"log", r.logName},
            {"colour", colour},
            {"pose", pose_json(frame, onCompass)},
            {"track", track_json(r.track, frame, onCompass)},
            {"columns", columns},
            {"rowTimes", rowTimes},
            {"rows", r.log.rows.size()}};
}

// Every distinct world's shapes in one scene, in the first run's axes or, where the frames
// differ, by the compass; the light over the floor of the first world only, since the
// lights of worlds apart do not add up.
json scene_of_all(const std::vector<ComparedRun>& runs, bool onCompass) {
    Scene all;
    std::string lit;  // the world whose light the scene holds
    std::set<std::string> seen;
    for (const auto& r : runs) {
        if (!r.world || !seen.insert(r.track.world).second) {
            continue;
        }
        Scene one = scene_of(*r.world, r.robot);
        // A robot of this world that ran in another of the runs (robots of one world run
        // together) is drawn by its own track, not where the world starts it.
        std::erase_if(one.robots, [&](const auto& parked) {
            return std::any_of(runs.begin(), runs.end(), [&](const ComparedRun& other) {
                return other.track.world == r.track.world && other.track.robot == parked.name;
            });
        });
        if (onCompass && r.world->frame == pucksim::Frame::eun) {
            mirror_onto_compass(one);
        }
        if (all.acrossLabel.empty()) {
            all.acrossLabel = onCompass ? "east (m)" : one.acrossLabel;
            all.upLabel = onCompass ? "north (m)" : one.upLabel;
            all.light = std::move(one.light);
            lit = fs::path(r.track.world).filename().string();
        }
        all.walls.insert(all.walls.end(), one.walls.begin(), one.walls.end());
        all.blocks.insert(all.blocks.end(), one.blocks.begin(), one.blocks.end());
        all.blockColours.insert(all.blockColours.end(), one.blockColours.begin(),
                                one.blockColours.end());
        all.paintedWalls.insert(all.paintedWalls.end(), one.paintedWalls.begin(),
                                one.paintedWalls.end());
        all.floors.insert(all.floors.end(), one.floors.begin(), one.floors.end());
        all.lights.insert(all.lights.end(), one.lights.begin(), one.lights.end());
        all.robots.insert(all.robots.end(), one.robots.begin(), one.robots.end());
    }
    if (all.acrossLabel.empty()) {
        all.acrossLabel = "x (m)";
        all.upLabel = "y (m)";
    }
    json made = scene_json(all);
    made["lightField"] = light_field_json(all.light);
    made["floors"] = floor_images_json(all.floors);
    if (seen.size() > 1 && !made["lightField"].is_null()) {
        made["lightField"]["of"] = lit;
    }
    return made;
}

// Every run's measures side by side, as results.csv and its summary give them: a row per
// measure that any run has, in the order the first run with it has them; a run of
// another kind has nothing in that row, one whose files cannot be measured says why.
json measures_side_by_side(const std::vector<ComparedRun>& runs) {
    std::vector<std::string> order;
    std::map<std::string, json> rows;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ComparedRun& r = runs[i];
        const Experiment* kind = r.measured_as();
        if (kind == nullptr || !r.world) {
            continue;
        }
        const auto& measures = measures_of(*kind);
        MeasuredValues measured;
        std::string failed;
        try {
            measured = measure_directory(*kind, *r.world, r.directory);
        } catch (const RunnerError& error) {
            failed = error.what();
        }
        for (std::size_t m = 0; m < measures.size(); ++m) {
            const Measure& measure = measures[m];
            if (!rows.contains(measure.column)) {
                order.push_back(measure.column);
                rows[measure.column] = {{"column", measure.column},
                                        {"meaning", measure.meaning},
                                        {"unit", measure.unit},
                                        {"values", json::array()}};
                for (std::size_t k = 0; k < runs.size(); ++k) {
                    rows[measure.column]["values"].push_back(nullptr);
                }
            }
            const std::string text =
                failed.empty() ? measure_text(measure, measured.values[m]) : "";
            const std::string why =
                failed.empty() ? measured.whyNone[m] : "not measured: " + failed;
            rows[measure.column]["values"][i] =
                !text.empty() ? text + (measure.unit.empty() ? "" : " " + measure.unit)
                              : "none" + (why.empty() ? "" : ": " + why);
        }
    }
    json table = json::array();
    for (const auto& column : order) {
        table.push_back(rows[column]);
    }
    return table;
}

// The columns that two runs or more have, in the order the first of them has them, each
// with the runs that have it.
json shared_charts(const std::vector<ComparedRun>& runs) {
    std::vector<std::string> order;
    std::map<std::string, json> having;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (const auto& c : runs[i].log.columns) {
            if (c.name == "time") {
                continue;
            }
            if (!having.contains(c.name)) {
                order.push_back(c.name);
                having[c.name] = json::array();
            }
            having[c.name].push_back(i);
        }
    }
    json charts = json::array();
    for (const auto& name : order) {
        if (having[name].size() >= 2) {
            charts.push_back(
                {{"column", name}, {"unit", std::string(unit_of(name))}, {"runs", having[name]}});
        }
    }
    return charts;
}

}  // namespace

void write_compare_page(const fs::path& file, const std::vector<fs::path>& directories) {
    std::vector<ComparedRun> runs;
    for (const auto& dir : directories) {
        runs.push_back(read_run(dir));
    }
    const auto names = labels(runs);
    const bool onCompass = frames_differ(runs);
    json data = {{"title", "pucksim: " + std::to_string(runs.size()) + " runs compared"},
                 {"scene", scene_of_all(runs, onCompass)},
                 {"onCompass", onCompass},
                 {"runs", json::array()},
                 {"measures", measures_side_by_side(runs)},
                 {"charts", shared_charts(runs)}};
    std::vector<std::string> bulky;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        data["runs"].push_back(
            run_json(runs[i], names[i], palette[i % std::size(palette)], onCompass));
        for (const char* part : {"/columns", "/track", "/rowTimes"}) {
            bulky.push_back("/runs/" + std::to_string(i) + part);
        }
    }
    const std::vector<std::string> scripts = {
        "numbers.js",    "page_data.js",      "page_field.js",  "page_devices.js",
        "page_arena.js", "page_transport.js", "page_charts.js", "compare.js"};
    if (json_size(data) <= packAbove) {
        write_page_file(file, "compare", {"page.css", "compare.css"}, scripts, data, "");
        return;
    }
    const auto packed = pack_bulk(std::move(data), bulky);
    write_page_file(file, "compare", {"page.css", "compare.css"}, scripts, packed.data,
                    packed.bulk);
}

}  // namespace runner
