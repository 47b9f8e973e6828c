// A long run's page data packed small: its bulk (the log's columns, the track, the times,
// the trace) taken out of the page's JSON into gzip, written in base64, which the page
// unpacks with the browser's DecompressionStream. Nothing is rounded: a column of whole
// thousandths or millionths goes as the differences of those whole numbers, which read
// back to the very doubles, and a trace line as the text between its numbers and each
// number, or the log's column it is the value of.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// About how many bytes `value` takes as JSON text, without writing it.
std::size_t json_size(const nlohmann::json& value);

// `values` as {"fixed": d, "deltas": [...]} when each is a whole number of 10^-d (d up to
// 9) that reads back to it exactly, or null; else as they are. Nulls are listed as
// "nulls": [first, count, first, count, ...], their deltas 0.
nlohmann::json pack_numbers(const nlohmann::json& values);

// The step lines of a trace as {"count", "templates", "template", "slots"}: each line the
// template of the text between its numbers, each number of a template either its texts
// line by line or, where on every line of that template it is the value that `columns`
// (name -> values by row, row k for line k) hold for that line as toFixed writes it, that
// column and its decimals.
nlohmann::json pack_trace(const std::vector<std::string>& steps, const nlohmann::json& columns);

struct PackedData {
    nlohmann::json data;  // with "packed": the pointers moved into the bulk, when it is not empty
    std::string bulk;     // base64 of the gzip of {pointer: value}; empty: nothing packed
};

// Moves the values at `pointers` (JSON pointers; those `data` lacks are passed over) into
// the bulk, their number arrays packed.
PackedData pack_bulk(nlohmann::json data, const std::vector<std::string>& pointers);

// `bytes` as gzip; throws RunnerError when zlib fails.
std::string gzip(std::string_view bytes);
std::string base64(std::string_view bytes);
// A PNG file of `width` by `height` pixels, `rgba` 4 bytes a pixel row by row from the top;
// throws RunnerError when the sizes disagree or zlib fails.
std::string png(const std::vector<unsigned char>& rgba, int width, int height);

}  // namespace runner
