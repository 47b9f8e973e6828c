// The lights of a world: point and directional lights, and the one a textured background
// stands for.
#include <algorithm>

#include "node_reader.hpp"

namespace pucksim {
namespace {

// The directional light a TexturedBackgroundLight stands for, by texture (its direction
// written y up).
struct BackgroundLight {
    // Compared for exact equality with the node's texture text. The views point at string
    // literals, so they stay valid for the whole run.
    std::string_view texture;
    // Not of unit length: the stadium one is about 3.01 long, and background_light passes it on
    // unscaled.
    Vec3 direction;
    // The intensity at luminosity 1; background_light multiplies it by the node's luminosity.
    double intensity;
    bool on;
};

constexpr BackgroundLight backgroundLights[] = {
    {"mountains", {-0.6, -1, 0.55}, 2.7, true},
    {"noon_cloudy_countryside", {-0.3, -1, -0.1}, 3.0, true},
    {"noon_park_empty", {-0.023, -1, -0.08}, 3.5, true},
    {"stadium", {-2.1, -0.5, 2.1}, 2.9, true},
    {"stadium_dry", {-2.1, -0.5, 2.1}, 2.9, true},
    {"dusk", {-1.2, -0.3, -0.6}, 0.5, true},
    {"music_hall", {-0.78, -0.6, -0.17}, 0.5, true},
    {"empty_office", {-0.2, -0.5, -0.9}, 0.05, true},
    {"mars", {0, -1, 0}, 1, true},
    {"noon_building_overcast", {0, -1, 0}, 1, false},
    {"factory", {0, -1, 0}, 1, false},
    {"entrance_hall", {0, -1, 0}, 1, false},
};

}  // namespace

// The location is written in the parent's frame, so it is moved to the world's frame before its
// reach is checked. A field that is left out keeps the value the light already holds.
void NodeReader::point_light(const Node& node, const Affine& parent) {
    PointLight light;
    Vec3 location{0, 0, 0};
    fields_.numbers(node, "location", location, "3 numbers");
    light.location = parent.point(location);
    within_reach(node, "location", light.location);
    light.intensity = intensity(node, "intensity", light.intensity);
    light.ambientIntensity = intensity(node, "ambientIntensity", light.ambientIntensity);
    fields_.numbers(node, "attenuation", light.attenuation, "3 numbers");
    const auto& a = light.attenuation;
    // The error reads the position of the attenuation field, so PointLight's default must pass
    // this test. 0 0 1 passes, while 0 0 0 or any negative number fails.
    if (a[0] < 0.0 || a[1] < 0.0 || a[2] < 0.0 || (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0)) {
        fields_.fail_at(node.field("attenuation")->value.at,
                        "PointLight.attenuation: expected three numbers, 0 or more, not all 0");
    }
    // An ambientIntensity of 0.3 is kept with attenuation 1 0 0 but becomes 0 with 0 0 1. The
    // warning quotes the value, so it has to come before the reset.
    if (light.ambientIntensity != 0.0 && light.attenuation != Vec3{1.0, 0.0, 0.0}) {
        warn(node.at.line,
             "PointLight: 'ambientIntensity' and 'attenuation' cannot both differ from their "
             "defaults; ambientIntensity " +
                 number_text(light.ambientIntensity) + " is taken as 0, as the simulator does");
        light.ambientIntensity = 0.0;
    }
    light.on = fields_.boolean(node, "on", light.on);
    world_.pointLights.push_back(light);
}

// A directional light is the same wherever it is held.
void NodeReader::directional_light(const Node& node, const Affine&) {
    DirectionalLight light;
    fields_.numbers(node, "direction", light.direction, "3 numbers");
    const auto& d = light.direction;
    if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) {
        fields_.fail_at(node.field("direction")->value.at,
                        "DirectionalLight.direction: expected a direction that is not 0 0 0");
    }
    light.intensity = intensity(node, "intensity", light.intensity);
    light.ambientIntensity = intensity(node, "ambientIntensity", light.ambientIntensity);
    light.on = fields_.boolean(node, "on", light.on);
    world_.directionalLights.push_back(light);
}

// The one directional light of the background's texture: its direction is written y up,
// and turned into an ENU world's axes.
void NodeReader::background_light(const Node& node, const Affine&) {
    // A node without a texture gets the mountains light, which differs from the fallback below for
    // a texture the table does not hold: straight down, intensity 1, on.
    const std::string texture = fields_.text(node, "texture").value_or("mountains");
    BackgroundLight base{"", {0, -1, 0}, 1.0, true};
    for (const BackgroundLight& known : backgroundLights) {
        if (known.texture == texture) {
            base = known;
        }
    }
    // The low limit lets negative numbers through to be raised to 0, so a luminosity of -2 gives a
    // light of intensity 0 rather than an error.
    const double luminosity =
        std::max(0.0, fields_.number(node, "luminosity", 1.0, -1e300, "a number"));
    // The product is what is limited, so the highest luminosity accepted depends on the texture.
    // With the field left out the product is at most 3.5; brightest must not be below that, as the
    // error reads the field's position.
    if (luminosity * base.intensity > brightest) {
        fields_.fail_at(node.field("luminosity")->value.at,
                        "TexturedBackgroundLight.luminosity: out of range; expected a "
                        "luminosity that gives an intensity of at most " +
                            whole_text(brightest));
    }
    const Vec3& d = base.direction;
    DirectionalLight light;
    // Moves y, the up axis of the table, to z: the mountains direction (-0.6, -1, 0.55) becomes
    // (0.55, -0.6, -1), which still points down.
    light.direction = world_.frame == Frame::enu ? Vec3{d[2], d[0], d[1]} : d;
    light.intensity = luminosity * base.intensity;
    light.ambientIntensity = 1.0;
    light.on = base.on;
    world_.directionalLights.push_back(light);
}

}  // namespace pucksim
