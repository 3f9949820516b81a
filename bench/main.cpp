// Runs every benchmark, then prints and writes the ratio of each subject to
// its floor, both medians of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/comparison.h"

namespace qvzbench {

// A local static is built on the first call. The benchmark files add their pairs during static
// initialisation, when a global vector in this file might not exist yet.
std::vector<Comparison>& Comparisons() {
  static std::vector<Comparison> list;
  return list;
}

namespace {

class MedianCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With several repetitions the library adds a median to the runs, and only that is kept. A
      // single repetition has no aggregates, so its one time stands in for the median.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        // Dividing by the unit's multiplier turns the time per iteration into seconds: 250 ns
        // becomes 2.5e-7. The key is the run name without the aggregate suffix, so it matches the
        // names given to Compare.
        medians[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        medians[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

// Takes seconds and picks the unit: 2.5e-7 gives "250.00 ns". Milliseconds are the largest unit,
// so 2 seconds print as "2000.000 ms".
std::string Seconds(double s) {
  char text[32];
  if (s < 1e-6) {
    std::snprintf(text, sizeof text, "%.2f ns", s * 1e9);
  } else if (s < 1e-3) {
    std::snprintf(text, sizeof text, "%.2f µs", s * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3f ms", s * 1e3);
  }
  return text;
}

// Markdown table of every comparison whose two sides ran; returns the misses.
int WriteTable(const std::map<std::string, double>& medians, std::ostream& out) {
  // Groups keep the order in which they were first added. Collecting them first gives one table
  // per group even when the pairs of several groups were added in turn.
  std::vector<std::string> groups;
  for (const Comparison& c : Comparisons()) {
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) groups.push_back(c.group);
  }
  int misses = 0;
  for (const std::string& group : groups) {
    bool headed = false;
    for (const Comparison& c : Comparisons()) {
      auto subject = medians.find(c.subject);
      auto floor = medians.find(c.floor);
      // A side can be absent when a filter left its benchmark out. The heading waits for the first
      // row, so a group without rows prints nothing.
      if (c.group != group || subject == medians.end() || floor == medians.end()) continue;
      if (!headed) {
        headed = true;
        out << "\n### " << group << "\n\n"
            << "| case | subject | floor | ratio | target | holds |\n"
            << "|---|---:|---:|---:|---:|:---:|\n";
      }
      const double s = subject->second;
      const double f = floor->second;
      char ratio[32];
      char target[32] = "—";
      const char* holds = "—";
      if (c.goal == Goal::kAtLeast) {
        std::snprintf(ratio, sizeof ratio, "%.2f× faster", f / s);
        std::snprintf(target, sizeof target, "≥ %.2g×", c.target);
        holds = f / s >= c.target ? "yes" : "**no**";
      } else {
        std::snprintf(ratio, sizeof ratio, "%.3f×", s / f);
        if (c.goal == Goal::kAtMost) {
          std::snprintf(target, sizeof target, "≤ %.3g×", c.target);
          // The verdict uses the unrounded ratio: 1.0504 prints as 1.050 and still misses a target
          // of 1.05.
          holds = s / f <= c.target ? "yes" : "**no**";
        }
      }
      if (std::strcmp(holds, "**no**") == 0) ++misses;
      out << "| " << c.label << " | " << Seconds(s) << " | " << Seconds(f) << " | " << ratio << " | " << target << " | "
          << holds << " |\n";
    }
  }
  return misses;
}

}  // namespace
}  // namespace qvzbench

// Extra flag: --qvz_table=FILE writes the markdown tables there.
int main(int argc, char** argv) {
  std::string tablePath;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    // This flag is 12 characters long and is taken out before the library sees the arguments, as
    // it would be reported as unrecognised. The others move down over the gap.
    if (std::strncmp(argv[i], "--qvz_table=", 12) == 0) {
      tablePath = argv[i] + 12;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qvzbench::MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  std::ostringstream table;
  // Misses are printed but do not affect the exit status, which is 1 only for an unrecognised
  // argument or a table file that cannot be written.
  const int misses = qvzbench::WriteTable(collector.medians, table);
  std::printf("%s\n%d target(s) missed\n", table.str().c_str(), misses);
  if (!tablePath.empty()) {
    std::ofstream file(tablePath);
    file << table.str();
    // Also catches a file that could not be opened, since the stream is then in a failed state and
    // the write does nothing.
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", tablePath.c_str());
      return 1;
    }
  }
  return 0;
}
