/*
 * Works by finite differences: note() makes a velocity of two poses and an acceleration of two
 * successive velocities, and the const methods turn these between world and robot axes.
 */
#include "inertial.hpp"

#include <cmath>

namespace pucksim {

void Inertia::note(PlanePoint before, double angleBefore, PlanePoint after, double angleAfter,
                   double dt) {
    lastVelocity_ = velocity_;
    velocity_ = {(after.u - before.u) / dt, (after.v - before.v) / dt};
    accelerationWorld_ = {(velocity_.u - lastVelocity_.u) / dt,
                          (velocity_.v - lastVelocity_.v) / dt};
    turnRate_ = (angleAfter - angleBefore) / dt;
}

Vec3 Inertia::acceleration(double heading) const {
    const double c = std::cos(heading);
    const double s = std::sin(heading);
    const PlanePoint a = accelerationWorld_;
    // World axes to robot axes: at heading pi/2 a world acceleration of (0, 1) comes out as (1,
    // 0), straight ahead.
    return {c * a.u + s * a.v, -s * a.u + c * a.v, gravity_};
}

PlanePoint Inertia::velocity_at(double heading, const Vec3& local) const {
    const double c = std::cos(heading);
    const double s = std::sin(heading);
    const PlanePoint r{c * local[0] - s * local[1], s * local[0] + c * local[1]};
    // The turn adds turnRate_ times r rotated a quarter turn left.
    return {velocity_.u - turnRate_ * r.v, velocity_.v + turnRate_ * r.u};
}

}  // namespace pucksim
