// A sweep keeps every run that finished, however it is stopped, and a resume runs only the
// rest, ending with the bytes the sweep run whole gives; what a directory holds of another
// sweep is not replaced without --force.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sweep_support.hpp"

namespace {

using namespace sweep_testing;

const std::vector<std::string> sweep = {
    "sweep", "vehicle_divisive", "--starts", "30",     "--seeds",
    "1..2",  "--duration",       "60",       "--jobs", "2"};
constexpr std::size_t runs = 60;

// The rows a journal holds so far.
std::vector<std::string> journal_rows(const fs::path& journal) {
    const std::string text = read_file(journal);
    const auto begin = text.find("\nrows\n");
    if (begin == std::string::npos) {
        return {};
    }
    auto rows = split_lines(text.substr(begin + 6));
    if (!text.ends_with('\n') && !rows.empty()) {
        rows.pop_back();
    }
    return rows;
}

// The processes whose working directory is under `root`: the runs of a sweep there.
std::vector<std::string> working_in(const fs::path& root) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto cwd = fs::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd.string().starts_with(root.string() + "/")) {
            found.push_back(entry.path().filename().string() + " in " + cwd.string());
        }
    }
    return found;
}

std::string joined_by(const std::vector<std::string>& fields, char separator) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : std::string(1, separator)) + fields[i];
    }
    return text;
}

std::string signal_name(int signal) {
    return std::string("SIG") + sigabbrev_np(signal);
}

class Resume : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "tmp");
        const auto whole = runner(with(sweep, {"--out", "whole"}), dir.path(), scratch());
        ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    }
    std::map<std::string, std::string> scratch() const {
        return {{"TMPDIR", (dir / "tmp").string()}};
    }
    void expect_whole_bytes(const std::string& out) const {
        EXPECT_EQ(read_file(dir / out / "results.csv"), read_file(dir / "whole" / "results.csv"))
            << out;
        EXPECT_EQ(read_file(dir / out / "sweep.html"), read_file(dir / "whole" / "sweep.html"))
            << out;
        EXPECT_FALSE(fs::exists(dir / out / "sweep.journal")) << out;
        // And the track kept of every run, that the page draws its path from.
        EXPECT_EQ(read_file(dir / out / "tracks.csv"), read_file(dir / "whole" / "tracks.csv"))
            << out;
        EXPECT_FALSE(fs::exists(dir / out / "sweep.tracks")) << out;
    }
    TempDir dir;
};

// Stopped by a signal it catches, by one it cannot, or by a crash (an abort: the address
// sanitizer would take a SIGSEGV for its own report), at the start or part of the way: the rows
// written are kept, and the resume ends where the whole sweep does.
TEST_F(Resume, EveryStopKeepsTheRowsWrittenAndTheResumeGivesTheWholeSweep) {
    const struct {
        int signal;
        std::size_t afterRows;
    } cases[] = {{SIGINT, 0},   {SIGTERM, 12}, {SIGHUP, 25}, {SIGKILL, 0},
                 {SIGKILL, 20}, {SIGABRT, 12}, {SIGINT, 30}};
    for (const auto& c : cases) {
        const std::string out =
            "stop-" + std::to_string(c.signal) + "-" + std::to_string(c.afterRows);
        SCOPED_TRACE(signal_name(c.signal) + " after " + std::to_string(c.afterRows) + " rows");
        ProgramRun run{bin_dir() / "pucksim-runner", with(sweep, {"--out", out}), dir.path(),
                       scratch()};
        const fs::path journal = dir / out / "sweep.journal";
        run.whileRunning = [&](int pid) {
            for (int i = 0;
                 i < 4000 && (!fs::exists(journal) || journal_rows(journal).size() < c.afterRows);
                 ++i) {
                usleep(2000);
            }
            kill(pid, c.signal);
        };
        const auto stopped = run_program(run);
        const auto kept = journal_rows(journal);
        ASSERT_LT(kept.size(), runs) << "the sweep ended before the signal";
        EXPECT_GE(kept.size(), c.afterRows);
        if (c.signal == SIGKILL || c.signal == SIGABRT) {
            EXPECT_EQ(stopped.signal, c.signal) << stopped.err;
            // Its runs end with it: none goes on alone in its scratch directory.
            for (int i = 0; i < 200 && !working_in(dir / "tmp").empty(); ++i) {
                usleep(10000);
            }
            EXPECT_EQ(working_in(dir / "tmp"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(stopped.exitStatus, 128 + c.signal) << stopped.err;
            EXPECT_NE(stopped.err.find("pucksim: stopped by " + signal_name(c.signal) + ": " +
                                       std::to_string(kept.size()) +
                                       " of 60 runs finished "
                                       "and kept in " +
                                       out + "/sweep.journal; resume with: "),
                      std::string::npos)
                << stopped.err;
            EXPECT_TRUE(stopped.err.ends_with(" --out " + out + " --resume\n")) << stopped.err;
        }
        EXPECT_FALSE(fs::exists(dir / out / "results.csv"));
        const std::string whole = read_file(dir / "whole" / "results.csv");
        for (const auto& row : kept) {
            EXPECT_NE(whole.find("\n" + row + "\n"), std::string::npos) << row;
        }
        const auto resumed = runner(with(sweep, {"--out", out, "--resume"}), dir.path(), scratch());
        ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
        const std::string note = "(" + std::to_string(runs - kept.size()) + " run now, " +
                                 std::to_string(kept.size()) + " kept from before)";
        EXPECT_EQ(resumed.out.find(note) != std::string::npos, !kept.empty()) << resumed.out;
        expect_whole_bytes(out);
        // What a killed sweep left in its scratch directory went with the resume.
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
}

// A journal whose last row was cut short as it was written loses that row alone.
TEST_F(Resume, ALastRowCutShortIsRunAgain) {
    fs::create_directories(dir / "torn");
    const auto rows = split_lines(read_file(dir / "whole" / "results.csv"));
    std::string journal = read_file(dir / "whole" / "sweep.plan") + "rows\n";
    // Each row kept with its run's track, as the sweep keeps them.
    const auto kept = split_lines(read_file(dir / "whole" / "tracks.csv"));
    std::string tracks = read_file(dir / "whole" / "sweep.plan") + "rows\n";
    for (const std::size_t i : {5u, 1u, 2u, 40u}) {
        journal += rows[i] + "\n";
        const std::string run = std::to_string(i - 1) + ",";
        std::string entry;
        int points = 0;
        for (const auto& line : kept) {
            if (line.starts_with(run)) {
                entry += line + "\n";
                ++points;
            }
        }
        tracks +=
            "# run " + std::to_string(i - 1) + ": " + std::to_string(points) + " points\n" + entry;
    }
    write_file(dir / "torn" / "sweep.tracks", tracks);
    write_file(dir / "torn" / "sweep.journal", journal + rows[9].substr(0, 30));
    const auto resumed = runner(with(sweep, {"--out", "torn", "--resume"}), dir.path(), scratch());
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("(56 run now, 4 kept from before)"), std::string::npos)
        << resumed.out;
    expect_whole_bytes("torn");
}

// What the output directory holds of another sweep, or of this one stopped, is kept
// unless --force says to replace it; a resume goes on only with its own sweep's journal.
TEST_F(Resume, ADirectoryOfAnotherSweepIsNotReplacedWithoutForce) {
    const auto rows = split_lines(read_file(dir / "whole" / "results.csv"));
    const std::string plan = read_file(dir / "whole" / "sweep.plan");
    fs::create_directories(dir / "stopped");
    write_file(dir / "stopped" / "sweep.journal",
               plan + "rows\n" + rows[3] + "\n" + rows[1] + "\n");
    fs::create_directories(dir / "damaged");
    std::string changed = rows[4];  // run 3: its seed is 2
    changed.replace(changed.find(",2,"), 3, ",9,");
    write_file(dir / "damaged" / "sweep.journal", plan + "rows\n" + changed + "\n");
    fs::create_directories(dir / "bare");
    write_file(dir / "bare" / "results.csv", rows[0] + "\n");
    fs::create_directories(dir / "empty");
    const auto other = with({"sweep", "vehicle_divisive", "--starts", "31", "--seeds", "1..2",
                             "--duration", "60", "--jobs", "2"},
                            {});
    const std::string theirs =
        "'vehicle_divisive --seeds 1..2 --starts 30 --duration 60' there, "
        "'vehicle_divisive --seeds 1..2 --starts 31 --duration 60' here";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {with(other, {"--out", "whole"}), 2,
         "'whole' holds the results of a sweep that differs in the options: " + theirs +
             "; give --force to replace them, or choose another --out"},
        {with(other, {"--out", "whole", "--resume"}), 2,
         "'whole' holds the results of a sweep that differs in the options: " + theirs},
        {with(sweep, {"--out", "stopped"}), 2,
         "'stopped' holds this sweep stopped with 2 runs kept; give --resume to finish it, or "
         "--force to start again"},
        {with(other, {"--out", "stopped", "--resume"}), 2,
         "'stopped' holds a stopped sweep that differs in the options: " + theirs +
             "; resume it with its own options, or give --force to start this one in its place"},
        {with(sweep, {"--out", "empty", "--resume"}), 2,
         "--resume: 'empty' holds no stopped sweep (no sweep.journal)"},
        {with(sweep, {"--out", "bare"}), 2,
         "'bare' holds a sweep's results without its sweep.plan; give --force"},
        {with(sweep, {"--out", "damaged", "--resume"}), 1,
         "journal 'damaged/sweep.journal', line " + std::to_string(split_lines(plan).size() + 2) +
             ": seed '9': run 3 of the sweep has '2'"},
        {{"sweep", "merge", "whole", "--out", "stopped"},
         2,
         "'stopped' holds a stopped sweep; give --force to replace it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const auto before = snapshot(dir.path());
        const auto result = runner(c.arguments, dir.path(), scratch());
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(snapshot(dir.path()) == before) << "a file was changed";
    }

    // --force replaces them; a resume of a finished sweep has nothing to do.
    const auto forced = runner(with(other, {"--out", "whole", "--force"}), dir.path(), scratch());
    ASSERT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(split_lines(read_file(dir / "whole" / "results.csv")).size(), 63u);
    const auto again = runner(with(other, {"--out", "whole", "--resume"}), dir.path(), scratch());
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("nothing to resume: the sweep in whole has finished"),
              std::string::npos);
}

// One sweep at a time in a directory: a second is refused while the first holds it.
TEST_F(Resume, ASecondSweepIntoTheSameDirectoryIsRefusedByTheLock) {
    ProgramRun first{bin_dir() / "pucksim-runner", with(sweep, {"--out", "busy"}), dir.path(),
                     scratch()};
    ProgramResult second;
    first.whileRunning = [&](int pid) {
        for (int i = 0; i < 4000 && !fs::exists(dir / "busy" / "sweep.journal"); ++i) {
            usleep(2000);
        }
        const auto before = read_file(dir / "busy" / "sweep.journal").substr(0, 200);
        second = runner(with(sweep, {"--out", "busy", "--resume"}), dir.path(), scratch());
        EXPECT_EQ(read_file(dir / "busy" / "sweep.journal").substr(0, 200), before);
        kill(pid, SIGTERM);
    };
    const auto ended = run_program(first);
    EXPECT_EQ(ended.exitStatus, 128 + SIGTERM) << ended.err;
    EXPECT_EQ(second.exitStatus, 1) << second.err;
    EXPECT_NE(second.err.find("the output directory 'busy' is in use by another run (pid "),
              std::string::npos)
        << second.err;
    const auto resumed = runner(with(sweep, {"--out", "busy", "--resume"}), dir.path(), scratch());
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    expect_whole_bytes("busy");
}

// Under nohup a hang-up stops neither a sweep nor a run: a signal ignored when the
// program starts stays ignored.
TEST_F(Resume, AHangUpIgnoredAtTheStartStopsNothing) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    const auto hang_up_once = [&](const fs::path& file) {
        return [file](int pid) {
            for (int i = 0; i < 4000 && !fs::exists(file); ++i) {
                usleep(2000);
            }
            kill(pid, SIGHUP);
        };
    };
    ProgramRun swept{bin_dir() / "pucksim-runner", with(sweep, {"--out", "nohup"}), dir.path(),
                     scratch()};
    swept.whileRunning = hang_up_once(dir / "nohup" / "sweep.journal");
    const auto sweepEnded = run_program(swept);
    ProgramRun ran{bin_dir() / "pucksim-runner",
                   {"run", "vehicle_divisive", "--duration", "2000", "--no-png", "--out", "run"},
                   dir.path(),
                   scratch()};
    ran.whileRunning = hang_up_once(dir / "run" / "track.csv");
    const auto runEnded = run_program(ran);
    sigaction(SIGHUP, &before, nullptr);
    EXPECT_EQ(sweepEnded.exitStatus, 0) << sweepEnded.err;
    expect_whole_bytes("nohup");
    EXPECT_EQ(runEnded.exitStatus, 0) << runEnded.err;
    EXPECT_EQ(runEnded.out.find("interrupted"), std::string::npos) << runEnded.out;
    EXPECT_NE(runEnded.out.find("simulated time   2000.000 s"), std::string::npos) << runEnded.out;
}

// A stop at each moment, sent by the sweep to itself where PUCKSIM_TEST_STOP names it:
// before the first file is made, once its journals are made, while the results are written
// and once they are in place. Each says what it left; what it left is whole, and a resume
// ends where the whole sweep does.
TEST_F(Resume, AStopAtEachMomentSaysWhatItLeft) {
    const struct {
        std::string point;
        std::string said;
        bool kept;     // a journal to resume
        bool results;  // results in place
    } cases[] = {
        {"first-file", "pucksim: stopped by SIGINT before the sweep began; nothing was written\n",
         false, false},
        {"journal-made",
         "pucksim: stopped by SIGINT: 0 of 60 runs finished and kept in journal-made/"
         "sweep.journal; resume with: ",
         true, false},
        {"final-write",
         "pucksim: stopped by SIGINT as the results were written: abandoned them; 60 of 60 runs "
         "finished and kept in final-write/sweep.journal; resume with: ",
         true, false},
        {"results-in-place",
         "pucksim: SIGINT came as the results were put in place: they are whole, and the sweep "
         "has finished\n",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        auto environment = scratch();
        environment["PUCKSIM_TEST_STOP"] = c.point;
        const auto stopped = runner(with(sweep, {"--out", c.point}), dir.path(), environment);
        EXPECT_EQ(stopped.exitStatus, 128 + SIGINT) << stopped.err;
        EXPECT_TRUE(stopped.err.starts_with(c.said)) << stopped.err;
        EXPECT_EQ(split_lines(stopped.err).size(), 1u) << stopped.err;
        EXPECT_EQ(fs::exists(dir / c.point / "sweep.journal"), c.kept);
        EXPECT_EQ(fs::exists(dir / c.point / "sweep.tracks"), c.kept);
        EXPECT_EQ(fs::exists(dir / c.point / "results.csv"), c.results);
        if (c.point == "first-file") {
            EXPECT_FALSE(fs::exists(dir / c.point));
            continue;
        }
        // No temporary file of a write abandoned is left beside them.
        for (const auto& entry : fs::directory_iterator(dir / c.point)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("."))
                << entry.path().filename();
        }
        if (c.kept) {
            const auto resumed =
                runner(with(sweep, {"--out", c.point, "--resume"}), dir.path(), scratch());
            ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
        }
        expect_whole_bytes(c.point);
    }
}

// What a write cut short by SIGKILL or a crash left (its hidden temporary files) goes with
// the next sweep in that directory; a file of another name, and a link, stay.
TEST_F(Resume, TheTemporaryFilesOfAKilledWriteGoWithTheNextSweep) {
    auto environment = scratch();
    environment["PUCKSIM_TEST_STOP"] = "final-write";
    ASSERT_EQ(runner(with(sweep, {"--out", "killed"}), dir.path(), environment).exitStatus,
              128 + SIGINT);
    const fs::path out = dir / "killed";
    for (const char* name : {".tracks.csv.Xq3Z9a", ".results.csv.000000", ".sweep.html.abcdef",
                             ".sweep.plan.a1b2c3"}) {
        write_file(out / name, std::string(1000, 'x'));
    }
    write_file(out / ".tracks.csv.mine", "kept");
    write_file(out / "notes.txt", "kept");
    fs::create_symlink("notes.txt", out / ".results.csv.linked");
    const auto resumed =
        runner(with(sweep, {"--out", "killed", "--resume"}), dir.path(), scratch());
    ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".results.csv.linked", ".tracks.csv.mine", "notes.txt",
                                        "results.csv", "sweep.html", "sweep.plan", "tracks.csv"}));
    EXPECT_EQ(read_file(out / "results.csv"), read_file(dir / "whole" / "results.csv"));
}

// A resume takes a journal's row only with its kept track whole and both as the sweep wrote
// them: a row's measure or status changed, its track cut off, a digit of it changed, are
// refused naming the journal and the row's line, and nothing is written.
TEST_F(Resume, AChangedRowOrKeptTrackIsRefusedWithItsLine) {
    auto environment = scratch();
    environment["PUCKSIM_TEST_STOP"] = "final-write";
    ASSERT_EQ(runner(with(sweep, {"--out", "kept"}), dir.path(), environment).exitStatus,
              128 + SIGINT);
    const std::string journal = read_file(dir / "kept" / "sweep.journal");
    const std::string tracks = read_file(dir / "kept" / "sweep.tracks");
    const std::size_t firstRow =
        split_lines(journal.substr(0, journal.find("\nrows\n"))).size() + 2;
    const std::string rowsBegin = "\nrows\n";
    const std::size_t begin = journal.find(rowsBegin) + rowsBegin.size();
    const std::string row = journal.substr(begin, journal.find('\n', begin) - begin);
    const std::string run = row.substr(0, row.find(','));
    // The first row's field `k` set to `value`.
    const auto row_field = [&](std::size_t k, const std::string& value) {
        auto fields = split(row);
        fields.at(k) = value;
        return journal.substr(0, begin) + joined_by(fields, ',') +
               journal.substr(journal.find('\n', begin));
    };
    // The first row's track, its third point's x a digit other.
    const std::string head = "# run " + run + ": ";
    const std::size_t entry = tracks.find(head);
    const std::size_t third =
        tracks.find('\n', tracks.find('\n', tracks.find('\n', entry) + 1) + 1) + 1;
    const std::size_t x = tracks.find(',', tracks.find(',', third) + 1) + 1;
    std::string flipped = tracks;
    flipped[x + 2] = flipped[x + 2] == '9' ? '8' : static_cast<char>(flipped[x + 2] + 1);
    const std::string at = "line " + std::to_string(firstRow) + ": run " + run + ": ";
    const struct {
        std::string what, journal, tracks, message;
    } cases[] = {
        {"a measure changed", row_field(9, "0.123456"), tracks,
         at + "its digest is not that of its row and its kept track in 'T/sweep.tracks'"},
        {"a status changed", row_field(8, "exit 1"), tracks,
         at + "its digest is not that of its row and its kept track in 'T/sweep.tracks'"},
        {"a digit of its track", journal, flipped,
         at + "its digest is not that of its row and its kept track in 'T/sweep.tracks'"},
        {"its track cut off", journal, tracks.substr(0, entry),
         at + "its digest counts 500 points of its kept track, and none is kept in "
              "'T/sweep.tracks'; give --force to start the sweep again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "T");
        fs::create_directories(dir / "T");
        write_file(dir / "T" / "sweep.journal", c.journal);
        write_file(dir / "T" / "sweep.tracks", c.tracks);
        const auto before = snapshot(dir.path());
        const auto result = runner(with(sweep, {"--out", "T", "--resume"}), dir.path(), scratch());
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find("journal 'T/sweep.journal', " + c.message), std::string::npos)
            << result.err;
        EXPECT_TRUE(snapshot(dir.path()) == before) << "a file was changed";
    }
}

}  // namespace
