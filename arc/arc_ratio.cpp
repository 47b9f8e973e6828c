// arc_ratio: drives the left quarter circle under control of the ratio of the two wheel
// counts, logs the perceived pose beside the GPS position to "Robot.m", and stops once
// both wheels have reached their targets.
#include <cstdint>
#include <cstdio>

#include "arc_geometry.h"
#include "conversions.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "ratio_control.h"
#include "run_cycle.h"

namespace {

ArcDevices devices{};

double prevError = 0.0;
// Sums of each step's whole distance since the start, not of the step's gain.
double sumDl = 0.0;
double sumDr = 0.0;

constexpr const char* footerLines[] = {
    "];\n",
    "x1 = A(:,1);\n",
    "y1 = A(:,2);\n",
    "x2 = A(:,3);\n",
    "y2 = A(:,4);\n",
    "rat = A(:,5);\n",
    "err = A(:,6);\n",
    "omL = A(:,7);\n",
    "omR = A(:,8);\n",
    "figure(1);\n",
    "plot(x1,y1,'r',x2,y2,'b');\n",
    "axis('square');\n",
    "axis('equal');\n",
    "grid;\n",
    "xlabel('z-component (m)');\n",
    "ylabel('x-component (m)');\n",
    "title('Trajectory for ePuck: perceived (red), actual(blue)');\n",
    "figure(2);\n",
    "subplot(2,1,1);\n",
    "plot(omL);\n",
    "hold on;\n",
    "plot(omR);\n",
    "subplot(2,1,2);\n",
    "plot(err);\n",
};

void write_footer(std::FILE* log) {
    write_lines(log, footerLines);
}

// GPS z across, x up: the arc starts along +z and turns towards +x.
void write_row(std::FILE* log, const PerceivedPose& pose, const double* position,
               const RatioControl& control) {
    log_printf(log, "%f , %f , %f , %f, %f , %f , %f, %f\n", pose.x, pose.y, position[2],
               position[0], control.actualRatio, control.error, control.omegaL, control.omegaR);
}

// One running step; true in the step that reaches both targets and stops the wheels.
bool run_step(std::FILE* log) {
    std::printf("\n");
    lastLeftAngle = wb_position_sensor_get_value(devices.leftSensor);
    lastRightAngle = wb_position_sensor_get_value(devices.rightSensor);
    const std::int32_t countL = left_count();
    const std::int32_t countR = right_count();

    const RatioControl control = ratio_control(countL, countR, prevError);
    const PerceivedPose pose = perceived_pose(countL, countR);
    sumDl = sumDl + pose.dsL;
    sumDr = sumDr + pose.dsR;
    std::printf(
        "countL = %d, countR = %d, actualRatio = %f, error = %f, omegaL = %f, omegaR = %f, "
        "theta = %f, sumDl = %f, sumDr = %f\n",
        countL, countR, control.actualRatio, control.error, control.omegaL, control.omegaR,
        theta_degrees(pose.theta), sumDl, sumDr);
    write_row(log, pose, read_vector(wb_gps_get_values, devices.gps), control);

    if (targets_reached(countL, countR)) {
        set_wheels(devices.leftMotor, devices.rightMotor, 0.0, 0.0);
        return true;
    }
    prevError = control.error;
    set_wheels(devices.leftMotor, devices.rightMotor, control.omegaL, control.omegaR);
    return false;
}

}  // namespace

int main() {
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    std::printf("requRatio = %f\n", requRatio);
    std::printf("nL = %d, nR = %d, fwdL = %f, fwdR = %f\n", nL, nR, fwdL, fwdR);
    wb_robot_init();
    devices = bind_arc_devices();
    return run_phases(log, run_step, write_footer, devices.leftMotor, devices.rightMotor);
}
