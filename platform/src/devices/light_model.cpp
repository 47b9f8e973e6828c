// Light. The irradiance at a sensor is the sum over the lights that are on of
// spot (ambient + intensity max(0, cos phi)) (F . C) / (3 attenuation), phi between the
// sensor's axis and the light, attenuation a1 + a2 d + a3 d^2 for a point or spot light at
// distance d and 1 for a directional light, F the sensor's colour filter and C the light's
// colour, spot the share of a spot light's cone the sensor is in (1 for other lights): the
// LightField, which the page's map of the light takes too. Each sensor sits where the model
// puts it and looks along its own axis. What the sensor reads of it is the
// e-puck's response (epuck_response.hpp), with its noise drawn from the world's own seeded
// generator.
#include "light_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "epuck_response.hpp"

namespace pucksim {

// g = sqrt(-2 ln u1) cos(2 pi u2) (Box-Muller): what clamp(value * (1 + share * g), 0,
// high) gives, to the bit, without the arithmetic where the result cannot depend on it.
// At 0 it stays 0; at the top a deviate that is not negative keeps it there, and the
// deviate's sign is the sign of its cosine, clear away from a quarter and three quarters
// of a turn.
double Noise::noisy(double value, double share, double high) {
    if (value == 0.0) {
        skip_gaussian();
        return 0.0;
    }
    catch_up();
    const double u1 = 1.0 - uniform();  // in (0, 1], so the log is finite
    const double u2 = uniform();
    if (value >= high && (u2 < 0.2499 || u2 > 0.7501)) {
        return high;
    }
    const double g = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    return std::clamp(value * (1.0 + share * g), 0.0, high);
}

double Noise::gaussian() {
    catch_up();
    const double u1 = 1.0 - uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

namespace {

// What the sensors' filter takes of a light's colour: 1 for white.
double colour_share(const Vec3& color) {
    const auto& f = epuck::lightColorFilter;
    return (f[0] * color[0] + f[1] * color[1] + f[2] * color[2]) / 3.0;
}

Vec3 unit(const Vec3& d) {
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return {d[0] / length, d[1] / length, d[2] / length};
}

// The share of a spot light at angle `alpha` off its axis: whole within the beam, falling
// linearly to none at the cut-off. A beam wider than the cut-off is the cut-off.
double spot_share(double alpha, double beamWidth, double cutOffAngle) {
    const double beam = std::min(beamWidth, cutOffAngle);
    if (alpha <= beam) {
        return 1.0;
    }
    if (alpha >= cutOffAngle) {
        return 0.0;
    }
    return (alpha - cutOffAngle) / (beam - cutOffAngle);
}

}  // namespace

LightField::LightField(const WorldDescription& world) : frame_(world.frame) {
    const Frame frame = world.frame;
    const auto lamp = [&](const Vec3& location, double ambient, double intensity,
                          const Vec3& attenuation, const Vec3& color) {
        const PlanePoint at = to_plane(location, frame);
        const double share = colour_share(color);
        return Lamp{
            at.u,       at.v, height_of(location, frame), ambient * share, intensity * share,
            attenuation};
    };
    for (const PointLight& light : world.pointLights) {
        if (light.on) {
            lamps_.push_back(lamp(light.location, light.ambientIntensity, light.intensity,
                                  light.attenuation, light.color));
        }
    }
    for (const SpotLight& light : world.spotLights) {
        if (light.on) {
            const Vec3 axis = unit(light.direction);
            const PlanePoint way = to_plane(axis, frame);
            spots_.push_back({lamp(light.location, light.ambientIntensity, light.intensity,
                                   light.attenuation, light.color),
                              way.u, way.v, height_of(axis, frame), light.beamWidth,
                              light.cutOffAngle});
        }
    }
    for (const DirectionalLight& light : world.directionalLights) {
        if (light.on) {
            const auto& l = light.direction;
            const Vec3 towards = unit({-l[0], -l[1], -l[2]});
            const PlanePoint way = to_plane(towards, frame);
            const double share = colour_share(light.color);
            suns_.push_back({way.u, way.v, height_of(towards, frame),
                             light.ambientIntensity * share, light.intensity * share});
        }
    }
}

double LightField::facing_each(const Vec3& point) const {
    const PlanePoint at = to_plane(point, frame_);
    return sum(at.u, at.v, height_of(point, frame_), nullptr);
}

double LightField::along(PlanePoint at, double h, const Vec3& axis) const {
    return sum(at.u, at.v, h, &axis);
}

double LightField::sum(double su, double sv, double sh, const Vec3* axis) const {
    // The cosine's numerator for a light `distance` away along (du, dv, dh); facing it,
    // the whole distance.
    const auto towards = [axis](double du, double dv, double dh, double distance) {
        if (axis == nullptr) {
            return distance;
        }
        const auto& a = *axis;
        return du * a[0] + dv * a[1] + dh * a[2];
    };
    // (ambient + intensity max(0, cos)) / attenuation, cos = along / distance, in one
    // division. No light gives nothing, even at the lamp itself with no constant
    // attenuation (0/0); any other light there is infinitely bright.
    const auto lit = [&](const Lamp& lamp, double du, double dv, double dh, double distance) {
        const auto& a = lamp.attenuation;
        const double attenuation = a[0] + a[1] * distance + a[2] * distance * distance;
        if (!(distance > 0.0)) {
            const double light = lamp.ambient + lamp.intensity;
            return light > 0.0 ? light / attenuation : 0.0;
        }
        const double along = towards(du, dv, dh, distance);
        const double light = lamp.ambient * distance + lamp.intensity * std::max(0.0, along);
        return light > 0.0 ? light / (distance * attenuation) : 0.0;
    };
    double total = 0.0;
    for (const Lamp& lamp : lamps_) {
        const double du = lamp.u - su;
        const double dv = lamp.v - sv;
        const double dh = lamp.h - sh;
        total += lit(lamp, du, dv, dh, std::sqrt(du * du + dv * dv + dh * dh));
    }
    for (const Spot& spot : spots_) {
        const Lamp& lamp = spot.lamp;
        const double du = lamp.u - su;
        const double dv = lamp.v - sv;
        const double dh = lamp.h - sh;
        const double distance = std::sqrt(du * du + dv * dv + dh * dh);
        // The angle off the cone's axis of the way from the lamp to the sensor; a sensor
        // at the lamp itself is in its beam.
        const double cosine =
            distance > 0.0 ? -(du * spot.du + dv * spot.dv + dh * spot.dh) / distance : 1.0;
        const double share =
            spot_share(std::acos(std::clamp(cosine, -1.0, 1.0)), spot.beamWidth, spot.cutOffAngle);
        if (share > 0.0) {
            total += share * lit(lamp, du, dv, dh, distance);
        }
    }
    for (const Sun& sun : suns_) {
        const double cosine =
            axis == nullptr ? 1.0 : sun.u * (*axis)[0] + sun.v * (*axis)[1] + sun.h * (*axis)[2];
        total += sun.ambient + sun.intensity * std::max(0.0, cosine);
    }
    return total;
}

LightModel::LightModel(const WorldDescription& world, double baseHeight, std::uint64_t seed)
    : field_(world), baseHeight_(baseHeight), noise_(seed) {
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        axes_[i] = epuck::sensor_axis(epuck::lightSensors[i]);
    }
}

double LightModel::irradiance(const Placement& p, std::size_t index) const {
    if (field_.dark()) {
        return 0.0;
    }
    const auto& at = epuck::lightSensors[index].translation;
    const auto& axis = axes_[index];
    const PlanePoint sensor{p.u + p.c * at[0] - p.s * at[1], p.v + p.s * at[0] + p.c * at[1]};
    const Vec3 turned{p.c * axis[0] - p.s * axis[1], p.s * axis[0] + p.c * axis[1], axis[2]};
    return field_.along(sensor, baseHeight_ + at[2], turned);
}

void LightModel::read(const Placement& placed,
                      const std::array<Device*, epuck::lightSensors.size()>& sensors) {
    // The light first, then the noise: the sensors' sums do not wait on each other.
    std::array<double, epuck::lightSensors.size()> light{};
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        light[i] = sensors[i]->due ? irradiance(placed, i) : 0.0;
    }
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        Device& sensor = *sensors[i];
        if (!sensor.due) {
            noise_.skip_gaussian();
            continue;
        }
        sensor.reading[0] = noise_.noisy(epuck::light_response(light[i]), epuck::lightNoise,
                                         epuck::brightestReading);
    }
}

}  // namespace pucksim
