#include "network.h"

#include <cmath>

namespace {

// du = t / tau; u = du * dt + u, each product and sum rounded to float on its own.
void euler_step(Neuron& neuron, float drive, const NetworkParameters& p) {
    neuron.du = drive / p.tau;
    const float scaled = neuron.du * p.dt;
    neuron.u = scaled + neuron.u;
}

// exp of the argument widened to double, not the float exp: the two differ in the last
// bits, and so would the outputs. The quotient is rounded to float when stored.
float logistic(float u, float centre, float slope, double amplitude) {
    float a = u - centre;
    a = -a;
    a = a / slope;
    const double e = std::exp(static_cast<double>(a));
    return static_cast<float>(amplitude / (e + 1.0));
}

void sensory_step(Neuron& neuron, float input, const NetworkParameters& p) {
    float t = input - neuron.u;
    t = t - p.offset;
    euler_step(neuron, t, p);
    neuron.out = logistic(neuron.u, p.A, p.B, 1.0);
}

void divisive_step(Neuron& neuron, float source, const NetworkParameters& p) {
    const float s = source + p.tonic;
    const float x = p.tonic / s;
    const float t = x - neuron.u;
    euler_step(neuron, t, p);
    neuron.out = logistic(neuron.u, p.E, p.F, 1.0);
}

void subtractive_step(Neuron& neuron, float source, const NetworkParameters& p) {
    float t = -neuron.u;
    t = t - source;
    t = t + p.tonic;
    euler_step(neuron, t, p);
    neuron.out = logistic(neuron.u, p.E, p.F, 1.0);
}

void motor_step(Neuron& neuron, float source, const NetworkParameters& p) {
    const float x = p.gain * source;
    const float t = x - neuron.u;
    euler_step(neuron, t, p);
    neuron.out = logistic(neuron.u, p.C, p.D, static_cast<double>(p.gain));
}

}  // namespace

void advance_network(Network& network, const NetworkParameters& parameters, Wiring wiring,
                     float inL, float inR) {
    sensory_step(network.L1, inL, parameters);
    sensory_step(network.R1, inR, parameters);
    if (wiring == Wiring::twoLayer) {
        motor_step(network.L2, network.L1.out, parameters);
        motor_step(network.R2, network.R1.out, parameters);
        return;
    }
    const auto inter_step = wiring == Wiring::divisive ? divisive_step : subtractive_step;
    inter_step(network.IL, network.L1.out, parameters);
    inter_step(network.IR, network.R1.out, parameters);
    motor_step(network.L2, network.IL.out, parameters);
    motor_step(network.R2, network.IR.out, parameters);
}
