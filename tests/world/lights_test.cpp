// The light the e-puck's sensors get from each kind of light, against the irradiance
// formula worked out here: E = (1/3) F . sum of on att spot (Ia + I max(0, cos phi)) C.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "light_model.hpp"
#include "pucksim/epuck.hpp"
#include "pucksim/world.hpp"
#include "world_text.hpp"

namespace {

using namespace pucksim;

using std::numbers::pi;

// The robot at the origin facing +x, or `heading` about the up axis.
double irradiance(const WorldDescription& w, std::size_t sensor, double heading = 0.0) {
    const LightModel model(w, 0.0, 1);
    return model.irradiance({0.0, 0.0, std::cos(heading), std::sin(heading)}, sensor);
}

WorldDescription read(const std::string& nodes, const std::string& frame = "ENU") {
    const std::string upright = frame == "ENU" ? "0 0 1 0" : "1 0 0 -1.5707963267948966";
    return parse_world_file(
        testing_support::world_text(frame, "E-puck { rotation " + upright + " }\n" + nodes),
        "w.wbt");
}

struct Sensor {
    Vec3 at;    // in the world, the robot at the origin facing +x in an ENU world
    Vec3 axis;  // of unit length
};

Sensor sensor(std::size_t i) {
    const auto& s = epuck::lightSensors[i];
    const auto a = epuck::sensor_axis(s);
    return {{s.translation[0], s.translation[1], s.translation[2]}, {a[0], a[1], a[2]}};
}

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot3(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm(const Vec3& a) {
    return std::sqrt(dot3(a, a));
}

// A point or spot light of intensity I, attenuation 0 0 a2, colour C at `lamp`; a spot
// with its axis `direction` and its beam and cut-off.
double lamp_formula(std::size_t i, const Vec3& lamp, double intensity, double a2, const Vec3& color,
                    const Vec3* direction = nullptr, double beam = 0, double cutOff = 0) {
    const Sensor s = sensor(i);
    const Vec3 l = minus(lamp, s.at);
    const double r = norm(l);
    double spot = 1.0;
    if (direction != nullptr) {
        const double alpha = std::acos(-dot3(l, *direction) / (r * norm(*direction)));
        beam = std::min(beam, cutOff);
        spot = alpha <= beam ? 1.0 : alpha >= cutOff ? 0.0 : (alpha - cutOff) / (beam - cutOff);
    }
    const double direct = intensity * std::max(0.0, dot3(s.axis, l) / r);
    return spot * direct / (a2 * r * r) * (color[0] + color[1] + color[2]) / 3.0;
}

TEST(Lights, SpotLightInsideAtTheEdgeOfAndOutsideItsCone) {
    // A spot 0.17 m ahead of ls0 and ls7 aimed back at the robot: each sensor is
    // atan(0.01 / 0.17) = 0.0588 rad off its axis.
    const Vec3 back{-1, 0, 0};
    const struct {
        std::string what;
        std::string node;
        double beam, cutOff;
        Vec3 direction;
    } cases[] = {
        {"inside the beam",
         "SpotLight { location 0.2 0 0.0329 direction -1 0 0 beamWidth 0.1 "
         "cutOffAngle 0.2 attenuation 0 0 1 intensity 0.02 }",
         0.1, 0.2, back},
        {"in the fall between beam and cut-off",
         "SpotLight { location 0.2 0 0.0329 direction -1 0 0 beamWidth 0.03 cutOffAngle 0.09 "
         "attenuation 0 0 1 intensity 0.02 }",
         0.03, 0.09, back},
        {"outside the cut-off",
         "SpotLight { location 0.2 0 0.0329 direction -1 0 0 beamWidth "
         "0.03 cutOffAngle 0.05 attenuation 0 0 1 intensity 0.02 }",
         0.03, 0.05, back},
        {"a beam wider than its cut-off is the cut-off",
         "SpotLight { location 0.2 0 0.0329 direction -1 0 0 beamWidth 1 cutOffAngle 0.05 "
         "attenuation 0 0 1 intensity 0.02 }",
         1, 0.05, back},
        {"aimed away",
         "SpotLight { location 0.2 0 0.0329 direction 0 1 0 attenuation 0 0 1 "
         "intensity 0.02 }",
         1.570796,
         0.785398,
         {0, 1, 0}},
        {"turned by the pose that holds it",
         "Pose { rotation 0 0 1 3.141592653589793 children [ SpotLight { location -0.2 0 0.0329 "
         "direction 1 0 0 beamWidth 0.03 cutOffAngle 0.09 attenuation 0 0 1 intensity 0.02 } ] }",
         0.03, 0.09, back},
    };
    for (const auto& c : cases) {
        const WorldDescription w = read(c.node);
        for (const std::size_t i : {std::size_t{0}, std::size_t{7}, std::size_t{3}}) {
            const double expected = lamp_formula(i, {0.2, 0, 0.0329}, 0.02, 1, {1, 1, 1},
                                                 &c.direction, c.beam, c.cutOff);
            EXPECT_NEAR(irradiance(w, i), expected, 1e-9 + 1e-9 * expected)
                << c.what << ", ls" << i;
        }
    }
    // The fall is half way at 0.0588 rad between 0.03 and 0.09.
    const WorldDescription mid = read(cases[1].node);
    const WorldDescription full = read(cases[0].node);
    EXPECT_NEAR(irradiance(mid, 0) / irradiance(full, 0),
                (std::atan2(0.01, 0.17) - 0.09) / (0.03 - 0.09), 1e-9);
    EXPECT_EQ(irradiance(read(cases[2].node), 0), 0.0);
}

TEST(Lights, SpotLightsAmbientPartIsInItsConeOnly) {
    const WorldDescription inside =
        read("SpotLight { location 0 0 1 direction 0 0 -1 ambientIntensity 0.5 intensity 0 }");
    const WorldDescription outside =
        read("SpotLight { location 0 0 1 direction 0 0 1 ambientIntensity 0.5 intensity 0 }");
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(irradiance(inside, i), 0.5) << "ls" << i;
        EXPECT_EQ(irradiance(outside, i), 0.0) << "ls" << i;
    }
}

TEST(Lights, ColourCountsWhatTheSensorsFilterTakesOfIt) {
    const std::string place = "location 0.2 0 0.0329 attenuation 0 0 1 intensity 0.1";
    const struct {
        std::string node;
        Vec3 color;
    } cases[] = {
        {"PointLight { " + place + " }", {1, 1, 1}},
        {"PointLight { " + place + " color 1 0 0 }", {1, 0, 0}},
        {"PointLight { " + place + " color 0 1 0 }", {0, 1, 0}},
        {"PointLight { " + place + " color 0.9 0.9 1 }", {0.9, 0.9, 1}},
        {"SpotLight { " + place + " direction -1 0 0 color 0 0 1 }", {0, 0, 1}},
    };
    for (const auto& c : cases) {
        const WorldDescription w = read(c.node);
        for (const std::size_t i : {std::size_t{0}, std::size_t{6}}) {
            const double expected = lamp_formula(i, {0.2, 0, 0.0329}, 0.1, 1, c.color);
            EXPECT_NEAR(irradiance(w, i), expected, 1e-12 * expected) << c.node << ", ls" << i;
        }
    }
    // Ambient light is coloured too, and a directional light's.
    EXPECT_DOUBLE_EQ(
        irradiance(read("PointLight { ambientIntensity 0.6 intensity 0 color 1 0 0 }"), 2), 0.2);
    EXPECT_DOUBLE_EQ(
        irradiance(read("DirectionalLight { direction 0 0 -1 ambientIntensity 0.6 color 0 1 0 }"),
                   2),
        0.2);
}

TEST(Lights, ColoursOutOfRangeAreRefused) {
    for (const std::string node : {"PointLight { color 1.5 0 0 }", "SpotLight { color 0 -1 0 }",
                                   "DirectionalLight { color 1 1 }"}) {
        EXPECT_THROW(read(node), std::exception) << node;
    }
}

// Each texture's light as the background model gives it: its direction written y up (an
// ENU world takes it as (d2, d0, d1)), its colour, its intensity times the luminosity,
// and an ambient intensity of 1.
TEST(Lights, EveryBackgroundTextureLightsWithItsDirectionColourAndIntensity) {
    const struct {
        std::string texture;
        Vec3 yUp;
        Vec3 color;
        double intensity;
        bool on = true;
    } cases[] = {
        {"mountains", {-0.6, -1, 0.55}, {1, 1, 1}, 2.7},
        {"noon_cloudy_countryside", {-0.3, -1, -0.1}, {0.95, 0.95, 1}, 3.0},
        {"noon_cloudy_village", {-0.3, -1, -0.1}, {0.95, 0.95, 1}, 3.0},
        {"noon_park_empty", {-0.023, -1, -0.08}, {0.996, 1, 0.92}, 3.5},
        {"stadium", {-2.1, -0.5, 2.1}, {0.95, 0.95, 1}, 2.9},
        {"stadium_dry", {-2.1, -0.5, 2.1}, {0.95, 0.95, 1}, 2.9},
        {"dusk", {-1.2, -0.3, -0.6}, {1, 0.95, 0.8}, 0.5},
        {"music_hall", {-0.78, -0.6, -0.17}, {0.9, 0.9, 1}, 0.5},
        {"empty_office", {-0.2, -0.5, -0.9}, {1, 1, 1}, 0.05},
        {"mars", {0, -1, 0}, {0.83, 0.83, 0.75}, 1},
        {"dawn_cloudy_empty", {0.022, -0.12, -1}, {1, 0.75, 0.5}, 0.8},
        {"morning_cloudy_empty", {1, -0.8, -0.1}, {1, 0.75, 0.5}, 0.9},
        {"noon_cloudy_empty", {0.2, -1, 0.2}, {0.9, 0.9, 1}, 1},
        {"noon_cloudy_mountains", {0, -1, -0.5}, {0.9, 0.9, 1}, 0.9},
        {"noon_stormy_empty", {0.1, -1, 0.2}, {0.9, 0.9, 1}, 0.8},
        {"noon_sunny_empty", {0.9, -0.59, 0.28}, {1, 1, 1}, 1},
        {"noon_sunny_garden", {-0.1, -0.3, 0.3}, {0.9, 0.9, 1}, 1},
        {"twilight_cloudy_empty", {1, -0.2, -0.7}, {1, 0.75, 0.5}, 1.8},
        {"noon_building_overcast", {0, -1, 0}, {1, 1, 1}, 1, false},
        {"factory", {0, -1, 0}, {1, 1, 1}, 1, false},
        {"entrance_hall", {0, -1, 0}, {1, 1, 1}, 1, false},
    };
    for (const std::string frame : {"ENU", "NUE"}) {
        for (const auto& c : cases) {
            for (const double luminosity : {1.0, 0.5, -2.0}) {
                const WorldDescription w =
                    read("TexturedBackgroundLight { texture \"" + c.texture + "\" luminosity " +
                             std::to_string(luminosity) + " }",
                         frame);
                EXPECT_TRUE(w.warnings.empty()) << c.texture;
                const Vec3& d = c.yUp;
                const Vec3 travel = frame == "ENU" ? Vec3{d[2], d[0], d[1]} : d;
                const double share = (c.color[0] + c.color[1] + c.color[2]) / 3.0;
                // The robot faces +x in both frames; seen from ls2 and ls5 (its sides) and
                // ls0 (ahead), each sensor's axis in the world's axes.
                for (const std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{5}}) {
                    const Vec3 a = sensor(i).axis;  // forward, left, up
                    const Vec3 axis = frame == "ENU" ? a : Vec3{a[0], a[2], -a[1]};
                    const double cosine = -dot3(axis, travel) / norm(travel);
                    const double expected =
                        c.on ? share * (1 + std::max(0.0, luminosity) * c.intensity *
                                                std::max(0.0, cosine))
                             : 0.0;
                    EXPECT_NEAR(irradiance(w, i), expected, 1e-12)
                        << frame << " " << c.texture << " luminosity " << luminosity << " ls" << i;
                }
            }
        }
    }
}

TEST(Lights, AnUnknownTextureLightsStraightDownWhiteAndIsNamed) {
    const WorldDescription w =
        read("TexturedBackgroundLight { texture \"noon_mystery\" luminosity 2 }");
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_NE(w.warnings[0].find("line 4"), std::string::npos) << w.warnings[0];
    EXPECT_NE(w.warnings[0].find("\"noon_mystery\""), std::string::npos) << w.warnings[0];
    ASSERT_EQ(w.directionalLights.size(), 1u);
    EXPECT_EQ(w.directionalLights[0].direction, (Vec3{0, 0, -1}));
    // The sensors look nearly level, so little but the ambient part reaches them.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(irradiance(w, i), 1.0 + 2 * std::max(0.0, sensor(i).axis[2]), 1e-12)
            << "ls" << i;
    }
}

}  // namespace
