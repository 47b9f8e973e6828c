// A sweep's workers: its runs on as many threads as jobs, each in a scratch directory of its
// own, each row and kept track written to the journals as its run ends; the journal's flow
// around them (what is kept, resumed and written out) is sweep.cpp's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sweep/row_store.hpp"
#include "sweep/sweep_journal.hpp"
#include "sweep/sweep_plan.hpp"
#include "sweep/sweep_signals.hpp"

namespace runner {

// The rows of the shard's runs so far and their kept tracks, where they lie in the
// journals, and how those that did not end well ended.
struct Rows {
    explicit Rows(std::size_t runs) : store(runs), tracks(runs) {}
    RowStore store;
    std::size_t journal = 0;  // the journal's number in the store
    RowStore tracks;
    std::size_t trackJournal = 0;
    std::optional<std::size_t> tracksWhole;  // of sweep.tracks, where it is gone on with
    std::map<std::size_t, std::string> failures;
};

// What became of the runs started here.
struct Ran {
    std::size_t kept = 0;
    double wall = 0;
    int stopSignal = 0;
    std::string fatal;
};

// The runs of `todo` on `jobs` workers, each row kept in `rows` and the journal as its
// run ends, until all have run or a stop signal or a fatal error comes.
Ran run_all(const SweepPlan& plan, const std::filesystem::path& base,
            const std::vector<std::size_t>& todo, std::size_t jobs, Journal& journal,
            Journal& trackJournal, Rows& rows, const SweepSignals& signals, std::size_t already);

}  // namespace runner
