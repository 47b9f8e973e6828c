// `pucksim compare DIR DIR... [--out DIR]`: the page of several runs side by side.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/command_errors.hpp"
#include "common/directory_lock.hpp"
#include "common/output_files.hpp"
#include "common/run_files.hpp"
#include "page/compare_page.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// Checks a request to compare runs in full before it writes anything, then makes one page from
// them. Parsing fills the struct, and the callback passes it to the function below, whose result
// goes to finish. Unusable arguments leave as UsageError before the output directory is made or
// locked.
struct CompareCommand {
    std::vector<std::string> directories;
    std::string out = "compare";
};

int compare(const CompareCommand& c) {
    if (c.directories.size() < 2) {
        throw UsageError("compare needs two runs or more: pucksim compare DIR DIR... [--out DIR]");
    }
    std::vector<fs::path> runs(c.directories.begin(), c.directories.end());
    for (const auto& dir : runs) {
        // One test catches both a path that is no directory and a directory without a track; the
        // message asks is_directory again to tell them apart.
        if (!fs::is_directory(dir) || !fs::is_regular_file(dir / runFile::track)) {
            throw UsageError("compare: '" + dir.string() +
                             (fs::is_directory(dir)
                                  ? "' holds no track.csv: not the directory of a run"
                                  : "' is not a directory"));
        }
    }
    const fs::path out = fs::absolute(c.out);
    if (fs::exists(out) && !fs::is_directory(out)) {
        throw UsageError("--out '" + c.out + "': not a directory");
    }
    // Its index.html is the run's own page.
    for (const auto& dir : runs) {
        // equivalent compares what the paths lead to, not their spelling, so runs/a and
        // runs/../runs/a match. It fails on a missing path, hence exists first.
        if (fs::exists(out) && fs::equivalent(out, dir)) {
            throw UsageError("--out '" + c.out + "': the directory of the run '" + dir.string() +
                             "', whose page the comparison would replace");
        }
    }
    MadeDirectory made(out);
    const DirectoryLock lock(out);
    write_compare_page(out / "index.html", runs);
    // Reached only when the page was written without a throw. On either way out, lock is destroyed
    // before made, the reverse of their construction.
    made.keep();
    std::printf("open %s in a browser to see the runs side by side\n",
                (fs::path(c.out) / "index.html").c_str());
    return 0;
}

}  // namespace

void setup_compare(CLI::App& app) {
    auto command = std::make_shared<CompareCommand>();
    auto* sub = app.add_subcommand("compare", "the page of several runs side by side");
    sub->add_option("directories", command->directories, "the runs' directories")
        ->type_name("DIR DIR...");
    sub->add_option("--out", command->out, "where the page goes (default compare/)")
        ->type_name("DIR")
        ->check(nameGiven);
    sub->callback([command] { finish(compare(*command)); });
}

}  // namespace runner
