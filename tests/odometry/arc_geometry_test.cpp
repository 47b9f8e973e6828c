/*
 * Checks the numbers for driving a quarter circle of radius 0.3: the count-to-distance scale, the
 * wheel targets and speeds, the pose worked out from two wheel counts, and the stopping rule. The
 * constants are compared exactly, the poses mostly as six-decimal text.
 */
#include "arc_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "printed.hpp"

namespace {

using testing_support::printed;

TEST(ArcConstants, EqualTheirDerivationToTheLastBit) {
    EXPECT_EQ(radPerCount, 0.00628318530717958);
    EXPECT_EQ(metresPerCount, 0.0001288052987971814);
    EXPECT_EQ(nLExact, 3335.3658536585363);
    EXPECT_EQ(nRExact, 3981.7073170731705);
    // The whole targets are cut off, not rounded: 3981.707 becomes 3981.
    EXPECT_EQ(nL, 3335);
    EXPECT_EQ(nR, 3981);
    // The ratio comes from the exact targets; 3335 / 3981 would give 0.837729.
    EXPECT_EQ(requRatio, 0.8376722817764165);
    EXPECT_EQ(fwdL, 1.0);
    EXPECT_EQ(fwdR, 1.193784277879342);
    EXPECT_EQ(omegaL, 1.0478360862887894);
    EXPECT_EQ(omegaR, 1.2508902456061786);
    // The degrees of the estimate use the same 15-digit pi.
    EXPECT_EQ(180 / arcPi, 57.29577951308238);
}

// Each count of either wheel adds 0.0123 degrees to theta, so 1000 + 1194 counts make 26.9862.
// Then x is 0.3 * sin(theta) and y is 0.3 * (1 - cos(theta)), which is why y keeps its sign when
// theta turns negative.
TEST(PerceivedPose, FollowsTheNominalCircle) {
    const struct {
        int countL, countR;
        const char *theta, *x, *y;
    } cases[] = {
        {0, 0, "0.000000", "0.000000", "0.000000"},
        {1000, 1194, "26.986200", "0.136133", "0.032665"},
        {3335, 3981, "89.986800", "0.300000", "0.299931"},
        // A wheel turned back gives a negative travel, so the pose mirrors.
        {-1000, -1194, "-26.986200", "-0.136133", "0.032665"},
    };
    for (const auto& c : cases) {
        const PerceivedPose pose = perceived_pose(c.countL, c.countR);
        EXPECT_EQ(printed(theta_degrees(pose.theta)), c.theta) << c.countL << " " << c.countR;
        EXPECT_EQ(printed(pose.x), c.x) << c.countL << " " << c.countR;
        EXPECT_EQ(printed(pose.y), c.y) << c.countL << " " << c.countR;
    }
    const PerceivedPose atTargets = perceived_pose(3335, 3981);
    EXPECT_EQ(printed(atTargets.dsL), "0.429566");
    EXPECT_EQ(printed(atTargets.dsR), "0.512774");
    EXPECT_EQ(perceived_pose(-1, 0).dsL, -metresPerCount);
}

// Both limits are inclusive, and overshoot counts as reached. The negative rows need a signed
// comparison, since -1 taken as unsigned would exceed either target.
TEST(TargetsReached, NeedsBothWheelsAndNeverANegativeCount) {
    const struct {
        int countL, countR;
        bool reached;
    } cases[] = {
        {3335, 3981, true}, {3400, 4000, true}, {3335, 3980, false}, {3334, 3981, false},
        {-1, 3981, false},  {3335, -1, false},  {-1, -1, false},     {0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(targets_reached(c.countL, c.countR), c.reached) << c.countL << " " << c.countR;
    }
}

}  // namespace
