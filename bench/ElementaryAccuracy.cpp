// The accuracy of the program's own exp, log, atan, sin, cos and hypot
// against MPFR: for each draw of inputs, the largest error in ulps (and
// where) and the share of correctly rounded results. The figures of
// docs/BENCHMARKS.md.
//
//   build/bench/vormwaas_elementary_accuracy [millions per draw, default 10]
#include <cstdio>
#include <cstdlib>
#include <random>

#include "ElementaryInputs.h"
#include "MpfrReference.h"

namespace {

using MpfrReference::TFunction;

// One row of the report. The single f picks both the MPFR reference and the program's own function
// in main, so the two sides of a comparison cannot differ.
struct Draw {
    const char* what;
    TFunction f;
    double (*draw)(std::mt19937_64&);
};

// Negating a draw from [0, 800) gives arguments down to just above -800. That runs past about
// -745, where exp rounds to zero in a double, so subnormal and zero results are covered too.
double GaussArgument(std::mt19937_64& random) { return -std::uniform_real_distribution<double>(0.0, 800.0)(random); }

// Order matters for repeatable figures: main hands out seeds by position, so a row inserted here
// changes the inputs of every row after it and of hypot.
const Draw kDraws[] = {
    {"log, uniform in the bits", TFunction::Log, ElementaryInputs::PositiveBits},
    {"log, the arc's rho", TFunction::Log, ElementaryInputs::ArcRho},
    {"log, near 1 (1 +- 2^-6)", TFunction::Log, ElementaryInputs::NearOne},
    {"atan, uniform in the bits", TFunction::Atan, ElementaryInputs::AnyBits},
    {"atan, [-1, 1]", TFunction::Atan, ElementaryInputs::UnitInterval},
    {"exp, -x^2/2 from 0 to -800", TFunction::Exp, GaussArgument},
    {"sin, the arc's angles", TFunction::Sin, ElementaryInputs::ArcAngle},
    {"cos, the arc's angles", TFunction::Cos, ElementaryInputs::ArcAngle},
    {"sin, 2^-30 to 2^20", TFunction::Sin, ElementaryInputs::UpToTwoToTwenty},
    {"cos, 2^-30 to 2^20", TFunction::Cos, ElementaryInputs::UpToTwoToTwenty},
};

void Print(const char* what, const MpfrReference::TAccuracy& accuracy)
{
    // %a prints the worst input in hexadecimal, which keeps each bit of the double, so the case
    // can be reproduced exactly.
    std::printf("%-30s %12lld %12.6f %24a %13.5f%%\n", what, static_cast<long long>(accuracy.count),
                accuracy.maxUlps, accuracy.worstInput, 100.0 * accuracy.CorrectlyRoundedShare());
    // Shows each row once it is done, even when stdout is a pipe or file and would be buffered.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that does not start with a number gives 0, which the check below rejects along with
    // negative counts.
    const long millions = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10;
    if (argc > 2 || millions <= 0) {
        std::fprintf(stderr, "usage: %s [millions of inputs per draw, a positive whole number]\n", argv[0]);
        return 2;
    }
    MpfrReference::TReference reference;
    std::printf("%-30s %12s %12s %24s %14s\n", "draw", "inputs", "max ulp", "worst input", "correctly rnd");
    std::uint64_t seed = 20261216;
    for (const Draw& d : kDraws) {
        // A fresh engine per row keeps its inputs independent of how many numbers earlier rows
        // drew. The first row uses the starting seed, the tenth that plus 9, hypot that plus 10.
        std::mt19937_64 random(seed++);
        MpfrReference::TAccuracy accuracy;
        for (long i = 0; i < millions * 1'000'000; ++i) {
            const double x = d.draw(random);
            reference.Add(d.f, x, MpfrReference::Own(d.f, x), accuracy);
        }
        Print(d.what, accuracy);
    }
    // Hypot's rounding can hinge on bits far below 160.
    MpfrReference::TReference wide(320);
    std::mt19937_64 random(seed++);
    MpfrReference::TAccuracy accuracy;
    for (long i = 0; i < millions * 1'000'000; ++i) {
        double x, y;
        ElementaryInputs::HypotPair(random, x, y);
        // Hypot takes two arguments, so it bypasses the one-argument table and has its own loop.
        wide.AddHypot(x, y, Wiskunde::Hypot(x, y), accuracy);
    }
    Print("hypot, pairs from every binade", accuracy);
    return 0;
}
