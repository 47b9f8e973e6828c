// The distance sensors' model: rays against solids, the rays' layout in a cone and their
// weights, the lookup table, the infra-red reflection factor, and what a proximity sensor
// of the e-puck measures of a wall ahead of it.
#include "distance_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using pucksim::Outline;
using pucksim::Prism;
using pucksim::RayKind;
using pucksim::Surface;
using pucksim::Vec3;
namespace epuck = pucksim::epuck;

// The tests build small scenes from upright prisms and compare the model's answers with distances
// worked out by hand. They go up in layers: cast_ray finds where one ray meets a prism, ray_layout
// spreads weighted rays over a cone, look_up and infra_red_factor turn distances and surfaces into
// sensor terms, and measured_distance joins rays, prisms and a kind of sensor. Helpers give the
// prisms and directions, and the cases are mostly tables whose expected values are written as the
// sums that lead to them. The tests share only constants.
constexpr double pi = std::numbers::pi;
// The default surface reflects infra-red fully, so it leaves distances unscaled. Tests compare its
// address with that of a hit, so it has to be one object and not a copy for each prism.
const Surface white{};

// The first half side lies along the yaw and the second across it. The prism keeps only a pointer
// to the surface, which therefore has to outlive it.
Prism box(double u, double v, double halfLength, double halfWidth, double yaw, double bottom,
          double top, const Surface* surface = &white) {
    return {{Outline::Shape::rectangle, {u, v}, halfLength, halfWidth, yaw}, bottom, top, surface};
}

Prism cylinder(double u, double v, double radius, double bottom, double top) {
    // For a circle the first half side serves as the radius; the second and the yaw are left at
    // zero.
    return {{Outline::Shape::circle, {u, v}, radius, 0.0, 0.0}, bottom, top, &white};
}

// A unit vector in the plane of x and z, lifted by the angle above +x. Its length of 1 lets a
// hit's distance be read as metres along the ray.
Vec3 rising(double angle) {
    return {std::cos(angle), 0.0, std::sin(angle)};
}

TEST(CastRay, EntersTheNearestFaceOfAPrismWithinItsLength) {
    const double tilt = 0.16;
    // Distances are along the ray, not along the floor, hence the divisions by a cosine or sine.
    // For the circle off the ray's line, 0.3 beside a radius of 0.5 leaves half a chord of
    // sqrt(0.25 - 0.09) = 0.4, so the ray enters at 1 - 0.4 = 0.6. The rectangle across the ray
    // turns its half width of 0.01 towards it and is met at 0.99.
    const struct {
        const char* what;
        Prism prism;
        Vec3 origin;
        Vec3 direction;
        double length;
        // Empty where the ray must miss. A ray that starts inside a prism is a hit at 0, which is
        // not the same as a miss.
        std::optional<double> distance;
    } cases[] = {
        {"box ahead", box(1, 0, 0.5, 0.2, 0, 0, 0.1), {0, 0, 0.05}, {1, 0, 0}, 2, 0.5},
        {"box ahead, farther", box(2.5, 0, 0.5, 0.2, 0, 0, 0.1), {0, 0, 0.05}, {1, 0, 0}, 3, 2.0},
        {"box just within the length",
         box(1, 0, 0.5, 0.01, 0, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         0.6,
         0.5},
        {"box beyond the length",
         box(1, 0, 0.5, 0.2, 0, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         0.4,
         std::nullopt},
        {"box behind", box(-1, 0, 0.5, 0.2, 0, 0, 0.1), {0, 0, 0.05}, {1, 0, 0}, 2, std::nullopt},
        {"box beside, in its bounding circle",
         box(1, 0.12, 0.1, 0.1, 0, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         2,
         std::nullopt},
        // The ray is 4.1 cm up at 5 cm, over the box's 4 cm; at 3 cm it is 3.78 cm up.
        {"rising ray over a low box",
         box(0.1, 0, 0.05, 0.2, 0, 0, 0.04),
         {0, 0, 0.033},
         rising(tilt),
         1,
         std::nullopt},
        {"rising ray into a low box",
         box(0.08, 0, 0.05, 0.2, 0, 0, 0.04),
         {0, 0, 0.033},
         rising(tilt),
         1,
         0.03 / std::cos(tilt)},
        {"rising ray into a box's bottom",
         box(0, 0, 1, 1, 0, 0.05, 0.1),
         {0, 0, 0},
         rising(0.5),
         1,
         0.05 / std::sin(0.5)},
        {"level ray under a box",
         box(1, 0, 0.5, 0.2, 0, 0.05, 0.1),
         {0, 0, 0.02},
         {1, 0, 0},
         2,
         std::nullopt},
        {"level ray at a box's top",
         box(1, 0, 0.5, 0.2, 0, 0, 0.1),
         {0, 0, 0.1},
         {1, 0, 0},
         2,
         0.5},
        {"starting inside", box(0, 0, 0.5, 0.2, 0.3, 0, 0.1), {0.1, 0.05, 0.05}, {1, 0, 0}, 2, 0.0},
        {"circle off the ray's line",
         cylinder(1, 0.3, 0.5, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         2,
         0.6},
        {"circle passed by",
         cylinder(1, 0.6, 0.5, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         2,
         std::nullopt},
        {"circle ahead of a slanted ray",
         cylinder(1, 1, 0.1, 0, 0.1),
         {0, 0, 0.05},
         {std::sqrt(0.5), std::sqrt(0.5), 0},
         2,
         std::sqrt(2.0) - 0.1},
        // Half sides along the heading and across it.
        {"rectangle along the ray",
         box(1, 0, 0.5, 0.01, 0, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         2,
         0.5},
        {"rectangle across the ray",
         box(1, 0, 0.5, 0.01, pi / 2, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         2,
         0.99},
        {"square turned to a corner",
         box(1, 0, 0.1, 0.1, pi / 4, 0, 0.1),
         {0, 0, 0.05},
         {1, 0, 0},
         2,
         1 - 0.1 * std::sqrt(2.0)},
        {"turned rectangle seen slanting",
         box(1, 1, 0.3, 0.05, -pi / 4, 0, 0.1),
         {0, 0, 0.05},
         {std::sqrt(0.5), std::sqrt(0.5), 0},
         2,
         std::sqrt(2.0) - 0.05},
        {"straight down onto a box",
         box(1, 0, 0.5, 0.2, 0.7, 0, 0.1),
         {1.2, 0.1, 0.5},
         {0, 0, -1},
         1,
         0.4},
        {"straight down beside a box",
         box(1, 0, 0.5, 0.2, 0, 0, 0.1),
         {1.2, 0.3, 0.5},
         {0, 0, -1},
         1,
         std::nullopt},
        {"straight down onto a cylinder",
         cylinder(1, 0, 0.2, 0, 0.1),
         {1.1, 0.1, 0.5},
         {0, 0, -1},
         1,
         0.4},
        {"straight down beside a cylinder",
         cylinder(1, 0, 0.2, 0, 0.1),
         {1.15, 0.15, 0.5},
         {0, 0, -1},
         1,
         std::nullopt},
        {"straight down from inside",
         box(1, 0, 0.5, 0.2, 0, 0, 0.1),
         {1, 0, 0.05},
         {0, 0, -1},
         1,
         0.0},
        {"straight up from under",
         box(1, 0, 0.5, 0.2, 0, 0.2, 0.3),
         {1.4, 0.1, 0.05},
         {0, 0, 1},
         1,
         0.15},
    };
    for (const auto& c : cases) {
        const Prism prisms[] = {c.prism};
        const auto hit = pucksim::cast_ray(prisms, c.origin, c.direction, c.length);
        // Has to stop the case on a mismatch, since the next check reads both distances.
        ASSERT_EQ(hit.has_value(), c.distance.has_value()) << c.what;
        if (hit) {
            EXPECT_NEAR(hit->distance, *c.distance, 1e-12) << c.what;
            // The hit must hand back the prism's own surface pointer, which later steps use to
            // look up reflection.
            EXPECT_EQ(hit->surface, &white) << c.what;
        }
    }
}

TEST(CastRay, HitsTheNearestOfManyWhateverTheirOrder) {
    // Two surfaces, so that the address in the hit tells which box was met and not just how far
    // away it was.
    const Surface near{{0, 0, 0}};
    const Surface far{{1, 0, 0}};
    // The nearest box is third: its face is at 0.4 - 0.1 = 0.3, against 0.8 and 0.6 for the others
    // ahead. Taking the first or the last hit in the list would fail, and so would taking the box
    // behind.
    const Prism prisms[] = {
        box(0.9, 0, 0.1, 0.5, 0, 0, 0.1, &far),
        box(-0.5, 0, 0.1, 0.5, 0, 0, 0.1, &far),  // behind
        box(0.4, 0, 0.1, 0.5, 0, 0, 0.1, &near),
        box(0.7, 0, 0.1, 0.5, 0, 0, 0.1, &far),
    };
    const auto hit = pucksim::cast_ray(prisms, {0, 0, 0.05}, {1, 0, 0}, 2);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->distance, 0.3);
    EXPECT_EQ(hit->surface, &near);
    // No prisms at all is valid input and gives no hit.
    EXPECT_FALSE(pucksim::cast_ray({}, {0, 0, 0}, {1, 0, 0}, 2));
}

// The angle of a ray to the sensor's axis.
double off_axis(const Vec3& d) {
    // atan2 keeps its precision close to the axis, where the arc cosine of a value near 1 would
    // lose about half the digits and fail the comparisons at 1e-12.
    return std::atan2(std::hypot(d[1], d[2]), d[0]);
}

TEST(RayLayout, EveryCountIsMirroredLeftToRightWithinTheCone) {
    const double aperture = 0.4;
    // Runs through the counts up to 12 and then some larger ones, odd and even, so a rule that
    // works for a few counts only is noticed.
    for (int count : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 19, 20, 37, 50}) {
        const auto rays = pucksim::ray_layout(count, aperture);
        ASSERT_EQ(rays.size(), static_cast<std::size_t>(count));
        double total = 0;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            const Vec3& d = rays[i].direction;
            total += rays[i].weight;
            EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 1.0, 1e-12) << count;
            // The aperture is the full angle of the cone, so with 0.4 no ray may stand more than
            // 0.2 off the axis.
            EXPECT_LE(off_axis(d), aperture / 2 + 1e-12) << count;
            int mirrors = 0;
            for (std::size_t j = 0; j < rays.size(); ++j) {
                const Vec3& e = rays[j].direction;
                if (j != i) {
                    // Two rays in one direction would measure the same thing twice and give that
                    // direction a double share.
                    EXPECT_GT(std::hypot(d[0] - e[0], d[1] - e[1], d[2] - e[2]), 1e-3)
                        << count << ": rays " << i << " and " << j << " coincide";
                }
                // The mirror image has y negated. The search takes in j == i on purpose: a ray in
                // the middle plane has y = 0 and is its own mirror.
                if (std::abs(d[0] - e[0]) < 1e-12 && std::abs(d[1] + e[1]) < 1e-12 &&
                    std::abs(d[2] - e[2]) < 1e-12) {
                    ++mirrors;
                    // Equal weights on both sides keep a sensor from favouring left or right.
                    EXPECT_NEAR(rays[j].weight, rays[i].weight, 1e-15) << count;
                }
            }
            // Exactly one, because each ray has either a partner or itself; none would mean a
            // lopsided layout, and more would mean coinciding rays.
            EXPECT_EQ(mirrors, 1) << count << ": ray " << i;
        }
        // Weights that add up to 1 make a weighted mean of distances come out in metres and never
        // beyond the longest of them.
        EXPECT_NEAR(total, 1.0, 1e-12) << count;
    }
    EXPECT_TRUE(pucksim::ray_layout(0, aperture).empty());
}

TEST(RayLayout, FixedLayoutsPutTheirRaysOnTheCentreTheRimAndTheInnerRing) {
    const double aperture = 0.4;
    // The three numbers of a row add up to its count, so no ray can lie elsewhere unnoticed: for
    // 10 rays, 1 on the axis, 6 on the rim and 3 on the inner ring.
    const struct {
        int count, centre, rim, inner;
    } layouts[] = {
        {1, 1, 0, 0}, {2, 0, 2, 0}, {3, 0, 3, 0}, {4, 1, 3, 0}, {5, 1, 4, 0},
        {6, 1, 5, 0}, {7, 1, 6, 0}, {8, 1, 7, 0}, {9, 0, 6, 3}, {10, 1, 6, 3},
    };
    for (const auto& layout : layouts) {
        int centre = 0, rim = 0, inner = 0;
        for (const auto& ray : pucksim::ray_layout(layout.count, aperture)) {
            const double t = off_axis(ray.direction);
            // Each comparison adds 0 or 1. With an aperture of 0.4 the rim is 0.2 off the axis and
            // the inner ring 0.1.
            centre += t < 1e-12;
            rim += std::abs(t - aperture / 2) < 1e-12;
            inner += std::abs(t - aperture / 4) < 1e-12;
        }
        EXPECT_EQ(centre, layout.centre) << layout.count;
        EXPECT_EQ(rim, layout.rim) << layout.count;
        EXPECT_EQ(inner, layout.inner) << layout.count;
    }
}

TEST(RayLayout, FewRaysLieLeftRightTopAndBottom) {
    // A rim ray has cos 0.2 along the axis and sin 0.2 across it, 0.2 being half the aperture.
    const double s = std::sin(0.2);
    const auto near = [](const Vec3& a, const Vec3& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1e-12;
    };
    // Asks for exactly one match, so a direction that occurs twice fails too. The position in the
    // list does not matter.
    const auto has = [&](const std::vector<pucksim::Ray>& rays, const Vec3& d) {
        int found = 0;
        for (const auto& ray : rays) {
            found += near(ray.direction, d);
        }
        return found == 1;
    };
    const double c = std::cos(0.2);
    const auto two = pucksim::ray_layout(2, 0.4);
    EXPECT_TRUE(has(two, {c, s, 0}));   // left
    EXPECT_TRUE(has(two, {c, -s, 0}));  // right
    // One ray at the top and two turned 120 degrees to either side of it: the sine of 120 degrees
    // is sqrt(0.75) and its cosine is -1/2, which gives the factors of y and z.
    const auto three = pucksim::ray_layout(3, 0.4);
    EXPECT_TRUE(has(three, {c, 0, s}));
    EXPECT_TRUE(has(three, {c, s * std::sqrt(0.75), -s / 2}));
    EXPECT_TRUE(has(three, {c, -s * std::sqrt(0.75), -s / 2}));
    const auto five = pucksim::ray_layout(5, 0.4);
    for (const Vec3& d :
         {Vec3{1, 0, 0}, Vec3{c, s, 0}, Vec3{c, -s, 0}, Vec3{c, 0, s}, Vec3{c, 0, -s}}) {
        EXPECT_TRUE(has(five, d)) << d[0] << " " << d[1] << " " << d[2];
    }
}

TEST(RayLayout, WeightsAreTheGaussianOfTheAngleOverApertureAndWidth) {
    // 10 rays: one on the axis, three at a/4 and six at a/2, so t/(a g) = 0, 1/(4g), 1/(2g).
    for (double width : {1.0, 0.5, 0.1, 4.0}) {
        // For a width of 1 the values are exp(-1/16) = 0.939 and exp(-1/4) = 0.779, the total is 1
        // + 2.818 + 4.673 = 8.491, and the ray on the axis weighs 1 / 8.491 = 0.118.
        const double inner = std::exp(-std::pow(1 / (4 * width), 2));
        const double rim = std::exp(-std::pow(1 / (2 * width), 2));
        const double total = 1 + 3 * inner + 6 * rim;
        for (const auto& ray : pucksim::ray_layout(10, 0.4, width)) {
            const double t = off_axis(ray.direction);
            // Picks the ring by the ray's angle instead of its index, so the test does not depend
            // on the order in which the layout lists its rays.
            const double v = t < 1e-12 ? 1 : (std::abs(t - 0.1) < 1e-12 ? inner : rim);
            EXPECT_NEAR(ray.weight, v / total, 1e-12) << width;
        }
    }
    // No aperture: every ray on the axis, weighing the same.
    for (const auto& ray : pucksim::ray_layout(5, 0.0)) {
        EXPECT_DOUBLE_EQ(ray.weight, 0.2);
        EXPECT_EQ(ray.direction, (Vec3{1, 0, 0}));
    }
    // A width of nothing leaves all to the axis; a narrow one the rim's equal shares.
    const auto narrow = pucksim::ray_layout(4, 0.4, 0.0);
    EXPECT_DOUBLE_EQ(narrow[0].weight + narrow[1].weight + narrow[2].weight + narrow[3].weight,
                     1.0);
    for (const auto& ray : narrow) {
        EXPECT_DOUBLE_EQ(ray.weight, off_axis(ray.direction) < 1e-12 ? 1.0 : 0.0);
    }
    // Three rays all lie on the rim. At this width each one's Gaussian is exp(-2.5e11), which
    // underflows to 0, so dividing by the plain sum would be 0 / 0; the shares must still come out
    // as a third each.
    for (const auto& ray : pucksim::ray_layout(3, 0.4, 1e-6)) {
        EXPECT_NEAR(ray.weight, 1.0 / 3, 1e-15);
    }
}

TEST(LookUp, InterpolatesOutputAndNoiseAndHoldsTheEndRowsBeyond) {
    const std::span<const epuck::TableRow> proximity = epuck::proximityTable;
    // At a row's own input the result has to be that row, without a trace of its neighbours.
    for (const auto& row : proximity) {
        const auto value = pucksim::look_up(proximity, row.input);
        EXPECT_DOUBLE_EQ(value.output, row.output) << row.input;
        EXPECT_DOUBLE_EQ(value.noise, row.noise) << row.input;
    }
    // An input of 0.0625 lies a quarter of the way between two rows, so the output is 104.09 -
    // 0.25 * 36.9 = 94.865 and the noise moves by the same quarter. Inputs of -1 and 0.5 lie
    // outside the proximity table and take its first and last row; nothing is extrapolated.
    const struct {
        std::span<const epuck::TableRow> table;
        double input, output, noise;
    } cases[] = {
        {proximity, 0.0025, (4095 + 2133.33) / 2, 0.0025},
        {proximity, 0.0125, (1465.73 + 601.46) / 2, (0.007 + 0.0406) / 2},
        {proximity, 0.0625, 104.09 + 0.25 * (67.19 - 104.09), 0.03065 + 0.25 * (0.04897 - 0.03065)},
        {proximity, -1, 4095, 0.002},
        {proximity, 0.5, 67.19, 0.04897},
        {epuck::timeOfFlightTable, 1.35, (1052.0 + 1780.5) / 2, 0.0115},
        {epuck::timeOfFlightTable, 3, 2000, 0},
        {epuck::groundTable, 0.004, 825, 0.0025},
    };
    for (const auto& c : cases) {
        const auto value = pucksim::look_up(c.table, c.input);
        EXPECT_NEAR(value.output, c.output, 1e-9) << c.input;
        EXPECT_NEAR(value.noise, c.noise, 1e-12) << c.input;
    }
    // A table of one row has no interval to interpolate in; that row answers below, at and above
    // its input.
    const epuck::TableRow one[] = {{0.1, 500, 0.05}};
    for (double input : {0.0, 0.1, 0.2}) {
        EXPECT_EQ(pucksim::look_up(one, input).output, 500);
        EXPECT_EQ(pucksim::look_up(one, input).noise, 0.05);
    }
}

TEST(InfraRed, ReflectionFactorFollowsRedAndRoughness) {
    // The expected factors follow 0.2 + 0.8 * red * (1 - roughness / 2). White with roughness 0.2
    // gives 0.2 + 0.8 * 0.9 = 0.92. Green and blue play no part, so green counts as black, and
    // black stays at 0.2 however rough it is.
    const struct {
        const char* what;
        Surface surface;
        double factor;
    } cases[] = {
        {"white", {{1, 1, 1}, 0}, 1.0},
        {"black", {{0, 0, 0}, 0}, 0.2},
        {"red", {{1, 0, 0}, 0}, 1.0},
        {"green", {{0, 1, 0}, 0}, 0.2},
        {"grey, half rough", {{0.5, 0.5, 0.5}, 0.5}, 0.2 + 0.8 * 0.5 * 0.75},
        {"white, a little rough", {{1, 1, 1}, 0.2}, 0.92},
        {"white, all rough", {{1, 1, 1}, 1}, 0.6},
        {"black, all rough", {{0, 0, 0}, 1}, 0.2},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(pucksim::infra_red_factor(c.surface), c.factor, 1e-15) << c.what;
    }
}

// A wall square on to ps0's ray seen from above, `ahead` from the sensor along the floor,
// `top` high: the ray starts 3.3 cm up and rises 0.16 rad.
TEST(MeasuredDistance, Ps0SeesAWallAheadAlongItsRisingRay) {
    const auto& ps0 = epuck::proximitySensors[0];
    const Vec3 origin = ps0.translation;
    // The order matters: the inner rotation is applied to +x first and the sensor's own rotation
    // to the result. Swapping them would in general point the ray elsewhere.
    const Vec3 axis = epuck::rotate(ps0.rotation, epuck::rotate(ps0.inner, {1, 0, 0}));
    // The ray's direction on the floor, without its rise; the walls are placed and turned by it.
    const double heading = std::atan2(axis[1], axis[0]);
    // The last input of the table is the farthest distance it tells apart, so it serves as the
    // range and is the answer when nothing is met.
    const double range = epuck::proximityTable.back().input;
    const pucksim::Ray rays[] = {{axis, 1.0}};
    const Surface black{{0, 0, 0}};
    // A black wall has the factor 0.2, so its distance counts five times. At 1 cm the ray's 1.013
    // cm become 5.06 cm, still in range; at 2 cm they would be 10.1 cm, and the result is held at
    // the range.
    const struct {
        double ahead, top;
        const Surface* surface;
        double distance;
    } cases[] = {
        {0.01, 0.1, &white, 0.01 / std::cos(0.16)},
        {0.02, 0.1, &white, 0.02 / std::cos(0.16)},
        {0.03, 0.1, &white, 0.03 / std::cos(0.16)},
        {0.05, 0.1, &white, 0.05 / std::cos(0.16)},
        {0.07, 0.1, &white, range},  // the slant is 7.09 cm
        {0.03, 0.04, &white, 0.03 / std::cos(0.16)},
        {0.05, 0.04, &white, range},  // over it: 4.1 cm up
        {0.01, 0.1, &black, 0.01 / std::cos(0.16) / 0.2},
        {0.02, 0.1, &black, range},
    };
    for (const auto& c : cases) {
        const double thick = 0.005;
        // The wall is given by its centre, so half its thickness is added to put the near face at
        // the wanted distance: 0.01 ahead means a centre at 0.015.
        const double centre = c.ahead + thick;
        const Prism wall =
            box(origin[0] + centre * std::cos(heading), origin[1] + centre * std::sin(heading),
                thick, 0.1, heading, 0, c.top, c.surface);
        const Prism prisms[] = {wall};
        EXPECT_NEAR(pucksim::measured_distance(prisms, origin, rays, RayKind::infraRed, range),
                    c.distance, 1e-8)
            << c.ahead << " m ahead, " << c.top << " m high";
    }
    // An e-puck's own reading of the nearest: 1 cm ahead is 1.01 cm of ray.
    const Prism wall[] = {box(origin[0] + 0.015 * std::cos(heading),
                              origin[1] + 0.015 * std::sin(heading), 0.005, 0.1, heading, 0, 0.1)};
    const double d = pucksim::measured_distance(wall, origin, rays, RayKind::infraRed, range);
    // The ray is 0.01 / cos(0.16) = 0.010129 long, which is 0.0259 of the way from the output
    // 1465.73 to the next row's 601.46: 1465.73 - 0.0259 * 864.27 is about 1443.37.
    EXPECT_NEAR(pucksim::look_up(epuck::proximityTable, d).output, 1443.37, 0.01);
}

// Two rays from the origin, a quarter of the weight along +x at a wall 0.2 away (behind
// a pane of glass at 0.1 where there is one) and the rest along +y at nothing.
TEST(MeasuredDistance, EachKindCombinesItsRaysAsItShould) {
    // Its infra-red factor is 0.2 + 0.8 * 0.5 = 0.6, the divisor in the grey infra-red case.
    const Surface grey{{0.5, 0.5, 0.5}};
    const Surface glass{{1, 1, 1}, 0, 1};
    // The second ray meets nothing and counts with the full range of 1. A weighted mean for the
    // plain wall is therefore 0.25 * 0.2 + 0.75 * 1 = 0.8.
    const pucksim::Ray rays[] = {{{1, 0, 0}, 0.25}, {{0, 1, 0}, 0.75}};
    const double range = 1.0;
    // Generic and infra-red sensors take the weighted mean, and infra-red alone scales by the
    // surface: 0.05 / 0.6 + 0.75 = 0.833 for grey. Sonar and laser answer with the 0.2 of a single
    // ray, whatever its weight. Glass stops generic and sonar rays at 0.1, while infra-red and
    // laser rays go through to the wall.
    const struct {
        RayKind kind;
        const Surface* wall;
        bool pane;
        double distance;
    } cases[] = {
        {RayKind::generic, &white, false, 0.25 * 0.2 + 0.75},
        {RayKind::generic, &grey, false, 0.25 * 0.2 + 0.75},
        {RayKind::generic, &white, true, 0.25 * 0.1 + 0.75},
        {RayKind::infraRed, &white, false, 0.25 * 0.2 + 0.75},
        {RayKind::infraRed, &grey, false, 0.25 * 0.2 / 0.6 + 0.75},
        {RayKind::infraRed, &white, true, 0.25 * 0.2 + 0.75},
        {RayKind::sonar, &grey, false, 0.2},
        {RayKind::sonar, &white, true, 0.1},
        {RayKind::laser, &grey, false, 0.2},
        {RayKind::laser, &white, true, 0.2},
    };
    for (const auto& c : cases) {
        // Near faces are at 0.25 - 0.05 = 0.2 for the wall and 0.11 - 0.01 = 0.1 for the pane.
        std::vector<Prism> prisms{box(0.25, 0, 0.05, 0.1, 0, 0, 0.1, c.wall)};
        if (c.pane) {
            // The pane comes after the wall in the list although it is nearer, so a result that
            // relied on the order would show.
            prisms.push_back(box(0.11, 0, 0.01, 0.1, 0, 0, 0.1, &glass));
        }
        EXPECT_NEAR(pucksim::measured_distance(prisms, {0, 0, 0.05}, rays, c.kind, range),
                    c.distance, 1e-12)
            << static_cast<int>(c.kind) << (c.pane ? " behind glass" : "");
    }
    // The box lies off both rays and beyond the range. All four kinds must then answer the range
    // itself, not zero or infinity.
    const Prism nothing[] = {box(5, 5, 0.1, 0.1, 0, 0, 0.1)};
    for (RayKind kind : {RayKind::generic, RayKind::infraRed, RayKind::sonar, RayKind::laser}) {
        EXPECT_DOUBLE_EQ(pucksim::measured_distance(nothing, {0, 0, 0.05}, rays, kind, range),
                         range);
    }
}

// A sonar's echo comes back off a face at most pi/8 from square on to its ray.
TEST(MeasuredDistance, SonarMissesFacesTurnedTooFarFromIt) {
    const pucksim::Ray ray[] = {{{1, 0, 0}, 1.0}};
    const double range = 1.0;
    // The limit of pi/8 is 0.393 rad, so faces turned by 0.3 are heard and those turned by 0.5 are
    // not. For a cylinder the angle comes from the offset over the radius: 0.03 / 0.1 gives
    // asin(0.3) = 0.305, which is heard at 0.4 - 0.1 * cos(0.305) = 0.305, and 0.05 / 0.1 gives
    // 0.524, which is not.
    const struct {
        const char* what;
        Prism prism;
        double sonar;
    } cases[] = {
        // Walls whose near face passes through (0.2, 0), turned by the yaw.
        {"wall turned 0.3 rad",
         box(0.2 + 0.05 * std::cos(0.3), 0.05 * std::sin(0.3), 0.05, 0.3, 0.3, 0, 0.1), 0.2},
        {"wall turned -0.3 rad",
         box(0.2 + 0.05 * std::cos(-0.3), 0.05 * std::sin(-0.3), 0.05, 0.3, -0.3, 0, 0.1), 0.2},
        {"wall turned 0.5 rad",
         box(0.2 + 0.05 * std::cos(0.5), 0.05 * std::sin(0.5), 0.05, 0.3, 0.5, 0, 0.1), range},
        // The same walls with their half sides the other way round.
        {"wall across turned 0.3 rad",
         box(0.2 + 0.05 * std::cos(0.3), 0.05 * std::sin(0.3), 0.3, 0.05, 0.3 + pi / 2, 0, 0.1),
         0.2},
        {"wall across turned 0.5 rad",
         box(0.2 + 0.05 * std::cos(0.5), 0.05 * std::sin(0.5), 0.3, 0.05, 0.5 + pi / 2, 0, 0.1),
         range},
        // Met 0.03 off its centre line, a cylinder of 0.1 is 0.305 rad from square on.
        {"cylinder met near its middle", cylinder(0.4, 0.03, 0.1, 0, 0.1),
         0.4 - 0.1 * std::cos(std::asin(0.3))},
        {"cylinder met near its edge", cylinder(0.4, 0.05, 0.1, 0, 0.1), range},
    };
    for (const auto& c : cases) {
        const Prism prisms[] = {c.prism};
        const auto hit = pucksim::cast_ray(prisms, {0, 0, 0.05}, {1, 0, 0}, range);
        // The ray must really meet the prism; otherwise an answer of the full range could come
        // from a plain miss and would say nothing about the angle.
        ASSERT_TRUE(hit) << c.what;
        EXPECT_NEAR(pucksim::measured_distance(prisms, {0, 0, 0.05}, ray, RayKind::sonar, range),
                    c.sonar, 1e-12)
            << c.what;
        // The generic kind has no limit on the angle, so with one ray of weight 1 it gives the
        // bare distance of the hit, even where the sonar hears nothing.
        EXPECT_NEAR(pucksim::measured_distance(prisms, {0, 0, 0.05}, ray, RayKind::generic, range),
                    hit->distance, 1e-12)
            << c.what;
    }
    // Up through a ceiling square on; a slanted one seen too steeply.
    const Prism ceiling[] = {box(0, 0, 1, 1, 0, 0.3, 0.4)};
    // 0.3 rad from the vertical and so 0.3 from square on to the ceiling's underside, which is
    // within the limit.
    const pucksim::Ray up[] = {{rising(pi / 2 - 0.3), 1.0}};
    // This ray meets the ceiling as well, at 0.3 / sin(0.5) = 0.626 and inside the range, but 1.07
    // rad from square on, so the sonar gives the full range.
    const pucksim::Ray slanted[] = {{rising(0.5), 1.0}};
    EXPECT_NEAR(pucksim::measured_distance(ceiling, {0, 0, 0}, up, RayKind::sonar, range),
                0.3 / std::cos(0.3), 1e-12);
    EXPECT_DOUBLE_EQ(pucksim::measured_distance(ceiling, {0, 0, 0}, slanted, RayKind::sonar, 1),
                     1.0);
}

}  // namespace
