// avoid.c over the C++ classes: the same steps, calls and output line for line.
#include <webots/DistanceSensor.hpp>
#include <webots/LED.hpp>
#include <webots/Motor.hpp>
#include <webots/PositionSensor.hpp>
#include <webots/Robot.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int timeStep = 32;
constexpr int sensors = 8;
constexpr double cruise = 3.14;   // half the wheels' top speed, rad/s
constexpr double threshold = 80;  // a reading above it is an obstacle

}  // namespace

int main() {
    webots::Robot robot;
    webots::DistanceSensor* ps[sensors];
    for (int i = 0; i < sensors; ++i) {
        // The names run from "ps0" to "ps7", so index i here is also the sensor number tested in
        // the loop.
        ps[i] = robot.getDistanceSensor("ps" + std::to_string(i));
        ps[i]->enable(timeStep);
    }
    webots::LED* led0 = robot.getLED("led0");
    webots::Motor* left = robot.getMotor("left wheel motor");
    webots::Motor* right = robot.getMotor("right wheel motor");
    webots::PositionSensor* encoder = left->getPositionSensor();
    encoder->enable(timeStep);
    // With an infinite target the wheels turn at the set velocity without end; with a finite one
    // they would stop on reaching it.
    left->setPosition(INFINITY);
    right->setPosition(INFINITY);
    // Zero speed holds the robot still for the first step, as the loop gives its first commands
    // only after that step has returned readings.
    left->setVelocity(0);
    right->setVelocity(0);

    while (robot.step(timeStep) != -1) {
        double value[sensors];
        for (int i = 0; i < sensors; ++i) {
            value[i] = ps[i]->getValue();
        }
        const bool onRight = value[0] > threshold || value[1] > threshold || value[2] > threshold;
        const bool onLeft = value[5] > threshold || value[6] > threshold || value[7] > threshold;
        double leftSpeed = cruise;
        double rightSpeed = cruise;
        // The left side is tested first, so it wins when both sides see something: the wheels get
        // 3.14 + 3.14 = 6.28 and 3.14 - 3.14 = 0, a turn to the right.
        if (onLeft) {
            leftSpeed += cruise;
            rightSpeed -= cruise;
        } else if (onRight) {
            leftSpeed -= cruise;
            rightSpeed += cruise;
        }
        // Set before the print, since the row reads the LED and both velocities back through their
        // getters.
        led0->set(onLeft || onRight);
        left->setVelocity(leftSpeed);
        right->setVelocity(rightSpeed);
        std::printf("%.3f %f %f %d %f %f %f\n", robot.getTime(), value[0], value[7], led0->get(),
                    left->getVelocity(), right->getVelocity(), encoder->getValue());
    }
    return 0;
}
