// Unit1: the main window, its picture and the drawing surface, and the
// unit's raster routines (field renderer, random shapes, mouse definition,
// random pixels and pixel fuzzing) as the windows call them: each a thin
// call into the panel model (Experiments::TExperiment), which does the
// work free of Qt.
#pragma once

#include <QWidget>
#include <memory>

#include "panel/Experiment.h"
#include "raster/Bitmap.h"
#include "vcl/ImageControl.h"
#include "wiskunde/Wiskunde.h"

namespace Unit1 {

using Wiskunde::TKernelFunc;
using Wiskunde::TRealPoint;

class TForm1 : public QWidget {
public:
    TForm1();
    ~TForm1() override;

    Vcl::TImage* Image1 = nullptr;

    // The mouse-down handler of Image1.
    void klikken(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void schepping();
    void vertrek();
};

extern TForm1* Form1;

// The unit's state, readable by the panel and by tests.
using TUnit1State = Experiments::TSurface;
const TUnit1State& State();
void ResetUnitState();  // back to the zero state of program start (tests)

// The experiments of both windows, on the unit's state.
Experiments::TExperiment& Experiment();

// Raised out of a long loop once the main window has closed under it: the
// command ends quietly and the program with it.
struct TProgramEnding {};
bool ProgramEnding();

// Brackets anything that may run a long loop: when the main window closes in
// one of its pumps, the surface is released only once the outermost bracket
// has ended.
class TLongLoop {
public:
    TLongLoop();
    ~TLongLoop();
    TLongLoop(const TLongLoop&) = delete;
    TLongLoop& operator=(const TLongLoop&) = delete;
};

void SetFuzzSigma(double Width);
void SetMouseMode(bool Active, int Target);
void ClearPicture();
void ShowWorkBitmap();
void SavePicture();

void RenderField(TKernelFunc Kernel);
void RandomSegment();
void RandomTriangle();
void ThrowPixels(int PixelSize, int Count);
void PixelFuzz();

using Experiments::PictureFileName;

}  // namespace Unit1
