/*
 * Hands bytes to ReadInput, from libFuzzer's buffer or, without libFuzzer, from each file named as
 * an argument, whose result must fit its name.
 */
#include "FuzzMain.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::ReadInput(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

#ifndef VORMWAAS_LIBFUZZER
int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string name = argv[i];
        // Without a slash, npos + 1 wraps to 0 and the whole argument is tested.
        const bool broken = name.substr(name.find_last_of('/') + 1).rfind("broken-", 0) == 0;
        // Equal flags mean failure: true and true is a broken seed read, false and false a good
        // one refused.
        if (Fuzz::ReadInput(bytes) == broken) {
            std::fprintf(stderr, "%s: %s\n", argv[i], broken ? "read, though broken" : "refused");
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", argc - 1 - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
