#include "arc_geometry.h"

#include <cmath>

PerceivedPose perceived_pose(std::int32_t countL, std::int32_t countR) {
    PerceivedPose pose{};
    pose.dsL = static_cast<double>(countL) * metresPerCount;
    pose.dsR = static_cast<double>(countR) * metresPerCount;
    // The centre's travel over the path radius: the wheels' difference does not enter.
    pose.theta = (pose.dsL + pose.dsR) * 0.5 / pathRadius;
    pose.x = std::sin(pose.theta) * pathRadius;
    pose.y = (1 - std::cos(pose.theta)) * pathRadius;
    return pose;
}

bool targets_reached(std::int32_t countL, std::int32_t countR) {
    return countL >= nL && countR >= nR;
}

double theta_degrees(double theta) {
    return theta * 180 / arcPi;
}
