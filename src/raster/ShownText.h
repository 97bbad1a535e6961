// Text from outside (a script's words, a command line's values, file names,
// a Python string) as every message shows it. Such text may hold anything: an
// escape sequence that retitles or clears the terminal, a NUL that ends a C
// string early, a byte-order mark or a bidirectional override that hides or
// reorders what is shown. Every front end quotes outside text through these,
// so a message names exactly the bytes it was given and does nothing else.
#pragma once

#include <string>
#include <string_view>

namespace Raster {

// `text` with each byte that a terminal or a reader would not show as itself
// written as \xNN (two lower-case hex digits): control characters (C0, DEL
// and C1), invisible format characters (zero-width spaces and joiners, the
// byte-order mark, line and paragraph separators, bidirectional controls),
// and bytes that are not well-formed UTF-8. Everything else, other scripts
// and accented letters included, is kept. Shown(Shown(t)) == Shown(t).
std::string Shown(std::string_view text);

// "'" + Shown(text) + "'": a value quoted in a message.
std::string Quoted(std::string_view text);

}  // namespace Raster
