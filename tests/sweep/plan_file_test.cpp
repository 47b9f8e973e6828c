// A sweep.plan as its reader takes it: every value the writer gives, whatever bytes it
// holds, is read back as it was, and a line the writer would not give is named.
#include <gtest/gtest.h>

#include <string>

#include "common/command_errors.hpp"
#include "sweep/sweep_plan_file.hpp"

namespace {

using runner::PlanFile;

// Worlds pair a file with its digest, in that order, though a plan's line gives the digest first.
PlanFile sample() {
    PlanFile plan;
    plan.directory = "/tmp/sweeps";
    plan.build = "0.1 build fnv1a64:420e150c695fb284";
    plan.arguments = {"line_counts", "--seeds", "1..2"};
    plan.worlds = {{"worlds/line_counts.wbt", "fnv1a64:f79cdcdd66733e3e"}};
    plan.runs = 2;
    // Index and count differ, so a reader that took one for the other would not pass.
    plan.shard = {2, 3};
    return plan;
}

TEST(PlanFile, WhatTheWriterGivesIsReadBackAsItWas) {
    const struct {
        const char* what;
        void (*change)(PlanFile&);
    } cases[] = {
        {"a plan a sweep writes", [](PlanFile&) {}},
        {"line breaks and backslashes in every escaped value",
         [](PlanFile& p) {
             // The literal holds a backslash and the letter n, not a line break, and ends in a
             // backslash: unless backslashes are escaped too, the reader could take the pair for
             // an escaped break.
             p.directory = "/tmp/a\\nb\\";
             // Here the line feed and the carriage return are real; written raw, either could
             // split the argument's line.
             p.arguments.push_back("--vary\nPointLight.intensity=\r1\\");
             p.worlds[0].first = "a \\ b\n.wbt";
         }},
        // A digest edited by hand was written back raw, and read back as another.
        {"a digest with backslashes", [](PlanFile& p) { p.worlds[0].second = "fnv1a64:\\\\n\\"; }},
        {"a digest with a line break", [](PlanFile& p) { p.worlds[0].second = "a\nb"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's change does not reach the next.
        PlanFile plan = sample();
        c.change(plan);
        const PlanFile read = runner::read_plan_text(runner::plan_text(plan), "sweep.plan");
        EXPECT_EQ(read.directory, plan.directory);
        EXPECT_EQ(read.build, plan.build);
        EXPECT_EQ(read.arguments, plan.arguments);
        EXPECT_EQ(read.worlds, plan.worlds);
        EXPECT_EQ(read.runs, plan.runs);
        EXPECT_EQ(read.shard.index, plan.shard.index);
        EXPECT_EQ(read.shard.count, plan.shard.count);
        EXPECT_EQ(runner::plan_difference(read, plan, true), "");
    }
}

TEST(PlanFile, ALineTheWriterWouldNotGiveIsNamed) {
    const std::string head = "runner 0.1\nargument line_counts\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {head + "world fnv1a64:0\nruns 1\nshard 1/1\n",
         "sweep plan 'p', line 3: expected 'world DIGEST FILE'"},
        {head + "runs 01\nshard 1/1\n", "sweep plan 'p', line 3: not a count"},
        {head + "runs 99999999999999999999999\nshard 1/1\n", "sweep plan 'p', line 3: not a count"},
        {head + "runs 1\nshard 2/1\n", "sweep plan 'p', line 4: expected 'shard I/N'"},
        {head + "run 1\n", "sweep plan 'p', line 3: unexpected 'run'"},
        {head + "runs 1\n", "sweep plan 'p': incomplete; expected the plan a sweep writes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            runner::read_plan_text(c.text, "p");
            // Reached only if the text was accepted; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "read";
        } catch (const runner::RunnerError& error) {
            // The whole message is compared, so the plan's name and the line number must match as
            // well.
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
