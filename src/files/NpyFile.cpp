#include "PictureFiles.h"

#include <bit>
#include <string>

// Apart from the other formats: it needs no library, so the page has it too.
namespace Files {

// Format 1.0: magic, version 1.0, a little-endian header length, a Python
// dict literal padded with spaces and a newline to a multiple of 64 bytes.
std::string NpyHeader(int width, int height)
{
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(height) + ", " +
                         std::to_string(width) + "), }";
    const std::size_t preamble = 10;
    header.append(63 - (preamble + header.size()) % 64, ' ');
    header.push_back('\n');
    std::string out = "\x93NUMPY\x01";
    out.push_back(0);
    out.push_back(char(std::uint8_t(header.size())));
    out.push_back(char(std::uint8_t(header.size() >> 8)));
    return out + header;
}

std::vector<std::uint8_t> EncodeNpy(int width, int height, const double* values)
{
    const std::string header = NpyHeader(width, height);
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * sizeof(double);
    std::vector<std::uint8_t> out;
    out.reserve(header.size() + bytes);
    out.insert(out.end(), header.begin(), header.end());
    static_assert(std::endian::native == std::endian::little);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(values);
    out.insert(out.end(), raw, raw + bytes);
    return out;
}

}  // namespace Files
