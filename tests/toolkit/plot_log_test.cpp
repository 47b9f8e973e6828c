/*
 * Checks the text that the log functions write and how they behave when the file cannot be opened,
 * written or flushed. Each test runs inside its own temporary directory, so the bare name
 * "Robot.m" leads to a fresh place where a directory or a link can be planted first. A log goes
 * through open_log, write_header, the rows and finish_log, which takes the footer as a callback
 * and sets the caller's pointer to null.
 */
#include "plot_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "run_program.hpp"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

// The doubled percent sign comes out single in the file, as the expected texts below show.
const char* const footer[] = {"];\n", "str = sprintf('A = %%5.2f');\n", "grid();\n"};
int footersWritten = 0;

void write_test_footer(std::FILE* log) {
    ++footersWritten;
    write_lines(log, footer);
}

class PlotLog : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        footersWritten = 0;
    }
    // Leaves the temporary directory before dir_ is destroyed, since fixture members outlive
    // TearDown.
    void TearDown() override { std::filesystem::current_path(previous_); }

    TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(PlotLog, WritesRowsMarkersAndFooterInTheirFormats) {
    std::FILE* log = open_log("Robot.m");
    ASSERT_NE(log, nullptr);
    write_header(log);
    write_row3(log, 0, 0.1, 0.2);
    // The last value has more digits than the log keeps: 0.000128805 is expected as 0.000129,
    // rounded to six decimals.
    write_row3(log, 4095, -0.5, 0.0001288052987971814);
    write_markers(log, 0, 0, 0.3, 0.3);
    finish_log(log, write_test_footer);
    EXPECT_EQ(log, nullptr);
    EXPECT_EQ(read_file("Robot.m"),
              "A = [\n"
              "0.000000 , 0.100000 , 0.200000 \n"
              "4095.000000 , -0.500000 , 0.000129 \n"
              "plot(0.000000,0.000000,'o');\n"
              "plot(0.300000,0.300000,'o');\n"
              "];\n"
              "str = sprintf('A = %5.2f');\n"
              "grid();\n");
    EXPECT_EQ(log_exit_status(), 0);
}

TEST_F(PlotLog, FinishesOnceAndReplacesAnEarlierLog) {
    testing_support::write_file("Robot.m", "old run\nold row\n");
    std::FILE* log = open_log("Robot.m");
    write_header(log);
    finish_log(log, write_test_footer);
    // The first call left log null, so this one must neither write nor call the footer again.
    finish_log(log, write_test_footer);
    write_row3(log, 1, 2, 3);  // a closed log takes nothing more
    EXPECT_EQ(footersWritten, 1);
    EXPECT_EQ(read_file("Robot.m"), "A = [\n];\nstr = sprintf('A = %5.2f');\ngrid();\n");
}

// The failures run in a child process: the loss is remembered for the whole program.
TEST_F(PlotLog, ALogThatCannotBeOpenedIsReportedAndTurnsTheStatusToOne) {
    // A directory under the log's name makes opening it for writing fail. The child exits with 99
    // if the log is not null or a footer was written, so status 1 also proves those two
    // conditions.
    std::filesystem::create_directory("Robot.m");
    EXPECT_EXIT(
        {
            std::FILE* log = open_log("Robot.m");
            write_header(log);
            write_row3(log, 1, 2, 3);
            finish_log(log, write_test_footer);
            std::exit(log == nullptr && footersWritten == 0 ? log_exit_status() : 99);
        },
        ::testing::ExitedWithCode(1), "log 'Robot.m' cannot be opened: Is a directory");
}

TEST_F(PlotLog, AFailedWriteIsReportedOnceAndTurnsTheStatusToOne) {
    // /dev/full can be opened, but writes to it fail for lack of space.
    std::filesystem::create_symlink("/dev/full", "Robot.m");
    // The pattern spans the whole error output and admits a single line, so a second report would
    // fail the match.
    EXPECT_EXIT(
        {
            std::FILE* log = open_log("Robot.m");
            write_header(log);
            for (int i = 0; i < 2000; ++i) {
                // A row takes at least 32 bytes, so 2000 rows come to over 64000 and overflow an
                // ordinary stdio buffer: the failure shows while rows are written, not just at the
                // end.
                write_row3(log, i, 2, 3);
            }
            finish_log(log, write_test_footer);
            std::exit(log_exit_status());
        },
        ::testing::ExitedWithCode(1),
        "^[^\n]*log 'Robot.m' cannot be written: No space left "
        "on device; the run goes on without it\n$");
}

TEST_F(PlotLog, AFailedFinalFlushIsReported) {
    // Header and footer together are a few dozen bytes, which stay in the buffer, so the failure
    // first appears when finish_log flushes them.
    std::filesystem::create_symlink("/dev/full", "Robot.m");
    EXPECT_EXIT(
        {
            std::FILE* log = open_log("Robot.m");
            write_header(log);
            finish_log(log, write_test_footer);
            std::exit(log_exit_status());
        },
        ::testing::ExitedWithCode(1), "log 'Robot.m' cannot be completed: No space left");
}

}  // namespace
