// Unit1: the main window, its picture, and the state the windows' experiments
// work on: the drawing surface, the kernel and the generator. The raster
// routines (field renderer, random shapes, mouse definition, random pixels
// and pixel fuzzing) are the panel model's (Experiments::TExperiment), which
// does the work free of Qt.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "panel/Experiment.h"
#include "raster/Bitmap.h"
#include "vcl/ImageControl.h"
#include "wiskunde/Wiskunde.h"

namespace Unit1 {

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

// The windows' state, made with the main window: the surface empty, the
// kernel state all zero and the generator unseeded, as the program starts.
struct TUnit1State {
    Experiments::TSurface Surface;
    Wiskunde::KernelState Kernel{};
    std::uint32_t Generator = 0;
};
TUnit1State& State();

// The experiments of both windows, on the windows' state.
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

}  // namespace Unit1
