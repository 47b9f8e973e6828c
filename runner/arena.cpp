#include "arena.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "process.hpp"
#include "pucksim/epuck.hpp"
#include "render.hpp"

namespace runner {
namespace {

using pucksim::Frame;
using pucksim::Outline;
using pucksim::PlanePoint;
using pucksim::Vec3;

using pucksim::epuck::bodyRadius;
constexpr std::size_t mostPathPoints = 4000;

struct Point {
    double across;  // the picture's horizontal axis
    double up;      // its vertical axis
};

// Seen from above: ENU x across, y up; NUE (x north, z east) z across, x up; EUN
// (x east, z north) x across, z up, with x growing to the left, as it does from above.
Point ground(const Vec3& p, Frame frame) {
    switch (frame) {
        case Frame::enu:
            return {p[0], p[1]};
        case Frame::nue:
            return {p[2], p[0]};
        case Frame::eun:
            return {p[0], p[2]};
    }
    return {p[0], p[1]};
}

Point ground(PlanePoint p, Frame frame) {
    return ground(pucksim::to_world(p, 0.0, frame), frame);
}

// The outline's boundary, closed.
std::vector<Point> boundary(const Outline& outline, Frame frame) {
    std::vector<Point> points;
    const PlanePoint c = outline.centre;
    if (outline.shape == Outline::Shape::circle) {
        for (int i = 0; i <= 72; ++i) {
            const double t = i * 2 * M_PI / 72;
            points.push_back(ground(PlanePoint{c.u + outline.halfLength * std::cos(t),
                                               c.v + outline.halfLength * std::sin(t)},
                                    frame));
        }
        return points;
    }
    const double cs = std::cos(outline.yaw);
    const double sn = std::sin(outline.yaw);
    for (const auto& [sa, sb] : {std::pair{1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 1}}) {
        const double a = sa * outline.halfLength;
        const double b = sb * outline.halfWidth;
        points.push_back(ground(PlanePoint{c.u + cs * a - sn * b, c.v + sn * a + cs * b}, frame));
    }
    return points;
}

// The robot's forward direction on the picture for a heading on the ground plane.
Point forward(double heading, Frame frame) {
    const Point origin = ground(PlanePoint{0, 0}, frame);
    const Point ahead = ground(PlanePoint{std::cos(heading), std::sin(heading)}, frame);
    return {ahead.across - origin.across, ahead.up - origin.up};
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
    double low[2] = {1e300, 1e300};
    double high[2] = {-1e300, -1e300};

    void add(const Point& p) {
        low[0] = std::min(low[0], p.across);
        low[1] = std::min(low[1], p.up);
        high[0] = std::max(high[0], p.across);
        high[1] = std::max(high[1], p.up);
    }
};

Bounds bounds;

// Pixels across and up: 900 along the longer side of what is drawn, at least 300 across.
std::string picture_size() {
    const double across = bounds.high[0] - bounds.low[0] + 0.1;
    const double up = bounds.high[1] - bounds.low[1] + 0.1;
    const double scale = 900 / std::max(across, up);
    const int width = std::max(300, static_cast<int>(across * scale) + 100);
    const int height = std::max(300, static_cast<int>(up * scale) + 120);
    return std::to_string(width) + "," + std::to_string(height);
}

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
    for (int i = 0; i <= 36; ++i) {
        const double t = i * 2 * M_PI / 36;
        circle.push_back(
            {centre.across + bodyRadius * std::cos(t), centre.up + bodyRadius * std::sin(t)});
    }
    polyline(script, circle, "'color', " + colour + ", 'linewidth', 2");
    const Point f = forward(heading, frame);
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
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!header) {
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
    bounds = Bounds{};
    std::ostringstream script;
    script << "figure(1); hold on;\n";
    for (const auto& floor : world.grounds) {
        polyline(script, boundary(floor.outline, frame), "'color', [0.6 0.6 0.6], 'linewidth', 1");
    }
    for (const auto& obstacle : world.obstacles) {
        // Walls dark, fixed objects wood, objects that can be pushed lighter.
        const char* colour = obstacle.kind == pucksim::Obstacle::Kind::wall ? "[0.25 0.25 0.25]"
                             : obstacle.mass > 0.0                          ? "[0.93 0.80 0.55]"
                                                                            : "[0.72 0.53 0.30]";
        for (const auto& part : obstacle.parts) {
            std::vector<double> across;
            std::vector<double> up;
            for (const auto& p : boundary(part, frame)) {
                bounds.add(p);
                across.push_back(p.across);
                up.push_back(p.up);
            }
            script << "fill(" << vector_text(across) << ", " << vector_text(up) << ", " << colour
                   << ", 'edgecolor', 'none');\n";
        }
    }
    for (const auto& light : world.pointLights) {
        const Point p = ground(light.location, frame);
        bounds.add(p);
        script << "plot(" << p.across << ", " << p.up << ", 'p', 'markersize', 18, "
               << "'markerfacecolor', [1 0.85 0], 'markeredgecolor', [0.55 0.45 0]);\n";
        script << "text(" << p.across + 0.03 << ", " << p.up << ", 'light');\n";
    }
    for (const auto& robot : world.robots) {
        if (!track.empty() && std::hypot(robot.translation[0] - track.front().position[0],
                                         robot.translation[1] - track.front().position[1],
                                         robot.translation[2] - track.front().position[2]) < 1e-6) {
            continue;  // the controlled robot: drawn from its track
        }
        pose(script, robot.translation, robot.heading, frame, "[0.5 0.5 0.5]", robot.name);
    }
    if (!track.empty()) {
        const std::size_t stride = track.size() / mostPathPoints + 1;
        std::vector<Point> path;
        for (std::size_t i = 0; i < track.size(); i += stride) {
            path.push_back(ground(track[i].position, frame));
        }
        path.push_back(ground(track.back().position, frame));
        polyline(script, path, "'b-', 'linewidth', 1.5");
        pose(script, track.front().position, track.front().heading, frame, "[0 0.6 0]", "start");
        pose(script, track.back().position, track.back().heading, frame, "[0.8 0 0]", "end");
    }
    const char* axes[] = {"x (m)", "y (m)"};
    if (frame == Frame::nue) {
        axes[0] = "z (m)";
        axes[1] = "x (m)";
    } else if (frame == Frame::eun) {
        axes[1] = "z (m)";
        script << "set(gca, 'xdir', 'reverse');\n";
    }
    const double margin = 0.05;
    script << "daspect([1 1 1]); grid on;\n"
           << "axis([" << bounds.low[0] - margin << " " << bounds.high[0] + margin << " "
           << bounds.low[1] - margin << " " << bounds.high[1] + margin << "]);\n"
           << "xlabel(" << octave_string(axes[0]) << "); ylabel(" << octave_string(axes[1])
           << ");\n"
           << "title(" << octave_string(title + ": " + subtitle) << ", 'interpreter', 'none');\n"
           << "print(1, " << octave_string(png) << ", '-dpngcairo', '-S" << picture_size()
           << "');\n";
    return script.str();
}

}  // namespace runner
