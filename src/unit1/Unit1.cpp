#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSaveFile>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "raster/BmpFile.h"
#include "raster/GrayScale.h"
#include "raster/UniformRandom.h"
#include "unit2/Unit2.h"
#include "wiskunde/FloatFaults.h"

namespace Unit1 {

using Raster::clBlack;
using Raster::clWhite;
using Raster::TBitmap;
using Raster::TColor;

TForm1* Form1 = nullptr;

namespace {

TUnit1State S;

// The long loops let window messages run; the close of the main window can
// arrive in one of those pauses. The loops then stop at that pump, and the
// surface is released only once the outermost loop has unwound, so no loop
// ever touches a released bitmap or grid.
bool ending = false;
int runningLoops = 0;

void ReleaseSurface()
{
    S.WorkBitmap.reset();
    if (Form1 && Form1->Image1) {
        delete Form1->Image1;
        Form1->Image1 = nullptr;
    }
    S.AccumGrid.Release();
}

class TLongLoop {
public:
    TLongLoop() { ++runningLoops; }
    ~TLongLoop()
    {
        if (--runningLoops == 0 && ending) ReleaseSurface();
    }
    TLongLoop(const TLongLoop&) = delete;
    TLongLoop& operator=(const TLongLoop&) = delete;
};

// Qt's drawing code can come back from the pump with the upper halves of the
// AVX registers still in use; until they are cleared, every SSE instruction
// of the kernels waits on them and a render runs 2.4 times slower (measured
// on the triangle kernels). No vector value is live across this call.
void ClearUpperVectorState()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx")) __asm__ volatile("vzeroupper");
#endif
}

void ProcessMessages()
{
    QCoreApplication::processEvents();
    if (ending) throw TProgramEnding{};
    ClearUpperVectorState();
}

int Round(double v) { return static_cast<int>(std::lrint(v)); }  // half to even

// The width of a render or a fuzzing; a width of 0 fails here, before any
// pixel, with the division by zero of 1 / (sqrt(2 pi) * 0).
void SetKernelWidth()
{
    Wiskunde::EvaluateChecked([] { Wiskunde::SetSigma(S.FuzzSigma); });
}

TBitmap& ShownCanvas() { return Form1->Image1->Canvas(); }

void ShownPictureChanged() { Form1->Image1->update(); }

// One picture row into `row`. The flags are read once per row; only a row
// that faulted is evaluated again, straight into WorkBitmap and with the
// faults trapped, so it stops at the first fault with the earlier pixels
// written and the later ones untouched.
void RenderRow(TKernelFunc Kernel, int y, TColor* row)
{
    Wiskunde::ClearFaults();
    for (int x = 0; x < S.PicWidth; ++x) row[x] = Raster::DensityToGray(Kernel(TRealPoint{double(x), double(y)}));
    Wiskunde::Materialise(row);
    if (Wiskunde::FaultRaised()) {
        TBitmap& work = *S.WorkBitmap;
        auto rerun = [Kernel, y, &work] {
            for (int x = 0; x < work.Width(); ++x)
                work.SetPixel(x, y, Raster::DensityToGray(Kernel(TRealPoint{double(x), double(y)})));
        };
        Wiskunde::RaiseFirstFault(rerun);
    }
    std::copy(row, row + S.PicWidth, S.WorkBitmap->ScanLine(y));
}

}  // namespace

const TUnit1State& State() { return S; }

void ResetUnitState()
{
    S = TUnit1State{};
    ending = false;
    runningLoops = 0;
}

bool ProgramEnding() { return ending; }

// --- the main window ----------------------------------------------------

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    Form1 = this;
    setWindowTitle("Vormwaas");
    setFixedSize(322, 248);
    move(570, 274);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    Image1 = new Vcl::TImage(this);
    Image1->setGeometry(0, 0, 322, 248);
    Image1->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) { klikken(b, m, x, y); };
    schepping();
}

TForm1::~TForm1()
{
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::schepping()
{
    S.PicHeight = Image1->height();
    S.PicWidth = Image1->width();
    S.WorkBitmap = std::make_unique<TBitmap>(S.PicWidth, S.PicHeight);
    S.AccumGrid.Resize(S.PicWidth, S.PicHeight);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    vertrek();
    event->accept();
}

void TForm1::vertrek()
{
    ending = true;
    if (runningLoops == 0) ReleaseSurface();
    // exit, not quit: quit asks every window to close first, and the panel
    // refuses, which would keep the program alive.
    QCoreApplication::exit(0);
}

// A mouse definition of the current segment: two taken presses.
void TForm1::klikken(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (ending || !S.MouseActive) return;
    if (Button != Qt::LeftButton && Button != Qt::MiddleButton) return;
    if (S.FirstClickDone) {
        ShownCanvas().LineTo(X, Y);
        S.FirstClickDone = false;
        S.MouseActive = false;
        S.ClickEnd = TRealPoint{double(X), double(Y)};
        Wiskunde::SetSegment(S.ClickStart, S.ClickEnd);
        Unit2::SetButtonEnabled(S.MouseTarget, true);
        Unit2::EndBusy();
    } else {
        ClearPicture();
        ShownCanvas().MoveTo(X, Y);
        S.FirstClickDone = true;
        S.ClickStart = TRealPoint{double(X), double(Y)};
    }
    ShownCanvas().Ellipse(X - 1, Y - 1, X + 1, Y + 1);
    ShownPictureChanged();
}

// --- the drawing surface --------------------------------------------------

void SetFuzzSigma(double Width) { S.FuzzSigma = Width; }

void SetMouseMode(bool Active, int Target)
{
    S.MouseActive = Active;
    S.MouseTarget = Target;
}

void ClearPicture()
{
    TBitmap& shown = ShownCanvas();
    shown.BrushColor = clWhite;
    shown.FillRect(0, 0, S.PicWidth, S.PicHeight);
    S.WorkBitmap->BrushColor = clWhite;
    S.WorkBitmap->FillRect(0, 0, S.PicWidth, S.PicHeight);
    ShownPictureChanged();
}

void ShowWorkBitmap()
{
    Form1->Image1->Assign(S.WorkBitmap->Copy());
    Form1->Image1->repaint();
}

// Written to a temporary file beside the old one and renamed over it, so a
// failed save never leaves a truncated picture behind.
void SavePicture()
{
    if (!Form1->Image1->HasPicture()) return;
    const std::vector<std::uint8_t> bytes = Raster::EncodeBmp24(Form1->Image1->Picture());
    QSaveFile file(QString::fromLatin1(PictureFileName));
    const auto size = static_cast<qint64>(bytes.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(bytes.data()), size) != size ||
        !file.commit())
        throw std::runtime_error(std::string("Cannot create file ") + PictureFileName);
}

// --- field renderer ---------------------------------------------------------

void RenderField(TKernelFunc Kernel)
{
    TLongLoop loop;
    SetKernelWidth();
    std::vector<TColor> row(std::size_t(S.PicWidth));
    for (int y = 0; y < S.PicHeight; ++y) {
        ProcessMessages();
        RenderRow(Kernel, y, row.data());
    }
    ShowWorkBitmap();
}

// --- random segments and triangles ------------------------------------------

void RandomSegment()
{
    const TRealPoint A = Raster::RandomPoint(S.PicWidth, S.PicHeight);
    const TRealPoint B = Raster::RandomPoint(S.PicWidth, S.PicHeight);
    Wiskunde::SetSegment(A, B);
    TBitmap& canvas = ShownCanvas();
    canvas.PenColor = clBlack;
    canvas.MoveTo(Round(A.X), Round(A.Y));
    canvas.LineTo(Round(B.X), Round(B.Y));
    ShownPictureChanged();
}

void RandomTriangle()
{
    const TRealPoint P1 = Raster::RandomPoint(S.PicWidth, S.PicHeight);
    const TRealPoint P2 = Raster::RandomPoint(S.PicWidth, S.PicHeight);
    const TRealPoint P3 = Raster::RandomPoint(S.PicWidth, S.PicHeight);
    Wiskunde::SetTriangle(P1, P2, P3);
    TBitmap& canvas = ShownCanvas();
    canvas.PenColor = clBlack;
    canvas.MoveTo(Round(P1.X), Round(P1.Y));
    canvas.LineTo(Round(P2.X), Round(P2.Y));
    canvas.LineTo(Round(P3.X), Round(P3.Y));
    canvas.LineTo(Round(P1.X), Round(P1.Y));
    ShownPictureChanged();
}

// --- random pixels and pixel fuzzing ------------------------------------------

void ThrowPixels(int PixelSize, int Count)
{
    ClearPicture();
    TBitmap& work = *S.WorkBitmap;
    for (int n = 0; n < Count; ++n) {
        const int cx = Round(Raster::RandomDraw() * (S.PicWidth - 1));
        const int cy = Round(Raster::RandomDraw() * (S.PicHeight - 1));
        for (int i = 0; i <= PixelSize; ++i) {
            for (int j = 0; j <= PixelSize; ++j) {
                const int x = cx - PixelSize + i, y = cy - PixelSize + j;
                if (work.Contains(x, y)) work.SetPixel(x, y, clBlack);
            }
        }
    }
    ShowWorkBitmap();
}

void PixelFuzz()
{
    TLongLoop loop;
    SetKernelWidth();
    const int R = Raster::FuzzRadius(S.FuzzSigma);
    const std::vector<double> w = Wiskunde::EvaluateChecked([R] { return Raster::WeightTable(R); });
    S.AccumGrid.Zero();
    for (int y = 0; y < S.PicHeight; ++y) {
        Raster::SplatRow(S.AccumGrid, *S.WorkBitmap, y, R, w);
        ProcessMessages();
    }
    Raster::MapGrid(S.AccumGrid, *S.WorkBitmap);
    ShowWorkBitmap();
}

}  // namespace Unit1
