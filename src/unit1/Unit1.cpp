#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "files/AtomicFile.h"
#include "raster/BmpFile.h"
#include "unit2/Unit2.h"

namespace Unit1 {

using Raster::TBitmap;

TForm1* Form1 = nullptr;

namespace {

void ProcessMessages();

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

    // The message box names the file alone, whatever the system's reason.
    void Save(const std::string& name, const Experiments::TDensityPicture*) override
    {
        if (!Form1->Image1->HasPicture()) return;
        try {
            Files::WriteFileAtomically(name, Raster::EncodeBmp24(Form1->Image1->Picture()));
        } catch (const Files::TCannotCreateFile&) {
            throw Files::TCannotCreateFile(name);
        }
    }
};

struct TUnit {
    TUnit1State State;
    TWindowsHost Host;
    Experiments::TExperiment Experiment{State.Surface, State.Kernel, State.Generator, Host};
    // The long loops let window messages run; the close of the main window
    // can arrive in one of those pauses. The loops then stop at that pump,
    // and the surface is released only once the outermost loop has unwound,
    // so no loop ever touches a released bitmap or grid.
    bool Ending = false;
    int RunningLoops = 0;
};

std::unique_ptr<TUnit> unit;  // made and ended with the main window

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
    if (unit->Ending) throw TProgramEnding{};
    ClearUpperVectorState();
}

void ReleaseSurface()
{
    unit->State.Surface.WorkBitmap.reset();
    if (Form1 && Form1->Image1) {
        delete Form1->Image1;
        Form1->Image1 = nullptr;
    }
    unit->State.Surface.AccumGrid.Release();
}

Experiments::TMouseButton PanelButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return Experiments::TMouseButton::Left;
    case Qt::MiddleButton: return Experiments::TMouseButton::Middle;
    default: return Experiments::TMouseButton::Right;  // every other button is ignored as the right one is
    }
}

}  // namespace

TUnit1State& State() { return unit->State; }

Experiments::TExperiment& Experiment() { return unit->Experiment; }

bool ProgramEnding() { return !unit || unit->Ending; }

TLongLoop::TLongLoop() { ++unit->RunningLoops; }

TLongLoop::~TLongLoop()
{
    if (--unit->RunningLoops == 0 && unit->Ending) ReleaseSurface();
}

// --- the main window ----------------------------------------------------

TForm1::TForm1()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    Form1 = this;
    unit = std::make_unique<TUnit>();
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
    if (Form1 != this) return;
    Form1 = nullptr;
    unit.reset();
}

void TForm1::schepping()
{
    Experiments::TSurface& S = unit->State.Surface;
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
    unit->Ending = true;
    if (unit->RunningLoops == 0) ReleaseSurface();
    // exit, not quit: quit asks every window to close first, and the panel
    // refuses, which would keep the program alive.
    QCoreApplication::exit(0);
}

// A mouse definition of the current segment: two taken presses.
void TForm1::klikken(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    if (unit->Ending) return;
    const Experiments::TMouseButton button = PanelButton(Button);
    if (unit->Experiment.Press(button, X, Y)) Unit2::PressTaken(button, X, Y);
}

}  // namespace Unit1
