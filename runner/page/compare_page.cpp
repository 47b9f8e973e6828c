#include "page/compare_page.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "common/command_errors.hpp"
#include "common/experiments.hpp"
#include "common/load_world.hpp"
#include "common/log_script.hpp"
#include "common/run_track.hpp"
#include "draw/scene.hpp"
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
};

// The log of a run: the one its experiment writes, else the only script there but arena.m.
std::string log_of(const fs::path& dir, const Experiment* e) {
    if (e != nullptr && fs::exists(dir / std::string(e->log))) {
        return std::string(e->log);
    }
    std::vector<std::string> scripts;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".m" && name != "arena.m") {
            scripts.push_back(name);
        }
    }
    return scripts.size() == 1 ? scripts.front() : "";
}

ComparedRun read_run(const fs::path& dir) {
    if (!fs::is_directory(dir)) {
        throw UsageError("compare: '" + dir.string() + "' is not a directory");
    }
    if (!fs::is_regular_file(dir / "track.csv")) {
        throw UsageError("compare: '" + dir.string() +
                         "' holds no track.csv: not the directory of a run");
    }
    ComparedRun run{dir, "", "", read_track(dir / "track.csv"), {}, std::nullopt, nullptr};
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
    run.controller = e != nullptr ? std::string(e->controller) : "";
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

// The log's named columns, and the time of each row: that of the step that wrote it.
json run_json(const ComparedRun& r, const std::string& label, const char* colour) {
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
            {"log", r.logName},
            {"colour", colour},
            {"track", track_json(r.track, frame)},
            {"columns", columns},
            {"rowTimes", rowTimes},
            {"rows", r.log.rows.size()}};
}

// Every distinct world's shapes in one scene, in the first run's axes; the light over the
// floor of the first world only, since the lights of worlds apart do not add up.
json scene_of_all(const std::vector<ComparedRun>& runs) {
    Scene all;
    std::string lit;  // the world whose light the scene holds
    std::set<std::string> seen;
    for (const auto& r : runs) {
        if (!r.world || !seen.insert(r.track.world).second) {
            continue;
        }
        Scene one = scene_of(*r.world, r.robot);
        if (all.acrossLabel.empty()) {
            all.acrossLabel = one.acrossLabel;
            all.upLabel = one.upLabel;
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
    json data = {{"title", "pucksim: " + std::to_string(runs.size()) + " runs compared"},
                 {"scene", scene_of_all(runs)},
                 {"runs", json::array()},
                 {"charts", shared_charts(runs)}};
    std::vector<std::string> bulky;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        data["runs"].push_back(run_json(runs[i], names[i], palette[i % std::size(palette)]));
        for (const char* part : {"/columns", "/track", "/rowTimes"}) {
            bulky.push_back("/runs/" + std::to_string(i) + part);
        }
    }
    const std::vector<std::string> scripts = {
        "numbers.js",        "page_data.js",   "page_field.js", "page_arena.js",
        "page_transport.js", "page_charts.js", "compare.js"};
    if (json_size(data) <= packAbove) {
        write_page_file(file, "compare", {"page.css", "compare.css"}, scripts, data, "");
        return;
    }
    const auto packed = pack_bulk(std::move(data), bulky);
    write_page_file(file, "compare", {"page.css", "compare.css"}, scripts, packed.data,
                    packed.bulk);
}

}  // namespace runner
