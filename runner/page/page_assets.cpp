/*
 * Reads the page's pieces from the data directory, escapes what goes inside them, and fills a
 * template's marks with them. write_page_file gathers the chart library, template, styles and
 * scripts as strings, then has fill_marks build the whole page in memory before it is written out.
 * fill_marks is a thin layer over put_marks, which does the search and hands the page on piece by
 * piece. A missing piece or mark throws before the output file is touched.
 */
#include "page/page_assets.hpp"

#include <fstream>
#include <sstream>

#include "common/installed_files.hpp"
#include "common/runner_error.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

std::string read_asset(const std::string& name, const std::string& what,
                       const std::string& remedy) {
    // Opened in binary, so the bytes go into the page as they are installed, line ends included.
    // The remedy is put in the message because a missing file means a step of the build or setup
    // was left out.
    const fs::path path = data_dir() / name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw RunnerError("cannot write the page: no " + what + " at '" + path.string() + "' (" +
                          remedy + ")");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string page_file(const std::string& name) {
    return read_asset(name, "page file", "the build links it there, an install copies it");
}

ChartLibrary chart_library() {
    const std::string remedy = "./pucksim setup installs it";
    // The order is that of ChartLibrary's fields, script before style; both are strings, so a swap
    // would compile.
    return {read_asset("uplot/uPlot.iife.min.js", "chart library", remedy),
            read_asset("uplot/uPlot.min.css", "chart library", remedy)};
}

std::string script_json(const nlohmann::json& data) {
    // A byte that is not UTF-8 (a file name, say) is shown as U+FFFD, not refused.
    const std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        // "<" stands only inside a JSON string, where the escape reads back the same.
        if (c == '<') {
            // Each "<" grows from one byte to six, so the reserve above is a lower bound and the
            // string may still grow.
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so an ampersand put in by an escape is not escaped again: "<"
    // becomes "&lt;", not "&amp;lt;".
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void put_marks(std::string_view page, const std::vector<WrittenMark>& marks,
               const std::string& templateName, const Put& put) {
    constexpr auto none = std::string_view::npos;
    // next[k] is where mark k stands next in the template, or none. All are looked up before the
    // first put, so a template that lacks a mark throws with nothing yet written.
    std::vector<std::size_t> next;
    for (const auto& mark : marks) {
        next.push_back(page.find(mark.mark));
        if (next.back() == none) {
            throw RunnerError("cannot write the page: the template '" +
                              (data_dir() / templateName).string() + "' has no mark " +
                              std::string(mark.mark) + " (it is of another version of the runner)");
        }
    }
    // Everything before `at` has gone out already, as template text or as a mark replaced.
    std::size_t at = 0;
    for (;;) {
        // The mark standing earliest goes next, whatever its place in the list; marks.size() means
        // that none is left. In "aXbYc" with marks Y and X, X at 1 is written before Y at 3.
        std::size_t first = marks.size();
        for (std::size_t k = 0; k < marks.size(); ++k) {
            if (next[k] != none && (first == marks.size() || next[k] < next[first])) {
                first = k;
            }
        }
        if (first == marks.size()) {
            break;
        }
        put(page.substr(at, next[first] - at));
        marks[first].write(put);
        at = next[first] + marks[first].mark.size();
        // Marks that `at` has passed are looked up again, so a repeated mark is replaced each
        // time. The search is in the template, not in what was put in.
        for (std::size_t k = 0; k < marks.size(); ++k) {
            if (next[k] != none && next[k] < at) {
                next[k] = page.find(marks[k].mark, at);
            }
        }
    }
    put(page.substr(at));
}

std::string fill_marks(std::string_view page, const std::vector<Mark>& marks,
                       const std::string& templateName) {
    std::vector<WrittenMark> written;
    for (const auto& mark : marks) {
        // The lambda holds a view, not a copy, so the texts behind `marks` must live until
        // put_marks returns.
        written.push_back({mark.first, [text = mark.second](const Put& put) { put(text); }});
    }
    std::string out;
    put_marks(page, written, templateName, [&](std::string_view piece) { out += piece; });
    return out;
}

void write_page_file(const fs::path& file, const std::string& name,
                     const std::vector<std::string>& styles,
                     const std::vector<std::string>& scripts, const nlohmann::json& data,
                     const std::string& bulk) {
    const ChartLibrary chart = chart_library();
    const std::string html = page_file(name + ".html");
    std::string style;
    for (const auto& s : styles) {
        style += page_file(s) + "\n";
    }
    std::string script;
    for (const auto& s : scripts) {
        script += page_file(s) + "\n";
    }
    const std::string dataText = script_json(data);
    // `data` must be an object with a string under "title". The title stands in HTML, so it is
    // escaped by html_text, while the same text inside the data goes through script_json.
    const std::string title = html_text(data["title"].get<std::string>());
    const std::string page = fill_marks(html,
                                        {{"/*CHART-STYLE*/", chart.style},
                                         {"/*PAGE-STYLE*/", style},
                                         {"/*CHART-SCRIPT*/", chart.script},
                                         {"/*PAGE-DATA*/", dataText},
                                         {"/*PAGE-BULK*/", bulk},
                                         {"/*PAGE-SCRIPT*/", script},
                                         {"<!--TITLE-->", title}},
                                        name + ".html");
    write_whole({{file, page}});
}

}  // namespace runner
