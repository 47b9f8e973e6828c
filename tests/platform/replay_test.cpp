/*
 * Pins down the replay input: a header that names sensor columns, then one row of numbers per
 * simulation step. The parser tests hand text to parse_replay and look at the columns, the flat
 * array of values or the message of the InputError. The backend tests give a stream to
 * ReplayBackend, which checks the whole input while it is constructed, then feeds one row to each
 * step and returns -1 once the rows run out. Two stream buffers defined here imitate a pipe and a
 * file that changes between that check and the run.
 */
#include "replay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "pucksim/input_error.hpp"

namespace {

using pucksim::Device;
using pucksim::DeviceKind;
using pucksim::InputError;
using pucksim::make_epuck;
using pucksim::parse_replay;

// Blank lines, comment lines and the carriage return leave no trace in the result, and the last
// row counts although no newline ends it, which gives three rows.
TEST(ReplayParse, ReadsHeaderRowsCommentsAndSpecialValues) {
    const auto robot = make_epuck();
    const auto data = parse_replay(
        "# two steps of a light run\n"
        "\n"
        "ls0, ls7 ,gps[0], gps[1], gps[2]\r\n"
        "4095, 4095, 0, 0, 0\n"
        "  # a comment between rows\n"
        "2047.5, 0, nan, inf, -inf\n"
        "+1e-3, -0, 1, 2, 3",
        "light.csv", robot);
    ASSERT_EQ(data.rows, 3u);
    ASSERT_EQ(data.columns.size(), 5u);
    EXPECT_EQ(data.columns[0].device, robot.find("ls0"));
    EXPECT_EQ(data.columns[1].device, robot.find("ls7"));
    EXPECT_EQ(data.columns[3].device, robot.find("gps"));
    EXPECT_EQ(data.columns[3].component, 1);
    // Values lie row after row, so the index is row * 5 + column: 5 is the first column of the
    // second row, 7 its nan, and 10 the +1e-3 that opens the third row.
    EXPECT_EQ(data.values[5], 2047.5);
    EXPECT_TRUE(std::isnan(data.values[7]));
    EXPECT_EQ(data.values[8], INFINITY);
    EXPECT_EQ(data.values[9], -INFINITY);
    EXPECT_EQ(data.values[10], 0.001);
}

TEST(ReplayParse, SkipsAByteOrderMarkAtTheStartAndReadsTinyValuesAsZero) {
    const auto robot = make_epuck();
    const auto data = parse_replay("\xef\xbb\xbfls0\r\n1e-400\n-1e-400\n", "bom.csv", robot);
    ASSERT_EQ(data.rows, 2u);
    EXPECT_EQ(data.columns[0].device, robot.find("ls0"));
    EXPECT_EQ(data.values[0], 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that an underflowing negative value
    // keeps its sign.
    EXPECT_TRUE(std::signbit(data.values[1]));
    // The limit counts the line without its newline: limit - 1 blanks and one digit fill it
    // exactly and still parse. The table of malformed files below holds a line one byte longer,
    // which is refused.
    const std::string longest = "ls0\n" + std::string(pucksim::replayLineLimit - 1, ' ') + "1\n";
    EXPECT_EQ(parse_replay(longest, "long.csv", robot).rows, 1u);
}

TEST(ReplayParse, AHeaderWithoutRowsIsARunOfNoSteps) {
    const auto data = parse_replay("left wheel sensor\n", "empty.csv", make_epuck());
    EXPECT_EQ(data.rows, 0u);
    EXPECT_EQ(data.columns.size(), 1u);
}

TEST(ReplayParse, RejectsMalformedFilesNamingFileLineAndWhatWasExpected) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "replay file 'r.csv', line 1: expected a header line of sensor column names"},
        {"# only a comment\n", "line 1: expected a header line"},
        {"ls0, lamp\n",
         "line 1, column 2: unknown device 'lamp'; expected one of the robot's "
         "sensors: 'left wheel sensor'"},
        {"left wheel motor\n1\n", "line 1, column 1: 'left wheel motor' is a motor"},
        {"gps\n", "line 1, column 1: expected 'gps[0]', 'gps[1]' or 'gps[2]'"},
        {"gps[3]\n", "line 1, column 1: expected a component index 0, 1 or 2 in 'gps[3]'"},
        {"ls0[0]\n", "line 1, column 1: expected 'ls0' without an index"},
        {"ls0, , ls7\n", "line 1, column 2: expected a device name"},
        {"ls0, ls0\n", "line 1, column 2: column 'ls0' appears twice"},
        {"ls0, ls7\n1, 2\n3\n", "line 3: expected 2 values, one per header column, found 1"},
        {"ls0, ls7\n1, 2, 3\n", "line 2: expected 2 values, one per header column, found 3"},
        {"# c\nls0\n\n12x\n",
         "line 4, column 1: expected a number (C-locale decimal, nan, inf "
         "or -inf), found '12x'"},
        {"ls0, ls7\n1,\n", "line 2, column 2: expected a number"},
        {"ls0\n1,5\n", "line 2: expected 1 values"},
        {"ls0\n0x10\n", "line 2, column 1: expected a number"},
        {"ls0\n1e400\n",
         "line 2, column 1: the value '1e400' is out of range, beyond the largest double"},
        {"ls0\n-1e400\n", "line 2, column 1: the value '-1e400' is out of range"},
        {"ls0\n1\x01\n",
         "line 2, column 1: expected a number (C-locale decimal, nan, inf "
         "or -inf), found '1\\x01'"},
        {"ls0, \xef\xbb\xbfls7\n", "line 1, column 2: unknown device '\\xef\\xbb\\xbfls7'"},
        {"\n\xef\xbb\xbfls0\n", "line 2, column 1: unknown device '\\xef\\xbb\\xbfls0'"},
        {"ls0\n" + std::string(1000, '9') + "x\n",
         "line 2, column 1: expected a number (C-locale decimal, nan, inf or -inf), found '" +
             std::string(40, '9') + "...' (1001 bytes)"},
        {"ls0\n" + std::string(pucksim::replayLineLimit + 1, ' ') + "\n",
         "replay file 'r.csv', line 2: longer than the limit of 65536 bytes for a replay line"},
    };
    for (const auto& c : cases) {
        try {
            parse_replay(c.text, "r.csv", make_epuck());
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& error) {
            // A substring is enough here, so most rows can leave out the file name and the tail of
            // the message.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "message: " << error.what() << "\nexpected: " << c.message;
        }
    }
}

TEST(ReplayParse, AnUnreadableFileIsNamed) {
    try {
        pucksim::open_replay("/nonexistent/steps.csv", make_epuck());
        ADD_FAILURE();
    } catch (const InputError& error) {
        // The whole message is compared, including the system's own reason for the failed open.
        EXPECT_STREQ(error.what(),
                     "replay file '/nonexistent/steps.csv': cannot be read: No such file or "
                     "directory");
    }
}

// A sensor counts as enabled once its samplingPeriodMs is set. ls7 is enabled but has no column,
// and gps has a column for component 1 only, so both show where zeros are filled in.
TEST(ReplayBackend, FeedsOneRowPerStepToEnabledSensorsAndZeroWhereNoColumn) {
    pucksim::ReplayBackend backend(
        make_epuck(),
        std::make_unique<std::istringstream>("ls0, gps[1]\r\n10, 0.5\n# a pause\n\n20, 0.25"),
        "r.csv");
    auto& devices = backend.robot();
    devices.get(devices.find("ls0"))->samplingPeriodMs = 32;
    devices.get(devices.find("gps"))->samplingPeriodMs = 32;
    devices.get(devices.find("ls7"))->samplingPeriodMs = 32;
    // Enabling alone gives no reading; the value stays NaN until the first step.
    EXPECT_TRUE(std::isnan(devices.get(devices.find("ls0"))->reading[0]));

    EXPECT_EQ(backend.step(32), 32);
    EXPECT_EQ(devices.get(devices.find("ls0"))->reading[0], 10.0);
    EXPECT_EQ(devices.get(devices.find("ls7"))->reading[0], 0.0);
    const auto gps = devices.get(devices.find("gps"))->reading;
    EXPECT_EQ(gps[0], 0.0);
    EXPECT_EQ(gps[1], 0.5);
    // A step of 64 ms takes one row just as a step of 32 ms does: rows follow the number of steps,
    // not the simulated time. The comment and blank line before "20, 0.25" cost no step.
    EXPECT_EQ(backend.step(64), 64);
    EXPECT_EQ(devices.get(devices.find("ls0"))->reading[0], 20.0);
    // Both rows are used up. The end is lasting, so a further call gives -1 again.
    EXPECT_EQ(backend.step(32), -1);
    EXPECT_EQ(backend.step(32), -1);
    // A sensor that was never enabled keeps reading NaN.
    EXPECT_TRUE(std::isnan(devices.get(devices.find("ls1"))->reading[0]));
}

// The bad row in the first case is the third one, after two good rows, yet the constructor throws
// and no step is ever called.
TEST(ReplayBackend, RejectsAMalformedInputBeforeItsFirstStep) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"ls0\n1\n2\n3, 4\n", "replay file 'r.csv', line 4: expected 1 values"},
        {"# nothing\n", "replay file 'r.csv', line 1: expected a header line"},
    };
    for (const auto& c : cases) {
        try {
            pucksim::ReplayBackend backend(make_epuck(),
                                           std::make_unique<std::istringstream>(c.text), "r.csv");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A stream that can be read once only, as a pipe is.
class ReadOnce : public std::stringbuf {
  public:
    explicit ReadOnce(const std::string& text) : std::stringbuf(text) {}

  protected:
    // A position of -1 is how a stream buffer reports a failed seek. Both seek functions have to
    // be overridden, because std::stringbuf would otherwise let the reader go back to the start.
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override {
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

// The buffer is a base, so it is built before the stream that reads it.
struct ReadOnceBuffer {
    ReadOnce buffer;
};

// std::istream keeps only a pointer to its buffer and doesn't own it. Holding the buffer in a base
// ties both lifetimes together, and the order of the bases in this line, not that of the
// initialiser list, decides which is built first.
struct ReadOnceStream : private ReadOnceBuffer, std::istream {
    explicit ReadOnceStream(const std::string& text)
        : ReadOnceBuffer{ReadOnce(text)}, std::istream(&buffer) {}
};

TEST(ReplayBackend, AnInputReadableOnceIsCheckedAndThenReplayedInFull) {
    pucksim::ReplayBackend backend(
        make_epuck(), std::make_unique<ReadOnceStream>("ls0\n1\n\n# two\n2\n3"), "pipe");
    auto& devices = backend.robot();
    Device& ls0 = *devices.get(devices.find("ls0"));
    ls0.samplingPeriodMs = 32;
    for (const double expected : {1.0, 2.0, 3.0}) {
        EXPECT_EQ(backend.step(32), 32);
        EXPECT_EQ(ls0.reading[0], expected);
    }
    EXPECT_EQ(backend.step(32), -1);
    try {
        pucksim::ReplayBackend bad(make_epuck(), std::make_unique<ReadOnceStream>("ls0\n1\n2\nx\n"),
                                   "pipe");
        ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find("replay file 'pipe', line 4, column 1"),
                  std::string::npos)
            << error.what();
    }
}

// A stream whose text is another once it has been rewound: a file changed during the run.
class Rewritten : public std::stringbuf {
  public:
    Rewritten(const std::string& first, std::string second)
        : std::stringbuf(first), second_(std::move(second)) {}

  protected:
    // seekg with an absolute position ends up here, which makes the rewind the moment of the swap.
    // str() also resets the read position, so the text has to be replaced before the base class
    // seeks in it.
    pos_type seekpos(pos_type at, std::ios_base::openmode which) override {
        str(second_);
        return std::stringbuf::seekpos(at, which);
    }

  private:
    std::string second_;
};

struct RewrittenBuffer {
    Rewritten buffer;
};

// Built like ReadOnceStream: the buffer's base comes first so that std::istream receives a
// finished object.
struct RewrittenStream : private RewrittenBuffer, std::istream {
    RewrittenStream(const std::string& first, const std::string& second)
        : RewrittenBuffer{Rewritten(first, second)}, std::istream(&buffer) {}
};

TEST(ReplayBackend, AFileChangedDuringTheRunEndsItWithOneWarning) {
    pucksim::ReplayBackend backend(
        make_epuck(), std::make_unique<RewrittenStream>("ls0\n1\n2\n3\n", "ls0\n1\nx\n3\n"),
        "r.csv");
    testing::internal::CaptureStderr();
    EXPECT_EQ(backend.step(32), 32);
    EXPECT_EQ(backend.step(32), -1);
    EXPECT_EQ(backend.step(32), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pucksim: replay file 'r.csv', line 3, column 1: expected a number (C-locale "
              "decimal, nan, inf or -inf), found 'x' (the file changed during the run); the run "
              "ends\n");
}

TEST(Epuck, HasTheWheelLightGpsAndCompassDevicesWithNonZeroTags) {
    const auto robot = make_epuck();
    const struct {
        const char* name;
        DeviceKind kind;
    } cases[] = {
        {"left wheel motor", DeviceKind::motor},
        {"right wheel motor", DeviceKind::motor},
        {"left wheel sensor", DeviceKind::position_sensor},
        {"right wheel sensor", DeviceKind::position_sensor},
        {"ls0", DeviceKind::light_sensor},
        {"ls7", DeviceKind::light_sensor},
        {"gps", DeviceKind::gps},
        {"comp1", DeviceKind::compass},
    };
    for (const auto& c : cases) {
        const auto tag = robot.find(c.name);
        // An assertion rather than an expectation, because the next line dereferences what get
        // returns and get(0) is null.
        ASSERT_NE(tag, 0) << c.name;
        EXPECT_EQ(robot.get(tag)->kind, c.kind) << c.name;
    }
    // Tag 0 stands for "no such device": find returns it for an unknown name, and get turns it
    // into a null pointer.
    EXPECT_EQ(robot.find("ls8"), 0);
    EXPECT_EQ(robot.get(0), nullptr);
    EXPECT_EQ(make_epuck({.gpsName = "", .compassName = ""}).find("gps"), 0);
}

}  // namespace
