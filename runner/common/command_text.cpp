#include "common/command_text.hpp"

#include <filesystem>

#include "common/installed_files.hpp"

namespace runner {

std::string shell_word(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789_-.,/=:+@%") == std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string shell_words(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        line += (line.empty() ? "" : " ") + shell_word(word);
    }
    return line;
}

std::string user_program() {
    const std::filesystem::path command = user_command();
    const std::string relative = std::filesystem::relative(command).string();
    // From within the checkout (or just below it) a short path; from elsewhere the whole
    // one, which reads better than a climb of ../../ and works from any directory.
    if (relative.empty() || relative.starts_with("../..")) {
        return command.string();
    }
    return relative.starts_with("..") ? relative : "./" + relative;
}

}  // namespace runner
