// What a DistanceSensor measures: its rays, laid out in its cone and weighted, cast into
// the world's solids, and the distance they find turned into a reading by its lookup table
// (distance_model.cpp).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"

namespace pucksim {

enum class RayKind { generic, infraRed, sonar, laser };

// A solid as rays meet it: a footprint on the ground plane standing between two heights
// (up coordinates), and the surface an infra-red ray reads.
struct Prism {
    Outline outline;
    double bottom = 0.0;
    double top = 0.0;
    const Surface* surface = nullptr;
};

struct RayHit {
    double distance;  // from the ray's origin, in metres
    const Surface* surface;
    Vec3 normal{0.0, 0.0, 0.0};  // of the face entered; zero for a ray that starts inside
};

// Where a level ray from `origin` along the unit vector `direction` (both on the ground
// plane) crosses `outline` within `length`: the distances it enters and leaves at, and the
// outward normal of the side it enters by (zero from inside).
struct Crossing {
    double enter;
    double exit;
    PlanePoint normal;
};
std::optional<Crossing> cross_outline(const Outline& outline, PlanePoint origin,
                                      PlanePoint direction, double length);

// The first prism a ray from `origin` (u, v, up) along the unit vector `direction` enters
// within `length`; none when it meets nothing. A ray starting inside a prism hits it at 0.
std::optional<RayHit> cast_ray(std::span<const Prism> prisms, const Vec3& origin,
                               const Vec3& direction, double length);

// One ray of a sensor: its direction in the sensor's frame (+x the sensor's axis) and its
// share of the reading.
struct Ray {
    Vec3 direction;
    double weight;
};

// `count` rays in a cone of opening `aperture` (rad) about +x, weighted by the Gaussian of
// their angle to the axis over aperture times gaussianWidth; the weights sum to 1. None
// for a count below 1.
std::vector<Ray> ray_layout(int count, double aperture, double gaussianWidth = 1.0);

// 0.2 + 0.8 red (1 - roughness / 2) (1 - occlusion / 2): how much of an infra-red ray a
// surface sends back.
double infra_red_factor(const Surface& surface);

// The output of a lookup table at `input` and the standard deviation of its noise as a share
// of it, both interpolated between rows; beyond the first or last row, that row's.
struct TableValue {
    double output;
    double noise;
};
TableValue look_up(std::span<const epuck::TableRow> table, double input);

// The distance a sensor of `kind` measures from its rays (directions in world axes, u v up)
// cast from `origin`, each as far as `range` (the table's last input): generic and
// infra-red the weighted mean of the rays' distances, an infra-red one divided by the
// reflection factor of what it hit; sonar and laser the nearest. A ray that meets nothing
// counts as `range`, and so does a sonar ray that meets a face more than pi/8 from square
// on. Infra-red and laser rays pass through prisms of transparency 1; a prism without a
// surface reflects as white.
double measured_distance(std::span<const Prism> prisms, const Vec3& origin,
                         std::span<const Ray> worldRays, RayKind kind, double range);

}  // namespace pucksim
