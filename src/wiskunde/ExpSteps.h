// The constants of glibc 2.36's exp (sysdeps/ieee754/dbl-64/e_exp_data.c),
// shared by the program's scalar Exp and its vector lanes; the table of
// 2^(k/128) is ExpTable.h.
#pragma once

#include <bit>
#include <cstdint>

namespace Wiskunde::ExpSteps {

inline constexpr double InvLn2N = 0x1.71547652b82fep7;  // 128 / ln 2
inline constexpr double Shift = 0x1.8p52;               // rounds to an integer in the low bits
inline constexpr double NegLn2HiN = -0x1.62e42fefa0000p-8;
inline constexpr double NegLn2LoN = -0x1.cf79abc9e3b3ap-47;
// exp(r) - 1 ~ r + C2 r^2 + C3 r^3 + C4 r^4 + C5 r^5 for |r| <= ln2/256.
inline constexpr double C2 = 0x1.ffffffffffdbdp-2;
inline constexpr double C3 = 0x1.555555555543cp-3;
inline constexpr double C4 = 0x1.55555cf172b91p-5;
inline constexpr double C5 = 0x1.1111167a4d017p-7;
inline constexpr std::uint64_t TableMask = 127;  // k mod 128
inline constexpr int ExponentShift = 45;         // k / 128 into the exponent field: k << (52 - 7)
// The table path's range: below it exp is 1 + x; from 512 on (and for
// infinities and NaN) the special paths take over.
inline constexpr double Tiny = 0x1p-54;
inline constexpr double Large = 512.0;
inline constexpr std::uint64_t ExponentField = 0x7ff;
inline constexpr std::uint64_t TinyExponent = __builtin_bit_cast(std::uint64_t, Tiny) >> 52;
inline constexpr std::uint64_t LargeExponent = __builtin_bit_cast(std::uint64_t, Large) >> 52;
// From here down (and at -infinity) exp is +0: e^-746 lies below 2^-1075,
// half the smallest subnormal, so the special path rounds it to +0 too. For
// finite x it is 2^-767 squared, which raises underflow. The Gauss rows meet
// such exponents far off their shape, and take them without a call.
inline constexpr double Vanishing = -746.0;
inline constexpr double UnderflowFactor = 0x1p-767;
inline constexpr double OverflowFactor = 0x1p769;

}  // namespace Wiskunde::ExpSteps
