// Any text as a sweep's sweep.plan and as its sweep.journal: read as a merge and a resume
// read them and, where the reader takes it, made into the plan its options make, in the
// directory it names, and each row of the journal checked against that plan, as a resume
// checks the rows it keeps. Nothing runs. A text refused is a RunnerError (a UsageError is
// one); any other exception, a crash, a hang or memory without bound is a finding. A plan
// read is written back by plan_text as the same plan.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/sweep_options.hpp"
#include "common/command_errors.hpp"
#include "sweep/sweep_journal.hpp"
#include "sweep/sweep_plan_file.hpp"
#include "sweep/sweep_rows.hpp"

namespace {

void require(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

bool same(const runner::PlanFile& a, const runner::PlanFile& b) {
    return a.directory == b.directory && a.build == b.build && a.arguments == b.arguments &&
           a.worlds == b.worlds && a.runs == b.runs && a.shard.index == b.shard.index &&
           a.shard.count == b.shard.count;
}

// What the reader takes, its writer gives back unchanged.
void check_round_trip(const runner::PlanFile& read) {
    const std::string text = runner::plan_text(read);
    std::optional<runner::PlanFile> again;
    try {
        again = runner::read_plan_text(text, "again");
    } catch (const runner::RunnerError&) {
    }
    require(again && same(*again, read));
    require(runner::plan_difference(read, *again, true).empty());
}

void make_plan(const runner::PlanFile& read, const runner::JournalContents* journal) {
    try {
        const runner::SweepPlan plan =
            runner::plan_made_by(read, "sweep.plan", runner::request_of_arguments);
        require(plan.size() > 0);
        if (journal != nullptr) {
            for (const auto& record : journal->rows) {
                require(runner::checked_row(plan, record, "journal").run < plan.size());
            }
        }
    } catch (const runner::RunnerError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<runner::JournalContents> journal;
    try {
        journal = runner::read_journal_text(text, "sweep.journal");
    } catch (const runner::RunnerError&) {
    }
    std::optional<runner::PlanFile> plan;
    try {
        plan = runner::read_plan_text(text, "sweep.plan");
    } catch (const runner::RunnerError&) {
    }
    if (journal) {
        require(journal->whole <= text.size());
        check_round_trip(journal->plan);
        make_plan(journal->plan, &*journal);
    }
    if (plan) {
        check_round_trip(*plan);
        make_plan(*plan, nullptr);
    }
    return 0;
}
