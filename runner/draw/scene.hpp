// The world seen from above, as the arena picture and the run's page draw it: every
// shape in the picture's two axes (metres), whatever the world's frame. The one place
// where world objects become shapes; a new kind of obstacle is added here.
#pragma once

#include <string>
#include <vector>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"

namespace runner {

struct Point {
    double across;  // the picture's horizontal axis
    double up;      // its vertical axis
};

struct Pose {
    Point at;
    double angle;  // of the forward direction, from the picture's horizontal axis
    std::string name;
};

// The light over the floor: what a light sensor facing each light gets
// (pucksim::LightField::facing_each) at the light sensors' height, at the centres of
// `columns` by `rows` cells between the corners `low` and `high`, row by row from the top
// (the highest up). No cells where no light is on.
struct LightGrid {
    Point low{0.0, 0.0};
    Point high{0.0, 0.0};
    int columns = 0;
    int rows = 0;
    double height = 0.0;  // of the samples, along the world's up axis (m)
    std::vector<double> values;

    Point centre(int column, int row) const;
};

// The floors the world paints (a texture, or a colour other than an arena's default floor),
// as the ground sensors see them: pucksim::floor_surface_at's colour at the centres of
// `columns` by `rows` pixels between the corners `low` and `high`, row by row from the top,
// red, green, blue and alpha a byte each; alpha 0 where no such floor lies on top.
struct FloorImage {
    Point low{0.0, 0.0};
    Point high{0.0, 0.0};
    int columns = 0;
    int rows = 0;
    std::vector<unsigned char> rgba;

    Point centre(int column, int row) const;
};

// An arena's wall of a colour of its own, which the pages draw in it.
struct PaintedWall {
    std::vector<Point> outline;  // closed
    pucksim::Vec3 colour;
};

struct Scene {
    std::string acrossLabel;                  // "x (m)" for ENU, "z (m)" for NUE and EUN
    std::string upLabel;                      // "y (m)", "x (m)"
    std::vector<std::vector<Point>> walls;    // closed outlines of the arenas' floors
    std::vector<std::vector<Point>> blocks;   // closed footprints of obstacles
    std::vector<pucksim::Vec3> blockColours;  // each block's surface colour, as `blocks`
    std::vector<PaintedWall> paintedWalls;
    std::vector<FloorImage> floors;  // none when every floor has the default look
    std::vector<Point> lights;
    std::vector<Pose> robots;  // the robots not controlled
    double robotRadius = pucksim::epuck::bodyRadius;
    LightGrid light;
};

// Seen from above: ENU x across, y up; NUE and EUN z across, x up.
Point ground(const pucksim::Vec3& p, pucksim::Frame frame);
// The point of the world seen at `p`, `height` up: the inverse of ground().
pucksim::Vec3 world_point(Point p, double height, pucksim::Frame frame);
// A heading about the world's up axis as an angle in the picture.
double picture_angle(double heading, pucksim::Frame frame);

// The scene of `world`; `controlled`, one of its robots, is left out, since its track draws
// it (null: every robot is drawn).
Scene scene_of(const pucksim::WorldDescription& world, const pucksim::Robot* controlled);

}  // namespace runner
