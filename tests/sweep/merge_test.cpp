// A merge reads every row of every shard and takes only what the sweep itself wrote: the
// row of a run of that shard, its inputs those of the plan's run, its status and measures
// as the sweep writes them; shards of one plan (options, directory, worlds, runner) whose
// worlds are still those the runs were made in. Anything else is refused, naming the file
// and the line, and nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

// A row's digest as the sweep writes it: the points of its kept track and the FNV-1a of
// 64 bits of the row before the digest and those points' rows.
std::string row_digest(const std::string& row, const std::string& track) {
    // The hash starts at FNV-1a's 64-bit offset basis. Each byte is first xored in and then
    // multiplied by the prime; the other order would be plain FNV-1 and give other digits.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The row and the track are hashed as one run of bytes. The row comes without the comma that
    // stands before its digest, and the track's rows keep their newlines, so a caller that passes
    // either in another form gets another digest.
    for (const char c : row + track) {
        // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed,
        // which would flip the upper 56 bits of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        // The product wraps modulo 2^64, which is well defined for an unsigned type and is what
        // FNV-1a asks for.
        hash *= 0x100000001b3ULL;
    }
    // The longest text is 20 digits of count, a colon, 16 hexadecimal digits and the terminating
    // null, 38 characters in all, so it is not cut.
    char text[48];
    // Points are counted by newlines, so a last track row without one would not be counted. A
    // track of 500 ended rows gives "500:" and then 16 digits, padded with leading zeros.
    std::snprintf(text, sizeof text, "%zu:%016llx",
                  static_cast<std::size_t>(std::count(track.begin(), track.end(), '\n')),
                  static_cast<unsigned long long>(hash));
    return text;
}

// The text ends in a newline, so a test can append a comment line to it and change the file's
// bytes without changing what the world contains.
const std::string boxWorld =
    "#VRML_SIM R2023b utf8\nRectangleArena { floorSize 1 1 }\n"
    "E-puck { controller \"line_counts\" turretSlot [ GPS { } Compass { name \"comp1\" } ] }\n";

// Line `line` of the file, changed by `edit`.
void edit_line(const fs::path& file, std::size_t line,
               const std::function<std::string(const std::string&)>& edit) {
    // Lines are numbered from 1, as in the merge's messages, and a number outside the file throws
    // from at() instead of leaving the file quietly unchanged.
    auto lines = split_lines(read_file(file));
    lines.at(line - 1) = edit(lines.at(line - 1));
    std::string text;
    // Every line is written back with a newline. An edit that returns an empty string therefore
    // leaves a blank line, and one that returns text with a newline inside makes two lines of one.
    for (const auto& l : lines) {
        text += l + "\n";
    }
    write_file(file, text);
}

// Field `k` of a CSV line set to `value`.
std::function<std::string(const std::string&)> field(std::size_t k, const std::string& value) {
    // Both values are captured by copy because the returned function is called after this call's
    // arguments are gone. Fields count from 0, so k = 8 is the ninth; one beyond the row throws.
    return [k, value](const std::string& line) {
        auto fields = split(line);
        fields.at(k) = value;
        std::string joinedLine;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            joinedLine += (i == 0 ? "" : ",") + fields[i];
        }
        return joinedLine;
    };
}

// The fixture is built anew for each test, so the sweeps run again each time and no test sees the
// edits of another.
class Merge : public testing::Test {
  protected:
    void SetUp() override {
        write_file(dir / "box.wbt", boxWorld);
        // Five starts with two seeds make ten runs, numbered 0 to 9. The unsharded sweep in
        // "whole" is what a merge of the untouched parts is compared with.
        const std::vector<std::string> sweep = {"sweep",    "line_counts", "--world", "box.wbt",
                                                "--starts", "5",           "--seeds", "1..2"};
        ASSERT_EQ(runner(with(sweep, {"--out", "whole"}), dir.path()).exitStatus, 0);
        for (const char* shard : {"1", "2", "3"}) {
            const auto part = runner(with(sweep, {"--shard", std::string(shard) + "/3", "--out",
                                                  std::string("part") + shard}),
                                     dir.path());
            // A fatal failure in SetUp skips the test's body, so no merge is tried on shards that
            // were not made.
            ASSERT_EQ(part.exitStatus, 0) << part.err;
        }
    }
    // A copy of the three shards, the first changed by `tamper`.
    void copy_parts(const std::function<void(const fs::path&)>& tamper) const {
        for (const char* shard : {"1", "2", "3"}) {
            // The old copy has to go first: fs::copy without options fails on a file that already
            // exists, and whatever an earlier case did to t1 must not carry over. Removing a
            // directory that is not there is no error.
            fs::remove_all(dir / (std::string("t") + shard));
            fs::copy(dir / (std::string("part") + shard), dir / (std::string("t") + shard));
        }
        // Only t1 is handed over, so t2 and t3 stay as the sweep wrote them and a complaint can be
        // traced to the one edit.
        tamper(dir / "t1");
    }
    TempDir dir;
};

TEST_F(Merge, EveryRowAndPlanIsCheckedAndAWrongOneNamed) {
    const auto row = [](std::size_t k, const std::string& value) {
        return [k, value](const fs::path& t) { edit_line(t / "results.csv", 2, field(k, value)); };
    };
    const auto plan_line = [](const std::string& key, const std::string& value) {
        return [key, value](const fs::path& t) {
            const auto lines = split_lines(read_file(t / "sweep.plan"));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // The space after the key makes it match as a whole word, not as the beginning of
                // a longer one.
                if (lines[i].starts_with(key + " ")) {
                    edit_line(t / "sweep.plan", i + 1,
                              [&](const std::string&) { return key + " " + value; });
                    // Only the first line with the key is changed. The plan has several "argument"
                    // lines, the controller's first, so the edit turns line_counts into line_angle
                    // and leaves --world, --seeds and --starts alone.
                    return;
                }
            }
        };
    };
    const std::string results = "'t1/results.csv'";
    const std::string tracks = "'t1/tracks.csv'";
    // This is the message for edits that keep a valid form. A measure of 0.006059 or a status of
    // "exit 1" could have been written by the sweep, so only the digest gives them away.
    const std::string changed = "its digest is not that of its row and its kept track in " +
                                tracks + "; one of them was changed after the sweep wrote them";
    // Line `line` of the first shard's tracks.csv, changed by `edit` (to nothing: dropped).
    const auto track_line = [](std::size_t line,
                               std::function<std::string(const std::string&)> edit) {
        return [line, edit](const fs::path& t) {
            edit_line(t / "tracks.csv", line, edit);
            // A second pass takes out the blank line that edit_line leaves for a dropped row, so
            // the track is one point short, 499 for 500, and does not contain an empty row.
            const std::string text = read_file(t / "tracks.csv");
            std::string cleaned;
            for (const auto& l : split_lines(text)) {
                cleaned += l.empty() ? "" : l + "\n";
            }
            write_file(t / "tracks.csv", cleaned);
        };
    };
    // The number must match in its text, not just its value: "-0", "+0", " 0" and "00" would all
    // read as 0 with a lenient conversion, yet each is refused, as is 12, which is past the last
    // run.
    const std::string runNumber = ": expected a run's number from 0 to 9, as the sweep writes it";
    const struct {
        std::string what;
        std::function<void(const fs::path&)> tamper;
        // A part of the expected message, looked for anywhere in the error output. Several stop
        // short of a digest or directory that differs between machines or builds.
        std::string message;
    } cases[] = {
        {"a run with more", row(0, "0garbage"), results + ", line 2: run '0garbage'" + runNumber},
        {"a run of -0", row(0, "-0"), results + ", line 2: run '-0'" + runNumber},
        {"a run of +0", row(0, "+0"), results + ", line 2: run '+0'" + runNumber},
        {"a run after a space", row(0, " 0"), results + ", line 2: run ' 0'" + runNumber},
        {"a run of 00", row(0, "00"), results + ", line 2: run '00'" + runNumber},
        {"a run beyond the plan", row(0, "12"), results + ", line 2: run '12'" + runNumber},
        {"another controller", row(1, "line_angle"),
         results + ", line 2: controller 'line_angle': run 0 of the sweep has 'line_counts'"},
        {"another world", row(2, "other.wbt"),
         results + ", line 2: world 'other.wbt': run 0 of the sweep has 'box.wbt'"},
        {"another seed", row(3, "2"), results + ", line 2: seed '2': run 0 of the sweep has '1'"},
        {"another start", row(4, "0.25"),
         results + ", line 2: start_x_m '0.25': run 0 of the sweep has"},
        {"another heading", row(7, "1"), results + ", line 2: start_heading_rad '1': run 0"},
        {"a status not written", row(8, "fine"),
         results + ", line 2: status 'fine': expected ok, exit N, signal N, unmeasured or scratch"},
        {"a measure not written so", row(21, "0.1"),
         results + ", line 2: position_error_m '0.1': expected nothing or a number of 6 decimals"},
        {"a field more",
         [](const fs::path& t) {
             // The added field comes after the digest, so the first 30 fields are still right and
             // only their count is wrong.
             edit_line(t / "results.csv", 3, [](const std::string& l) { return l + ",1"; });
         },
         results + ", line 3: expected 30 fields, found 31"},
        {"a start on the floor other than the plan's", row(24, "0.5"),
         results + ", line 2: start_north_m '0.5': run 0 of the sweep has '"},
        // What a row says and its kept track: each edit is seen, by the track's own rows or
        // by the row's digest.
        {"a measure changed", row(21, "0.006059"), results + ", line 2: run 0: " + changed},
        {"a status changed", row(8, "exit 1"), results + ", line 2: run 0: " + changed},
        {"a digest not written so", row(29, "500:xyz"),
         results + ", line 2: digest '500:xyz': expected the points of its kept track and 16 "
                   "hexadecimal digits"},
        {"no tracks", [](const fs::path& t) { fs::remove(t / "tracks.csv"); },
         "no kept tracks 't1/tracks.csv' beside its results"},
        {"a run's track gone",
         [](const fs::path& t) {
             const auto lines = split_lines(read_file(t / "tracks.csv"));
             std::string text;
             for (const auto& line : lines) {
                 text += line.starts_with("3,") ? "" : line + "\n";
             }
             write_file(t / "tracks.csv", text);
         },
         results +
             ", line 3: run 3: its digest counts 500 points of its kept track, and none is "
             "kept in " +
             tracks},
        {"a track's line dropped", track_line(4, [](const std::string&) { return std::string(); }),
         results +
             ", line 2: run 0: its digest counts 500 points of its kept track, and 499 are "
             "kept in " +
             tracks},
        {"a track's line twice",
         track_line(4, [](const std::string& line) { return line + "\n" + line; }),
         tracks + ", line 5: run 0: time 0.224 after 0.224; a track's times go forward"},
        {"a track's nan", track_line(3, field(2, "nan")),
         tracks + ", line 3: run 0: a number that is not finite"},
        {"a track far away", track_line(3, field(2, "1e308")),
         results + ", line 2: run 0: " + changed},
        {"a track's digit flipped", track_line(3, field(2, "0.238396164")),
         results + ", line 2: run 0: " + changed},
        {"another header",
         [](const fs::path& t) {
             edit_line(t / "results.csv", 1, [](const std::string& l) { return l + "_"; });
         },
         results + ", line 1: expected the header run,controller,world,seed,"},
        {"a row of another shard",
         [](const fs::path& t) {
             const auto other = split_lines(read_file(t.parent_path() / "part2" / "results.csv"));
             write_file(t / "results.csv", read_file(t / "results.csv") + other.at(1) + "\n");
         },
         results + ", line 6: run 1 is not of shard 1/3"},
        {"a row twice",
         [](const fs::path& t) {
             const auto lines = split_lines(read_file(t / "results.csv"));
             write_file(t / "results.csv", read_file(t / "results.csv") + lines.at(2) + "\n");
         },
         results + ", line 6: run 3 a second time"},
        {"a last row cut short",
         [](const fs::path& t) {
             const std::string text = read_file(t / "results.csv");
             write_file(t / "results.csv", text.substr(0, text.size() - 9));
         },
         results + ", line 5: cut short; expected a whole row"},
        {"a plan of other options", plan_line("argument", "line_angle"),
         "'t2' holds a part of another sweep than 't1': they differ in the options: 'line_angle "
         "--world box.wbt --seeds 1..2 --starts 5' in 't1', 'line_counts --world box.wbt --seeds "
         "1..2 --starts 5' in 't2'"},
        {"a world's digest", plan_line("world", "fnv1a64:0123456789abcdef box.wbt"),
         "'t2' holds a part of another sweep than 't1': they differ in the world file "
         "'box.wbt': fnv1a64:0123456789abcdef in 't1', fnv1a64:"},
        {"another directory", plan_line("directory", "/elsewhere"),
         "'t2' holds a part of another sweep than 't1': they differ in the directory it was "
         "started in: '/elsewhere' in 't1', '"},
        {"another runner", plan_line("runner", "0.0 fnv1a64:0000000000000000"),
         "'t2' holds a part of another sweep than 't1': they differ in the runner: 0.0 "
         "fnv1a64:0000000000000000 in 't1', "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        copy_parts(c.tamper);
        // Taken after the tampering, so the edit itself does not count as a change and only what
        // the merge writes can make the two snapshots differ.
        const auto before = snapshot(dir.path());
        // The shard named first is the one the others are held against, which is why an edit to
        // t1's plan is reported as t2 differing from t1.
        const auto merged = runner({"sweep", "merge", "t1", "t2", "t3", "--out", "m"}, dir.path());
        EXPECT_EQ(merged.exitStatus, 1) << merged.err;
        // One line means that the merge stops at the first thing it refuses and does not go on to
        // list more.
        EXPECT_EQ(split_lines(merged.err).size(), 1u) << merged.err;
        EXPECT_NE(merged.err.find(c.message), std::string::npos) << merged.err;
        EXPECT_TRUE(snapshot(dir.path()) == before) << "something was written";
    }
}

// The world file changed since the runs were made in it: its starts may be others.
TEST_F(Merge, AWorldChangedSinceTheRunsIsRefused) {
    const auto before = snapshot(dir.path());
    // The shards are left alone here. The added line is a comment in the world file, so the
    // refusal rests on the digest of the bytes and not on what the world describes.
    write_file(dir / "box.wbt", boxWorld + "# moved nothing, but not the same bytes\n");
    const auto merged =
        runner({"sweep", "merge", "part1", "part2", "part3", "--out", "m"}, dir.path());
    EXPECT_EQ(merged.exitStatus, 1) << merged.err;
    EXPECT_NE(merged.err.find("world file 'box.wbt' has changed since the sweep ran (fnv1a64:"),
              std::string::npos)
        << merged.err;
    EXPECT_FALSE(fs::exists(dir / "m"));
}

// Runs that did not end well are merged as they are, and the merge's status says so as the
// whole sweep's would.
TEST_F(Merge, RunsThatFailedGiveTheMergeTheSweepsStatus) {
    copy_parts([](const fs::path& t) {
        const std::string kept = read_file(t / "tracks.csv");
        std::string track;
        for (const auto& line : split_lines(kept)) {
            // Run 3's rows are gathered with their newlines, since row_digest both hashes and
            // counts them. The header does not begin with "3," and stays out.
            track += line.starts_with("3,") ? line + "\n" : "";
        }
        edit_line(t / "results.csv", 3, [&](const std::string& line) {
            auto fields = split(line);
            // Only the status is changed; the measures stay in the row, and the merge accepts them
            // beside a failed status.
            fields[8] = "exit 1";
            std::string text;
            // The loop stops before the last field, the old digest, because the new one is made
            // over the row without it.
            for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
                text += (i == 0 ? "" : ",") + fields[i];
            }
            // The digest made again for the row as changed, as a run that failed has it.
            return text + "," + row_digest(text, track);
        });
    });
    const auto merged = runner({"sweep", "merge", "t1", "t2", "t3", "--out", "m"}, dir.path());
    // Status 1 does not mean a refusal here: unlike in the tampered cases, the merged results are
    // written, and the checks below read them.
    EXPECT_EQ(merged.exitStatus, 1) << merged.err;
    EXPECT_NE(merged.err.find("1 run did not end well (see the status column); run 3 ended with "
                              "exit 1"),
              std::string::npos)
        << merged.err;
    const auto rows = read_results(dir / "m" / "results.csv");
    ASSERT_EQ(rows.size(), 10u);
    // Index 3 is run 3 only because the merge puts rows in the order of their runs. Joined shard
    // after shard, the fourth row would be run 9.
    EXPECT_EQ(rows[3].at("status"), "exit 1");
    const auto good =
        runner({"sweep", "merge", "part1", "part2", "part3", "--out", "m2"}, dir.path());
    EXPECT_EQ(good.exitStatus, 0) << good.err;
    // The untouched shards must give the same bytes as the sweep run in one piece, so a merge may
    // neither reorder nor reformat a row.
    EXPECT_EQ(read_file(dir / "m2" / "results.csv"), read_file(dir / "whole" / "results.csv"));
}

}  // namespace
