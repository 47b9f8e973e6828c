// What the sweep tests share: the runner started in a directory, results.csv read back
// by column, and a directory's files taken down to compare with later.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace sweep_testing {

namespace fs = std::filesystem;
using namespace testing_support;

using testing_support::runner;

inline std::vector<std::string> split(const std::string& line, char separator = ',') {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == separator) {
        fields.emplace_back();
    }
    return fields;
}

// results.csv as rows of named fields (no field of these tests is quoted).
inline std::vector<std::map<std::string, std::string>> read_results(const fs::path& path) {
    const auto lines = split_lines(read_file(path));
    std::vector<std::map<std::string, std::string>> rows;
    const auto header = split(lines.at(0));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split(lines[i]);
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) {
            row[header[k]] = fields[k];
        }
        rows.push_back(row);
    }
    return rows;
}

// The commands the page gives, one per run, from its data.
inline std::vector<std::string> page_commands(const fs::path& page) {
    const std::string text = read_file(page);
    const auto begin = text.find("\"commands\":[");
    std::vector<std::string> commands;
    std::string current;
    bool inString = false;
    for (std::size_t i = text.find('[', begin) + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString && c == ']') {
            break;
        }
        if (!inString) {
            inString = c == '"';
        } else if (c == '\\') {
            current += text[++i];
        } else if (c == '"') {
            commands.push_back(current);
            current.clear();
            inString = false;
        } else {
            current += c;
        }
    }
    return commands;
}

// Every file under `root` with its bytes, and every directory.
inline std::map<fs::path, std::string> snapshot(const fs::path& root) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        files[fs::relative(entry.path(), root)] =
            entry.is_regular_file() ? read_file(entry.path()) : std::string("(directory)");
    }
    return files;
}

// The words of `arguments` with `more` after them.
inline std::vector<std::string> with(std::vector<std::string> arguments,
                                     const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

inline std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        line += (line.empty() ? "" : " ") + word;
    }
    return line;
}

// The sweep `sweep` run in two shards (p1, p2) and merged (merged) in `dir` gives the files
// of the whole sweep in `dir / whole`, byte for byte.
inline void expect_shards_merge_into(const std::vector<std::string>& sweep, const fs::path& dir,
                                     const std::string& whole) {
    for (const char* shard : {"1", "2"}) {
        const auto part = runner(
            with(sweep, {"--shard", std::string(shard) + "/2", "--out", std::string("p") + shard}),
            dir);
        ASSERT_EQ(part.exitStatus, 0) << part.err;
    }
    const auto merged = runner({"sweep", "merge", "p1", "p2", "--out", "merged"}, dir);
    ASSERT_EQ(merged.exitStatus, 0) << merged.err;
    EXPECT_EQ(read_file(dir / "merged" / "results.csv"), read_file(dir / whole / "results.csv"));
    EXPECT_EQ(read_file(dir / "merged" / "sweep.html"), read_file(dir / whole / "sweep.html"));
}

}  // namespace sweep_testing
