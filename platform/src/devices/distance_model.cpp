// Rays are cast against the solids exactly: a prism is the intersection of slabs (or of a
// cylinder and a slab), so a ray's entry is the latest of its entries into each, and it
// is inside while that comes before the earliest exit. Most solids lie far from a sensor,
// so a ray first tests a prism's height and its bounding circle, which need no sine.
#include "distance_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace pucksim {

namespace {

// Where a ray enters a prism and the outward normal of the face it enters by; a ray that
// starts inside has no such face, and its normal is zero.
struct Entry {
    double enter;
    double exit;
    Vec3 normal{0.0, 0.0, 0.0};
};

// Narrows `entry` to the parameters where p + t d lies within [low, high]; false when that
// leaves none. A ray parallel to the slab is in it everywhere or nowhere.
bool clip(double p, double d, double low, double high, Entry& entry, const Vec3& lowFace,
          const Vec3& highFace) {
    if (d == 0.0) {
        return low <= p && p <= high;
    }
    const bool rising = d > 0.0;
    const double in = ((rising ? low : high) - p) / d;
    const double out = ((rising ? high : low) - p) / d;
    if (in > entry.enter) {
        entry.enter = in;
        entry.normal = rising ? lowFace : highFace;
    }
    entry.exit = std::min(entry.exit, out);
    return entry.enter <= entry.exit;
}

// Narrows `entry` to where the ray's horizontal projection lies in the circle of `radius`
// about the origin of (px, py).
bool clip_circle(double px, double py, double dx, double dy, double radius, Entry& entry) {
    const double a = dx * dx + dy * dy;
    const double c = px * px + py * py - radius * radius;
    if (a == 0.0) {
        return c <= 0.0;
    }
    const double b = px * dx + py * dy;
    const double disc = b * b - a * c;
    if (disc < 0.0) {
        return false;
    }
    // The form without cancellation, for rays that are nearly vertical.
    const double q = -(b + std::copysign(std::sqrt(disc), b));
    const double t1 = q / a;
    const double t2 = q == 0.0 ? 0.0 : c / q;
    const double in = std::min(t1, t2);
    entry.exit = std::min(entry.exit, std::max(t1, t2));
    if (in > entry.enter) {
        entry.enter = in;
        entry.normal = {(px + in * dx) / radius, (py + in * dy) / radius, 0.0};
    }
    return entry.enter <= entry.exit;
}

// The ray's entry into `prism` if it comes before `limit`.
bool enter_prism(const Prism& prism, const Vec3& o, const Vec3& d, double limit, Entry& entry) {
    const Outline& outline = prism.outline;
    const double px = o[0] - outline.centre.u;
    const double py = o[1] - outline.centre.v;
    // The bounding circle's square radius. Far beyond it, the ray ends short of the circle
    // whatever its direction, since (r + l)^2 <= 2 (r^2 + l^2): no division needed.
    const double reach =
        outline.shape == Outline::Shape::circle
            ? outline.halfLength * outline.halfLength
            : outline.halfLength * outline.halfLength + outline.halfWidth * outline.halfWidth;
    if (px * px + py * py > 2.0 * (reach + limit * limit)) {
        return false;
    }
    entry = Entry{0.0, limit};
    if (!clip(o[2], d[2], prism.bottom, prism.top, entry, {0.0, 0.0, -1.0}, {0.0, 0.0, 1.0})) {
        return false;
    }
    // The bounding circle, against the part of the ray within the prism's heights.
    const double a = d[0] * d[0] + d[1] * d[1];
    const double closest =
        a > 0.0 ? std::clamp(-(px * d[0] + py * d[1]) / a, entry.enter, entry.exit) : entry.enter;
    const double cx = px + closest * d[0];
    const double cy = py + closest * d[1];
    if (cx * cx + cy * cy > reach) {
        return false;
    }
    if (outline.shape == Outline::Shape::circle) {
        return clip_circle(px, py, d[0], d[1], outline.halfLength, entry);
    }
    const double c = std::cos(outline.yaw);
    const double s = std::sin(outline.yaw);
    return clip(px * c + py * s, d[0] * c + d[1] * s, -outline.halfLength, outline.halfLength,
                entry, {-c, -s, 0.0}, {c, s, 0.0}) &&
           clip(py * c - px * s, d[1] * c - d[0] * s, -outline.halfWidth, outline.halfWidth, entry,
                {s, -c, 0.0}, {-s, c, 0.0});
}

struct Found {
    double distance;
    const Surface* surface;
    Vec3 normal;
};

bool see_through(const Prism& prism) {
    return prism.surface != nullptr && prism.surface->transparency >= 1.0;
}

template <bool skipTransparent>
std::optional<Found> first_hit(std::span<const Prism> prisms, const Vec3& origin,
                               const Vec3& direction, double length) {
    if (!(length >= 0.0)) {
        return std::nullopt;
    }
    std::optional<Found> found;
    double limit = length;
    Entry entry{0.0, 0.0};
    for (const Prism& prism : prisms) {
        if constexpr (skipTransparent) {
            if (see_through(prism)) {
                continue;
            }
        }
        // Of two prisms entered at once, the first in the list is the one hit.
        if (enter_prism(prism, origin, direction, limit, entry) &&
            (!found || entry.enter < found->distance)) {
            found = Found{entry.enter, prism.surface, entry.normal};
            limit = entry.enter;
        }
    }
    return found;
}

// A direction at `angle` from +x, turned by `azimuth` from +y (left) towards +z (top).
Vec3 on_cone(double angle, double azimuth) {
    if (angle == 0.0) {
        return {1.0, 0.0, 0.0};
    }
    return {std::cos(angle), std::sin(angle) * std::cos(azimuth),
            std::sin(angle) * std::sin(azimuth)};
}

struct Placed {
    double angle;
    double azimuth;
};

void add_ring(std::vector<Placed>& placed, int count, double angle, double firstAzimuth) {
    for (int k = 0; k < count; ++k) {
        placed.push_back({angle, firstAzimuth + 2.0 * std::numbers::pi * k / count});
    }
}

// Up to 10 rays the cone's fixed layouts, on its rim (aperture / 2 from the axis) and,
// for 9 and 10, on an inner ring at aperture / 4. Where the layouts leave a ring's turn
// open, each ring has a ray at the top, so that left and right mirror each other, except
// the rim of 9 and 10, which has its rays at left and right so that the inner three lie
// between them. Beyond 10, the centre and rings at even steps out to the rim, as many as
// a hexagonal packing of that many rays would have, each holding rays in proportion to
// its radius and one of them at the top.
std::vector<Placed> place_rays(int count, double aperture) {
    constexpr double top = std::numbers::pi / 2;
    const double rim = aperture / 2;
    const double inner = aperture / 4;
    std::vector<Placed> placed;
    placed.reserve(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0) {
        return placed;
    }
    if (count == 2) {
        add_ring(placed, 2, rim, 0.0);
        return placed;
    }
    if (count == 3) {
        add_ring(placed, 3, rim, top);
        return placed;
    }
    if (count == 9 || count == 10) {
        if (count == 10) {
            placed.push_back({0.0, 0.0});
        }
        add_ring(placed, 6, rim, 0.0);
        add_ring(placed, 3, inner, top);
        return placed;
    }
    placed.push_back({0.0, 0.0});
    if (count <= 8) {
        add_ring(placed, count - 1, rim, top);
        return placed;
    }
    int rings = 1;
    while (1 + 3 * rings * (rings + 1) < count) {
        ++rings;
    }
    const int share = rings * (rings + 1) / 2;
    int left = count - 1;
    for (int k = 1; k < rings; ++k) {
        const int n = static_cast<int>(std::lround(static_cast<double>((count - 1) * k) / share));
        add_ring(placed, n, rim * k / rings, top);
        left -= n;
    }
    add_ring(placed, left, rim, top);
    return placed;
}

}  // namespace

std::optional<RayHit> cast_ray(std::span<const Prism> prisms, const Vec3& origin,
                               const Vec3& direction, double length) {
    const std::optional<Found> found = first_hit<false>(prisms, origin, direction, length);
    if (!found) {
        return std::nullopt;
    }
    return RayHit{found->distance, found->surface, found->normal};
}

std::optional<Crossing> cross_outline(const Outline& outline, PlanePoint origin,
                                      PlanePoint direction, double length) {
    constexpr double everywhere = std::numeric_limits<double>::infinity();
    const Prism prism{outline, -everywhere, everywhere, nullptr};
    Entry entry{0.0, 0.0};
    if (!enter_prism(prism, {origin.u, origin.v, 0.0}, {direction.u, direction.v, 0.0}, length,
                     entry)) {
        return std::nullopt;
    }
    return Crossing{entry.enter, entry.exit, {entry.normal[0], entry.normal[1]}};
}

std::vector<Ray> ray_layout(int count, double aperture, double gaussianWidth) {
    const std::vector<Placed> placed = place_rays(count, aperture);
    std::vector<Ray> rays;
    if (placed.empty()) {
        return rays;
    }
    rays.reserve(placed.size());
    // Measured from the ray nearest the axis, which keeps every weight from vanishing at
    // once for a narrow Gaussian; a width of zero leaves all to the nearest rays.
    double nearest = placed.front().angle;
    for (const Placed& p : placed) {
        nearest = std::min(nearest, p.angle);
    }
    const double scale = aperture * gaussianWidth;
    double total = 0.0;
    for (const Placed& p : placed) {
        const double excess = p.angle * p.angle - nearest * nearest;
        const double v =
            excess == 0.0 ? 1.0 : (scale != 0.0 ? std::exp(-excess / (scale * scale)) : 0.0);
        rays.push_back({on_cone(p.angle, p.azimuth), v});
        total += v;
    }
    for (Ray& ray : rays) {
        ray.weight /= total;
    }
    return rays;
}

double infra_red_factor(const Surface& surface) {
    // No surface read here has an occlusion map.
    constexpr double occlusion = 0.0;
    return 0.2 + 0.8 * surface.color[0] * (1.0 - surface.roughness / 2) * (1.0 - occlusion / 2);
}

TableValue look_up(std::span<const epuck::TableRow> table, double input) {
    if (table.empty()) {
        return {0.0, 0.0};
    }
    if (!(input > table.front().input)) {
        return {table.front().output, table.front().noise};
    }
    if (input >= table.back().input) {
        return {table.back().output, table.back().noise};
    }
    const auto above =
        std::upper_bound(table.begin(), table.end(), input,
                         [](double x, const epuck::TableRow& row) { return x < row.input; });
    const epuck::TableRow& high = *above;
    const epuck::TableRow& low = *(above - 1);
    const double share = (input - low.input) / (high.input - low.input);
    return {low.output + share * (high.output - low.output),
            low.noise + share * (high.noise - low.noise)};
}

double measured_distance(std::span<const Prism> prisms, const Vec3& origin,
                         std::span<const Ray> worldRays, RayKind kind, double range) {
    if (worldRays.empty()) {
        return range;
    }
    // cos(pi / 8): a sonar's echo off a face turned further from it never comes back.
    const double steepest = std::cos(std::numbers::pi / 8);
    double weighted = 0.0;
    double nearest = range;
    for (const Ray& ray : worldRays) {
        const Vec3& d = ray.direction;
        const std::optional<Found> hit = kind == RayKind::infraRed || kind == RayKind::laser
                                             ? first_hit<true>(prisms, origin, d, range)
                                             : first_hit<false>(prisms, origin, d, range);
        double distance = range;
        if (hit) {
            distance = hit->distance;
            if (kind == RayKind::infraRed) {
                const double factor = hit->surface ? infra_red_factor(*hit->surface) : 1.0;
                distance = factor > 0.0 ? std::min(distance / factor, range) : range;
            } else if (kind == RayKind::sonar) {
                const Vec3& n = hit->normal;
                const bool inside = n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0;
                const double along = std::abs(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) /
                                     std::hypot(d[0], d[1], d[2]);
                if (!inside && along < steepest) {
                    distance = range;
                }
            }
        }
        weighted += ray.weight * distance;
        nearest = std::min(nearest, distance);
    }
    return kind == RayKind::sonar || kind == RayKind::laser ? nearest : weighted;
}

}  // namespace pucksim
