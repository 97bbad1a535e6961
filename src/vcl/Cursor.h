// One application-wide cursor, set and reset like a single value: Qt's
// override cursor is a stack, and a command that fails half-way must not
// leave an hourglass behind.
#pragma once

namespace Vcl {

enum class TCursor { crDefault = 0, crHourGlass = -11 };

void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();

}  // namespace Vcl
