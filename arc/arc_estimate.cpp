// arc_estimate: drives the left quarter circle open loop at fixed wheel speeds, logs the
// perceived pose beside the GPS position to "Robot.m", and at the stop estimates from
// the GPS the arc actually driven and the targets that would have corrected it.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "arc_geometry.h"
#include "conversions.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"

namespace {

// Degrees per radian with the same 15-digit pi as the targets.
constexpr double degreesPerRadian = 57.29577951308238;
constexpr double quarterTurn = 90.0;  // degrees

ArcDevices devices{};

constexpr const char* footerLines[] = {
    "];\n",
    "x1 = A(:,1);\n",
    "y1 = A(:,2);\n",
    "x2 = A(:,3);\n",
    "y2 = A(:,4);\n",
    "plot(x1,y1,'r',x2,y2,'b');\n",
    "axis('square');\n",
    "axis('equal');\n",
    "grid;\n",
    "xlabel('z-component (m)');\n",
    "ylabel('x-component (m)');\n",
    "title('Trajectory for ePuck: perceived (red), actual(blue)');\n",
};

void write_footer(std::FILE* log) {
    write_lines(log, footerLines);
}

void write_row(std::FILE* log, const PerceivedPose& pose, const double* position) {
    log_printf(log, "%f , %f , %f , %f\n", pose.x, pose.y, position[0], position[1]);
}

struct ArcEstimate {
    double radius;  // m, from the nominal centre
    double angle;   // degrees swept about it: 0 at the start, 90 at (0.3, 0.3)
};

// The arc that ends at the GPS position, about the nominal centre x = 0, y = 0.3.
ArcEstimate estimate_arc(const double* position) {
    const double d = pathRadius - position[1];
    return {std::sqrt(position[0] * position[0] + d * d),
            quarterTurn - std::atan2(d, position[0]) * degreesPerRadian};
}

struct Targets {
    double nLNew;
    double nRNew;
};

// The targets' mean scales with both factors, their half difference with the angle alone.
// A radius or an angle of 0 has no guard: the targets then print as inf or nan.
Targets corrected_targets(const ArcEstimate& arc) {
    const double angleFactor = quarterTurn / arc.angle;
    const double radiusFactor = pathRadius / arc.radius;
    const double outer = nRExact * angleFactor;
    const double inner = nLExact * angleFactor;
    return {(outer * (radiusFactor - 1.0) + inner * (radiusFactor + 1.0)) * 0.5,
            (outer * (radiusFactor + 1.0) + inner * (radiusFactor - 1.0)) * 0.5};
}

void print_estimate(const double* position) {
    const ArcEstimate arc = estimate_arc(position);
    std::printf("Estimate of: radius = %f, angle = %f\n", arc.radius, arc.angle);
    const Targets targets = corrected_targets(arc);
    std::printf("nL_new = %f, nR_new = %f\n", targets.nLNew, targets.nRNew);
}

// One running step; true in the step that reaches both targets and stops the wheels.
bool run_step(std::FILE* log) {
    std::printf("\n");
    lastLeftAngle = wb_position_sensor_get_value(devices.leftSensor);
    lastRightAngle = wb_position_sensor_get_value(devices.rightSensor);
    const std::int32_t countL = left_count();
    const std::int32_t countR = right_count();

    const PerceivedPose pose = perceived_pose(countL, countR);
    std::printf("countL = %d, countR = %d thetaRob = %f, dsL = %f, dsR = %f\n", countL, countR,
                theta_degrees(pose.theta), pose.dsL, pose.dsR);
    const double* position = read_vector(wb_gps_get_values, devices.gps);
    write_row(log, pose, position);

    if (targets_reached(countL, countR)) {
        print_estimate(position);
        set_wheels(devices.leftMotor, devices.rightMotor, 0.0, 0.0);
        return true;
    }
    set_wheels(devices.leftMotor, devices.rightMotor, omegaL, omegaR);
    return false;
}

}  // namespace

int main() {
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    std::printf("nL = %d, nR = %d\n", nL, nR);
    std::printf("omegaL = %f, omegaR = %f\n\n", omegaL, omegaR);
    wb_robot_init();
    devices = bind_arc_devices();
    return run_phases(log, run_step, write_footer, devices.leftMotor, devices.rightMotor);
}
