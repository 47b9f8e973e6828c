// The footprint on the floor of a solid's bounding object: what the 2D physics can hold
// of it.
//
// A shape lies flat when one of its axes stands on the world's up axis: then a box's
// footprint is a rectangle, an upright cylinder's or capsule's a circle, a lying one's a
// rectangle (with round ends for the capsule), a sphere's a circle. Any other shape
// (tilted, a mesh, an elevation grid) cannot be laid out in 2D; the first of them is
// kept to be warned about.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "node_fields.hpp"
#include "pucksim/world.hpp"
#include "space.hpp"

namespace pucksim {

// How far from the up axis (rad) an axis may lean and still count as upright: the
// poses the simulator saves after a run are off by less.
inline constexpr double uprightTolerance = 0.005;

inline Vec3 up_of(Frame frame) {
    return frame == Frame::enu ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
}

// "is scaled to nothing" or "is scaled beyond any finite size" when one of a shape's axes
// (scaled by the Transforms that hold it) has vanished or overflowed, so that no direction
// is left to tell a tilted shape from a level one; nullptr when none has.
const char* scaled_away(std::initializer_list<Vec3> axes);

// The angle from the up axis of a direction, in [0, pi].
double lean(const Vec3& direction, Frame frame);

// The heading of a horizontal direction on the ground plane.
double yaw_of(const Vec3& direction, Frame frame);

struct Footprint {
    std::vector<Outline> parts;
    double bottom = 1e300;  // heights spanned
    double top = -1e300;
    double volume = 0.0;     // m^3, for a mass from a density
    std::string unmodelled;  // "a Mesh (line 9), which cannot ...": the first one, and why

    // Each adds a shape centred on the pose's origin, or says why it cannot: "is tilted",
    // "is scaled unevenly", "is scaled to nothing".
    const char* add_box(const Affine& pose, const Vec3& size, Frame frame);
    const char* add_cylinder(const Affine& pose, double radius, double height, bool capsule,
                             Frame frame);
    const char* add_sphere(const Affine& pose, double radius, Frame frame);
};

// Lays out a boundingObject value (a geometry, a Shape, a Pose, Transform or Group of
// them, NULL) placed at `pose` into `footprint`.
void lay_out(const Value& boundingObject, const Affine& pose, Frame frame,
             const FieldReader& fields, Footprint& footprint);

}  // namespace pucksim
