#include "page/page.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "page/page_assets.hpp"
#include "page/page_pack.hpp"
#include "pucksim/epuck.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Page data of more JSON than this goes packed.
constexpr std::size_t packAbove = 2'000'000;

const std::vector<std::string> pageScripts = {
    "numbers.js",        "page_data.js",   "page_field.js",  "page_devices.js", "page_arena.js",
    "page_transport.js", "page_charts.js", "page_camera.js", "page.js"};

}  // namespace

json track_json(const Track& track, pucksim::Frame frame, bool onCompass) {
    json t = json::array();
    json across = json::array();
    json up = json::array();
    json angle = json::array();
    for (const auto& p : track.points) {
        const auto compass = pucksim::to_compass(p.position, p.heading, frame);
        const Point g = onCompass ? Point{compass.east, compass.north} : ground(p.position, frame);
        t.push_back(p.time);
        across.push_back(g.across);
        up.push_back(g.up);
        angle.push_back(onCompass ? compass.heading : picture_angle(p.heading, frame));
    }
    return {{"t", t}, {"across", across}, {"up", up}, {"angle", angle}};
}

json pose_json(pucksim::Frame frame, bool onCompass) {
    using pucksim::Frame;
    const auto axis = [](const char* name, const char* drawn) {
        return json::array({name, drawn, 1});
    };
    if (frame == Frame::enu) {
        return {{"axes", json::array({axis("x", "across"), axis("y", "up")})},
                {"angleOffset", 0.0},
                {"angleSign", 1}};
    }
    // By the compass an EUN world is mirrored: x across, z up, its headings turned back.
    if (onCompass && frame == Frame::eun) {
        return {{"axes", json::array({axis("x", "across"), axis("z", "up")})},
                {"angleOffset", 0.0},
                {"angleSign", -1}};
    }
    return {{"axes", json::array({axis("x", "up"), axis("z", "across")})},
            {"angleOffset", picture_angle(0.0, frame)},
            {"angleSign", 1}};
}

namespace {

json trace_json(const Trace& trace, bool missing) {
    json t = {{"steps", trace.steps}, {"other", trace.other}};
    if (missing) {
        t["missing"] = true;
    }
    return t;
}

// A series: the column `name` against the column `x` (empty: against time or the step,
// as its chart is).
json series_json(const std::string& name, const std::string& label, char colour = 0,
                 const std::string& x = "") {
    json s = {{"name", name}, {"label", label}, {"unit", std::string(unit_of(name))}};
    if (!x.empty()) {
        s["x"] = x;
        s["xUnit"] = std::string(unit_of(x));
    }
    if (colour != 0) {
        s["colour"] = std::string(1, colour);
    }
    return s;
}

// A chart of the page: its series name columns of `columns`.
json chart_json(const std::string& title, const std::string& kind, const std::string& x,
                const std::string& xLabel, const json& series, const std::string& yLabel = "") {
    return {{"title", title},   {"kind", kind},
            {"x", x},           {"xUnit", std::string(unit_of(x))},
            {"xLabel", xLabel}, {"yLabel", yLabel},
            {"series", series}};
}

std::string x_label(const std::string& x) {
    if (x.empty()) {
        return "step";
    }
    const auto unit = unit_of(x);
    return unit.empty() ? x : x + " (" + std::string(unit) + ")";
}

// The names in order, each once: "x1, x2".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    std::set<std::string> seen;
    for (const auto& name : names) {
        if (seen.insert(name).second) {
            text += (text.empty() ? "" : ", ") + name;
        }
    }
    return text;
}

// An axis of the columns `names`, with their unit when they share one: "x1, x2 (m)".
std::string axis_label(const std::vector<std::string>& names) {
    std::set<std::string_view> units;
    for (const auto& name : names) {
        units.insert(unit_of(name));
    }
    const std::string text = joined(names);
    return units.size() == 1 && !units.begin()->empty()
               ? text + " (" + std::string(*units.begin()) + ")"
               : text;
}

// One chart of the log's figures: against time or the step when every series is, else
// each series against its own x column.
json log_chart_json(const LogChart& chart, std::set<std::string>& drawn) {
    const std::string x = chart.series.front().x;
    const bool againstTime =
        (x.empty() || x == "time") && std::all_of(chart.series.begin(), chart.series.end(),
                                                  [&](const LogSeries& s) { return s.x == x; });
    json series = json::array();
    std::vector<std::string> ys;
    std::vector<std::string> xs;
    for (const auto& s : chart.series) {
        drawn.insert(s.y);
        if (!s.x.empty()) {
            drawn.insert(s.x);
        }
        series.push_back(againstTime ? series_json(s.y, s.y, s.colour)
                                     : series_json(s.y, s.x + ", " + s.y, s.colour, s.x));
        ys.push_back(s.y);
        xs.push_back(s.x);
    }
    std::string title = chart.title.empty() ? chart.yLabel : chart.title;
    if (title.empty()) {
        title = againstTime ? joined(ys) : joined(ys) + " against " + joined(xs);
    }
    // The log's own label, unless it only names the column the axis shows.
    const bool named = chart.xLabel.empty() || chart.xLabel == joined(xs);
    json made = chart_json(title, againstTime ? "line" : "xy", x,
                           named ? (againstTime ? x_label(x) : axis_label(xs)) : chart.xLabel,
                           series, chart.yLabel);
    if (!chart.caption.empty()) {
        made["caption"] = chart.caption;
    }
    return made;
}

struct Charts {
    json columns = json::object();
    json groups = json::array();
};

// The errors the odometry experiments are about, as the summary and a sweep's
// results.csv give them at the stop: the same rows of measures.cpp, step by step.
json comparison_json(const Comparison& c, json& columns, const std::string& time) {
    const std::string position = "position error";
    const std::string heading = "heading error";
    columns[position] = c.positionError;
    json charts = json::array(
        {chart_json("distance of the perceived position from the true centre, both from the start",
                    "line", time, x_label(time),
                    json::array({{{"name", position}, {"label", position}, {"unit", "m"}}}))});
    if (!c.headingError.empty() && c.turns) {
        columns[heading] = c.headingError;
        charts.push_back(
            chart_json("perceived minus true heading", "line", time, x_label(time),
                       json::array({{{"name", heading}, {"label", heading}, {"unit", "rad"}}})));
    }
    return {{"title", "Perceived against true"},
            {"note",
             "Both from the start, so 0 before the robot moves, and at the stop what the summary "
             "and a sweep's results.csv give. The log's own figure compares with the GPS, which "
             "sits 9.5 mm behind the centre, and so starts at -0.0095 m."},
            {"charts", charts}};
}

Charts charts_json(const LogScript& log, const std::string& logName, const Comparison* comparison) {
    Charts out;
    std::set<std::string> drawn;
    for (const auto& c : log.columns) {
        out.columns[c.name] = column_values(log, c);
    }
    // The log's own figures, chart by chart.
    int figure = -1;
    for (const auto& chart : log.charts) {
        if (chart.figure != figure) {
            figure = chart.figure;
            out.groups.push_back({{"title", "Figure " + std::to_string(figure) + " of " + logName},
                                  {"charts", json::array()}});
        }
        out.groups.back()["charts"].push_back(log_chart_json(chart, drawn));
    }
    const std::string time = find_column(log, "time") != nullptr ? "time" : "";
    if (comparison != nullptr && !comparison->positionError.empty()) {
        out.groups.push_back(comparison_json(*comparison, out.columns, time));
    }
    // Every column appears somewhere: those no figure draws, against time.
    json rest = json::array();
    for (const auto& c : log.columns) {
        if (drawn.count(c.name) == 0 && c.name != time) {
            rest.push_back(chart_json(c.name, "line", time, x_label(time),
                                      json::array({series_json(c.name, c.name)})));
        }
    }
    // A log without its footer names no column: each is shown by its number.
    if (log.columns.empty() && !log.rows.empty()) {
        for (std::size_t k = 0; k < log.rows.front().size(); ++k) {
            const std::string name = "column " + std::to_string(k + 1);
            std::vector<double> values;
            for (const auto& row : log.rows) {
                values.push_back(k < row.size() ? row[k] : NAN);
            }
            out.columns[name] = values;
            rest.push_back(
                chart_json(name, "line", "", "step", json::array({series_json(name, name)})));
        }
    }
    if (!rest.empty()) {
        out.groups.push_back(
            {{"title", log.columns.empty() ? "Columns of " + logName + " (it has no footer)"
                                           : "Columns no figure of " + logName + " draws"},
             {"charts", rest}});
    }
    return out;
}

// How the log's own time column reads against the track's time of the step that wrote
// each row.
std::string compared(const std::vector<double>& logTimes, const Track& track) {
    const double shift = logTimes.front() - track.points[1].time;
    for (std::size_t k = 0; k < logTimes.size(); ++k) {
        if (std::abs(logTimes[k] - track.points[k + 1].time - shift) > 1e-6) {
            return "; the log's own time column differs from it";
        }
    }
    if (std::abs(shift) <= 1e-6) {
        return "; the log's own time column agrees";
    }
    const double step = track.points[1].time - track.points[0].time;
    return "; the log's own time column reads " + fixed(std::abs(shift), 3) + " s " +
           (shift < 0 ? "less" : "more") +
           (std::abs(shift + step) <= 1e-6 ? " (it is written before the step's time advances)"
                                           : "");
}

// One time per step for the whole page: the clock's and that of every chart against
// time. The track's, after each step, where it covers the log; else the log's own time
// column. values[k] is the time of step k (0: the start), null where not known.
json times_json(const LogScript& log, const Track& track, const std::string& logName) {
    const LogColumn* column = find_column(log, "time");
    const std::size_t rows = log.rows.size();
    if (!track.points.empty() && track.points.size() > rows) {
        json values = json::array();
        for (const auto& p : track.points) {
            values.push_back(p.time);
        }
        std::string note = "t: the simulated time after each step, from track.csv";
        if (column != nullptr && rows > 0) {
            note += compared(column_values(log, *column), track) +
                    "; a chart against time shows each row at the time of the step that wrote it";
        }
        return {{"values", values},
                {"rowsAt", "track"},
                {"label", "time (s) after the step that wrote the row, track.csv"},
                {"note", note}};
    }
    json values = json::array({nullptr});
    const auto times = column != nullptr ? column_values(log, *column) : std::vector<double>{};
    for (std::size_t k = 0; k < rows; ++k) {
        values.push_back(column != nullptr ? json(times[k]) : json(nullptr));
    }
    const std::string why = track.points.empty() ? "no track.csv beside " + logName
                                                 : "track.csv has fewer steps than " + logName;
    return {{"values", values},
            {"rowsAt", "log"},
            {"label", "time (s), the time column of " + logName},
            {"note", column != nullptr ? "t: the time column of " + logName + " (" + why + ")"
                                       : "no times: " + why + ", and no time column in it"}};
}

json summary_json(const Summary& s, const std::string& logName) {
    json rows = json::array();
    const auto row = [&](const std::string& name, const std::string& value) {
        rows.push_back(json::array({name, value}));
    };
    if (!s.controller.empty()) {
        row("controller", s.controller);
    }
    if (!s.world.empty()) {
        row("world", s.world.string());
    }
    if (!s.notModelled.empty()) {
        row("not modelled", not_modelled_line(s));
    }
    if (s.seed) {
        row("seed", std::to_string(*s.seed));
    }
    if (!logName.empty()) {
        row("log", logName);
    }
    row("simulated time", simulated_text(s));
    row("control steps", steps_text(s));
    if (s.wall > 0) {
        row("wall time", fixed(s.wall, 3) + " s");
    }
    if (!s.stop.empty()) {
        row("stop", s.stop);
    }
    if (!s.repeat.empty()) {
        row("repeat", s.repeat);
    }
    // What the run came to, as results.csv gives it.
    if (const Experiment* e =
            s.experiment != nullptr ? s.experiment : find_experiment(s.controller);
        e != nullptr) {
        const auto& measures = measures_of(*e);
        for (std::size_t i = 0; i < measures.size() && i < s.measures.size(); ++i) {
            const std::string text = measure_text(measures[i], s.measures[i]);
            const std::string why = i < s.whyNone.size() ? s.whyNone[i] : "";
            row(measures[i].column,
                text.empty() ? "none" + (why.empty() ? "" : ": " + why)
                             : text + (measures[i].unit.empty() ? "" : " " + measures[i].unit));
        }
    }
    return rows;
}

// The light sensors where the model has them, in the robot's frame on the floor (x
// forward, y left), each with its axis there; the two the controllers read (ls0 right,
// ls7 left) by the log's column of their reading: the raw one where the log has it (the
// survey's LDR_R, LDR_L), else the network's input made from it (the vehicles' inR1, inL1).
json sensors_json(const LogScript& log, std::string& note, bool& raw) {
    raw = find_column(log, "LDR_L") != nullptr && find_column(log, "LDR_R") != nullptr;
    const bool input = find_column(log, "inL1") != nullptr && find_column(log, "inR1") != nullptr;
    note = raw     ? "their raw readings"
           : input ? "the network inputs the controller makes from their readings"
                   : "";
    json sensors = json::array();
    for (const auto& sensor : pucksim::epuck::lightSensors) {
        const auto axis = pucksim::epuck::sensor_axis(sensor);
        const double flat = std::hypot(axis[0], axis[1]);
        json s = {{"name", std::string(sensor.name)},
                  {"at", json::array({sensor.translation[0], sensor.translation[1]})},
                  {"axis", json::array({axis[0] / flat, axis[1] / flat})}};
        const bool left = sensor.name == "ls7";
        if ((left || sensor.name == "ls0") && (raw || input)) {
            s["column"] = raw ? (left ? "LDR_L" : "LDR_R") : (left ? "inL1" : "inR1");
        }
        sensors.push_back(s);
    }
    return sensors;
}

namespace epuck = pucksim::epuck;

template <std::size_t N>
json table_json(const std::array<epuck::TableRow, N>& table) {
    json rows = json::array();
    for (const auto& row : table) {
        rows.push_back(json::array({row.input, row.output, row.noise}));
    }
    return rows;
}

// A distance sensor seen from above: where it sits and its ray's direction, the
// proximity sensors' upward tilt left in, so that a distance along it ends under the ray.
template <std::size_t N>
json ray_json(const epuck::DistanceSensor& sensor, const std::array<epuck::TableRow, N>& table) {
    const auto ray = epuck::rotate(sensor.rotation, epuck::rotate(sensor.inner, {1, 0, 0}));
    return {{"name", std::string(sensor.name)},
            {"kind", "ray"},
            {"at", json::array({sensor.translation[0], sensor.translation[1]})},
            {"axis", json::array({ray[0], ray[1]})},
            {"table", table_json(table)}};
}

// A sensor column of devices.csv where the model has the sensor.
json sensor_place(std::string_view name) {
    if (name == epuck::timeOfFlight.name) {
        return ray_json(epuck::timeOfFlight, epuck::timeOfFlightTable);
    }
    for (const auto& sensor : epuck::proximitySensors) {
        if (sensor.name == name) {
            return ray_json(sensor, epuck::proximityTable);
        }
    }
    for (const auto& sensor : epuck::groundSensors) {
        if (sensor.name == name) {
            return {{"name", std::string(name)},
                    {"kind", "ground"},
                    {"at", json::array({sensor.translation[0], sensor.translation[1]})},
                    {"table", table_json(epuck::groundTable)}};
        }
    }
    return nullptr;
}

std::string colour_text(const std::array<double, 3>& colour) {
    std::string text = "#";
    for (const double c : colour) {
        static constexpr char digits[] = "0123456789abcdef";
        const auto byte = static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255));
        text += digits[byte / 16];
        text += digits[byte % 16];
    }
    return text;
}

// A version 2 (the one with a time-of-flight sensor) takes its RGB LEDs' colour as
// 0xRRGGBB; every other LED is lit in its own colour by any value of 1 or more.
bool lit(double value, bool rgb) {
    return rgb ? value > 0 : value >= 1;
}

json reading_chart(const std::string& title, const json& series) {
    json chart = chart_json(title, "line", "time", x_label("time"), series, "reading");
    chart["rowsAt"] = "step";
    return chart;
}

// Each LED where the model has it, with its colour and the steps its value changed at;
// `anyLit` set when one was ever lit.
json leds_json(const Devices& devices, std::size_t steps, bool version2, bool& anyLit) {
    json leds = json::array();
    for (const auto& column : devices.leds) {
        const auto model = std::find_if(epuck::leds.begin(), epuck::leds.end(),
                                        [&](const auto& led) { return led.name == column.name; });
        if (model == epuck::leds.end()) {
            continue;
        }
        const bool rgb = version2 && model->rgbInVersion2;
        json at = json::array();
        json set = json::array();
        for (const auto& change : column.changes) {
            if (change.step < steps) {
                at.push_back(change.step);
                set.push_back(change.value);
                anyLit = anyLit || lit(change.value, rgb);
            }
        }
        leds.push_back({{"name", column.name},
                        {"at", json::array({model->translation[0], model->translation[1]})},
                        {"colour", colour_text(model->color)},
                        {"rgb", rgb},
                        {"steps", at},
                        {"values", set}});
    }
    return leds;
}

// The devices at each step as devices.csv has them (k: after step k, as the track's
// points), where the model places them, and a group of charts of the sensors' readings;
// null when no sensor ever read and no LED was ever lit, so that the page is as it was.
json devices_json(const Devices& devices, std::size_t steps, bool charted, json& groups) {
    const bool version2 = std::any_of(devices.sensors.begin(), devices.sensors.end(),
                                      [](const auto& s) { return s.name == "tof"; });
    json sensors = json::array();
    json values = json::object();
    json series[3] = {json::array(), json::array(), json::array()};  // ps, tof, gs
    for (const auto& column : devices.sensors) {
        if (std::none_of(column.values.begin(), column.values.end(),
                         [](double v) { return std::isfinite(v); })) {
            continue;
        }
        json place = sensor_place(column.name);
        if (place.is_null()) {
            continue;
        }
        json readings = json::array();
        for (std::size_t k = 0; k < steps; ++k) {
            const double v = k < column.values.size() ? column.values[k] : NAN;
            readings.push_back(std::isfinite(v) ? json(v) : json(nullptr));
        }
        values[column.name] = std::move(readings);
        const int chart = place["kind"] == "ground" ? 2 : column.name == "tof" ? 1 : 0;
        series[chart].push_back({{"name", column.name}, {"label", column.name}, {"unit", ""}});
        sensors.push_back(std::move(place));
    }
    bool anyLit = false;
    const json leds = leds_json(devices, steps, version2, anyLit);
    if (sensors.empty() && !anyLit) {
        return nullptr;
    }
    std::string note = "From devices.csv:";
    if (!series[0].empty() || !series[1].empty()) {
        note +=
            " each distance sensor that reads, a ray to the distance its reading stands for by "
            "its table (faint at the table's far end: nothing in range);";
    }
    if (!series[2].empty()) {
        note += " the ground sensors, spots from white (1000) to dark (300);";
    }
    note += " the LEDs, dark or lit in their colour.";
    if (charted && !sensors.empty()) {
        json charts = json::array();
        const char* titles[3] = {"proximity sensors", "time-of-flight sensor", "ground sensors"};
        for (int k = 0; k < 3; ++k) {
            if (!series[k].empty()) {
                charts.push_back(reading_chart(titles[k], series[k]));
            }
        }
        groups.push_back({{"title", "Devices"},
                          {"note",
                           "The distance sensors' readings after each step, from devices.csv; "
                           "a gap where a sensor was not enabled."},
                          {"charts", charts}});
    }
    return {{"sensors", sensors}, {"values", values}, {"leds", leds}, {"note", note}};
}

// The camera's frames (page_camera.js draws them beside the arena, and its field of view
// on it): null without any, so that the page is as it was.
json camera_json(const CameraFrames& frames) {
    if (frames.images.empty()) {
        return nullptr;
    }
    return {{"width", frames.width},
            {"height", frames.height},
            {"at", json::array({pucksim::epuck::cameraTranslation[0],
                                pucksim::epuck::cameraTranslation[1]})},
            {"yaw", frames.yaw},
            {"every", frames.every},
            {"steps", frames.steps},
            {"fovs", frames.fovs},
            {"images", frames.images}};
}

// What the world holds that is not modelled, each kind as the warnings name it.
json not_modelled_json(const Summary& s) {
    json list = json::array();
    for (const auto& what : s.notModelled) {
        list.push_back(pucksim::not_modelled_text(what));
    }
    return list;
}

json units_json(const json& columns) {
    json units = json::object();
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        if (const auto unit = unit_of(it.key()); !unit.empty()) {
            units[it.key()] = std::string(unit);
        }
    }
    return units;
}

double step_seconds(const Track& track, const json& times) {
    if (track.points.size() > 1) {
        return track.points[1].time;
    }
    const auto& t = times["values"];
    const bool timed = t.size() > 2 && t[1].is_number() && t[2].is_number();
    return timed ? t[2].get<double>() - t[1].get<double>() : 0.032;
}

// The page's data, as page.js reads it.
json page_data(const PageInput& in) {
    const Charts charts = charts_json(in.files.log, in.logName, in.comparison);
    const json times = times_json(in.files.log, in.files.track, in.logName);
    std::string sensorNote;
    bool darkHigh = false;  // raw readings: the darker, the higher
    json sensors = sensors_json(in.files.log, sensorNote, darkHigh);
    json scene = scene_json(in.scene);
    scene["lightField"] = light_field_json(in.scene.light);
    scene["floors"] = floor_images_json(in.scene.floors);
    json groups = charts.groups;
    const json devices = devices_json(in.files.devices, in.files.track.points.size(),
                                      times["rowsAt"] == "track", groups);
    return {
        {"summary", summary_json(in.summary, in.logName)},
        {"title", (in.summary.controller.empty() ? in.logName : in.summary.controller)},
        {"stepSeconds", step_seconds(in.files.track, times)},
        {"scene", scene},
        {"track", track_json(in.files.track, in.frame)},
        {"pose", pose_json(in.frame)},
        {"sensors", sensors},
        {"sensorNote", sensorNote},
        {"sensorsDarkHigh", darkHigh},
        {"noArena", in.files.track.points.empty() ? "No arena: no track.csv beside " + in.logName +
                                                        " tells where the robot went"
                                                  : ""},
        {"time", times},
        {"rows", in.files.log.rows.size()},
        {"columns", charts.columns},
        {"units", units_json(charts.columns)},
        {"groups", groups},
        {"devices", devices},
        {"camera", camera_json(in.files.frames)},
        {"trace", trace_json(in.files.trace, in.files.trace.missing)},
        {"notModelled", not_modelled_json(in.summary)},
    };
}

}  // namespace

void write_page(const fs::path& file, const PageInput& in) {
    json data = page_data(in);
    // A long run's bulk goes packed, its trace's numbers mostly as the log's own.
    if (json_size(data) <= packAbove) {
        write_page_file(file, "page", {"page.css"}, pageScripts, data, "");
        return;
    }
    data["trace"]["steps"] = pack_trace(in.files.trace.steps, data["columns"]);
    const auto packed = pack_bulk(
        std::move(data), {"/columns", "/track", "/time/values", "/trace/steps", "/devices"});
    write_page_file(file, "page", {"page.css"}, pageScripts, packed.data, packed.bulk);
}

}  // namespace runner
