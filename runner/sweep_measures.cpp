/*
 * Turns the files one run left in its directory into a row of numbers, and names the columns of
 * that row. measure_run() reads the track, then hands it to the function for the experiment's
 * kind, which adds the log or the trace where it needs them. measures_of() picks its columns by
 * the same kind. The two are tied only by order: the n-th value belongs to the n-th column, so a
 * change to one side needs the same change in the other. A value that does not exist for a run is
 * pushed as an empty optional, never left out.
 */
#include "sweep_measures.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <string_view>

#include "child_process.hpp"
#include "log_script.hpp"
#include "track.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using pucksim::Frame;
using pucksim::PlanePoint;
using pucksim::to_plane;
using pucksim::Vec3;
using Values = std::vector<std::optional<double>>;

using std::numbers::pi;
constexpr double degree = pi / 180.0;

// Decides both which columns a run has and which function computes them.
enum class Kind { vehicle, survey, odometry };

Kind kind_of(const Experiment& e) {
    // Stopping by itself is looked at before the name, so such an experiment is odometry whatever
    // its controller is called.
    if (e.stopsItself) {
        return Kind::odometry;
    }
    return e.controller == "light_survey" ? Kind::survey : Kind::vehicle;
}

// On the ground plane at `p`, at the height of `heightFrom`.
Vec3 world_of(PlanePoint p, const Vec3& heightFrom, Frame frame) {
    return pucksim::to_world(p, pucksim::height_of(heightFrom, frame), frame);
}

// Brings an angle to between -pi and pi: 3.5 becomes about -2.783. Used on differences, it gives
// the shorter way round.
double wrapped(double angle) {
    return std::remainder(angle, 2 * pi);
}

// Pushes four values in the order in which pose_columns() names them.
void add_pose(Values& values, const Vec3& position, double heading) {
    values.insert(values.end(), {position[0], position[1], position[2], heading});
}

std::vector<Measure> pose_columns(const std::string& prefix, const std::string& what) {
    return {{prefix + "_x_m", what + ": x", 6},
            {prefix + "_y_m", what + ": y", 6},
            {prefix + "_z_m", what + ": z", 6},
            {prefix + "_heading_rad", what + ": heading", 6}};
}

// The track as the platform writes it, read with from_chars: a sweep reads one per run,
// and scanf's parsing was a tenth of the sweep's own time.
std::vector<TrackPoint> track_of(const fs::path& directory) {
    const fs::path path = directory / "track.csv";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw RunnerError("the run left no track '" + path.string() + "'");
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<TrackPoint> track;
    // Only a guess at the number of rows, to save reallocations; a wrong one changes no result.
    track.reserve(text.size() / 48);
    bool header = false;
    int number = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        ++number;
        // Blank and comment lines are skipped after they are counted, so the line number in an
        // error is the one an editor shows.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!header) {
            // The first line that is neither blank nor a comment must be exactly this text; a
            // carriage return at its end would already fail.
            header = line == "time,x,y,z,heading";
            if (!header) {
                throw RunnerError("track '" + path.string() + "', line " + std::to_string(number) +
                                  ": expected the header time,x,y,z,heading");
            }
            continue;
        }
        TrackPoint point{};
        double* fields[5] = {&point.time, &point.position[0], &point.position[1],
                             &point.position[2], &point.heading};
        const char* p = line.data();
        const char* const last = line.data() + line.size();
        for (int i = 0; i < 5; ++i) {
            const auto [next, error] = std::from_chars(p, last, *fields[i]);
            // The first four numbers must each end at a comma and the fifth at the end of the
            // line, so a row with spaces, too few or too many fields is refused.
            if (error != std::errc() || (i < 4 ? next == last || *next != ',' : next != last)) {
                throw RunnerError("track '" + path.string() + "', line " + std::to_string(number) +
                                  ": expected five numbers");
            }
            p = next + 1;
        }
        track.push_back(point);
    }
    // The functions that take the track use its first and last pose without asking, so an empty
    // one must not get past here.
    if (track.empty()) {
        throw RunnerError("the track '" + path.string() + "' has no pose");
    }
    return track;
}

// Distance on the floor to the nearest point light that is on; nullopt without one.
std::optional<double> light_distance(const pucksim::WorldDescription& world, const Vec3& at) {
    // Both points are projected onto the ground plane first, so a lamp's height does not count.
    // Lights that are off are passed over.
    std::optional<double> nearest;
    const PlanePoint p = to_plane(at, world.frame);
    for (const auto& light : world.pointLights) {
        if (light.on) {
            const PlanePoint q = to_plane(light.location, world.frame);
            const double d = std::hypot(p.u - q.u, p.v - q.v);
            nearest = nearest ? std::min(*nearest, d) : d;
        }
    }
    return nearest;
}

// The first index from which the pose stays within the rest square and turn.
std::size_t rest_begins(const std::vector<TrackPoint>& track, Frame frame) {
    // Headings are unrolled into a continuous angle, so that a turn across pi is not taken for a
    // full circle: 3.1 followed by -3.1 becomes 3.1 and about 3.183. A robot that spins on the
    // spot keeps adding up and does not count as resting.
    std::vector<double> heading(track.size());
    heading[0] = track[0].heading;
    for (std::size_t i = 1; i < track.size(); ++i) {
        heading[i] = heading[i - 1] + wrapped(track[i].heading - track[i - 1].heading);
    }
    const PlanePoint last = to_plane(track.back().position, frame);
    double lowU = last.u, highU = last.u, lowV = last.v, highV = last.v;
    double lowH = heading.back(), highH = heading.back();
    // Walks back from the last pose and widens a box around the poses seen so far. It ends at the
    // first pose that would stretch the box beyond a limit, before that pose is taken in.
    // Comparing the whole spread, not neighbouring poses, is what catches a slow creep. A robot
    // moving to the very end gives the last index.
    std::size_t i = track.size() - 1;
    while (i > 0) {
        const PlanePoint p = to_plane(track[i - 1].position, frame);
        const double h = heading[i - 1];
        if (std::max(highU, p.u) - std::min(lowU, p.u) > restSquare ||
            std::max(highV, p.v) - std::min(lowV, p.v) > restSquare ||
            std::max(highH, h) - std::min(lowH, h) > restTurn) {
            break;
        }
        lowU = std::min(lowU, p.u), highU = std::max(highU, p.u);
        lowV = std::min(lowV, p.v), highV = std::max(highV, p.v);
        lowH = std::min(lowH, h), highH = std::max(highH, h);
        --i;
    }
    return i;
}

// The values follow the columns of Kind::vehicle in measures_of(), one push for each column but
// the pose, which is pushed as four.
Values vehicle(const pucksim::WorldDescription& world, const std::string& controller,
               const std::vector<TrackPoint>& track) {
    Values values;
    std::optional<double> closest;
    double closestTime = 0;
    for (const auto& point : track) {
        const auto d = light_distance(world, point.position);
        // The strict comparison keeps the earliest of equally near poses. Without a light that is
        // on, `closest` stays empty, and so do the three light values.
        if (d && (!closest || *d < *closest)) {
            closest = d;
            closestTime = point.time;
        }
    }
    values.push_back(closest);
    values.push_back(closest ? std::optional<double>(closestTime) : std::nullopt);
    values.push_back(light_distance(world, track.back().position));
    const double restTime = track[rest_begins(track, world.frame)].time;
    // The last pose alone would always count as still, so the stillness must also have lasted
    // restSeconds. A run that did not rest gets 0 here and an empty time.
    const bool rests = track.back().time - restTime >= restSeconds;
    values.push_back(rests ? 1.0 : 0.0);
    values.push_back(rests ? std::optional<double>(restTime) : std::nullopt);
    add_pose(values, track.back().position, track.back().heading);
    const auto& end = track.back().position;
    const double gap = pucksim::clearance(
        world, pucksim::choose_robot(world, std::nullopt, controller), to_plane(end, world.frame));
    // A gap below zero, where body and wall overlap, is given as 0. A gap that is not finite is no
    // distance, so the value stays empty.
    values.push_back(std::isfinite(gap) ? std::optional<double>(std::max(gap, 0.0)) : std::nullopt);
    return values;
}

// Handles log column 1, then column 2, which measures_of() names left and right. Each gives five
// values: the reading, the time and the place.
Values survey(const std::vector<std::vector<double>>& rows, const std::vector<TrackPoint>& track) {
    Values values;
    for (const std::size_t column : {1u, 2u}) {
        std::optional<std::size_t> lowest;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Rows too short to hold the column are passed over, and of equal readings the first
            // wins.
            if (rows[k].size() > column && (!lowest || rows[k][column] < rows[*lowest][column])) {
                lowest = k;
            }
        }
        // Row k is what the sensors read after step k + 1, where track row k + 1 is.
        if (!lowest || *lowest + 1 >= track.size()) {
            // Five blanks stand in for the reading, time, x, y and z, so that the values of the
            // next sensor stay under their own columns.
            values.insert(values.end(), 5, std::nullopt);
            continue;
        }
        const auto& at = track[*lowest + 1];
        values.insert(values.end(), {rows[*lowest][column], at.time, at.position[0], at.position[1],
                                     at.position[2]});
    }
    return values;
}

// The last value of `name = ` in the trace's last line holding it.
std::optional<double> last_traced(const fs::path& trace, const std::string& name) {
    // A trace that cannot be opened reads as one without the name: the loop does not run and the
    // result is empty.
    std::ifstream file(trace);
    std::optional<double> value;
    for (std::string line; std::getline(file, line);) {
        const auto at = line.find(name + " = ");
        // The name must begin the line or follow a space, so "angle" is not found inside
        // "rectangle = 3". The " = " searched for with it keeps "theta" from matching "thetaRob".
        if (at != std::string::npos && (at == 0 || line[at - 1] == ' ')) {
            // Skips the name and the three characters of " = ". Each later line that matches
            // overwrites the value.
            value = std::strtod(line.c_str() + at + name.size() + 3, nullptr);
        }
    }
    return value;
}

// Compares where the robot was when it stopped with where its own reckoning put it. The true pose
// comes from the track, the perceived one from the last log row and, for the arc controllers, the
// trace.
Values odometry(const Experiment& e, const pucksim::WorldDescription& world, const Start& start,
                const fs::path& directory, const std::vector<TrackPoint>& track) {
    const auto rows = log_matrix(directory / std::string(e.log));
    const bool arc = e.controller.starts_with("arc_");
    Values values;
    // The stop step writes the last row; a run that never stopped logs every step.
    const bool stopped = !rows.empty() && rows.size() + 1 < track.size();
    // The track has the starting pose and one more for each step. With 101 poses, a log of 60 rows
    // means a stop in step 60, while 100 rows means that it never stopped and the value is empty.
    values.push_back(stopped ? std::optional<double>(rows.size()) : std::nullopt);
    // Pose n is the one after step n, so 60 log rows lead to track[60]. The limit keeps a longer
    // log inside the track, and an empty log gives the starting pose.
    const TrackPoint& truth = track[std::min(rows.size(), track.size() - 1)];
    values.push_back(stopped ? std::optional<double>(truth.time) : std::nullopt);
    add_pose(values, truth.position, truth.heading);

    // The perceived pose is relative to the start: along its heading, and to its left.
    const Frame frame = world.frame;
    const PlanePoint origin = to_plane(start.floor(), frame);
    double along = 0, left = 0, turned = 0;
    if (!rows.empty()) {
        // The arc controllers log the distances along and to the left in columns 0 and 1. The
        // others log one distance, in column 2, and are taken to have driven straight. at() throws
        // if the row is too short.
        along = arc ? rows.back().at(0) : rows.back().at(2);
        left = arc ? rows.back().at(1) : 0.0;
    }
    if (arc) {
        const auto theta = last_traced(directory / "trace.txt",
                                       e.controller == "arc_estimate" ? "thetaRob" : "theta");
        // The trace gives degrees. If it lacks the name, the turn counts as zero and the perceived
        // heading is the one at the start.
        turned = theta.value_or(0.0) * degree;
    }
    const double c = std::cos(start.heading);
    const double s = std::sin(start.heading);
    // Rotates the logged offset by the starting heading. Facing pi / 2 with 2 along and 1 to the
    // left, the perceived point is 1 less in u and 2 more in v than the origin.
    const PlanePoint perceived{origin.u + along * c - left * s, origin.v + along * s + left * c};
    // Reckoning on the floor knows no height, so the true one is borrowed and the two poses differ
    // only in the plane.
    const Vec3 perceivedAt = world_of(perceived, truth.position, frame);
    const double perceivedHeading = wrapped(start.heading + turned);
    add_pose(values, perceivedAt, perceivedHeading);
    const PlanePoint real = to_plane(truth.position, frame);
    values.push_back(std::hypot(perceived.u - real.u, perceived.v - real.v));
    // Wrapped once more, because two headings on either side of pi differ by little: 3.1 minus
    // -3.1 is 6.2, given as about -0.083.
    values.push_back(wrapped(perceivedHeading - truth.heading));
    // The same test adds the two extra columns in measures_of(); with only one of them changed,
    // values and columns would differ in number.
    if (e.controller == "arc_estimate") {
        values.push_back(last_traced(directory / "trace.txt", "radius"));
        values.push_back(last_traced(directory / "trace.txt", "angle"));
    }
    return values;
}

}  // namespace

// Depends on the experiment alone, not on any run, so the runs of one experiment share their
// columns even where values are missing.
std::vector<Measure> measures_of(const Experiment& e) {
    switch (kind_of(e)) {
        case Kind::vehicle: {
            std::vector<Measure> m = {
                {"closest_m", "closest approach: distance on the floor to the nearest light", 6},
                {"closest_time_s", "when it came closest", 3},
                {"end_distance_m", "distance to the nearest light at the end", 6},
                {"rests", "1 if it came to rest, else 0", 0},
                {"rest_time_s", "when it came to rest", 3},
            };
            const auto end = pose_columns("end", "pose at the end");
            m.insert(m.end(), end.begin(), end.end());
            m.push_back({"end_clearance_m",
                         "gap between its body and the nearest wall or obstacle at the end (0: "
                         "pressed against it)",
                         4});
            return m;
        }
        case Kind::survey: {
            std::vector<Measure> m;
            // Left before right, as survey() goes through log columns 1 and 2.
            for (const std::string side : {"left", "right"}) {
                const std::string sensor = side == "left" ? "LDR_L (ls7)" : "LDR_R (ls0)";
                m.push_back({side + "_lowest", "lowest raw reading of " + sensor, 3});
                m.push_back({side + "_lowest_time_s", "when " + sensor + " read lowest", 3});
                for (const char* axis : {"x", "y", "z"}) {
                    m.push_back({side + "_lowest_" + axis + "_m",
                                 "where " + sensor + " read lowest: " + axis, 6});
                }
            }
            return m;
        }
        case Kind::odometry: {
            std::vector<Measure> m = {
                {"stop_step", "the control step in which it stopped (none: it never did)", 0},
                {"stop_time_s", "when it stopped", 3},
            };
            // The true pose comes first, then the perceived one, as odometry() pushes them.
            for (const auto& list : {pose_columns("true", "true pose at the stop"),
                                     pose_columns("perceived", "perceived pose at the stop")}) {
                m.insert(m.end(), list.begin(), list.end());
            }
            m.push_back(
                {"position_error_m", "distance from the true to the perceived position", 6});
            m.push_back({"heading_error_rad", "perceived minus true heading", 6});
            if (e.controller == "arc_estimate") {
                m.push_back({"estimate_radius_m", "its printed estimate of the radius driven", 6});
                m.push_back({"estimate_angle_deg", "its printed estimate of the angle driven", 6});
            }
            return m;
        }
    }
    return {};
}

std::vector<std::optional<double>> measure_run(const Experiment& e,
                                               const pucksim::WorldDescription& world,
                                               const Start& start, const fs::path& directory) {
    // Read before the kind is looked at, since every kind needs it: a run without a usable track
    // throws here, whatever its log holds.
    const auto track = track_of(directory);
    switch (kind_of(e)) {
        case Kind::vehicle:
            return vehicle(world, std::string(e.controller), track);
        case Kind::survey:
            // Only the survey and odometry kinds open the log, so a vehicle run is measured
            // without one.
            return survey(log_matrix(directory / std::string(e.log)), track);
        case Kind::odometry:
            return odometry(e, world, start, directory, track);
    }
    return {};
}

std::vector<std::vector<double>> log_matrix(const fs::path& log) {
    // Tested first so that a run that wrote no log gets an error saying so, before the parser is
    // asked to read it.
    if (!fs::exists(log)) {
        throw RunnerError("the run left no log '" + log.string() + "'");
    }
    return read_log_script(log).rows;
}

}  // namespace runner
