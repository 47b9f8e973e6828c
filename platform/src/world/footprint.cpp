/*
 * Flattens a bounding object into rectangles and circles on the ground plane, together with the
 * heights it spans and its volume. lay_out and lay_out_node call each other down the tree,
 * multiplying poses on the way, and hand a box, cylinder, capsule or sphere to a Footprint method.
 * Those methods return nullptr once the shape is added, or a phrase saying why nothing was, which
 * unmodelled builds into a message. A refused shape does not stop the walk, so a footprint with a
 * message may still hold other shapes.
 */
#include "footprint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pucksim {
namespace {

using std::numbers::pi;
constexpr const char* tilted = "is tilted";
constexpr const char* uneven = "is scaled unevenly";

// Along the up axis, either way.
bool vertical(const Vec3& a, Frame frame) {
    // lean runs from 0 to pi, so an axis pointing down is folded back: 3.140 becomes about 0.0016,
    // within the 0.005 allowed.
    const double angle = lean(a, frame);
    return std::min(angle, pi - angle) <= uprightTolerance;
}

bool level(const Vec3& a, Frame frame) {
    return std::fabs(lean(a, frame) - pi / 2) <= uprightTolerance;
}

bool perpendicular(const Vec3& a, const Vec3& b) {
    // The dot product is the lengths times the cosine, and the cosine of an angle t off square is
    // sin t, so nothing need be normalised.
    return std::fabs(dot(a, b)) <= length(a) * length(b) * std::sin(uprightTolerance);
}

bool same_length(const Vec3& a, const Vec3& b) {
    return std::fabs(length(a) - length(b)) <= 1e-9 * std::max(length(a), length(b));
}

// `along` is a half axis: its length becomes the half length and its heading the yaw, so callers
// must not pass a full edge.
Outline rectangle(const Vec3& centre, const Vec3& along, double halfWidth, Frame frame) {
    return {Outline::Shape::rectangle, to_plane(centre, frame), length(along), halfWidth,
            yaw_of(along, frame)};
}

Outline circle(const Vec3& centre, double radius, Frame frame) {
    return {Outline::Shape::circle, to_plane(centre, frame), radius, radius, 0.0};
}

void span(Footprint& f, const Vec3& centre, double halfHeight, Frame frame) {
    // bottom starts at 1e300 and top at -1e300, so the first shape sets both and later ones can
    // only widen them.
    const double h = height_of(centre, frame);
    f.bottom = std::min(f.bottom, h - halfHeight);
    f.top = std::max(f.top, h + halfHeight);
}

void unmodelled(Footprint& f, const Node& node, const std::string& why) {
    // Later messages are dropped. The type must not be empty, since front() reads its first letter
    // to choose between "a" and "an".
    if (f.unmodelled.empty()) {
        const bool vowel = std::string_view("AEIOU").find(node.type.front()) != std::string::npos;
        f.unmodelled = std::string(vowel ? "an " : "a ") + node.type + " (line " +
                       std::to_string(node.at.line) + ")" + why;
    }
}

void children(const Node& node, const Affine& pose, Frame frame, const FieldReader& fields,
              Footprint& footprint) {
    if (const Field* field = node.field("children")) {
        lay_out(field->value, pose, frame, fields, footprint);
    }
}

void lay_out_node(const Node& node, const Affine& pose, Frame frame, const FieldReader& fields,
                  Footprint& f) {
    const std::string& type = node.type;
    const char* why = nullptr;
    if (type == "Box") {
        why = f.add_box(pose, fields.sizes(node, "size", {2, 2, 2}), frame);
    } else if (type == "Cylinder" || type == "Capsule") {
        why = f.add_cylinder(pose, fields.size(node, "radius", 1), fields.size(node, "height", 2),
                             type == "Capsule", frame);
    } else if (type == "Sphere") {
        why = f.add_sphere(pose, fields.size(node, "radius", 1), frame);
    } else if (type == "Plane") {
        // A level plane is a floor, which the robot drives on.
        if (!vertical(pose.linear[2], frame)) {
            unmodelled(f, node,
                       " that stands up from the floor with no thickness, which the "
                       "2D physics cannot hold");
        }
        return;
    } else if (type == "Shape") {
        if (const Field* geometry = node.field("geometry")) {
            lay_out(geometry->value, pose, frame, fields, f);
        }
    } else if (type == "Pose" || type == "Transform") {
        // The node's own pose goes on the right, so a child's point is moved by it first and by
        // the outer pose after.
        children(node, pose * fields.local_pose(node), frame, fields, f);
    } else if (type == "Group") {
        children(node, pose, frame, fields, f);
    } else {
        unmodelled(f, node, ", which cannot be laid out on the floor in 2D");
        return;
    }
    if (why != nullptr) {
        unmodelled(f, node,
                   " that " + std::string(why) +
                       ", so its footprint on the floor is not one the 2D physics can hold");
    }
}

}  // namespace

const char* scaled_away(std::initializer_list<Vec3> axes) {
    for (const Vec3& axis : axes) {
        const double size = length(axis);
        // This test comes first because it also catches NaN, which the test for 0 would let
        // through.
        if (!std::isfinite(size)) {
            return "is scaled beyond any finite size";
        }
        if (size == 0.0) {
            return "is scaled to nothing";
        }
    }
    return nullptr;
}

double lean(const Vec3& direction, Frame frame) {
    // Rounding can carry the cosine just past 1, where acos gives NaN. A zero direction would give
    // NaN as well, so the add methods call scaled_away first.
    const double c = dot(direction, up_of(frame)) / length(direction);
    return std::acos(std::clamp(c, -1.0, 1.0));
}

double yaw_of(const Vec3& direction, Frame frame) {
    const PlanePoint p = to_plane(direction, frame);
    return std::atan2(p.v, p.u);
}

const char* Footprint::add_box(const Affine& pose, const Vec3& size, Frame frame) {
    const Vec3 half[3] = {size[0] / 2 * pose.linear[0], size[1] / 2 * pose.linear[1],
                          size[2] / 2 * pose.linear[2]};
    if (const char* why = scaled_away({half[0], half[1], half[2]})) {
        return why;
    }
    for (int i = 0; i < 3; ++i) {
        const Vec3& a = half[(i + 1) % 3];
        const Vec3& b = half[(i + 2) % 3];
        // Each axis is tried as the upright one: with y upright, i is 1, and a and b are the z and
        // x half axes. Those two are tested as well, since uneven scales can skew a box.
        if (vertical(half[i], frame) && level(a, frame) && level(b, frame) && perpendicular(a, b)) {
            parts.push_back(rectangle(pose.offset, a, length(b), frame));
            span(*this, pose.offset, length(half[i]), frame);
            volume += 8 * length(half[0]) * length(half[1]) * length(half[2]);
            return nullptr;
        }
    }
    return tilted;
}

const char* Footprint::add_cylinder(const Affine& pose, double radius, double height, bool capsule,
                                    Frame frame) {
    const Vec3 axis = height / 2 * pose.linear[2];
    const Vec3 r1 = radius * pose.linear[0];
    const Vec3 r2 = radius * pose.linear[1];
    if (const char* why = scaled_away({axis, r1, r2})) {
        return why;
    }
    // The cross-section must stay round and square to the axis: a stretch of 1 1 2 passes, while 2
    // 1 1 leaves an ellipse and fails.
    if (!same_length(r1, r2) || !perpendicular(r1, r2) || !perpendicular(axis, r1) ||
        !perpendicular(axis, r2)) {
        return uneven;
    }
    const double r = length(r1);
    const double caps = capsule ? r : 0.0;
    if (vertical(axis, frame)) {
        parts.push_back(circle(pose.offset, r, frame));
        // A capsule's caps reach past both ends: height 0.1 and radius 0.02 span 0.07 either side
        // of the centre.
        span(*this, pose.offset, length(axis) + caps, frame);
    } else if (level(axis, frame)) {
        parts.push_back(rectangle(pose.offset, axis, r, frame));
        if (capsule) {
            parts.push_back(circle(pose.offset + axis, r, frame));
            parts.push_back(circle(pose.offset + -1.0 * axis, r, frame));
        }
        span(*this, pose.offset, r, frame);
    } else {
        return tilted;
    }
    // axis is half the height, hence the 2, and the two caps together make one whole ball.
    volume += pi * r * r * 2 * length(axis) + (capsule ? 4.0 / 3.0 * pi * r * r * r : 0.0);
    return nullptr;
}

const char* Footprint::add_sphere(const Affine& pose, double radius, Frame frame) {
    const Vec3 a = radius * pose.linear[0];
    const Vec3 b = radius * pose.linear[1];
    const Vec3 c = radius * pose.linear[2];
    if (const char* why = scaled_away({a, b, c})) {
        return why;
    }
    // A ball has no tilt to check, so three equal radii are enough.
    if (!same_length(a, b) || !same_length(a, c)) {
        return uneven;
    }
    const double r = length(a);
    parts.push_back(circle(pose.offset, r, frame));
    span(*this, pose.offset, r, frame);
    volume += 4.0 / 3.0 * pi * r * r * r;
    return nullptr;
}

void lay_out(const Value& value, const Affine& pose, Frame frame, const FieldReader& fields,
             Footprint& footprint) {
    // Every item of a list is placed at the same pose. NULL, and a value that is neither list nor
    // node, adds nothing.
    if (const auto* items = std::get_if<ValueList>(&value.data)) {
        for (const Value& item : *items) {
            lay_out(item, pose, frame, fields, footprint);
        }
    } else if (const auto* node = std::get_if<NodeRef>(&value.data); node != nullptr && *node) {
        lay_out_node(**node, pose, frame, fields, footprint);
    }
}

}  // namespace pucksim
