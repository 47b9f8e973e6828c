// The lights of a world: point, spot and directional lights, and the one a textured
// background stands for; and the sky a camera sees behind everything.
#include <algorithm>
#include <numbers>

#include "node_reader.hpp"

namespace pucksim {
namespace {

// The directional light a TexturedBackgroundLight stands for, by texture (its direction
// written y up). The deprecated textures still light.
struct BackgroundLight {
    std::string_view texture;
    Vec3 direction;
    Vec3 color;
    double intensity;
    bool on;
};

constexpr Vec3 white{1, 1, 1};
constexpr Vec3 overcast{0.95, 0.95, 1};
constexpr Vec3 cloudy{0.9, 0.9, 1};
constexpr Vec3 warm{1, 0.75, 0.5};

constexpr BackgroundLight backgroundLights[] = {
    {"mountains", {-0.6, -1, 0.55}, white, 2.7, true},
    {"noon_cloudy_countryside", {-0.3, -1, -0.1}, overcast, 3.0, true},
    {"noon_cloudy_village", {-0.3, -1, -0.1}, overcast, 3.0, true},
    {"noon_park_empty", {-0.023, -1, -0.08}, {0.996, 1, 0.92}, 3.5, true},
    {"stadium", {-2.1, -0.5, 2.1}, overcast, 2.9, true},
    {"stadium_dry", {-2.1, -0.5, 2.1}, overcast, 2.9, true},
    {"dusk", {-1.2, -0.3, -0.6}, {1, 0.95, 0.8}, 0.5, true},
    {"music_hall", {-0.78, -0.6, -0.17}, cloudy, 0.5, true},
    {"empty_office", {-0.2, -0.5, -0.9}, white, 0.05, true},
    {"mars", {0, -1, 0}, {0.83, 0.83, 0.75}, 1, true},
    {"noon_building_overcast", {0, -1, 0}, white, 1, false},
    {"factory", {0, -1, 0}, white, 1, false},
    {"entrance_hall", {0, -1, 0}, white, 1, false},
    {"dawn_cloudy_empty", {0.022, -0.12, -1}, warm, 0.8, true},
    {"morning_cloudy_empty", {1, -0.8, -0.1}, warm, 0.9, true},
    {"noon_cloudy_empty", {0.2, -1, 0.2}, cloudy, 1, true},
    {"noon_cloudy_mountains", {0, -1, -0.5}, cloudy, 0.9, true},
    {"noon_stormy_empty", {0.1, -1, 0.2}, cloudy, 0.8, true},
    {"noon_sunny_empty", {0.9, -0.59, 0.28}, white, 1, true},
    {"noon_sunny_garden", {-0.1, -0.3, 0.3}, cloudy, 1, true},
    {"twilight_cloudy_empty", {1, -0.2, -0.7}, warm, 1.8, true},
};

}  // namespace

Vec3 NodeReader::color(const Node& node) const {
    Vec3 rgb{1, 1, 1};
    fields_.numbers(node, "color", rgb, "3 numbers");
    for (const double c : rgb) {
        if (!(c >= 0.0 && c <= 1.0)) {
            fields_.fail_at(node.field("color")->value.at,
                            node.type + ".color " + vector_text(rgb) +
                                ": expected red, green and blue, each from 0 to 1");
        }
    }
    return rgb;
}

// Point and spot lights: where they are, how bright, how their light falls off with the
// distance.
void NodeReader::lamp(const Node& node, const Affine& parent, const Vec3& fallback,
                      LampFields& out) {
    Vec3 location = fallback;
    fields_.numbers(node, "location", location, "3 numbers");
    out.location = parent.point(location);
    within_reach(node, "location", out.location);
    out.intensity = intensity(node, "intensity", out.intensity);
    out.ambientIntensity = intensity(node, "ambientIntensity", out.ambientIntensity);
    fields_.numbers(node, "attenuation", out.attenuation, "3 numbers");
    const auto& a = out.attenuation;
    if (a[0] < 0.0 || a[1] < 0.0 || a[2] < 0.0 || (a[0] == 0.0 && a[1] == 0.0 && a[2] == 0.0)) {
        fields_.fail_at(node.field("attenuation")->value.at,
                        node.type + ".attenuation: expected three numbers, 0 or more, not all 0");
    }
    if (out.ambientIntensity != 0.0 && out.attenuation != Vec3{1.0, 0.0, 0.0}) {
        warn(node.at.line,
             node.type +
                 ": 'ambientIntensity' and 'attenuation' cannot both differ from their "
                 "defaults; ambientIntensity " +
                 number_text(out.ambientIntensity) + " is taken as 0, as the simulator does");
        out.ambientIntensity = 0.0;
    }
    out.color = color(node);
    out.on = fields_.boolean(node, "on", out.on);
}

namespace {

// What a point light and a spot light read alike.
template <class Fields, class Light>
void take_lamp(const Fields& f, Light& light) {
    light.location = f.location;
    light.intensity = f.intensity;
    light.ambientIntensity = f.ambientIntensity;
    light.attenuation = f.attenuation;
    light.color = f.color;
    light.on = f.on;
}

}  // namespace

void NodeReader::point_light(const Node& node, const Affine& parent) {
    PointLight light;
    LampFields f;
    lamp(node, parent, {0, 0, 0}, f);
    take_lamp(f, light);
    world_.pointLights.push_back(light);
}

// Its direction turns with the nodes that hold it, as its location does.
void NodeReader::spot_light(const Node& node, const Affine& parent) {
    SpotLight light;
    LampFields f;
    lamp(node, parent, light.location, f);
    take_lamp(f, light);
    Vec3 d = light.direction;
    fields_.numbers(node, "direction", d, "3 numbers");
    light.direction = parent.direction(d);
    if (d == Vec3{0, 0, 0} || light.direction == Vec3{0, 0, 0}) {
        fields_.fail_at(node.field("direction")->value.at,
                        "SpotLight.direction: expected a direction that is not 0 0 0");
    }
    static const std::string angle = "an angle from 0 to " + number_text(std::numbers::pi);
    for (auto [name, value] :
         {std::pair{"beamWidth", &light.beamWidth}, std::pair{"cutOffAngle", &light.cutOffAngle}}) {
        *value = fields_.number(node, name, *value, 0.0, angle.c_str());
        if (*value > std::numbers::pi) {
            fields_.fail_at(node.field(name)->value.at,
                            "SpotLight." + std::string(name) + ": expected " + angle);
        }
    }
    world_.spotLights.push_back(light);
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
    light.color = color(node);
    light.on = fields_.boolean(node, "on", light.on);
    world_.directionalLights.push_back(light);
}

// The one directional light of the background's texture: its direction is written y up,
// and turned into an ENU world's axes. An unknown texture lights as the model's default.
void NodeReader::background_light(const Node& node, const Affine&) {
    const std::string texture = fields_.text(node, "texture").value_or("mountains");
    const auto known = std::find_if(std::begin(backgroundLights), std::end(backgroundLights),
                                    [&](const BackgroundLight& b) { return b.texture == texture; });
    BackgroundLight base{"", {0, -1, 0}, white, 1.0, true};
    if (known != std::end(backgroundLights)) {
        base = *known;
    } else {
        warn(node.at.line, "TexturedBackgroundLight.texture " + string_text(texture) +
                               ": not a texture the model knows; it lights as the model's "
                               "default, white, of intensity 1, straight down");
    }
    const double luminosity =
        std::max(0.0, fields_.number(node, "luminosity", 1.0, -1e300, "a number"));
    if (luminosity * base.intensity > brightest) {
        fields_.fail_at(node.field("luminosity")->value.at,
                        "TexturedBackgroundLight.luminosity: out of range; expected a "
                        "luminosity that gives an intensity of at most " +
                            whole_text(brightest));
    }
    const Vec3& d = base.direction;
    DirectionalLight light;
    light.direction = world_.frame == Frame::enu ? Vec3{d[2], d[0], d[1]} : d;
    light.intensity = luminosity * base.intensity;
    light.ambientIntensity = 1.0;
    light.color = base.color;
    light.on = base.on;
    world_.directionalLights.push_back(light);
}

}  // namespace pucksim

namespace pucksim {

// The sky is the first colour of skyColor; the images of a Background are not read.
void NodeReader::background(const Node& node, const Affine&) {
    const Field* field = node.field("skyColor");
    if (field == nullptr) {
        return;
    }
    const std::vector<double> numbers =
        numbers_of(*field, "Background.skyColor: expected colours of 3 numbers each");
    if (numbers.empty()) {
        return;
    }
    if (numbers.size() % 3 != 0) {
        fields_.fail_at(field->value.at,
                        "Background.skyColor: expected colours of 3 numbers each, found " +
                            std::to_string(numbers.size()) + " numbers");
    }
    const Vec3 sky{numbers[0], numbers[1], numbers[2]};
    for (const double c : sky) {
        if (!(c >= 0.0 && c <= 1.0)) {
            fields_.fail_at(field->value.at,
                            "Background.skyColor " + vector_text(sky) +
                                ": expected red, green and blue, each from 0 to 1");
        }
    }
    world_.skyColor = sky;
}

// A textured sky is seen as one colour, the same for every texture: a pale blue grey,
// about the mean of a daylight sky box's upper half.
void NodeReader::textured_background(const Node&, const Affine&) {
    world_.skyColor = texturedSky;
}

}  // namespace pucksim
