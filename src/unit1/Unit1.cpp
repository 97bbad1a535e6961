#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QSaveFile>
#include <stdexcept>
#include <vector>

#include "raster/BmpFile.h"
#include "raster/UniformRandom.h"
#include "unit2/Unit2.h"

namespace Unit1 {

using Raster::TBitmap;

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

// What only the windows do for the experiments.
class TWindowsHost : public Experiments::THost {
public:
    TBitmap& ShownCanvas() override { return Form1->Image1->Canvas(); }
    void ShownPictureChanged() override { Form1->Image1->update(); }
    void ShowPicture(TBitmap picture) override
    {
        Form1->Image1->Assign(std::move(picture));
        Form1->Image1->repaint();
    }
    void PumpMessages() override { ProcessMessages(); }
    void ApplyAvailability() override { Unit2::EndBusy(); }

    // Written to a temporary file beside the old one and renamed over it, so
    // a failed save never leaves a truncated picture behind.
    void Save(const std::string& name, const Experiments::TDensityPicture*) override
    {
        if (!Form1->Image1->HasPicture()) return;
        const std::vector<std::uint8_t> bytes = Raster::EncodeBmp24(Form1->Image1->Picture());
        QSaveFile file(QString::fromStdString(name));
        const auto size = static_cast<qint64>(bytes.size());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.commit())
            throw std::runtime_error("Cannot create file " + name);
    }
};

TWindowsHost host;
Experiments::TExperiment experiment(S, Wiskunde::UnitState(), Raster::UnitRandomState(), host);

Experiments::TMouseButton PanelButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return Experiments::TMouseButton::Left;
    case Qt::MiddleButton: return Experiments::TMouseButton::Middle;
    default: return Experiments::TMouseButton::Right;  // every other button is ignored as the right one is
    }
}

}  // namespace

const TUnit1State& State() { return S; }

Experiments::TExperiment& Experiment() { return experiment; }

void ResetUnitState()
{
    S = TUnit1State{};
    ending = false;
    runningLoops = 0;
}

bool ProgramEnding() { return ending; }

TLongLoop::TLongLoop() { ++runningLoops; }

TLongLoop::~TLongLoop()
{
    if (--runningLoops == 0 && ending) ReleaseSurface();
}

// --- the main window ----------------------------------------------------

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    Form1 = this;
    setWindowTitle("Vormwaas");
    setFixedSize(Experiments::PictureWidth, Experiments::PictureHeight);
    move(570, 274);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    Image1 = new Vcl::TImage(this);
    Image1->setGeometry(0, 0, Experiments::PictureWidth, Experiments::PictureHeight);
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
    if (ending) return;
    const Experiments::TMouseButton button = PanelButton(Button);
    if (experiment.Press(button, X, Y)) Unit2::PressTaken(button, X, Y);
}

// --- the drawing surface and the raster routines ------------------------------

void SetFuzzSigma(double Width) { experiment.SetFuzzSigma(Width); }
void SetMouseMode(bool Active, int Target) { experiment.SetMouseMode(Active, Target); }
void ClearPicture() { experiment.ClearPicture(); }
void ShowWorkBitmap() { experiment.ShowWorkBitmap(); }
void SavePicture() { experiment.RunSavePicture(PictureFileName); }

void RenderField(TKernelFunc Kernel)
{
    TLongLoop loop;
    experiment.RenderField(Kernel);
}

void RandomSegment() { experiment.RandomSegment(); }
void RandomTriangle() { experiment.RandomTriangle(); }
void ThrowPixels(int PixelSize, int Count) { experiment.ThrowPixels(PixelSize, Count); }

void PixelFuzz()
{
    TLongLoop loop;
    experiment.PixelFuzz();
}

}  // namespace Unit1
