// The differential comparison of the software extended steps with the x87 at
// full size: every sweep of the unit test with its random counts multiplied,
// and every row of the 4096 x 4096 arc pictures. Prints one line per step.
//
//   extended_differential [scale]     (default 40; the unit test runs 1)
//   extended_differential --table     rows of tests/wiskunde/ExtendedHardCases.inc
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ExtendedDifferential.h"

int main(int argc, char** argv)
{
    using namespace ExtendedDifferential;
    const bool table = argc > 1 && std::string(argv[1]) == "--table";
    const int scale = table ? 1 : argc > 1 ? std::atoi(argv[1]) : 40;
    if (scale < 1) {
        std::fprintf(stderr, "extended_differential: the scale must be a whole number of at least 1, not '%s'\n",
                     argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    TDifferential diff;
    diff.KeepCases = table;
    SweepGray(diff, scale);
    SweepFuzzRadius(diff, scale);
    SweepRadians(diff, scale);
    SweepArcOperands(diff, scale);
    for (const TArcScene& scene : WindowScenes()) SweepArcPicture(diff, 322, 248, scene, 1);
    for (const TArcScene& scene : LargeScenes()) SweepArcPicture(diff, 4096, 4096, scene, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (table) {
        for (const std::string& row : diff.Cases) std::printf("%s\n", row.c_str());
        return 0;
    }
    std::printf("| Step | inputs | differing from the x87 | x87 faults | binary128 would differ (of 1 in 8) |\n");
    std::printf("|---|---|---|---|---|\n");
    long long mismatches = 0;
    for (const auto& [step, t] : diff.Tallies) {
        std::printf("| %s | %lld | %lld | %lld | %lld |\n", step.c_str(), t.Inputs, t.Mismatches, t.Faults,
                    t.Binary128Differs);
        mismatches += t.Mismatches;
    }
    std::printf("\n%lld inputs in %.0f s, scale %d\n", diff.TotalInputs(), seconds, scale);
    for (const auto& [step, t] : diff.Tallies)
        if (t.Mismatches) std::printf("%s, first difference: %s\n", step.c_str(), t.FirstMismatch.c_str());
    return mismatches == 0 ? 0 : 1;
}
