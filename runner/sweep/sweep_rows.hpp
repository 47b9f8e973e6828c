// The rows of results.csv: one per run, made once as it ends, kept in a journal, joined
// from the shards; and the check that a row read back (from a shard or a journal) is the
// row of the plan's run it says it is, field by field, as the sweep would have written it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/sweep_plan.hpp"

namespace runner {

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& text);

// The last column, digest, is "K:D": the K points of the run's kept track and D, 16
// hexadecimal digits of the FNV-1a of the row before it and those points' rows, so that a
// measure, a status or a track changed after the sweep wrote them is seen. It tells an edit,
// not a forgery: anyone may compute it again.
std::string csv_header(const SweepPlan& plan);
// The row of robot `member` of the run (0 where it runs alone); only the robot swept keeps
// its track.
std::string csv_row(const SweepPlan& plan, const PlannedRun& run, std::size_t member,
                    const std::string& status, const std::vector<std::optional<double>>& values,
                    std::string_view trackRows = {});
// The digest of `row` (its fields before the digest, no line break) and `trackRows`.
std::string row_digest(std::string_view row, std::string_view trackRows);
// The row with its line break but without its digest: what the page shows.
std::string without_digest(std::string_view row);

// The three numbers PUCKSIM_START takes for this run's start.
std::string start_text(const Start& start);

// One record of a CSV text: its bytes (line break included), its fields, and the line it
// begins on.
struct CsvRecord {
    std::string text;
    std::vector<std::string> fields;
    int line = 0;
};

// The whole records of `text`, from its line `firstLine`; `whole` is the length of the
// part they make up: a last record without its line break (cut short as it was written)
// is left out.
std::vector<CsvRecord> csv_records(std::string_view text, int firstLine, std::size_t& whole);

// The run that `record` is the row of. Throws RunnerError "WHERE, line N: ..." when it
// is not a row this sweep writes for that run: a run number not written as the sweep
// writes it, inputs (world, seed, start, varied fields) other than the plan's run has, a
// status or measure the sweep does not write.
// A run's rows come together, a row per robot in the world's order.
struct RowOf {
    std::size_t run;
    std::size_t member;
    bool last;  // of the run's rows
};
RowOf checked_row(const SweepPlan& plan, const CsvRecord& record, const std::string& where);

// Each run's rows one after the other, its robots in the world's order, as the sweep writes
// them: begins() is true for a run's first row; finish() refuses a run left without its
// last robots' rows. RunnerError "WHERE, line N: ...".
class RowOrder {
  public:
    bool begins(const RowOf& row, const CsvRecord& record, const std::string& where);
    void finish(const std::string& where, int line) const;

  private:
    std::optional<RowOf> previous_;
};

// The kept track the digest of the row is of: the run's, for the robot swept; none for
// the others.
std::string_view track_of_row(const SweepPlan& plan, const RowOf& row, std::string_view track);

// Why the digest of a checked row is not that of its row and `trackRows`, its run's kept
// track in `tracksWhere` (a file as messages name it): "run 4: ..."; empty where it is.
std::string digest_problem(const CsvRecord& record, std::string_view trackRows,
                           const std::string& tracksWhere);

// The row's status: "ok" for a run that ended well.
std::string row_status(const SweepPlan& plan, const CsvRecord& record);

}  // namespace runner
