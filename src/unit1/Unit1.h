// Unit1: the main window, its picture, the drawing surface and every routine
// that writes pixels (field renderer, random shapes, mouse definition,
// random pixels and pixel fuzzing).
#pragma once

#include <QWidget>
#include <memory>

#include "raster/Bitmap.h"
#include "raster/PixelFuzzMath.h"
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
struct TUnit1State {
    int PicWidth = 0;
    int PicHeight = 0;
    std::unique_ptr<Raster::TBitmap> WorkBitmap;
    Raster::TAccumGrid AccumGrid;
    double FuzzSigma = 0;
    bool MouseActive = false;
    int MouseTarget = 0;
    bool FirstClickDone = false;
    TRealPoint ClickStart{};
    TRealPoint ClickEnd{};
};
const TUnit1State& State();
void ResetUnitState();  // back to the zero state of program start (tests)

// Raised out of a long loop once the main window has closed under it: the
// command ends quietly and the program with it.
struct TProgramEnding {};
bool ProgramEnding();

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

// The file SavePicture writes, in the working directory.
inline constexpr const char* PictureFileName = "vaagbld.bmp";

}  // namespace Unit1
