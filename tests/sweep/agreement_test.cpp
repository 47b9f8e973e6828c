// One truth: what an odometry run comes to is the same number in its printed summary, on
// its page and in a sweep's results.csv, for the world's own start and for a drawn one.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

// The one row of a sweep's results.csv, by column.
std::map<std::string, std::string> only_row(const fs::path& csv) {
    const auto lines = split_lines(read_file(csv));
    EXPECT_EQ(lines.size(), 2u) << csv;
    const auto header = fields_of(lines.at(0));
    const auto values = fields_of(lines.at(1));
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < values.size(); ++i) {
        row[header[i]] = values[i];
    }
    return row;
}

// "position error 0.006058 m" in the summary's stop line.
std::string said(const std::string& summary, const std::string& words, const std::string& unit) {
    std::smatch m;
    const std::regex pattern(words + " (-?[0-9.]+) " + unit);
    return std::regex_search(summary, m, pattern) ? m[1].str() : "(not said)";
}

// The last value of the page's column `name`, written as results.csv writes it.
std::string page_last(const fs::path& page, const std::string& name, int decimals) {
    const std::string text = read_file(page);
    const auto begin = text.find("\"" + name + "\":[");
    const auto end = text.find(']', begin);
    if (begin == std::string::npos || end == std::string::npos) {
        return "(no column " + name + ")";
    }
    const auto comma = text.rfind(',', end);
    const double value = std::stod(text.substr(comma + 1, end - comma - 1));
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
    return printed;
}

class Agreement : public testing::TestWithParam<const char*> {};

TEST_P(Agreement, SummaryAndResultsGiveTheSameErrors) {
    const std::string controller = GetParam();
    TempDir dir;
    // The world's own start, then one drawn over the floor.
    const std::vector<std::vector<std::string>> sweeps = {
        {},
        {"--starts", "1", "--draw-seed", "7"},
    };
    for (std::size_t k = 0; k < sweeps.size(); ++k) {
        const std::string out = "sweep" + std::to_string(k);
        std::vector<std::string> args = {"sweep", controller, "--duration", "30", "--out", out};
        args.insert(args.end(), sweeps[k].begin(), sweeps[k].end());
        const auto swept = runner(args, dir.path());
        ASSERT_EQ(swept.exitStatus, 0) << swept.err;
        auto row = only_row(dir / out / "results.csv");
        // The command the page gives for this run, as the user would type it.
        std::vector<std::string> again = {"run",       controller, "--duration",
                                          "30",        "--no-png", "--seed",
                                          row["seed"], "--out",    "run" + out};
        if (k > 0) {
            const bool enu = row["start_z_m"] == "0";
            again.push_back("--start=" + row["start_x_m"] + "," +
                            row[enu ? "start_y_m" : "start_z_m"] + "," + row["start_heading_rad"]);
        }
        const auto ran = runner(again, dir.path());
        ASSERT_EQ(ran.exitStatus, 0) << ran.err;
        EXPECT_EQ(said(ran.out, "position error", "m"), row["position_error_m"])
            << controller << " " << k << "\n"
            << ran.out;
        EXPECT_EQ(said(ran.out, "heading error", "rad"), row["heading_error_rad"])
            << controller << " " << k << "\n"
            << ran.out;
        const fs::path page = dir / ("run" + out) / "index.html";
        EXPECT_EQ(page_last(page, "position error", 6), row["position_error_m"]) << controller;
        // Before the robot moves, the error is nothing, not the GPS's offset.
        const std::string text = read_file(page);
        EXPECT_NE(text.find("\"position error\":[0.0,"), std::string::npos) << controller;
        if (controller.starts_with("arc_")) {
            EXPECT_EQ(page_last(page, "heading error", 6), row["heading_error_rad"]) << controller;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Odometry, Agreement,
                         testing::Values("arc_ratio", "arc_estimate", "line_counts", "line_angle"));

}  // namespace
