// `pucksim sweep`: one experiment over many starting poses, seeds and worlds, every run
// headless and in parallel, its outcome measured into one CSV and one page; sliced into
// shards for a cluster, and the shards merged again.
#pragma once

namespace runner {

// argv[0] is "sweep"; returns the exit status.
int sweep_main(int argc, char** argv);

}  // namespace runner
