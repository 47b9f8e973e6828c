// The warning channel: each warning said once by its kind and subject, its text built only
// then, every one counted, and the counts in one closing line.
#include "warnings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using pucksim::Warning;

TEST(Warnings, EachIsSaidOncePerSubjectAndCountedEveryTime) {
    int built = 0;
    testing::internal::CaptureStderr();
    for (int step = 0; step < 5; ++step) {
        for (const char* motor : {"left", "right"}) {
            pucksim::warn(Warning::velocityLimit, {motor}, [&] {
                ++built;
                return std::string(motor) + " too fast";
            });
        }
        // A subject of the same name but another number is another warning.
        pucksim::warn(Warning::badPeriod, {"ls0", step % 2 - 2}, [&] {
            ++built;
            return "ls0 period " + std::to_string(step % 2 - 2);
        });
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pucksim: left too fast\n"
              "pucksim: right too fast\n"
              "pucksim: ls0 period -2\n"
              "pucksim: ls0 period -1\n");
    EXPECT_EQ(built, 4);
    // Other tests of this program may have warned of other kinds.
    const std::string counts = pucksim::warning_counts();
    EXPECT_NE(counts.find("velocity above the limit x10"), std::string::npos) << counts;
    EXPECT_NE(counts.find("negative sampling period x5"), std::string::npos) << counts;
    testing::internal::CaptureStderr();
    pucksim::say_warning_counts();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pucksim: warnings: " + counts + "\n");
}

// The kinds are told apart by their names in the closing line.
TEST(Warnings, EveryKindHasAName) {
    for (std::size_t i = 0; i < pucksim::warningKinds; ++i) {
        const auto name = pucksim::warning_name(static_cast<Warning>(i));
        EXPECT_FALSE(name.empty()) << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(name, pucksim::warning_name(static_cast<Warning>(j))) << i << " " << j;
        }
    }
}

}  // namespace
