// Seeds are whole numbers of 64 bits from the command line to the runs, the rows, the plan
// and the commands that repeat them: none rounded as a double would round it, none turned
// negative, the ranges at either end of the 64 bits of as many runs as they hold.
#include <gtest/gtest.h>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

TEST(Seeds, EverySeedOfSixtyFourBitsIsRunAsGiven) {
    TempDir dir;
    const struct {
        std::string seeds;
        std::vector<std::string> rows;
    } cases[] = {
        {"9007199254740992..9007199254740993", {"9007199254740992", "9007199254740993"}},
        {"9007199254740993", {"9007199254740993"}},
        {"9223372036854775806..9223372036854775807",
         {"9223372036854775806", "9223372036854775807"}},
        {"-9223372036854775808..-9223372036854775807",
         {"-9223372036854775808", "-9223372036854775807"}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seeds);
        const std::string out = "s" + std::to_string(k++);
        const auto swept = runner(
            {"sweep", "vehicle_divisive", "--seeds", c.seeds, "--duration", "10", "--out", out},
            dir.path());
        ASSERT_EQ(swept.exitStatus, 0) << swept.err;
        EXPECT_NE(swept.out.find("sweep            ./pucksim sweep vehicle_divisive --seeds " +
                                 c.seeds + " --duration 10\n"),
                  std::string::npos)
            << swept.out;
        EXPECT_NE(read_file(dir / out / "sweep.plan")
                      .find("argument --seeds\nargument " + c.seeds + "\n"),
                  std::string::npos);
        const auto rows = read_results(dir / out / "results.csv");
        const auto commands = page_commands(dir / out / "sweep.html");
        ASSERT_EQ(rows.size(), c.rows.size());
        ASSERT_EQ(commands.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].at("seed"), c.rows[i]);
            EXPECT_TRUE(commands[i].ends_with(" run vehicle_divisive --seed " + c.rows[i] +
                                              " --duration 10"))
                << commands[i];
        }
    }
    // Seeds a double cannot tell apart make other runs, and the command of a row repeats
    // its own.
    const auto rows = read_results(dir / "s0" / "results.csv");
    EXPECT_NE(rows[0].at("end_x_m") + rows[0].at("end_y_m"),
              rows[1].at("end_x_m") + rows[1].at("end_y_m"));
    const auto again = runner({"run", "vehicle_divisive", "--seed", "9007199254740993",
                               "--duration", "10", "--no-png", "--out", "again"},
                              dir.path());
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const auto track = split_lines(read_file(dir / "again" / "track.csv"));
    const auto last = split(track.back());
    EXPECT_NEAR(std::stod(last.at(1)), std::stod(rows[1].at("end_x_m")), 5e-7);
    EXPECT_NEAR(std::stod(last.at(2)), std::stod(rows[1].at("end_y_m")), 5e-7);
    EXPECT_NE(again.out.find("seed             9007199254740993\n"), std::string::npos)
        << again.out;
}

}  // namespace
