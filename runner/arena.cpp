/*
 * Reads a robot's recorded track and writes an Octave script that draws the world from above and
 * prints it as a PNG. World positions are first projected onto the picture's two axes, which
 * depend on the world's frame, and are then written out as plot and fill calls. The coordinates
 * plotted along the way also widen a shared extent, from which the axis limits and the picture
 * size are taken. Everything must therefore be drawn before the closing part of the script is
 * written.
 */
#include "arena.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_process.hpp"
#include "pucksim/epuck.hpp"
#include "render.hpp"

namespace runner {
namespace {

using pucksim::Frame;
using pucksim::Rotation;
using pucksim::Vec3;

using pucksim::epuck::bodyRadius;
constexpr std::size_t mostPathPoints = 4000;

struct Point {
    double across;  // the picture's horizontal axis
    double up;      // its vertical axis
};

// Seen from above: ENU x across, y up; NUE (x north, z east) z across, x up.
Point ground(const Vec3& p, Frame frame) {
    return frame == Frame::enu ? Point{p[0], p[1]} : Point{p[2], p[0]};
}

// Rodrigues' formula, with the axis scaled to length one first, so an axis of any other length
// gives the same turn. Axis (0, 0, 2) with a quarter turn takes (1, 0, 0) to (0, 1, 0). A zero
// axis has no direction to divide by, and the vector comes back unturned.
Vec3 rotate(const Rotation& r, const Vec3& v) {
    const double n =
        std::sqrt(r.axis[0] * r.axis[0] + r.axis[1] * r.axis[1] + r.axis[2] * r.axis[2]);
    if (n == 0.0) {
        return v;
    }
    const Vec3 k{r.axis[0] / n, r.axis[1] / n, r.axis[2] / n};
    const double c = std::cos(r.angle);
    const double s = std::sin(r.angle);
    const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const Vec3 cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                     k[0] * v[1] - k[1] * v[0]};
    Vec3 out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
    }
    return out;
}

// The four ground corners of a rectangle of half sizes (a, b) along the frame's two
// ground axes, turned by `rotation` and moved to `centre`.
std::vector<Point> rectangle(const Vec3& centre, const Rotation& rotation, double a, double b,
                             Frame frame) {
    std::vector<Point> corners;
    // The first corner comes again as a fifth point, so that a plotted line closes the outline.
    for (const auto& [sa, sb] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}}) {
        Vec3 local = frame == Frame::enu ? Vec3{sa * a, sb * b, 0.0} : Vec3{sa * a, 0.0, sb * b};
        // The turn is made in three dimensions and the height is dropped only in ground(), so a
        // tilted rectangle appears as its shadow on the ground.
        const Vec3 turned = rotate(rotation, local);
        corners.push_back(
            ground({centre[0] + turned[0], centre[1] + turned[1], centre[2] + turned[2]}, frame));
    }
    return corners;
}

// The robot's forward direction on the picture for a heading about the up axis.
Point forward(double heading, Frame frame) {
    // Heading 0 points along x in both frames, which is to the right for ENU and up for NUE. A
    // quarter turn is counter-clockwise on either picture: up for ENU, left for NUE.
    return frame == Frame::enu ? Point{std::cos(heading), std::sin(heading)}
                               : Point{-std::sin(heading), std::cos(heading)};
}

std::string vector_text(const std::vector<double>& values) {
    std::string text = "[";
    char number[32];
    for (const double v : values) {
        std::snprintf(number, sizeof number, "%.6g ", v);
        text += number;
    }
    return text + "]";
}

// The extent of everything drawn, so the picture can frame it.
struct Bounds {
    // The limits start inverted, so the first point added sets all four of them.
    double low[2] = {1e300, 1e300};
    double high[2] = {-1e300, -1e300};

    void add(const Point& p) {
        low[0] = std::min(low[0], p.across);
        low[1] = std::min(low[1], p.up);
        high[0] = std::max(high[0], p.across);
        high[1] = std::max(high[1], p.up);
    }
};

// Shared by the drawing helpers and reset at the start of arena_script(), so two calls of that
// function must not overlap.
Bounds bounds;

// Pixels across and up: 900 along the longer side of what is drawn, at least 300 across.
std::string picture_size() {
    // The 0.1 is the margin of 0.05 that arena_script() leaves on either side, and it keeps the
    // divisor above zero when only one point was drawn. An extent of 2 by 1 gives 2.1 by 1.1, a
    // scale of about 429, and a picture of about 1000 by 591 with the added room for labels.
    const double across = bounds.high[0] - bounds.low[0] + 0.1;
    const double up = bounds.high[1] - bounds.low[1] + 0.1;
    const double scale = 900 / std::max(across, up);
    const int width = std::max(300, static_cast<int>(across * scale) + 100);
    const int height = std::max(300, static_cast<int>(up * scale) + 120);
    return std::to_string(width) + "," + std::to_string(height);
}

// The style goes into the script as it stands, so it must be valid Octave arguments with their own
// quotes.
void polyline(std::ostringstream& script, const std::vector<Point>& points,
              const std::string& style) {
    std::vector<double> a;
    std::vector<double> u;
    for (const auto& p : points) {
        bounds.add(p);
        a.push_back(p.across);
        u.push_back(p.up);
    }
    script << "plot(" << vector_text(a) << ", " << vector_text(u) << ", " << style << ");\n";
}

void pose(std::ostringstream& script, const Vec3& position, double heading, Frame frame,
          const std::string& colour, const std::string& label) {
    const Point centre = ground(position, frame);
    std::vector<Point> circle;
    // Steps of ten degrees; the 37th point falls on the first and closes the circle.
    for (int i = 0; i <= 36; ++i) {
        const double t = i * 2 * M_PI / 36;
        circle.push_back(
            {centre.across + bodyRadius * std::cos(t), centre.up + bodyRadius * std::sin(t)});
    }
    polyline(script, circle, "'color', " + colour + ", 'linewidth', 2");
    const Point f = forward(heading, frame);
    // The line runs from the centre to 1.6 radii, so it sticks out of the circle and shows the
    // heading.
    polyline(script,
             {centre,
              {centre.across + 1.6 * bodyRadius * f.across, centre.up + 1.6 * bodyRadius * f.up}},
             "'color', " + colour + ", 'linewidth', 2");
    script << "text(" << centre.across + 1.3 * bodyRadius << ", " << centre.up - 1.3 * bodyRadius
           << ", " << octave_string(label) << ", 'color', " << colour << ");\n";
}

}  // namespace

std::vector<TrackPoint> read_track(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        throw RunnerError("no track '" + path.string() + "' was written");
    }
    std::vector<TrackPoint> track;
    std::string line;
    int number = 0;
    bool header = false;
    while (std::getline(file, line)) {
        // Comments and empty lines are counted too, so that a message names the line as an editor
        // shows it.
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!header) {
            // The comparison is exact, so the column order that sscanf relies on below is certain.
            // A file with no data lines gives an empty track, which arena_script() accepts.
            if (line != "time,x,y,z,heading") {
                throw RunnerError("track '" + path.string() + "', line " + std::to_string(number) +
                                  ": expected the header time,x,y,z,heading");
            }
            header = true;
            continue;
        }
        TrackPoint point{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf", &point.time, &point.position[0],
                        &point.position[1], &point.position[2], &point.heading) != 5) {
            throw RunnerError("track '" + path.string() + "', line " + std::to_string(number) +
                              ": expected five numbers");
        }
        track.push_back(point);
    }
    return track;
}

std::string arena_script(const pucksim::WorldDescription& world,
                         const std::vector<TrackPoint>& track, const std::string& title,
                         const std::string& subtitle, const std::string& png) {
    const Frame frame = world.frame;
    // Clears what an earlier call left behind, which would otherwise stretch this picture.
    bounds = Bounds{};
    std::ostringstream script;
    script << "figure(1); hold on;\n";
    for (const auto& arena : world.arenas) {
        polyline(script,
                 rectangle(arena.translation, arena.rotation, arena.floorSize[0] / 2,
                           arena.floorSize[1] / 2, frame),
                 "'k-', 'linewidth', 3");
    }
    for (const auto& box : world.boxes) {
        const double a = box.size[0] / 2;
        // The second ground axis is y in ENU and z in NUE, and the remaining size is the height. A
        // box of 0.2 by 0.1 by 0.05 thus has b = 0.05 in ENU and 0.025 in NUE.
        const double b = (frame == Frame::enu ? box.size[1] : box.size[2]) / 2;
        const auto corners = rectangle(box.translation, box.rotation, a, b, frame);
        std::vector<double> across;
        std::vector<double> up;
        for (const auto& p : corners) {
            // The fill call does not go through polyline(), so the corners are added to the extent
            // here.
            bounds.add(p);
            across.push_back(p.across);
            up.push_back(p.up);
        }
        script << "fill(" << vector_text(across) << ", " << vector_text(up)
               << ", [0.72 0.53 0.30]);\n";
    }
    for (const auto& light : world.pointLights) {
        const Point p = ground(light.location, frame);
        bounds.add(p);
        script << "plot(" << p.across << ", " << p.up << ", 'p', 'markersize', 18, "
               << "'markerfacecolor', [1 0.85 0], 'markeredgecolor', [0.55 0.45 0]);\n";
        script << "text(" << p.across + 0.03 << ", " << p.up << ", 'light');\n";
    }
    for (const auto& robot : world.robots) {
        // The track carries no robot name, so its robot is recognised by standing where the track
        // begins, to within a millionth. With an empty track, each robot is drawn from the world.
        if (!track.empty() && std::hypot(robot.translation[0] - track.front().position[0],
                                         robot.translation[1] - track.front().position[1],
                                         robot.translation[2] - track.front().position[2]) < 1e-6) {
            continue;  // the controlled robot: drawn from its track
        }
        pose(script, robot.translation, pucksim::heading_of(robot.rotation, frame), frame,
             "[0.5 0.5 0.5]", robot.name);
    }
    if (!track.empty()) {
        // Thins a long track evenly: 10000 points give a stride of 3 and 3334 points. The stride
        // is at least 1, and the loop yields no more than mostPathPoints.
        const std::size_t stride = track.size() / mostPathPoints + 1;
        std::vector<Point> path;
        for (std::size_t i = 0; i < track.size(); i += stride) {
            path.push_back(ground(track[i].position, frame));
        }
        // The stride may step over the last point, so it is added to make the path reach the end
        // pose. A point drawn twice does no harm to the line.
        path.push_back(ground(track.back().position, frame));
        polyline(script, path, "'b-', 'linewidth', 1.5");
        pose(script, track.front().position, track.front().heading, frame, "[0 0.6 0]", "start");
        pose(script, track.back().position, track.back().heading, frame, "[0.8 0 0]", "end");
    }
    const bool enu = frame == Frame::enu;
    const double margin = 0.05;
    script << "daspect([1 1 1]); grid on;\n"
           << "axis([" << bounds.low[0] - margin << " " << bounds.high[0] + margin << " "
           << bounds.low[1] - margin << " " << bounds.high[1] + margin << "]);\n"
           << "xlabel(" << octave_string(enu ? "x (m)" : "z (m)") << "); ylabel("
           << octave_string(enu ? "y (m)" : "x (m)") << ");\n"
           << "title(" << octave_string(title + ": " + subtitle) << ", 'interpreter', 'none');\n"
           << "print(1, " << octave_string(png) << ", '-dpngcairo', '-S" << picture_size()
           << "');\n";
    return script.str();
}

}  // namespace runner
