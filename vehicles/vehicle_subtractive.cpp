// Subtractive-inhibition vehicle: each light input drives, through a subtractive
// interneuron, the motor neuron of the opposite wheel, so the robot turns away from the
// brighter side and stops once both motor outputs fall into the dead zone.
#include <cstdio>

#include "conversions.h"
#include "network.h"
#include "network_parameters.h"
#include "plot_log.h"
#include "pucksim/controller.h"
#include "run_cycle.h"
#include "wheels.h"

namespace {

// Runs the light readings through the subtractive network and sends each thresholded motor output
// to the opposite wheel, logging every call as one row of a MATLAB-style script. The network is
// advanced before its outputs are read, so wheels, console line and log row all show the same
// step. Neuron states and time persist between calls, and devices must be bound before the first
// one.
LightDevices devices{};
Network network;
double timeMs = 0.0;

void network_step(float inL, float inR) {
    advance_network(network, subtractiveParameters, Wiring::subtractive, inL, inR);
}

void write_row(std::FILE* log, double time, double inL1, double inR1, double outL1, double outR1,
               double outIL, double outIR, double outL2, double outR2, double locX, double locY) {
    // Eleven columns: neuron states are left out and only outputs are kept. The order has to match
    // the A(:,n) indices in write_footer, where the position sits in columns 10 and 11.
    log_printf(log, "%f , %f , %f , %f , %f, %f, %f , %f , %f , %f , %f\n", time, inL1, inR1, outL1,
               outR1, outIL, outIR, outL2, outR2, locX, locY);
}

void write_footer(std::FILE* log) {
    // The circle at 0,0 marks the origin of the world plane; hold on keeps it when the path is
    // drawn over it.
    static constexpr const char* lines[] = {
        "];\n",
        "time  = A(:,1)/1000.0;\n",
        "inL1  = A(:,2);\n",
        "inR1  = A(:,3);\n",
        "outL1 = A(:,4);\n",
        "outR1 = A(:,5);\n",
        "outIL = A(:,6);\n",
        "outIR = A(:,7);\n",
        "outL2 = A(:,8);\n",
        "outR2 = A(:,9);\n",
        "locX = A(:,10);\n",
        "locY = A(:,11);\n",
        "figure(1);\n",
        "subplot(4,1,1);\n",
        "plot(time,inL1,time,inR1);\n",
        "grid();\n",
        "title('inL1, inR1');\n",
        "subplot(4,1,2);\n",
        "plot(time,outL1,time,outR1);\n",
        "grid();\n",
        "title('outL1, outR1');\n",
        "subplot(4,1,3);\n",
        "plot(time,outIL,time,outIR);\n",
        "grid();\n",
        "title('outIL, outIR');\n",
        "subplot(4,1,4);\n",
        "plot(time,outL2,time,outR2);\n",
        "grid();\n",
        "title('outL2, outR2');\n",
        "figure(2);\n",
        "plot(0,0,'o');\n",
        "hold on;\n",
        "plot(locX,locY);\n",
        "grid();\n",
        "axis([-0.8,0.8,-0.8,0.8]);\n",
        "axis('equal');\n",
        "title('locX - locY');\n",
        "hold off;\n",
    };
    write_lines(log, lines);
}

void control_step(std::FILE* log) {
    const double rawL = wb_light_sensor_get_value(devices.leftLight);
    const double rawR = wb_light_sensor_get_value(devices.rightLight);
    // This vehicle's world lies in the x-z plane.
    const double* position = read_vector(wb_gps_get_values, devices.gps);
    // The plot's horizontal axis is world z and its vertical axis world x; position[1], normal to
    // that plane, is not logged. The other two vehicles take elements 0 and 1, so this pair cannot
    // be copied between them.
    const double locX = position[2];
    const double locY = position[0];

    const float inL1 = static_cast<float>(light_input(rawL));
    const float inR1 = static_cast<float>(light_input(rawR));
    network_step(inL1, inR1);
    const Network& n = network;

    // Crossed: each motor neuron drives the wheel on the other side.
    const double leftVelocity = dead_zone_velocity(n.R2.out);
    // With L2.out at 12 and R2.out at 30 the left wheel gets 3.768 rad/s and the right 1.5072, so
    // the robot turns right. If L2.out drops below 10, the right wheel stops and the turn
    // tightens.
    const double rightVelocity = dead_zone_velocity(n.L2.out);

    std::printf("inL1 = %f, inR1 = %f, outIL = %f, outIR = %f, outL2 = %f, outR2 = %f\n",
                static_cast<double>(inL1), static_cast<double>(inR1), static_cast<double>(n.IL.out),
                static_cast<double>(n.IR.out), static_cast<double>(n.L2.out),
                static_cast<double>(n.R2.out));
    // A fixed step of 32 ms, added before logging, so row n carries the time 32 * n.
    timeMs += 32.0;
    write_row(log, timeMs, inL1, inR1, n.L1.out, n.R1.out, n.IL.out, n.IR.out, n.L2.out, n.R2.out,
              locX, locY);
    set_wheels(devices.leftMotor, devices.rightMotor, leftVelocity, rightVelocity);
}

}  // namespace

int main() {
    std::FILE* log = open_log("Tavrel_Test_5.m");
    // Has to come before the first row, because the footer expects the rows in a matrix named A.
    write_header(log);
    wb_robot_init();
    devices = bind_light_devices();
    return run_steps(log, control_step, write_footer);
}
