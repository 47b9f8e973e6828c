// What run, plot and compare write appears whole or not at all: a write that fails names
// the file and why and leaves the set made before byte for byte; no write follows a link.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using testing_support::runner;

// Every entry of `dir` (hidden ones too) with its bytes; a link as where it points.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        files[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry).string()
                      : entry.is_regular_file() ? read_file(entry.path())
                                                : "(folder)";
    }
    return files;
}

// The runner with its files limited to `bytes` each, as `ulimit -f` limits them.
ProgramResult limited_runner(std::size_t bytes, const std::vector<std::string>& arguments,
                             const fs::path& directory) {
    std::vector<std::string> words{"--fsize=" + std::to_string(bytes),
                                   (bin_dir() / "pucksim-runner").string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_program(ProgramRun{"/usr/bin/prlimit", words, directory, {}});
}

// For each command, a limit that cuts one of its files: the run says which and why in
// its last line, with status 1, and what the same command made before is all still there.
TEST(WholeOutputs, AFileCutAtTheSizeLimitLeavesTheSetBeforeByteForByte) {
    const struct {
        std::string name;
        std::vector<std::vector<std::string>> before;  // also run again under each limit
        std::string shown;                             // the directory compared
    } cases[] = {
        {"run", {{"run", "line_counts", "--out", "r"}}, "r"},
        {"run without pictures", {{"run", "arc_ratio", "--out", "r", "--no-png"}}, "r"},
        {"plot", {{"run", "line_counts", "--out", "p", "--no-png"}, {"plot", "p/Robot.m"}}, "p"},
        {"compare",
         {{"run", "line_counts", "--out", "a", "--no-png"},
          {"run", "line_angle", "--out", "b", "--no-png"},
          {"compare", "a", "b", "--out", "c"}},
         "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& command : c.before) {
            const auto made = runner(command, dir.path());
            ASSERT_EQ(made.exitStatus, 0) << made.err;
        }
        const auto earlier = contents(dir / c.shown);
        const std::regex said("pucksim: cannot write '" + (dir / c.shown).string() +
                              "/[^'/]+': File too large");
        int cut = 0;
        for (const std::size_t bytes : {8'000u, 40'000u, 120'000u}) {
            const auto again = limited_runner(bytes, c.before.back(), dir.path());
            if (again.exitStatus == 0) {
                continue;
            }
            ++cut;
            const auto lines = split_lines(again.err);
            EXPECT_EQ(again.exitStatus, 1) << again.err;
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(std::regex_match(lines.back(), said)) << bytes << ": " << again.err;
            EXPECT_EQ(contents(dir / c.shown), earlier) << bytes;
        }
        EXPECT_GT(cut, 0) << "no limit cut a file";
    }
}

// A small filesystem of its own, where the test may mount one (as root, outside a
// sandbox that refuses it).
struct SmallFilesystem {
    fs::path path;
    bool mounted = false;
    explicit SmallFilesystem(const fs::path& at) : path(at) {
        fs::create_directories(at);
        mounted =
            ::geteuid() == 0 && ::mount("pucksim-test", at.c_str(), "tmpfs", 0, "size=1500k") == 0;
    }
    ~SmallFilesystem() {
        if (mounted) {
            ::umount2(path.c_str(), MNT_DETACH);
        }
    }
};

// A disk that fills as a command writes: its last line names the file it could not write,
// status 1, and what the same command made before is all still there.
TEST(WholeOutputs, AFullDiskLeavesTheSetBeforeByteForByte) {
    TempDir dir;
    const SmallFilesystem small(dir / "small");
    if (!small.mounted) {
        GTEST_SKIP() << "no small filesystem could be mounted here";
    }
    const std::vector<std::vector<std::string>> commands = {{"run", "line_counts", "--out", "a"},
                                                            {"plot", "a/Robot.m"},
                                                            {"compare", "a", "a/", "--out", "c"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        fs::remove(small.path / "filler");
        const auto made = runner(command, small.path);
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const fs::path shown = small.path / (command[0] == "compare" ? "c" : "a");
        const auto earlier = contents(shown);
        int cut = 0;
        for (const std::size_t room : {100'000u, 300'000u, 500'000u}) {
            fs::remove(small.path / "filler");
            const auto space = fs::space(small.path).available;
            write_file(small.path / "filler", std::string(space > room ? space - room : 0, 'x'));
            const auto again = runner(command, small.path);
            if (again.exitStatus == 0) {
                continue;
            }
            ++cut;
            const auto lines = split_lines(again.err);
            EXPECT_EQ(again.exitStatus, 1) << again.err;
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(std::regex_match(lines.back(),
                                         std::regex("pucksim: cannot write '" + shown.string() +
                                                    "/[^'/]+': No space left on device")))
                << room << ": " << again.err;
            EXPECT_EQ(contents(shown), earlier) << room;
        }
        EXPECT_GT(cut, 0) << "no fill cut a file";
    }
}

// A command that cannot write into the directory it made takes that directory away again,
// with the parents it made: what is left is as it was before the command.
TEST(WholeOutputs, AFailedWriteLeavesNoDirectoryItMade) {
    TempDir dir;
    const SmallFilesystem small(dir / "small");
    if (!small.mounted) {
        GTEST_SKIP() << "no small filesystem could be mounted here";
    }
    for (const auto& command :
         {std::vector<std::string>{"run", "line_counts", "--out", "a"},
          {"sweep", "line_counts", "--starts", "2", "--shard", "1/2", "--out", "p1"},
          {"sweep", "line_counts", "--starts", "2", "--shard", "2/2", "--out", "p2"}}) {
        const auto made = runner(command, dir.path());
        ASSERT_EQ(made.exitStatus, 0) << made.err;
    }
    const auto space = fs::space(small.path).available;
    write_file(small.path / "filler", std::string(space, 'x'));
    const std::string out = (small.path / "new" / "out").string();
    for (const auto& command : {std::vector<std::string>{"compare", "a", "a/", "--out", out},
                                {"sweep", "merge", "p1", "p2", "--out", out}}) {
        SCOPED_TRACE(command[0]);
        const auto failed = runner(command, dir.path());
        EXPECT_EQ(failed.exitStatus, 1) << failed.err;
        EXPECT_NE(failed.err.find("No space left on device"), std::string::npos) << failed.err;
        EXPECT_FALSE(fs::exists(small.path / "new")) << failed.err;
    }
}

// A link where an output goes is replaced by the file; what it pointed to is untouched.
TEST(WholeOutputs, ALinkWhereAnOutputGoesIsReplacedNeverFollowed) {
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    for (const auto& command : {std::vector<std::string>{"run", "line_counts", "--out", "r"},
                                {"run", "line_angle", "--out", "b", "--no-png"},
                                {"compare", "r", "b", "--out", "c"}}) {
        ASSERT_EQ(runner(command, dir.path()).exitStatus, 0);
    }
    const std::vector<fs::path> outputs = {"r/trace.txt",   "r/Robot.m",     "r/track.csv",
                                           "r/devices.csv", "r/index.html",  "r/arena.m",
                                           "r/arena.png",   "r/figure1.png", "c/index.html"};
    for (const auto& output : outputs) {
        const fs::path target = dir / "elsewhere" / output.filename();
        write_file(target, "not to be written\n");
        fs::remove(dir / output);
        fs::create_symlink(target, dir / output);
    }
    for (const auto& command : {std::vector<std::string>{"run", "line_counts", "--out", "r"},
                                {"compare", "r", "b", "--out", "c"}}) {
        const auto made = runner(command, dir.path());
        EXPECT_EQ(made.exitStatus, 0) << made.err;
    }
    for (const auto& output : outputs) {
        EXPECT_FALSE(fs::is_symlink(dir / output)) << output;
        EXPECT_GT(fs::file_size(dir / output), 100u) << output;
        EXPECT_EQ(read_file(dir / "elsewhere" / output.filename()), "not to be written\n")
            << output;
    }
}

// What a run killed before it moved its files into place left is removed by the next run
// there, and a run leaves no file of its own making but its outputs.
TEST(WholeOutputs, TheFolderOfAKilledRunGoesWithTheNextRun) {
    TempDir dir;
    fs::create_directories(dir / "r" / ".pucksim-work.Ab12Cd");
    write_file(dir / "r" / ".pucksim-work.Ab12Cd" / "trace.txt", "half a trace");
    const auto made = runner({"run", "line_counts", "--out", "r", "--no-png"}, dir.path());
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    for (const auto& [name, text] : contents(dir / "r")) {
        EXPECT_NE(name[0], '.') << name;
    }
}

// Its page is the run's own: a comparison written over it is refused, the page kept.
TEST(WholeOutputs, ComparingIntoTheDirectoryOfARunIsRefused) {
    TempDir dir;
    for (const auto& out : {"a", "b"}) {
        ASSERT_EQ(runner({"run", "line_counts", "--out", out, "--no-png"}, dir.path()).exitStatus,
                  0);
    }
    const auto page = read_file(dir / "a" / "index.html");
    for (const std::string& out : {std::string("a"), std::string("./a/"), (dir / "a").string()}) {
        SCOPED_TRACE(out);
        const auto refused = runner({"compare", "a", "b", "--out", out}, dir.path());
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(split_lines(refused.err).size(), 1u) << refused.err;
        EXPECT_NE(refused.err.find("the directory of the run 'a'"), std::string::npos)
            << refused.err;
        EXPECT_EQ(read_file(dir / "a" / "index.html"), page);
    }
}

// The lab's site is put together whole or not at all, as a run's files are, from modules
// that stand for the WebAssembly build's; and a page of another kind where its index.html
// goes is not replaced unasked.
TEST(WholeOutputs, TheLabsSiteIsWholeAndReplacesNoOtherPage) {
    TempDir dir;
    fs::create_directories(dir / "modules");
    for (const auto& name : {"page_data", "controller_library", "line_counts"}) {
        write_file(dir / "modules" / (std::string(name) + ".js"),
                   "var PucksimProgram;\nwasmBinaryFile=\"data:application/octet-stream;base64,"
                   "QUJD\";\n");
    }
    write_file(dir / "list.txt", "line_counts  worlds/line_counts.wbt  a straight run\n");
    const auto assemble = [&](std::size_t bytes) {
        return run_program(ProgramRun{
            "/usr/bin/prlimit",
            {"--fsize=" + std::to_string(bytes), "node",
             (source_dir() / "web" / "assemble.mjs").string(), "lab", (dir / "modules").string(),
             source_dir().string(), (dir / "list.txt").string()},
            dir.path(),
            {}});
    };
    const auto made = assemble(1 << 30);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const auto site = contents(dir / "lab");
    const auto code = contents(dir / "lab" / "code");
    const auto cut = assemble(20'000);
    EXPECT_EQ(cut.exitStatus, 1);
    EXPECT_TRUE(std::regex_match(
        cut.err, std::regex("pucksim: lab: cannot write 'lab/[^']+': file too large\n")))
        << cut.err;
    EXPECT_EQ(contents(dir / "lab"), site);
    EXPECT_EQ(contents(dir / "lab" / "code"), code);

    // Its code folder a link: refused, and nothing written where it points.
    fs::create_directories(dir / "elsewhere");
    fs::remove_all(dir / "lab" / "code");
    fs::create_directory_symlink(dir / "elsewhere", dir / "lab" / "code");
    const auto linked = assemble(1 << 30);
    EXPECT_EQ(linked.exitStatus, 1);
    EXPECT_EQ(linked.err,
              "pucksim: lab: cannot write 'lab/code': a link, which the site is not written "
              "through\n");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    fs::create_directories(dir / "mine");
    write_file(dir / "mine" / "index.html", "<title>my page</title>");
    const auto refused =
        run_program(ProgramRun{"/bin/bash",
                               {(source_dir() / "web" / "build.sh").string(), "--out", "mine"},
                               dir.path(),
                               {}});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("pucksim: lab: 'mine/index.html' is not a lab's page"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(dir / "mine" / "index.html"), "<title>my page</title>");
}

}  // namespace
