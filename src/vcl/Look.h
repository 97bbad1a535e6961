#pragma once

class QApplication;

namespace Vcl {

// The style and font the two windows are laid out for: the positions of the
// controls assume a sans-serif of 11 pixels (8 points at 96 dpi) with
// Arial-like widths, which Liberation Sans has.
void ApplyLook(QApplication& app);

}  // namespace Vcl
