// Log's and Atan's tables (ElementaryTables.h) as the bits of their doubles,
// row after row: what a vector unit's gather reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ElementaryTables.h"

namespace Wiskunde::ElementaryTables {

template <std::size_t Rows, std::size_t Columns>
constexpr std::array<std::uint64_t, Rows * Columns> BitsOfRows(const double (&table)[Rows][Columns])
{
    std::array<std::uint64_t, Rows * Columns> bits{};
    for (std::size_t i = 0; i < Rows; ++i)
        for (std::size_t j = 0; j < Columns; ++j) bits[i * Columns + j] = __builtin_bit_cast(std::uint64_t, table[i][j]);
    return bits;
}

// Word 3i + j is LogPieces[i][j]; word 2i + j is AtanSteps[i][j].
inline constexpr auto LogPieceBits = BitsOfRows(LogPieces);
inline constexpr auto AtanStepBits = BitsOfRows(AtanSteps);

}  // namespace Wiskunde::ElementaryTables
