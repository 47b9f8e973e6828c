// The light a world's lights give at a point, as the e-puck's light sensors take it: per
// light that is on, (ambient + intensity max(0, cos phi)) (F . C) / (3 attenuation), times
// a spot light's share of its cone. The sensors read through this very sum
// (light_model.cpp), so a map drawn from it cannot drift from what they read. The sensors
// have no occlusion, so nothing casts a shadow.
#pragma once

#include <vector>

#include "pucksim/world.hpp"

namespace pucksim {

class LightField {
  public:
    explicit LightField(const WorldDescription& world);

    // What a light sensor at `point` (world coordinates) gets when it faces each light in
    // turn: every light's ambient and direct parts whole (cos phi = 1), attenuated and in
    // a spot's cone as the sensors have them, before a sensor's own angular response. A
    // sensor there looking straight at the one light of a world reads this.
    double facing_each(const Vec3& point) const;

    // What a sensor at (u, v) on the ground plane, `h` up, gets looking along `axis` (of
    // unit length: u, v and up).
    double along(PlanePoint at, double h, const Vec3& axis) const;

    bool dark() const { return lamps_.empty() && spots_.empty() && suns_.empty(); }

  private:
    // The lights that are on, on the ground plane and in height, their intensities
    // weighted by what the sensors' colour filter takes of their colour.
    struct Lamp {
        double u, v, h;
        double ambient, intensity;
        Vec3 attenuation;
    };
    struct Spot {
        Lamp lamp;
        double du, dv, dh;  // the cone's axis, of unit length
        double beamWidth, cutOffAngle;
    };
    struct Sun {
        double u, v, h;  // the way towards it, of unit length
        double ambient, intensity;
    };

    // The sum at (su, sv, sh) for a sensor looking along `axis`, or facing each light when
    // it is null.
    double sum(double su, double sv, double sh, const Vec3* axis) const;

    std::vector<Lamp> lamps_;
    std::vector<Spot> spots_;
    std::vector<Sun> suns_;
    Frame frame_;
};

}  // namespace pucksim
