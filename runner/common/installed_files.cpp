/*
 * Paths are worked out from where the running executable lies, not from the working directory:
 * bin_dir() follows the kernel's link to it, and the other functions build on that.
 */
#include "common/installed_files.hpp"

#include "common/runner_error.hpp"

namespace runner {

std::filesystem::path bin_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path controller_program(std::string_view controller) {
    const auto program = bin_dir() / controller;
    if (!std::filesystem::exists(program)) {
        throw RunnerError("no program '" + program.string() + "' (./pucksim build builds it)");
    }
    return program;
}

std::filesystem::path data_dir() {
    return bin_dir().parent_path() / "share" / "pucksim";
}

std::filesystem::path user_command() {
    const auto worlds = data_dir() / "worlds";
    std::error_code error;
    if (std::filesystem::is_symlink(worlds, error)) {
        // A failed canonical() gives an empty path, which would leave script as a relative
        // pucksim, so error is tested first.
        const auto script = std::filesystem::canonical(worlds, error).parent_path() / "pucksim";
        if (!error && std::filesystem::is_regular_file(script, error)) {
            return script;
        }
    }
    return bin_dir() / "pucksim-runner";
}

}  // namespace runner
