#include "common/own_controllers.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/child_process.hpp"
#include "common/command_errors.hpp"
#include "common/content_digest.hpp"
#include "common/installed_files.hpp"
#include "common/load_world.hpp"
#include "common/option_values.hpp"
#include "common/runner_error.hpp"
#include "common/text.hpp"
#include "pucksim/input_error.hpp"
#include "pucksim/world.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// What a build of ours with the sanitizers needs of a controller built or run beside it.
#ifdef PUCKSIM_OWN_FLAGS
constexpr const char* ownFlags = PUCKSIM_OWN_FLAGS;
constexpr const char* ownPreload = PUCKSIM_OWN_PRELOAD;
#else
constexpr const char* ownFlags = "";
constexpr const char* ownPreload = "";
#endif

// The controllers resolved in this process: they live as long as it does, as the table's
// rows do.
struct Own {
    std::string name;
    std::string world;
    OwnProgram program;
    Experiment experiment;
};

std::deque<Own>& resolved() {
    static auto* all = new std::deque<Own>;
    return *all;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_c(const fs::path& p) {
    return p.extension() == ".c";
}

bool is_cpp(const fs::path& p) {
    const auto e = p.extension();
    return e == ".cpp" || e == ".cc" || e == ".cxx" || e == ".C";
}

// The headers a controller is compiled against: an install's include/, else the sources'
// platform/include, which a build tree's share/pucksim links into.
fs::path include_dir() {
    const fs::path installed = data_dir().parent_path().parent_path() / "include";
    if (fs::exists(installed / "webots" / "robot.h")) {
        return installed;
    }
    std::error_code error;
    const fs::path sources = fs::canonical(data_dir() / "worlds", error).parent_path();
    if (!error && fs::exists(sources / "platform" / "include" / "webots" / "robot.h")) {
        return sources / "platform" / "include";
    }
    throw RunnerError("no controller headers (webots/robot.h) beside " + data_dir().string());
}

fs::path library_dir() {
    return bin_dir().parent_path() / "lib";
}

// The sources of a controller folder in the order of their names, and its headers, which
// a change to must rebuild it too.
struct Sources {
    std::vector<fs::path> compiled;
    std::vector<fs::path> headers;
};

Sources sources_of(const fs::path& folder) {
    Sources s;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path& p = entry.path();
        if (!entry.is_regular_file()) {
            continue;
        }
        if (is_c(p) || is_cpp(p)) {
            s.compiled.push_back(p);
        } else if (p.extension() == ".h" || p.extension() == ".hpp") {
            s.headers.push_back(p);
        }
    }
    std::sort(s.compiled.begin(), s.compiled.end());
    std::sort(s.headers.begin(), s.headers.end());
    return s;
}

// A program of the PATH, as a shell finds it; the name itself when none is found, so the
// message says what was looked for.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto end = dirs.find(':');
        const fs::path candidate = fs::path(dirs.substr(0, end)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        dirs = end == std::string_view::npos ? "" : dirs.substr(end + 1);
    }
    return name;
}

// Debian's python3, which the controller package is made for; else the PATH's.
std::string python() {
    return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : on_path("python3");
}

// Compiles and links, each step shown as the compiler says it; the program's path.
void compile(const std::vector<std::vector<std::string>>& steps, const std::string& name) {
    for (const auto& argv : steps) {
        Child child;
        child.argv = argv;
        child.argv[0] = on_path(argv[0]);
        child.err = Stream::capture;
        const Finished done = run_child(child);
        if (done.exitStatus != 0) {
            std::string words = done.out + done.err;
            while (!words.empty() && words.back() == '\n') {
                words.pop_back();
            }
            throw RunnerError("the controller " + name + " did not build:\n" + words);
        }
    }
}

// The program of a C or C++ controller: built into the cache, under a name made of what it
// is built from, so an unchanged controller is never built again.
fs::path built_program(const fs::path& folder, const std::string& name,
                       const std::function<void(const std::string&)>& say) {
    const Sources sources = sources_of(folder);
    const bool cpp = std::any_of(sources.compiled.begin(), sources.compiled.end(), is_cpp);
    const fs::path include = include_dir();
    const fs::path lib = library_dir();
    std::vector<std::string> flags{"-O2", "-I" + include.string(), "-I" + folder.string()};
    if (*ownFlags != '\0') {
        flags.push_back(ownFlags);
    }
    std::string key = include.string() + "\n" + lib.string() + "\n" + (cpp ? "c++" : "c") + "\n" +
                      ownFlags + "\n";
    for (const auto& group : {sources.compiled, sources.headers}) {
        for (const auto& p : group) {
            const std::string bytes = read_bytes(p);
            key += p.filename().string() + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
        }
    }
    // A library built again may lay out what a controller links differently.
    std::error_code error;
    key += std::to_string(static_cast<long long>(
        fs::last_write_time(lib / "libController.so", error).time_since_epoch().count()));
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(fnv1a64(key)));
    const fs::path home = controller_cache() / (name + "-" + digest);
    const fs::path program = home / name;
    if (fs::exists(program)) {
        return program;
    }
    if (say) {
        say("building the controller " + name);
    }
    // Built beside its final place and moved there whole, so that two runs building it at
    // once each find a whole program.
    const fs::path work = home.string() + ".building-" + std::to_string(::getpid());
    fs::remove_all(work);
    fs::create_directories(work);
    std::vector<std::vector<std::string>> steps;
    std::vector<std::string> objects;
    for (std::size_t i = 0; i < sources.compiled.size(); ++i) {
        const fs::path& source = sources.compiled[i];
        const std::string object = (work / (std::to_string(i) + ".o")).string();
        std::vector<std::string> argv{is_cpp(source) ? "c++" : "cc"};
        argv.push_back(is_cpp(source) ? "-std=c++17" : "-std=gnu11");
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.insert(argv.end(), {"-c", source.string(), "-o", object});
        steps.push_back(argv);
        objects.push_back(object);
    }
    std::vector<std::string> link{cpp ? "c++" : "cc"};
    link.insert(link.end(), objects.begin(), objects.end());
    link.insert(link.end(), {"-o", (work / name).string(), "-L" + lib.string(), "-lController",
                             "-Wl,-rpath," + lib.string(), "-lm"});
    if (*ownFlags != '\0') {
        link.push_back(ownFlags);
    }
    steps.push_back(link);
    try {
        compile(steps, name);
    } catch (...) {
        fs::remove_all(work);
        throw;
    }
    fs::create_directories(home);
    fs::rename(work / name, program);
    fs::remove_all(work);
    return program;
}

// The program that runs a controller folder: its C or C++ sources built, its script, or a
// program already there.
OwnProgram program_in(const fs::path& folder, const std::string& name,
                      const std::function<void(const std::string&)>& say) {
    OwnProgram p;
    p.environment["PUCKSIM_CONTROLLER"] = name;
    if (fs::exists(folder / (name + ".c")) || fs::exists(folder / (name + ".cpp"))) {
        p.argv = {built_program(folder, name, say).string()};
    } else if (fs::exists(folder / (name + ".py"))) {
        p.argv = {python(), (folder / (name + ".py")).string()};
        p.environment["PYTHONPATH"] = (data_dir() / "python").string();
        p.environment["PUCKSIM_CONTROLLER_LIBRARY"] = (library_dir() / "libController.so").string();
        if (*ownPreload != '\0') {
            p.environment["LD_PRELOAD"] = ownPreload;
            p.environment["ASAN_OPTIONS"] = "detect_leaks=0";
        }
    } else if (::access((folder / name).c_str(), X_OK) == 0 && fs::is_regular_file(folder / name)) {
        p.argv = {(folder / name).string()};
    } else {
        throw RunnerError("no controller " + name + " in " + folder.string() + " (looked for " +
                          name + ".c, " + name + ".cpp, " + name + ".py and a program " + name +
                          ")");
    }
    return p;
}

const Experiment& remember(std::string name, const fs::path& world, OwnProgram program) {
    Own& own = resolved().emplace_back();
    own.name = std::move(name);
    own.world = world.string();
    own.program = std::move(program);
    own.experiment = Experiment{.controller = own.name,
                                .world = own.world,
                                .log = "",
                                .kind = ExperimentKind::own,
                                .shows = "a controller of one's own",
                                .sweepMeasure = "distance_m",
                                .own = &own.program};
    return own.experiment;
}

// A controller given by its path: a source or script, or its folder.
const Experiment& own_at(const fs::path& given, const fs::path& world,
                         const std::function<void(const std::string&)>& say) {
    fs::path path = fs::absolute(given).lexically_normal();
    if (!path.has_filename()) {
        path = path.parent_path();  // a folder given with its trailing slash
    }
    if (fs::is_directory(path)) {
        const std::string name = path.filename().string();
        OwnProgram program = program_in(path, name, say);
        program.given = given.string();
        return remember(name, world, std::move(program));
    }
    if (!fs::exists(path)) {
        throw RunnerError("no controller " + given.string() + ": no such file or folder");
    }
    const std::string name = path.stem().string();
    const auto ext = path.extension();
    if (ext != ".c" && ext != ".cpp" && ext != ".py") {
        throw UsageError("controller " + excerpt(given.string()) +
                         ": expected a .c, .cpp or .py file, or a controller's folder");
    }
    // A file stands for its folder's controller of its name, with that folder's sources.
    OwnProgram program = program_in(path.parent_path(), name, say);
    if (ext == ".py") {
        program.argv.back() = path.string();
    }
    program.given = given.string();
    return remember(name, world, std::move(program));
}

bool looks_like_path(std::string_view given) {
    return given.find('/') != std::string_view::npos || given.ends_with(".c") ||
           given.ends_with(".cpp") || given.ends_with(".py") || fs::is_directory(fs::path(given));
}

}  // namespace

fs::path controller_cache() {
    if (const char* cache = std::getenv("PUCKSIM_CACHE"); cache != nullptr && *cache != '\0') {
        return fs::path(cache) / "controllers";
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0') {
        return fs::path(xdg) / "pucksim" / "controllers";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".cache" / "pucksim" / "controllers";
    }
    return fs::temp_directory_path() / "pucksim-cache" / "controllers";
}

std::string controller_named_in(const fs::path& world) {
    const auto description = load_world(world);
    try {
        if (description.robots.empty()) {
            return "";
        }
        return pucksim::choose_robot(description, std::nullopt, "").controller;
    } catch (const pucksim::InputError& error) {
        throw RunnerError(error.what());
    }
}

const Experiment& controller_of_robot(const std::string& name, const fs::path& world,
                                      const std::function<void(const std::string&)>& say) {
    if (name.empty() || name == "<none>" || name == "<extern>" || name == "<generic>") {
        throw RunnerError(
            "the robot of " + world.string() + " names no controller to run (" +
            (name.empty() ? std::string("no controller field") : "controller \"" + name + "\"") +
            "); name one on the command line");
    }
    if (const Experiment* e = find_experiment(name)) {
        return *e;
    }
    // The simulator's layout: PROJECT/worlds/W.wbt and PROJECT/controllers/NAME/.
    const fs::path project = fs::absolute(world).parent_path().parent_path();
    const fs::path folder = project / "controllers" / name;
    if (!fs::is_directory(folder)) {
        throw RunnerError("the robot of " + world.string() + " names the controller \"" + name +
                          "\", which is neither an experiment nor a folder " + folder.string());
    }
    OwnProgram program = program_in(folder, name, say);
    program.given = "";
    return remember(name, fs::absolute(world), std::move(program));
}

const Experiment& resolve_controller(std::string_view given, const std::optional<fs::path>& world,
                                     const std::function<void(const std::string&)>& say) {
    if (given.empty()) {
        if (!world) {
            throw UsageError(controller_needed("run") +
                             ", a controller of your own with --world, or --all");
        }
        return controller_of_robot(controller_named_in(*world), *world, say);
    }
    if (const Experiment* e = find_experiment(given)) {
        return *e;
    }
    if (!looks_like_path(given)) {
        return controller_named(given);  // says what it expected
    }
    if (!world) {
        throw UsageError("controller " + excerpt(given) +
                         ": a controller of your own needs the world to run in (--world FILE)");
    }
    return own_at(fs::path(given), fs::absolute(*world), say);
}

}  // namespace runner
