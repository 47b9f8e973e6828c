// Commands as a user types them: the words quoted for a POSIX shell, and the program that
// starts the runner here. The commands that repeat a run or a sweep are made of these.
#pragma once

#include <string>
#include <vector>

namespace runner {

// `text` for a POSIX shell, quoted only when it must be.
std::string shell_word(const std::string& text);
// The words joined by spaces, each quoted as it must be.
std::string shell_words(const std::vector<std::string>& words);
// How a user here starts the runner: the ./pucksim script, relative where it can be.
std::string user_program();

}  // namespace runner
