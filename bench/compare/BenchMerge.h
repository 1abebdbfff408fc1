// The merge benchmark of tarvo_bench_compare: 10,000 one-sided files and
// one 1 GiB file copied to the other side by the merge sheet, beside
// `cp -a` (and `rsync -a` shown).
#pragma once

#include <string>

namespace tarvo::bench {

// `--merge-child WORK RESULT`: our merge of WORK/A into WORK/B; the run's
// seconds and peak memory before and after it go to RESULT.
int MergeChildMain(const std::string& work, const std::string& resultFile);
// The whole benchmark; self is this program, for the child runs.
int MergeMain(const std::string& self, const std::string& work, int rounds);

} // namespace tarvo::bench
