// The program's Exp against the C library's exp in its variant without fused
// multiply-add, bit for bit. CTest runs this with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA, which makes glibc 2.36 on
// x86-64 pick that variant even on a processor with FMA; the first test
// proves that it did, or the rest would compare against the other variant
// and pass or fail by chance.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "wiskunde/Elementary.h"
#include "wiskunde/ExpSteps.h"
#include "wiskunde/ExpTable.h"

using namespace Wiskunde;

namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Inputs where the two variants of glibc 2.36's exp differ, with both
// results: the FMA variant's as this machine's std::exp gave it without the
// tunable, the other as Exp gives it. From the kernels' range, -x^2/2 deep in
// the tails, the positive side and the scaled path from 512 on.
struct VariantCase {
    double x, fused, unfused;
};
constexpr VariantCase kVariantCases[] = {
    {-0x1.d44e54a799f84p+3, 0x1.d95bd74bc508bp-22, 0x1.d95bd74bc508cp-22},
    {-0x1.78d9b94e14372p+3, 0x1.01c76029fb663p-17, 0x1.01c76029fb664p-17},
    {-0x1.1b0db6ce531eap+8, 0x1.8eefe2cb99c25p-409, 0x1.8eefe2cb99c26p-409},
    {-0x1.f6200d997404p+5, 0x1.5d4bcc10c9b93p-91, 0x1.5d4bcc10c9b94p-91},
    {-0x1.8c9a4c7d084ccp-1, 0x1.d7f145ec2cfabp-2, 0x1.d7f145ec2cfaap-2},
    {-0x1.a7ffa038284b8p-1, 0x1.bf5a8f1bd3701p-2, 0x1.bf5a8f1bd37p-2},
    {0x1.3014d0cf7a86cp+9, 0x1.503499821af87p+877, 0x1.503499821af88p+877},
    {0x1.34157e636072ap+9, 0x1.ebf62b8c65879p+888, 0x1.ebf62b8c6587ap+888},
};

// The FMA variant's table path (2^-54 <= |x| < 512), as g++ contracts the
// C source with -mfma: a model to find where the variants part, checked
// against the recorded results above.
double ExpFused(double x)
{
    using namespace ExpSteps;
    double kd = std::fma(x, InvLn2N, Shift);
    const std::uint64_t ki = Bits(kd);
    kd -= Shift;
    const double r = std::fma(kd, NegLn2LoN, std::fma(kd, NegLn2HiN, x));
    const std::uint64_t idx = 2 * (ki & TableMask);
    const double tail = std::bit_cast<double>(ExpTable[idx]);
    const double scale = std::bit_cast<double>(ExpTable[idx + 1] + (ki << ExponentShift));
    const double r2 = r * r;
    const double tmp = std::fma(r2 * r2, std::fma(r, C5, C4), std::fma(r2, std::fma(r, C3, C2), tail + r));
    return std::fma(scale, tmp, scale);
}

TEST(ExpAgainstGlibc, TheTunableSelectedTheVariantWithoutFma)
{
    for (const VariantCase& c : kVariantCases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.x);
        EXPECT_EQ(Bits(std::exp(c.x)), Bits(c.unfused)) << "std::exp is not the variant without FMA";
        EXPECT_EQ(Bits(Exp(c.x)), Bits(c.unfused));
        if (std::fabs(c.x) < ExpSteps::Large) {
            EXPECT_EQ(Bits(ExpFused(c.x)), Bits(c.fused));
        }
    }
}

// Millions of inputs over the ranges the program feeds exp, the table's every
// entry, the special paths' edges, subnormal results and overflow. Returns
// how many differ from std::exp (the first few are reported) and counts the
// inputs where the FMA variant would have given other bits.
int Mismatches(const std::vector<double>& xs, int& fusedDiffers)
{
    int mismatches = 0;
    for (double x : xs) {
        const double own = Exp(x), library = std::exp(x);
        const bool same = Bits(own) == Bits(library) || (std::isnan(own) && std::isnan(library));
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << "exp(" << x << "): std::exp " << library << ", Exp " << own;
        if (std::fabs(x) >= ExpSteps::Tiny && std::fabs(x) < ExpSteps::Large)
            fusedDiffers += Bits(ExpFused(x)) != Bits(own);
    }
    return mismatches;
}

TEST(ExpAgainstGlibc, SameBitsOnMillionsOfInputs)
{
    std::mt19937_64 random(20261216);
    std::vector<double> xs;
    const auto uniform = [&](double lo, double hi, int n) {
        std::uniform_real_distribution<double> u(lo, hi);
        for (int i = 0; i < n; ++i) xs.push_back(u(random));
    };
    // exp(-x^2/2) of the Gauss kernels, x from 0 to 40 (down to -800).
    std::uniform_real_distribution<double> gaussX(0.0, 40.0);
    for (int i = 0; i < 1'500'000; ++i) {
        const double v = gaussX(random);
        xs.push_back(-v * v / 2);
    }
    uniform(-20.0, 0.0, 1'000'000);  // the part of it inside the cut-offs
    // exp(-2 pi h) of the arc, h from 2^-60 to 2^12, spread in the exponent.
    std::uniform_real_distribution<double> exponent(-60.0, 12.0);
    for (int i = 0; i < 1'000'000; ++i) xs.push_back(-6.283185307179586 * std::exp2(exponent(random)));
    // Both signs of every table entry k/128 and its neighbours, over the
    // whole table path: (128 m + k) ln2/128 plus an offset within the step.
    const double step = 0x1.62e42fefa39efp-8;  // ln2 / 128
    std::uniform_real_distribution<double> within(-0.5, 0.5);
    for (int m = -5; m <= 5; ++m)
        for (int k = 0; k < 128; ++k)
            for (int j = 0; j < 40; ++j) {
                const double x = (128 * m + k + (j == 0 ? 0.0 : within(random))) * step;
                xs.push_back(x);
                xs.push_back(-x);
            }
    uniform(-745.2, -708.3, 500'000);  // subnormal results and the last underflow
    uniform(512.0, 1100.0, 200'000);   // the scaled path up and overflow
    uniform(-1100.0, -512.0, 200'000);
    uniform(-750.0, 720.0, 500'000);
    // Magnitudes spread in the exponent from 2^-70 to 2^11, both signs.
    std::uniform_real_distribution<double> magnitude(-70.0, 11.0);
    for (int i = 0; i < 500'000; ++i) xs.push_back((i & 1 ? -1 : 1) * std::exp2(magnitude(random)));
    // The special paths' edges and their neighbours.
    const double inf = std::numeric_limits<double>::infinity();
    // (With either sign: ln of the largest double, of the smallest normal and
    // of half the smallest subnormal.)
    for (double edge : {ExpSteps::Tiny, ExpSteps::Large, 1024.0, 709.782712893384, 708.3964185322641,
                        745.1332191019411, 0.0, std::numeric_limits<double>::min(),
                        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), inf}) {
        double up = edge, down = edge;
        for (int i = 0; i < 50; ++i, up = std::nextafter(up, inf), down = std::nextafter(down, -inf))
            for (double v : {up, down}) {
                xs.push_back(v);
                xs.push_back(-v);
            }
    }
    xs.push_back(std::numeric_limits<double>::quiet_NaN());
    xs.push_back(-std::numeric_limits<double>::quiet_NaN());

    int fusedDiffers = 0;
    EXPECT_EQ(Mismatches(xs, fusedDiffers), 0) << "of " << xs.size();
    // The variants differ in about 1 of 2,000 results: the comparison above
    // has met thousands of inputs that tell them apart.
    EXPECT_GT(fusedDiffers, 1000);
    std::printf("%zu inputs, %d where the FMA variant gives other bits\n", xs.size(), fusedDiffers);
}

}  // namespace
