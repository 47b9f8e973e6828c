#include "sweep/sweep_page.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "draw/scene.hpp"
#include "measures/measures.hpp"
#include "page/page_assets.hpp"
#include "page/scene_json.hpp"
#include "sweep/sweep_tracks.hpp"

namespace runner {
namespace {

using nlohmann::json;

// The world seen from above as the run's page and arena picture see it, without the
// robot the sweep moves.
json world_json(const PlannedWorld& world) {
    const auto& w = world.description;
    const auto& self = pucksim::choose_robot(w, std::nullopt, world.experiment->controller);
    const Scene scene = scene_of(w, &self);
    json made = scene_json(scene);
    made["shown"] = world.shown;
    made["controller"] = std::string(world.experiment->controller);
    made["values"] = world.values;
    made["frame"] = std::string(pucksim::frame_name(w.frame));
    return made;
}

// All but the parts of the size of the sweep: its rows and their commands.
json sweep_json(const SweepPlan& plan, const SweepPageInput& input) {
    json meanings = {{"run", "the run's number in the sweep"},
                     {"controller", "the controller that ran"},
                     {"world", "the world file"},
                     {"seed", "seed of the sensor noise"},
                     {"start_x_m", "start: x"},
                     {"start_y_m", "start: y"},
                     {"start_z_m", "start: z"},
                     {"start_heading_rad", "start: heading"},
                     {"status", "ok, or how the run ended"},
                     {"command", "repeats the run with its page and charts"}};
    json measures = json::array();
    for (const auto& m : plan.measures()) {
        measures.push_back(m.column);
        meanings[m.column] = m.meaning;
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
    return {{"controllers", plan.request().controllers},
            {"command", input.sweepCommand},
            {"program", input.program},
            {"measures", measures},
            {"sweepMeasure", std::string(plan.experiment().sweepMeasure)},
            {"meanings", meanings},
            {"varied", varied},
            {"worlds", worlds}};
}

// `text` as the inside of a JSON string that may stand in a script element.
std::string string_inside(const std::string& text) {
    const std::string quoted = script_json(json(text));
    return quoted.substr(1, quoted.size() - 2);
}

// The page's data: the object of sweep_json with "csv" and "commands" added, written as
// they are made.
void put_data(const SweepPlan& plan, const SweepPageInput& input, const Put& put) {
    const std::string rest = script_json(sweep_json(plan, input));
    put(std::string_view(rest).substr(0, rest.size() - 1));
    put(",\"csv\":\"");
    input.csv([&](std::string_view piece) { put(string_inside(std::string(piece))); });
    put("\",\"commands\":[");
    for (std::size_t i = 0; i < plan.size(); ++i) {
        put((i == 0 ? "" : ",") + script_json(json(input.command(i))));
    }
    // Each run's share of the points the page's paths may hold, so that a large sweep's
    // page stays small.
    const std::size_t share = std::clamp<std::size_t>(
        pagePathPoints / std::max<std::size_t>(plan.size(), 1), 2, keptTrackPoints);
    put("],\"paths\":[");
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto frame = plan.run(i).world->description.frame;
        put((i == 0 ? "" : ",") + script_json(page_path(input.track(i), frame, share)));
    }
    put("]}");
}

}  // namespace

void put_sweep_page(const SweepPlan& plan, const SweepPageInput& input, const Put& put) {
    const ChartLibrary chart = chart_library();
    const std::string html = page_file("sweep.html");
    const std::string style = page_file("sweep.css");
    const std::string script =
        page_file("numbers.js") + "\n" + page_file("sweep_tools.js") + "\n" + page_file("sweep.js");
    const auto& names = plan.request().controllers;
    std::string who = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        who += (i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    const std::string title = html_text("Sweep of " + who);
    const std::string runs =
        html_text(std::to_string(plan.size()) + (plan.size() == 1 ? " run of " : " runs of ") +
                  number_text(plan.duration()) + " simulated seconds each");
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
