// What the run page and the sweep page are written with: their files in data_dir() (the
// template, style and script of each, and the chart library), their data made safe
// inside a script element, and the template's marks filled in.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/output_files.hpp"

namespace runner {

// A page file of share/pucksim (page.html, sweep.js, ...); throws RunnerError naming the
// path when it is missing.
std::string page_file(const std::string& name);

struct ChartLibrary {
    std::string script;
    std::string style;
};

// The chart library as the setup step installed it; throws RunnerError when it is missing.
ChartLibrary chart_library();

// `data` as JSON text that may stand inside a <script> element: every "<" is written
// "\u003c", so no "</script>" or "<!--" in a name can end or upset the element.
std::string script_json(const nlohmann::json& data);

// `text` as it may stand in HTML text or an attribute value.
std::string html_text(std::string_view text);

// A mark of a template and what it stands for: "/*NAME*/" in a style or script element,
// "<!--NAME-->" in the HTML.
using Mark = std::pair<std::string_view, std::string_view>;

// `page` with each mark, wherever it stands, replaced by its text in one pass, so that
// what is put in is never searched for marks. Throws RunnerError naming a mark that
// `page` (from the file `templateName`) lacks: a template of another version.
std::string fill_marks(std::string_view page, const std::vector<Mark>& marks,
                       const std::string& templateName);

// A mark whose text is written piece by piece: for a page too large to be held whole.
struct WrittenMark {
    std::string_view mark;
    std::function<void(const Put&)> write;
};

// As fill_marks, the page going out through `put`.
void put_marks(std::string_view page, const std::vector<WrittenMark>& marks,
               const std::string& templateName, const Put& put);

// Writes the page `file` from the template NAME.html, with the chart library, `styles`
// and `scripts` in their order, `data` (its "title" the page's) and `bulk`
// (base64, or empty) inside. Throws RunnerError when a file is missing or `file` cannot
// be written.
void write_page_file(const std::filesystem::path& file, const std::string& name,
                     const std::vector<std::string>& styles,
                     const std::vector<std::string>& scripts, const nlohmann::json& data,
                     const std::string& bulk);

}  // namespace runner
