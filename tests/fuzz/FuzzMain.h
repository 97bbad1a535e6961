// The entry of the picture, scene and map fuzzers (FuzzMain.cpp): libFuzzer
// hands each input to ReadInput; without libFuzzer a driver runs a folder of
// seeds as a test, where the seeds named broken-* must be refused and every
// other one read.
#pragma once

#include <string_view>

namespace Fuzz {

// Reads one input as the fuzzer's reader does, trapping on anything it must
// never do; true when the input was read, false when it was refused.
bool ReadInput(std::string_view bytes);

}  // namespace Fuzz
