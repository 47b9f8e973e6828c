/*
 * Builds the sweep's page by filling the marks of an HTML template with the chart library, the
 * page's style and script, and the sweep's data. put_sweep_page loads the fixed parts, then hands
 * put_marks one writer per mark. The data's writer, put_data, starts with the JSON object of
 * sweep_json and adds rows, commands and paths run by run. Which runs are shown is settled once by
 * page_sample, whose steps PageSample::shows applies to each run number. Text goes out through the
 * caller's `put` as it is made, so the rows and tracks are not gathered first.
 */
#include "sweep/sweep_page.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "draw/scene.hpp"
#include "measures/measures.hpp"
#include "page/page_assets.hpp"
#include "page/scene_json.hpp"
#include "sweep/sweep_columns.hpp"
#include "sweep/sweep_tracks.hpp"

namespace runner {
namespace {

using nlohmann::json;

// The world seen from above as the run's page and arena picture see it, without the
// robot the sweep moves.
json world_json(const PlannedWorld& world) {
    const auto& w = world.description;
    const auto& self = swept_robot(world);
    const Scene scene = scene_of(w, &self);
    json made = scene_json(scene);
    made["shown"] = world.shown;
    made["controller"] = std::string(world.experiment->controller);
    // In the order of the --vary options, as `varied` in sweep_json is, so the two can be paired
    // by place.
    made["values"] = world.values;
    made["frame"] = std::string(pucksim::frame_name(w.frame));
    return made;
}

// A measure given in its world's own axes, which runs in worlds of other frames do not
// share: a position or heading, as the experiments' measures name them.
bool in_own_frame(const std::string& column) {
    // A column such as "end_x_m" counts, "end_floor_x_m" does not: "floor" anywhere in the name
    // marks a value that worlds of different frames share.
    return column.find("floor") == std::string::npos &&
           (column.ends_with("_x_m") || column.ends_with("_y_m") || column.ends_with("_z_m") ||
            column.ends_with("_heading_rad"));
}

// All but the parts of the size of the sweep: its rows and their commands.
json sweep_json(const SweepPlan& plan, const SweepPageInput& input, const PageSample& sample) {
    // The fixed columns come first; the loops below add those of the measures and of --vary by
    // name, and a name met again takes the later text.
    json meanings = {
        {"run", "the run's number in the sweep"},
        {"controller", "the controller that ran"},
        {"world", "the world file"},
        {"seed", "seed of the sensor noise"},
        {"start_x_m", "start: x"},
        {"start_y_m", "start: y"},
        {"start_z_m", "start: z"},
        {"start_heading_rad", "start: heading"},
        {"start_east_m", "start on the floor: east"},
        {"start_north_m", "start on the floor: north"},
        {"start_floor_heading_rad", "start on the floor: heading from east towards north"},
        {"status", "ok, or how the run ended"},
        {"command", "repeats the run with its page and charts"}};
    json measures = json::array();
    json ownFrame = json::array();
    bool reachable = false;
    for (const auto& m : plan.measures()) {
        measures.push_back(m.column);
        meanings[m.column] = m.meaning;
        if (in_own_frame(m.column)) {
            ownFrame.push_back(m.column);
        }
        reachable = reachable || m.column == reachColumn;
    }
    json varied = json::array();
    for (const auto& variation : plan.request().vary) {
        varied.push_back({{"column", variation.column()}, {"values", variation.values}});
        meanings[variation.column()] = "the value --vary gave " + variation.column();
    }
    json worlds = json::array();
    for (const auto& world : plan.worlds()) {
        worlds.push_back(world_json(world));
    }
    // nlohmann/json takes a list of pairs that each begin with a string as an object, so these
    // braces make named members. A reach that was not asked for is written as null, not left out.
    return {{"controllers", plan.request().controllers},
            {"command", input.sweepCommand},
            {"program", input.program},
            {"measures", measures},
            {"sweepMeasure", std::string(plan.experiment().sweepMeasure)},
            {"meanings", meanings},
            {"varied", varied},
            {"worlds", worlds},
            {"ownFrame", ownFrame},
            {"reachColumn", reachable ? json(reachColumn) : json(nullptr)},
            {"reach", plan.request().reach ? json(*plan.request().reach) : json(nullptr)},
            {"sample",
             {{"runs", plan.size()},
              {"shown", sample.runs},
              {"seeds", plan.seed_count()},
              {"starts", plan.starts_per_world()},
              {"worlds", plan.worlds().size()},
              {"everySeed", sample.seeds},
              {"everyStart", sample.starts},
              {"everyWorld", sample.worlds}}}};
}

// `text` as the inside of a JSON string that may stand in a script element.
std::string string_inside(const std::string& text) {
    // Without its quotes the text can be joined to others inside one JSON string: put_data opens
    // the quote, writes header and rows piece by piece, and closes it. Line ends come out as the
    // escape \n.
    const std::string quoted = script_json(json(text));
    return quoted.substr(1, quoted.size() - 2);
}

// The page's data: the object of sweep_json with "csv", "commands" and "paths" of the runs
// it shows added, written as they are made.
void put_data(const SweepPlan& plan, const SweepPageInput& input, const Put& put) {
    const PageSample sample = page_sample(plan);
    const std::string rest = script_json(sweep_json(plan, input, sample));
    // The closing brace is held back so that "csv", "commands" and "paths" can follow as members
    // of the same object; the last `put` below writes it.
    put(std::string_view(rest).substr(0, rest.size() - 1));
    std::vector<std::size_t> shown;
    shown.reserve(sample.runs);
    put(",\"csv\":\"" + string_inside(input.header));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (sample.shows(plan, i)) {
            // A run without a row is left out of `shown`. Commands and paths are both taken from
            // `shown`, so entry k of each belongs to the k-th run in the csv.
            const std::string row = input.row(i);
            if (!row.empty()) {
                put(string_inside(row));
                shown.push_back(i);
            }
        }
    }
    put("\",\"commands\":[");
    for (std::size_t k = 0; k < shown.size(); ++k) {
        put((k == 0 ? "" : ",") + script_json(json(input.command(shown[k]))));
    }
    // Each run's share of the points the page's paths may hold, so that a large sweep's
    // page stays small.
    const std::size_t share = std::clamp<std::size_t>(
        pagePathPoints / std::max<std::size_t>(shown.size(), 1), 2, keptTrackPoints);
    put("],\"paths\":[");
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto frame = plan.run(shown[k]).world->description.frame;
        put((k == 0 ? "" : ",") + script_json(page_path(input.track(shown[k]), frame, share)));
    }
    put("]}");
}

}  // namespace

bool PageSample::shows(const SweepPlan& plan, std::size_t run) const {
    // Takes the number apart as SweepPlan::run does, the seed changing fastest. With 10 seeds and
    // 4 starts, run 57 is seed 7, start 1, world 1, counted from 0. Run 0 is shown whatever the
    // steps, as 0 divides evenly by each.
    const std::size_t seed = run % plan.seed_count();
    const std::size_t start = run / plan.seed_count() % plan.starts_per_world();
    const std::size_t world = run / plan.seed_count() / plan.starts_per_world();
    return seed % seeds == 0 && start % starts == 0 && world % worlds == 0;
}

PageSample page_sample(const SweepPlan& plan, std::size_t most) {
    PageSample sample;
    // How many of n remain when counting in steps from the first, rounded up: 10 in steps of 4
    // leaves 0, 4 and 8, and (10 + 3) / 4 = 3.
    const auto kept = [](std::size_t n, std::size_t every) { return (n + every - 1) / every; };
    const auto runs = [&] {
        return kept(plan.worlds().size(), sample.worlds) *
               kept(plan.starts_per_world(), sample.starts) * kept(plan.seed_count(), sample.seeds);
    };
    // Each thinned to the least step that brings the sample within, or to one of it.
    const auto thin = [&](std::size_t& every, std::size_t count) {
        if (runs() > most) {
            // For 3 worlds, 200 starts and 100 seeds with `most` 20,000: 60,000 runs are too many,
            // the others make 600, 20,000 / 600 = 33 seeds fit, and the step is 100 / 33 rounded
            // up, 4. That leaves 25 seeds and 15,000 runs, so starts and worlds stay whole. The
            // max with 1 keeps one value when not even one fits.
            const std::size_t others = runs() / kept(count, every);
            every = kept(count, std::max<std::size_t>(most / others, 1));
        }
    };
    thin(sample.seeds, plan.seed_count());
    thin(sample.starts, plan.starts_per_world());
    thin(sample.worlds, plan.worlds().size());
    sample.runs = runs();
    return sample;
}

void put_sweep_page(const SweepPlan& plan, const SweepPageInput& input, const Put& put) {
    const ChartLibrary chart = chart_library();
    const std::string html = page_file("sweep.html");
    const std::string style = page_file("sweep.css");
    std::string script;
    // The parts become one script. The line end after each keeps a comment on the last line of one
    // from swallowing the start of the next.
    for (const char* part : {"numbers.js", "sweep_tools.js", "sweep_data.js", "sweep_arena.js",
                             "sweep_tables.js", "sweep_histograms.js", "sweep.js"}) {
        script += page_file(part) + "\n";
    }
    const auto& names = plan.request().controllers;
    // front() is there: read_experiments refuses a sweep without controllers. Three names read "a,
    // b and c".
    std::string who = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        who += (i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    const std::string title = html_text("Sweep of " + who);
    const std::string runs =
        html_text(std::to_string(plan.size()) + (plan.size() == 1 ? " run of " : " runs of ") +
                  number_text(plan.duration()) + " simulated seconds each");
    // The writers hold references, not copies, so the strings must live until put_marks returns;
    // the locals of this function do.
    const auto text = [](const std::string& t) { return [&t](const Put& p) { p(t); }; };
    put_marks(html,
              {{"/*CHART-STYLE*/", text(chart.style)},
               {"/*PAGE-STYLE*/", text(style)},
               {"/*CHART-SCRIPT*/", text(chart.script)},
               {"/*SWEEP-DATA*/", [&](const Put& p) { put_data(plan, input, p); }},
               {"/*PAGE-SCRIPT*/", text(script)},
               {"<!--TITLE-->", text(title)},
               {"<!--RUNS-->", text(runs)}},
              "sweep.html", put);
}

}  // namespace runner
