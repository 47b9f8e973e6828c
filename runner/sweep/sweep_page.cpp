#include "sweep_page.hpp"

#include <nlohmann/json.hpp>

#include "measures.hpp"
#include "page_assets.hpp"
#include "scene.hpp"
#include "scene_json.hpp"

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

json sweep_json(const SweepPlan& plan, const std::string& sweepCommand, const std::string& csv,
                const std::vector<std::string>& commands) {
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
    for (const auto& m : measures_of(plan.experiment())) {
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
            {"command", sweepCommand},
            {"csv", csv},
            {"measures", measures},
            {"sweepMeasure", std::string(plan.experiment().sweepMeasure)},
            {"meanings", meanings},
            {"commands", commands},
            {"varied", varied},
            {"worlds", worlds}};
}

}  // namespace

std::string sweep_page(const SweepPlan& plan, const std::string& sweepCommand,
                       const std::string& csv, const std::vector<std::string>& commands) {
    const ChartLibrary chart = chart_library();
    const std::string html = page_file("sweep.html");
    const std::string style = page_file("sweep.css");
    const std::string script = page_file("sweep_tools.js") + "\n" + page_file("sweep.js");
    const std::string data = script_json(sweep_json(plan, sweepCommand, csv, commands));
    const auto& names = plan.request().controllers;
    std::string who = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) {
        who += (i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    const std::string title = html_text("Sweep of " + who);
    const std::string runs =
        html_text(std::to_string(plan.size()) + (plan.size() == 1 ? " run of " : " runs of ") +
                  number_text(plan.duration()) + " simulated seconds each");
    return fill_marks(html,
                      {{"/*CHART-STYLE*/", chart.style},
                       {"/*PAGE-STYLE*/", style},
                       {"/*CHART-SCRIPT*/", chart.script},
                       {"/*SWEEP-DATA*/", data},
                       {"/*PAGE-SCRIPT*/", script},
                       {"<!--TITLE-->", title},
                       {"<!--RUNS-->", runs}},
                      "sweep.html");
}

}  // namespace runner
