// Outside text as messages show it: what is escaped, what is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "raster/ShownText.h"

namespace {

using Raster::Shown;

// Both tests compare Shown's exact output, one over a table of rows, the other over single bytes,
// so a change in what is escaped, or in the spelling of an escape, fails here.
struct TCase {
    const char* Why;
    // A std::string can hold a NUL; that row passes its length, 3, since the bare literal would
    // end at "a".
    std::string Text;
    std::string Expected;
};

TEST(ShownText, EscapesWhatATerminalWouldActOnOrHide)
{
    // Literals are split, as in "\x9b" "2J", because a hex escape swallows every hex digit after
    // it.
    const TCase cases[] = {
        {"plain ASCII", "save a b.png", "save a b.png"},
        {"letters of other scripts", "bild-\xc3\xa4\xe6\x97\xa5.png \xf0\x9f\x99\x82", "bild-\xc3\xa4\xe6\x97\xa5.png \xf0\x9f\x99\x82"},
        {"a title-setting sequence", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"tab, CR, newline, DEL", "\t\r\n\x7f", "\\x09\\x0d\\x0a\\x7f"},
        {"C1 control CSI, U+009B", "\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},
        {"byte-order mark", "\xef\xbb\xbfoptics", "\\xef\\xbb\\xbfoptics"},
        {"right-to-left override", "\xe2\x80\xaegnp.exe", "\\xe2\\x80\\xaegnp.exe"},
        {"zero-width space", "a\xe2\x80\x8b" "b", "a\\xe2\\x80\\x8b" "b"},
        {"lone continuation byte", "a\x80" "b", "a\\x80" "b"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut short at the end", "ok\xe6\x97", "ok\\xe6\\x97"},
        {"cut short before ASCII", "\xe6" "a", "\\xe6" "a"},
        {"highest code point kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"backslashes kept", "C:\\x1b", "C:\\x1b"},
    };
    // Showing twice changes nothing only because backslashes pass unescaped.
    for (const TCase& c : cases) {
        EXPECT_EQ(Shown(c.Text), c.Expected) << c.Why;
        // Shown twice is shown once: a message built from shown parts may be
        // shown again whole.
        EXPECT_EQ(Shown(Shown(c.Text)), Shown(c.Text)) << c.Why;
    }
    EXPECT_EQ(Raster::Quoted("\x1b"), "'\\x1b'");
}

TEST(ShownText, EveryByteOutsideUtf8IsEscapedAlone)
{
    // No byte from 0x80 up is a whole UTF-8 character. The counter is an int because an 8-bit one
    // could never exceed 0xFF to end the loop.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string text(1, char(byte));
        // Backslash, x, two digits and the closing NUL.
        char expected[5];
        std::snprintf(expected, sizeof expected, "\\x%02x", byte);
        EXPECT_EQ(Shown(text), expected) << byte;
    }
}

}  // namespace
