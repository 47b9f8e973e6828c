// The rate-neuron network that steers the light vehicles: leaky integrators advanced by
// one explicit Euler step per control step, read out through logistic functions.
//
// Everything here is single precision, each operation rounded to float before the next,
// in the order written in network.cpp. The logged traces depend on that rounding to the
// last digit, so the build must never fuse a*b+c into one rounding or regroup a formula
// (-ffp-contract=off -fno-fast-math in every build type).
#pragma once

struct Neuron {
    float u = 0;    // state
    float du = 0;   // derivative of the latest step
    float out = 0;  // output of the latest step
};

// One controller's parameter block, compiled in. Unused members of a wiring stay 0.
struct NetworkParameters {
    float A = 0;       // centre of the sensory logistic
    float B = 0;       // slope (divisor) of the sensory logistic
    float C = 0;       // centre of the motor logistic
    float D = 0;       // slope of the motor logistic
    float E = 0;       // centre of the interneuron logistic
    float F = 0;       // slope of the interneuron logistic
    float offset = 0;  // subtracted from the light input in the sensory drive
    float tonic = 0;   // tonic drive of the interneurons
    float gain = 0;    // weight into the motor layer and amplitude of the motor output
    float dt = 0;      // integration step; not the control step
    float tau = 0;     // time constant
};

// divisive and subtractive: sensory -> interneuron -> motor; twoLayer: sensory -> motor.
enum class Wiring { divisive, subtractive, twoLayer };

// Left chain L1, IL, L2 fed by the left input, right chain likewise; the chains never mix.
struct Network {
    Neuron L1, R1;
    Neuron IL, IR;  // unused in the two-layer wiring
    Neuron L2, R2;
};

// Advances every neuron of `network` by one step from the inputs (500..1000 scale).
void advance_network(Network& network, const NetworkParameters& parameters, Wiring wiring,
                     float inL, float inR);
