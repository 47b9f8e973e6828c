/*
 * Turns the two wheel counts and the previous error into limited wheel speeds, steering left and
 * right by equal and opposite corrections.
 */
#include "ratio_control.h"

#include "arc_geometry.h"

RatioControl ratio_control(std::int32_t countL, std::int32_t countR, double prevError) {
    RatioControl control{requRatio, 0.0, fwdL, fwdR};
    if (countR > ratioStartCount) {
        // The quotient is formed in single precision and only then widened.
        const float ratio = static_cast<float>(countL) / static_cast<float>(countR);
        control.actualRatio = ratio;
        control.error = requRatio - control.actualRatio;
        // A lagging left wheel makes the error positive: 0.01 adds 0.2 rad/s left and takes 0.2
        // off right.
        control.omegaL = control.error * gainP + fwdL;
        control.omegaR = fwdR - control.error * gainP;
    }
    // With prevError 0, an error of 0.01 gives -0.05, leaving a net correction of 0.15.
    const double change = (control.error - prevError) * gainD;
    control.omegaL = limit_speed(control.omegaL + change);
    control.omegaR = limit_speed(control.omegaR - change);
    return control;
}

double limit_speed(double speed) {
    // Exactly 6.28 passes unchanged.
    if (speed > speedLimit) {
        return speedFallback;
    }
    if (speed < -speedLimit) {
        return -speedFallback;
    }
    return speed;
}
