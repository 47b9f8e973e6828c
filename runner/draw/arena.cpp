/*
 * Builds the text of an Octave script as one string; nothing is drawn until Octave runs it. A
 * Drawing gathers plot commands in a stream and, in passing, widens a bounding box over the points
 * it plots. The scene's shapes go first, then the thinned track and its end poses, so later marks
 * lie over earlier ones. The axis limits and picture size depend on the finished box, so they are
 * written last.
 */
#include "draw/arena.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "draw/render.hpp"

namespace runner {
namespace {

constexpr std::size_t mostPathPoints = 4000;

// Six significant digits and a space per value: {0.5, 1} gives "[0.5 1 ]", and an empty list gives
// "[]".
std::string vector_text(const std::vector<double>& values) {
    std::string text = "[";
    char number[32];
    for (const double v : values) {
        std::snprintf(number, sizeof number, "%.6g ", v);
        text += number;
    }
    return text + "]";
}

// What is drawn, and its extent, so the picture can frame it.
class Drawing {
  public:
    void polyline(const std::vector<Point>& points, const std::string& style) {
        script_ << "plot(" << coordinates(points) << ", " << style << ");\n";
    }

    void fill(const std::vector<Point>& points, const std::string& colour) {
        script_ << "fill(" << coordinates(points) << ", " << colour << ");\n";
    }

    // The line from the centre runs along `angle`, in radians, and is 1.6 radii long, so it sticks
    // out of the circle. Both shapes widen the extent through polyline(); the label's anchor does
    // not.
    void pose(const Point& centre, double angle, double radius, const std::string& colour,
              const std::string& label) {
        std::vector<Point> circle;
        // 37 points for 36 steps of 10 degrees: the last repeats the first and closes the circle.
        for (int i = 0; i <= 36; ++i) {
            const double t = i * 2 * std::numbers::pi / 36;
            circle.push_back(
                {centre.across + radius * std::cos(t), centre.up + radius * std::sin(t)});
        }
        polyline(circle, "'color', " + colour + ", 'linewidth', 2");
        polyline({centre,
                  {centre.across + 1.6 * radius * std::cos(angle),
                   centre.up + 1.6 * radius * std::sin(angle)}},
                 "'color', " + colour + ", 'linewidth', 2");
        script_ << "text(" << centre.across + 1.3 * radius << ", " << centre.up - 1.3 * radius
                << ", " << octave_string(label) << ", 'color', " << colour << ");\n";
    }

    void light(const Point& p) {
        add(p);
        script_ << "plot(" << p.across << ", " << p.up << ", 'p', 'markersize', 18, "
                << "'markerfacecolor', [1 0.85 0], 'markeredgecolor', [0.55 0.45 0]);\n";
        script_ << "text(" << p.across + 0.03 << ", " << p.up << ", 'light');\n";
    }

    // Pixels across and up: 900 along the longer side of what is drawn, at least 300 across.
    std::string picture_size() const {
        // The 0.1 matches the margin of 0.05 that arena_script() puts on each side. A drawing 2 m
        // by 1 m gives 2.1 and 1.1, a scale of about 428.6, and so about 1000 by 591 pixels.
        const double across = high_[0] - low_[0] + 0.1;
        const double up = high_[1] - low_[1] + 0.1;
        const double scale = 900 / std::max(across, up);
        const int width = std::max(300, static_cast<int>(across * scale) + 100);
        const int height = std::max(300, static_cast<int>(up * scale) + 120);
        return std::to_string(width) + "," + std::to_string(height);
    }

    std::string limits(double margin) const {
        std::ostringstream text;
        text << "[" << low_[0] - margin << " " << high_[0] + margin << " " << low_[1] - margin
             << " " << high_[1] + margin << "]";
        return text.str();
    }

    std::ostringstream& script() { return script_; }

  private:
    // "[across...], [up...]" of `points`, which the picture's extent then takes in.
    std::string coordinates(const std::vector<Point>& points) {
        std::vector<double> a;
        std::vector<double> u;
        for (const auto& p : points) {
            add(p);
            a.push_back(p.across);
            u.push_back(p.up);
        }
        return vector_text(a) + ", " + vector_text(u);
    }

    void add(const Point& p) {
        low_[0] = std::min(low_[0], p.across);
        low_[1] = std::min(low_[1], p.up);
        high_[0] = std::max(high_[0], p.across);
        high_[1] = std::max(high_[1], p.up);
    }

    std::ostringstream script_;
    // The bounds start inside out, so that the first point added replaces all four.
    double low_[2] = {1e300, 1e300};
    double high_[2] = {-1e300, -1e300};
};

}  // namespace

std::string arena_script(const Scene& scene, const Track& track, pucksim::Frame frame,
                         const std::string& title, const std::string& png) {
    Drawing d;
    d.script() << "figure(1); hold on;\n";
    for (const auto& wall : scene.walls) {
        d.polyline(wall, "'k-', 'linewidth', 3");
    }
    for (const auto& block : scene.blocks) {
        d.fill(block, "[0.72 0.53 0.30]");
    }
    for (const auto& light : scene.lights) {
        d.light(light);
    }
    for (const auto& robot : scene.robots) {
        d.pose(robot.at, robot.angle, scene.robotRadius, "[0.5 0.5 0.5]", robot.name);
    }
    const auto& points = track.points;
    if (!points.empty()) {
        // 10000 points give a stride of 3 and 3334 points; fewer than 4000 give 1, which keeps
        // them all.
        const std::size_t stride = points.size() / mostPathPoints + 1;
        std::vector<Point> path;
        for (std::size_t i = 0; i < points.size(); i += stride) {
            path.push_back(ground(points[i].position, frame));
        }
        // The stride can step over the last point, yet the path must reach the end pose. If it was
        // already taken, the repeat adds only a segment of no length.
        path.push_back(ground(points.back().position, frame));
        d.polyline(path, "'b-', 'linewidth', 1.5");
        d.pose(ground(points.front().position, frame), picture_angle(points.front().heading, frame),
               scene.robotRadius, "[0 0.6 0]", "start");
        d.pose(ground(points.back().position, frame), picture_angle(points.back().heading, frame),
               scene.robotRadius, "[0.8 0 0]", "end");
    }
    // Equal axis scales keep the robots' circles round, and interpreter 'none' keeps an underscore
    // in the title from making a subscript.
    d.script() << "daspect([1 1 1]); grid on;\n"
               << "axis(" << d.limits(0.05) << ");\n"
               << "xlabel(" << octave_string(scene.acrossLabel) << "); ylabel("
               << octave_string(scene.upLabel) << ");\n"
               << "title(" << octave_string(title) << ", 'interpreter', 'none');\n"
               << "print(1, " << octave_string(png) << ", '-dpngcairo', '-S" << d.picture_size()
               << "');\n";
    return d.script().str();
}

}  // namespace runner
