/*
 * Steps networks through advance_network under three wirings and compares their neurons with fixed
 * values. A Network starts at rest and carries its state from call to call, so each case gets its
 * own while the steps within a case share it. Some expectations are six-decimal text; others are
 * exact floats, which also fix the order of rounding. The last test needs no network and turns a
 * motor output into a wheel velocity.
 */
#include "network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "network_parameters.h"
#include "printed.hpp"
#include "wheels.h"

namespace {

// Ties a wiring to the parameter set it runs with. The pointer is not owned; its use in a
// constexpr array demands an object of static storage.
struct WiredNetwork {
    const char* name;
    const NetworkParameters* parameters;
    Wiring wiring;
};
// The case tables pick an entry by position, 0 for divisive to 2 for two-layer, so reordering the
// entries would pair cases with the wrong wiring.
constexpr WiredNetwork wirings[] = {
    {"divisive", &divisiveParameters, Wiring::divisive},
    {"subtractive", &subtractiveParameters, Wiring::subtractive},
    {"two-layer", &twoLayerParameters, Wiring::twoLayer},
};

using testing_support::printed;

// The outputs the experiments were designed with, to six decimals, for inputs held
// constant; the first step from rest already gives them.
TEST(NetworkOutputs, MatchTheReferenceTableFromTheFirstStepOn) {
    const struct {
        int wiring;
        float inL, inR;
        const char *outL1, *outR1, *outIL, *outIR, *outL2, *outR2;
    } cases[] = {
        {0, 500, 500, "0.075858", "0.075858", "0.855865", "0.855865", "58.264320", "58.264320"},
        {0, 1000, 1000, "0.924142", "0.924142", "0.128548", "0.128548", "5.442841", "5.442841"},
        {0, 750, 600, "0.500000", "0.182426", "0.247664", "0.627357", "12.332393", "50.618065"},
        {1, 500, 500, "0.075858", "0.075858", "0.946379", "0.946379", "59.145889", "59.145889"},
        {1, 1000, 1000, "0.924142", "0.924142", "0.202505", "0.202505", "9.164240", "9.164240"},
        {1, 750, 600, "0.500000", "0.182426", "0.679179", "0.911965", "53.454750", "58.880238"},
        {2, 500, 500, "0.075858", "0.075858", "0.000000", "0.000000", "2.792509", "2.792509"},
        {2, 1000, 1000, "0.924142", "0.924142", "0.000000", "0.000000", "47.207493", "47.207493"},
        {2, 750, 600, "0.500000", "0.182426", "0.000000", "0.000000", "25.000000", "5.371990"},
    };
    for (const auto& c : cases) {
        const WiredNetwork& w = wirings[c.wiring];
        // One Network lives through all 20 steps and must match the same row after each, so a slow
        // approach to the final value or a later drift fails.
        Network n;
        for (int step = 1; step <= 20; ++step) {
            advance_network(n, *w.parameters, w.wiring, c.inL, c.inR);
            SCOPED_TRACE(std::string(w.name) + " " + printed(c.inL) + "/" + printed(c.inR) +
                         " step " + std::to_string(step));
            EXPECT_EQ(printed(n.L1.out), c.outL1);
            EXPECT_EQ(printed(n.R1.out), c.outR1);
            EXPECT_EQ(printed(n.IL.out), c.outIL);
            EXPECT_EQ(printed(n.IR.out), c.outIR);
            EXPECT_EQ(printed(n.L2.out), c.outL2);
            EXPECT_EQ(printed(n.R2.out), c.outR2);
        }
    }
}

// Every value after three steps of changing inputs, to the last bit. The reference was
// computed apart from this code, rounding each operation to single precision in the
// written order; forming u + (dt / tau) * t instead, or fusing du * dt + u into one
// rounding, changes the last digits of the motor states and outputs.
TEST(NetworkOutputs, RoundEveryOperationToSinglePrecisionInTheWrittenOrder) {
    // The inputs change so that the state left by one step enters the arithmetic of the next. On
    // the last step 999.938965 less 500 leaves 499.938965 in L1.u, and 612.5 leaves 112.5 in R1.u.
    const float inputs[][2] = {{500, 500}, {750, 600}, {999.938965F, 612.5F}};
    const struct {
        int wiring;
        float uL1, outL1, uR1, outR1, uIL, outIL, uIR, outIR, uL2, outL2, uR2, outR2;
    } cases[] = {
        {0, 499.938965F, 0.924099028F, 112.5F, 0.201813221F, 0.212929234F, 0.128554001F,
         0.553326011F, 0.587952316F, 7.71324015F, 5.44307089F, 35.2771378F, 47.8455734F},
        {1, 499.938965F, 0.924099028F, 112.5F, 0.201813221F, 0.225900888F, 0.202539787F,
         0.948186755F, 0.903865635F, 12.1523857F, 9.16638279F, 54.2319374F, 58.8067665F},
        {2, 499.938965F, 0.924099028F, 112.5F, 0.201813221F, 0, 0, 0, 0, 46.2049484F, 47.2067375F,
         10.090661F, 6.02389765F},
    };
    for (const auto& c : cases) {
        const WiredNetwork& w = wirings[c.wiring];
        SCOPED_TRACE(w.name);
        Network n;
        for (const auto& in : inputs) {
            advance_network(n, *w.parameters, w.wiring, in[0], in[1]);
        }
        // EXPECT_EQ compares floats with ==, without the tolerance of EXPECT_FLOAT_EQ, so one
        // differing bit fails.
        EXPECT_EQ(n.L1.u, c.uL1);
        EXPECT_EQ(n.L1.out, c.outL1);
        EXPECT_EQ(n.R1.u, c.uR1);
        EXPECT_EQ(n.R1.out, c.outR1);
        EXPECT_EQ(n.IL.u, c.uIL);
        EXPECT_EQ(n.IL.out, c.outIL);
        EXPECT_EQ(n.IR.u, c.uIR);
        EXPECT_EQ(n.IR.out, c.outIR);
        EXPECT_EQ(n.L2.u, c.uL2);
        EXPECT_EQ(n.L2.out, c.outL2);
        EXPECT_EQ(n.R2.u, c.uR2);
        EXPECT_EQ(n.R2.out, c.outR2);
    }
}

// An input of 750 less the offset of 500 lands on the sensory centre of 250, where the exponent is
// 0 and the output exactly a half. That puts the motor state at 25, which gives 25 back. These
// values have exact binary forms, so equality can be asked for.
TEST(NetworkOutputs, InputOfOffsetPlusCentreIsTheExactMidpoint) {
    Network n;
    advance_network(n, twoLayerParameters, Wiring::twoLayer, 750, 750);
    EXPECT_EQ(n.L1.u, 250.0F);
    EXPECT_EQ(n.L1.out, 0.5F);
    EXPECT_EQ(n.L2.u, 25.0F);
    EXPECT_EQ(n.L2.out, 25.0F);
}

// The input of -71000 makes the argument (250 + 71500) / 100 = 717.5, so exp returns infinity and
// dividing by it gives 0. The motor neuron must carry on from that 0 without producing a NaN.
TEST(NetworkOutputs, AnExpOverflowGivesAnOutputOfZero) {
    for (const auto& w : wirings) {
        SCOPED_TRACE(w.name);
        Network n;
        // Sensory argument (250 - (input - 500)) / 100 is above 709.78.
        advance_network(n, *w.parameters, w.wiring, -71000, 500);
        EXPECT_EQ(n.L1.out, 0.0F);
        EXPECT_FALSE(std::isnan(n.L2.out));
        EXPECT_EQ(printed(n.R1.out), "0.075858")
            << "the right chain is not touched by the left one";
    }
}

TEST(NetworkChains, SwappedInputsSwapEveryStateAndOutputExactly) {
    const float inputs[][2] = {{500, 612.5F}, {999.938965F, 750}, {640.25F, 870.5F}};
    for (const auto& w : wirings) {
        SCOPED_TRACE(w.name);
        Network a;
        Network b;
        for (const auto& in : inputs) {
            advance_network(a, *w.parameters, w.wiring, in[0], in[1]);
            advance_network(b, *w.parameters, w.wiring, in[1], in[0]);
            // Each neuron is paired with its opposite in the other network. The inputs differ
            // between steps, so a mix-up of sides in the stored state shows too.
            const std::pair<const Neuron*, const Neuron*> mirrored[] = {
                {&a.L1, &b.R1}, {&a.IL, &b.IR}, {&a.L2, &b.R2},
                {&a.R1, &b.L1}, {&a.IR, &b.IL}, {&a.R2, &b.L2}};
            for (const auto& [left, right] : mirrored) {
                EXPECT_EQ(left->u, right->u);
                EXPECT_EQ(left->du, right->du);
                EXPECT_EQ(left->out, right->out);
            }
        }
    }
}

TEST(NetworkChains, ALargerInputLowersItsMotorOutputUnlessWiredStraight) {
    for (const auto& w : wirings) {
        SCOPED_TRACE(w.name);
        Network n;
        advance_network(n, *w.parameters, w.wiring, 750, 600);
        // For inputs 750 and 600 two-layer keeps the order, with 25.000000 against 5.371990, while
        // the other two reverse it: divisive gives 12.332393 against 50.618065.
        if (w.wiring == Wiring::twoLayer) {
            EXPECT_GT(n.L2.out, n.R2.out);
        } else {
            EXPECT_LT(n.L2.out, n.R2.out);
        }
    }
}

// The threshold is inclusive: an output of 10 gives 10 * 0.1256 = 1.256, while the next float
// below gives 0. The literal 9.999999F rounds to that same float.
TEST(WheelVelocity, DeadZoneStopsBelowTenAndDrivesFromTenOn) {
    EXPECT_EQ(wheelScale, 0.12560000000000002);
    const struct {
        float output;
        double velocity;
    } cases[] = {
        {10.0F, 1.2560000000000002},
        {std::nextafter(10.0F, 0.0F), 0.0},
        {9.999999F, 0.0},
        {0.0F, 0.0},
        {25.0F, 3.1400000000000006},
        {50.0F, 6.280000000000001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dead_zone_velocity(c.output), c.velocity) << c.output;
    }
}

}  // namespace
