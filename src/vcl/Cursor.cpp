/*
 * The hourglass pushes one override cursor or replaces the top one, so repeated calls do not
 * deepen Qt's stack; any other value empties the stack, whoever pushed the entries.
 */
#include "Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace Vcl {
namespace {
TCursor current = TCursor::crDefault;
}

void SetScreenCursor(TCursor cursor)
{
    current = cursor;
    if (cursor == TCursor::crHourGlass) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        return;
    }
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

TCursor ScreenCursor() { return current; }

}  // namespace Vcl
