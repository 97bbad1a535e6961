#include "ShownText.h"

namespace Raster {
namespace {

struct TCharacter {
    std::size_t Length;  // 0: no well-formed character starts here
    char32_t Code;
};

bool Continues(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The character at `at` as the Unicode standard's table of well-formed UTF-8
// byte sequences allows it: no overlong forms, no surrogates, nothing past
// U+10FFFF.
TCharacter CharacterAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return at + i < text.size() ? (unsigned char)text[at + i] : 0; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else
        return {0, 0};
    if (!Continues(byte(1), low, high)) return {0, 0};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!Continues(byte(i))) return {0, 0};
        code = code << 6 | (byte(i) & 0x3F);
    }
    return {length, code};
}

// Characters that act on a terminal or show nothing of themselves.
bool Hidden(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

void AppendEscaped(std::string& out, unsigned char byte)
{
    constexpr char Digits[] = "0123456789abcdef";
    out += "\\x";
    out += Digits[byte >> 4];
    out += Digits[byte & 0xF];
}

}  // namespace

std::string Shown(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const TCharacter c = CharacterAt(text, at);
        if (c.Length == 0) {
            AppendEscaped(out, (unsigned char)text[at++]);
            continue;
        }
        if (Hidden(c.Code))
            for (std::size_t i = 0; i < c.Length; ++i) AppendEscaped(out, (unsigned char)text[at + i]);
        else
            out.append(text.substr(at, c.Length));
        at += c.Length;
    }
    return out;
}

std::string Quoted(std::string_view text) { return "'" + Shown(text) + "'"; }

}  // namespace Raster
