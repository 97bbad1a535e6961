// The software extended-precision steps against the x87's long double: ns
// per call of each step on the operands real pictures give it, and the whole
// cost in a 4096 x 4096 render (the arc's densities, and the gray mapping of
// every pixel), each with the x87 and with the software steps.
//
//   build-bench/bench/vormwaas_extended_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "raster/GrayScale.h"
#include "wiskunde/Extended.h"
#include "wiskunde/Wiskunde.h"

namespace {

using Wiskunde::KernelState;
using Wiskunde::TFault;
using Wiskunde::TRealPoint;

#if defined(__x86_64__)
// The steps as they were written with the x87, for comparison only.
namespace X87 {
constexpr long double TwoPi = 6.283185307179586477L;
constexpr long double Pi = 3.1415926535897932385L;

inline Raster::TColor DensityToGray(double d)
{
    if (!(d >= 0)) d = 0;
    if (d > 1) d = 1;
    return Raster::GrayColor(static_cast<int>(std::lrintl((1.0L - static_cast<long double>(d)) * 255.0L)));
}
[[gnu::noinline]] double NegTwoPiTimes(double h) { return static_cast<double>(-TwoPi * h); }
[[gnu::noinline]] bool BelowReciprocal(double rho, double l) { return static_cast<long double>(rho) < 1.0L / l; }
[[gnu::noinline]] double TurnsQuotient(double a, int i, double w)
{
    const long double turns = 2 * i * Pi;
    return static_cast<double>((turns + a) / w);
}
[[gnu::noinline]] double PiMinus(double a) { return static_cast<double>(Pi - a); }
}  // namespace X87
#endif

// The software form, what every machine runs (Wiskunde::Extended*): the
// exact fast path, else the stepwise one.
namespace Software {
using namespace Wiskunde::ExtendedDetail;
inline double NegTwoPiTimes(double h, TFault& f)
{
    double r;
    return NegTwoPiTimesExact(h, r) ? r : NegTwoPiTimesStepwise(h, f);
}
inline bool BelowReciprocal(double rho, double l, TFault& f)
{
    bool r;
    return BelowReciprocalExact(rho, l, r) ? r : BelowReciprocalStepwise(rho, l, f);
}
inline double TurnsQuotient(double a, int i, double w, TFault& f)
{
    double r;
    return TurnsQuotientExact(a, i, w, r) ? r : TurnsQuotientStepwise(a, i, w, f);
}
inline double PiMinus(double a)
{
    double r;
    return PiMinusExact(a, r) ? r : PiMinusStepwise(a);
}
inline double PlusTwoPi(double a)
{
    double r;
    return PlusTwoPiExact(a, r) ? r : PlusTwoPiStepwise(a);
}
}  // namespace Software

// The arc kernel step for step as the kernel file has it, with the extended
// steps either inline in long double or called in software.
template <bool Software>
double PolarAngleOf(double x, double y)
{
    const double r = std::sqrt(x * x + y * y);
    const double c = x / r;
    const double s = y / r;
    double a = 2 * std::atan(s / (1 + std::fabs(c)));
    TFault fault = TFault::None;
    if constexpr (Software) {
        if (c < 0) a = Software::PiMinus(a);
        while (a < 0) a = Software::PlusTwoPi(a);
        while (Wiskunde::ExtendedAtLeastTwoPi(a, fault)) a = a - 6.283185307179586;  // never taken
    } else {
#if defined(__x86_64__)
        if (c < 0) a = static_cast<double>(X87::Pi - a);
        while (a < 0) a = static_cast<double>(a + X87::TwoPi);
        while (static_cast<long double>(a) >= X87::TwoPi) a = static_cast<double>(a - X87::TwoPi);
#endif
    }
    benchmark::DoNotOptimize(fault);
    return a;
}

// Out of line, as the kernel is for the renderer: nothing of it is hoisted
// out of the pixel loop.
template <bool Software>
[[gnu::noinline]] double Arc(const KernelState& s, const TRealPoint& P)
{
    const double vx = P.X - s.ArcCenter.X;
    const double vy = P.Y - s.ArcCenter.Y;
    double rho = std::sqrt(vx * vx + vy * vy);
    rho = rho / s.ArcRadius;
    const double h = s.Sigma / s.ArcRadius;
    TFault fault = TFault::None;
    double l;
    if constexpr (Software)
        l = std::exp(Software::NegTwoPiTimes(h, fault));
    else
#if defined(__x86_64__)
        l = std::exp(static_cast<double>(-X87::TwoPi * h));
#else
        l = 0;
#endif
    bool inside;
    if constexpr (Software)
        inside = l < rho && Software::BelowReciprocal(rho, l, fault);
    else
#if defined(__x86_64__)
        inside = l < rho && static_cast<long double>(rho) < 1.0L / l;
#else
        inside = false;
#endif
    if (!inside) return 0.0;
    const double z = std::log(rho) / h;
    const double radial = std::exp(-(z * z) / 2) * s.NormFactor;
    const double o = PolarAngleOf<Software>(vx, vy);
    const double w = rho * h;
    double sum = 0.0;
    for (int i = -1; i <= 1; ++i) {
        double a, b;
        if constexpr (Software) {
            a = Software::TurnsQuotient(o, i, w, fault);
            b = Software::TurnsQuotient(o - s.ArcAngle, i, w, fault);
        } else {
#if defined(__x86_64__)
            const long double turns = 2 * i * X87::Pi;
            a = static_cast<double>((turns + o) / w);
            b = static_cast<double>(((o - s.ArcAngle) + turns) / w);
#else
            a = b = 0;
#endif
        }
        sum = (sum + Wiskunde::NormalCdf(a)) - Wiskunde::NormalCdf(b);
    }
    benchmark::DoNotOptimize(fault);
    return radial * sum;
}

// The circle of the headless benchmarks: most of the picture's width across,
// at the panel's default width, here at the fractional angle 199.38 degrees.
KernelState Circle(int side)
{
    KernelState s{};
    Wiskunde::SetSigma(s, 1.0);
    Wiskunde::SetSegment(s, {0.19 * side, 0.5 * side}, {0.81 * side, 0.5 * side});
    Wiskunde::SetCircle(s, 3.479852920509258);  // 199.38 degrees
    return s;
}

template <bool Software>
void BM_ArcPicture(benchmark::State& state)
{
    const int side = int(state.range(0));
    const KernelState s = Circle(side);
    for (auto _ : state) {
        double total = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) total += Arc<Software>(s, {double(x), double(y)});
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// The gray mapping of a picture's worth of densities: a third white, the
// rest spread over [0, 1].
std::vector<double> Densities(std::size_t n)
{
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> d(n);
    for (auto& v : d) v = unit(random) < 1.0 / 3 ? 0.0 : unit(random);
    return d;
}

// One picture's levels, as the renderer's own loop over a row of densities.
template <bool Software>
[[gnu::noinline]] void GrayLevels(const double* d, Raster::TColor* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (Software)
            out[i] = Raster::DensityToGray(d[i]);
        else
#if defined(__x86_64__)
            out[i] = X87::DensityToGray(d[i]);
#else
            out[i] = 0;
#endif
    }
}

template <bool Software>
void BM_GrayPicture(benchmark::State& state)
{
    const std::size_t n = std::size_t(state.range(0)) * std::size_t(state.range(0));
    const std::vector<double> d = Densities(n);
    std::vector<Raster::TColor> out(n);
    for (auto _ : state) {
        GrayLevels<Software>(d.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}

// The operands of the arc's steps at the in-band pixels of a 1024 x 1024
// render: (rho, l) for the band test, (o, w) for the quotients.
struct TOperands {
    std::vector<double> Rho, L, O, W, H, Angle;
};

const TOperands& ArcOperands()
{
    static const TOperands ops = [] {
        TOperands t;
        const KernelState s = Circle(1024);
        const double h = s.Sigma / s.ArcRadius;
        const double l = std::exp(-6.283185307179586 * h);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                const double vx = x - s.ArcCenter.X, vy = y - s.ArcCenter.Y;
                const double rho = std::sqrt(vx * vx + vy * vy) / s.ArcRadius;
                if (!(l < rho && rho * l < 1)) continue;
                t.Rho.push_back(rho);
                t.L.push_back(l);
                t.O.push_back(PolarAngleOf<true>(vx, vy));
                t.W.push_back(rho * h);
                t.Angle.push_back(2 * std::atan(vy / std::sqrt(vx * vx + vy * vy)));
            }
        // h over the radii of many circles.
        for (int k = 1; k <= 4096; ++k) t.H.push_back(1.0 / (k * 0.73));
        return t;
    }();
    return ops;
}

template <class F>
void PerCall(benchmark::State& state, std::size_t calls, F f)
{
    for (auto _ : state) f();
    state.SetItemsProcessed(state.iterations() * std::int64_t(calls));
}

void BM_TurnsQuotient(benchmark::State& state, bool software)
{
    const TOperands& t = ArcOperands();
    PerCall(state, 3 * t.O.size(), [&] {
        TFault fault = TFault::None;
        double sum = 0;
        for (std::size_t k = 0; k < t.O.size(); ++k)
            for (int i = -1; i <= 1; ++i)
#if defined(__x86_64__)
                sum += software ? Software::TurnsQuotient(t.O[k], i, t.W[k], fault)
                                : X87::TurnsQuotient(t.O[k], i, t.W[k]);
#else
                sum += Software::TurnsQuotient(t.O[k], i, t.W[k], fault);
#endif
        benchmark::DoNotOptimize(sum);
    });
}

void BM_BelowReciprocal(benchmark::State& state, bool software)
{
    const TOperands& t = ArcOperands();
    PerCall(state, t.Rho.size(), [&] {
        TFault fault = TFault::None;
        int n = 0;
        for (std::size_t k = 0; k < t.Rho.size(); ++k)
#if defined(__x86_64__)
            n += software ? Software::BelowReciprocal(t.Rho[k], t.L[k], fault)
                          : X87::BelowReciprocal(t.Rho[k], t.L[k]);
#else
            n += Software::BelowReciprocal(t.Rho[k], t.L[k], fault);
#endif
        benchmark::DoNotOptimize(n);
    });
}

void BM_NegTwoPiTimes(benchmark::State& state, bool software)
{
    const TOperands& t = ArcOperands();
    PerCall(state, t.H.size(), [&] {
        TFault fault = TFault::None;
        double sum = 0;
        for (double h : t.H)
#if defined(__x86_64__)
            sum += software ? Software::NegTwoPiTimes(h, fault) : X87::NegTwoPiTimes(h);
#else
            sum += Software::NegTwoPiTimes(h, fault);
#endif
        benchmark::DoNotOptimize(sum);
    });
}

void BM_PiMinus(benchmark::State& state, bool software)
{
    const TOperands& t = ArcOperands();
    PerCall(state, t.Angle.size(), [&] {
        double sum = 0;
        for (double a : t.Angle)
#if defined(__x86_64__)
            sum += software ? Software::PiMinus(a) : X87::PiMinus(a);
#else
            sum += Software::PiMinus(a);
#endif
        benchmark::DoNotOptimize(sum);
    });
}

void RegisterAll()
{
    const std::pair<const char*, bool> kinds[] = {{"x87", false}, {"software", true}};
    for (const auto& [name, software] : kinds) {
#if !defined(__x86_64__)
        if (!software) continue;
#endif
        const std::string n = name;
        benchmark::RegisterBenchmark(("Step/TurnsQuotient/" + n).c_str(), BM_TurnsQuotient, software);
        benchmark::RegisterBenchmark(("Step/BelowReciprocal/" + n).c_str(), BM_BelowReciprocal, software);
        benchmark::RegisterBenchmark(("Step/NegTwoPiTimes/" + n).c_str(), BM_NegTwoPiTimes, software);
        benchmark::RegisterBenchmark(("Step/PiMinus/" + n).c_str(), BM_PiMinus, software);
    }
#if defined(__x86_64__)
    benchmark::RegisterBenchmark("Picture/FuzzyArc/x87", BM_ArcPicture<false>)
        ->Arg(322)
        ->Arg(4096)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Picture/Gray/x87", BM_GrayPicture<false>)->Arg(4096)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("Picture/FuzzyArc/software", BM_ArcPicture<true>)
        ->Arg(322)
        ->Arg(4096)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Picture/Gray/software", BM_GrayPicture<true>)->Arg(4096)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
