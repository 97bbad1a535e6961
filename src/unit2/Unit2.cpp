/*
 * Builds the panel of command buttons and input controls, and funnels each button click through
 * Command, which runs one step sequence of the experiment kept by Unit1. Command disables the
 * buttons, takes a snapshot of the controls, tells the recorder if one is set, runs the experiment
 * inside a TLongLoop, then sets each button from what the experiment allows. The free functions
 * reach the widgets through Form2, so a panel must exist before they are called. The main window
 * must be made before the panel, because the panel's constructor already starts the experiment
 * that lives in that window's state.
 */
#include "Unit2.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>
#include <string>

#include "unit1/Unit1.h"
#include "vcl/Cursor.h"

namespace Unit2 {

// Set first thing in the constructor and cleared in the destructor. BeginBusy, EndBusy and
// CurrentControls dereference it without a check.
TForm2* Form2 = nullptr;

namespace {

Experiments::TExperiment& Experiment() { return Unit1::Experiment(); }

// Borrowed, not owned: whoever sets it must keep it alive until it is replaced or set to null.
Experiments::TRecorder* recorder = nullptr;

// The controls a command reads when it starts.
Experiments::TControls CurrentControls()
{
    Experiments::TControls c;
    c.Fuzziness = Form2->TrackBar1->value();
    // The position of the checked radio button, which is also the position in KindItems, since the
    // group is filled in that order.
    c.KindIndex = Form2->RadioGroup1->ItemIndex();
    c.AngleDegrees = Form2->TrackBar2->value();
    c.PixelSize = Form2->SpinEdit1->value();
    c.PixelCount = Form2->SpinEdit2->value();
    return c;
}

// Every command: BeginBusy, its steps (flag changes last), EndBusy. A failing
// step skips the rest, closes the bracket and only then shows its error.
void Command(int button)
{
    // Also true when the main window's state is gone, in which case Experiment() would have
    // nothing to refer to.
    if (Unit1::ProgramEnding()) return;
    BeginBusy();
    // Read once, as a copy: a slider moved while the command pumps messages does not change the
    // values this run was given.
    const Experiments::TControls controls = CurrentControls();
    // Told before the run, so a command that then fails or is cut short has been reported as well.
    if (recorder) recorder->CommandStarts(button, controls);
    try {
        // Declared inside the try so that it ends during unwinding, before either handler runs. If
        // the main window closed meanwhile and this is the outermost bracket, the surface is
        // released at that point, and the error box below never opens with this bracket still
        // counted.
        Unit1::TLongLoop loop;
        Experiment().Run(button, controls);
    } catch (const Unit1::TProgramEnding&) {
        // TProgramEnding does not derive from std::exception, so it needs its own handler. It ends
        // the command without a message, since the user closed the program.
        EndBusy();
        return;
    } catch (const std::exception& error) {
        // The box blocks until it is dismissed; closing the bracket first keeps the hourglass and
        // the disabled buttons from lasting that long.
        EndBusy();
        ShowError(error);
        return;
    }
    EndBusy();
}

QPushButton* MakeButton(QWidget* tab, const char* caption, int left, int top, int width, int height)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), tab);
    button->setGeometry(left, top, width, height);
    return button;
}

enum class TGrow { Right, Left };

// Labels size themselves to their caption. A label that stands just left of
// a control grows to the left when the font is wider than the designed width,
// so it keeps its right edge and never runs under the control.
QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top, int width, TGrow grow = TGrow::Right)
{
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->adjustSize();
    // Only a label wider than designed moves. With left 136 and width 54 the right edge belongs at
    // 190; a font that makes the label 60 wide gives a shift of 6, so it starts at 130 and still
    // ends at 190. A narrower label gives 0 and keeps its left edge.
    const int shift = grow == TGrow::Left ? std::max(0, label->width() - width) : 0;
    label->move(left - shift, top);
    return label;
}

}  // namespace

// --- availability and the busy bracket --------------------------------------

void BeginBusy()
{
    // While the buttons are disabled, a click handled in one of the command's message pumps cannot
    // start a second command inside the first.
    Vcl::SetScreenCursor(Vcl::TCursor::crHourGlass);
    for (int i = 1; i <= Experiments::ButtonCount; ++i) Form2->ButtonNumber(i)->setEnabled(false);
}

// Recomputes each button from the experiment's present state instead of restoring what BeginBusy
// found, so it needs no matching BeginBusy: the panel's start and the experiment's host call it on
// its own.
void EndBusy()
{
    for (int i = 1; i <= Experiments::ButtonCount; ++i)
        Form2->ButtonNumber(i)->setEnabled(Experiment().ButtonEnabled(i));
    Vcl::SetScreenCursor(Vcl::TCursor::crDefault);
}

// Called by the main window only after the experiment has accepted the press; without a recorder
// it does nothing.
void PressTaken(Experiments::TMouseButton button, int X, int Y)
{
    if (recorder) recorder->PressTaken(button, X, Y);
}

void SetRecorder(Experiments::TRecorder* r) { recorder = r; }

void ShowError(const std::exception& error)
{
    // The error text is taken as UTF-8, while the captions above are taken as Latin-1.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vormwaas"), QString::fromUtf8(error.what()),
                    QMessageBox::Ok, Form2);
    box.exec();
}

// --- the panel ----------------------------------------------------------------

TForm2::TForm2() : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    // Must come before ingang(), whose EndBusy finds the buttons through Form2.
    Form2 = this;
    setWindowTitle("Experiments");
    setFixedSize(257, 256);
    // Centres the panel, using the size fixed just above. On a 1920 by 1080 screen at the origin
    // the centre is (959, 539), and taking off 128 each way puts the corner at (831, 411). Without
    // a screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    BuildControls();
    ingang();
}

TForm2::~TForm2()
{
    // A panel that is no longer the current one leaves the pointer alone.
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::BuildControls()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(0, 0, 257, 193);
    PageControl1->setUsesScrollButtons(false);
    // Made without a parent: addTab hands each page to the tab widget, which then owns it. The
    // pages must exist before the Build functions below, which use them as parents.
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    PageControl1->addTab(TabSheet1, "Line Segments");
    PageControl1->addTab(TabSheet2, "Circles");
    PageControl1->addTab(TabSheet3, "Brute Force");
    PageControl1->addTab(TabSheet4, "Skewed");
    BuildLineSegmentsTab();
    BuildCirclesTab();
    BuildBruteForceTab();
    BuildSkewedTab();
    PageControl1->setCurrentWidget(TabSheet3);

    Label1 = MakeLabel(this, "Amount of Fuzzyness :", 16, 200, 106);
    TrackBar1 = new Vcl::TTrackBar(this);
    TrackBar1->setGeometry(8, 216, 249, 45);
    // The range goes in before the value, because a slider clamps its value to the range it has at
    // that moment, 0 to 99 by default. The starting value comes from a default TControls, so panel
    // and experiment share one source for it.
    TrackBar1->setRange(Experiments::FuzzinessRange.Min, Experiments::FuzzinessRange.Max);
    TrackBar1->setValue(Experiments::TControls{}.Fuzziness);
    TrackBar1->setPageStep(Experiments::FuzzinessRange.Step);
    TrackBar1->setSingleStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    // Only a highlight on the channel; values outside 5 to 15 can still be chosen.
    TrackBar1->SetSelection(5, 15);
    setTabOrder(TrackBar1, PageControl1);

    // The null at the front makes the index equal the button's number. This has to follow the tab
    // builders, which create the buttons, and precede the first EndBusy, which walks the array.
    buttons_ = {nullptr, Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9, Button10};
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm2::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm2::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm2::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm2::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TForm2::Button10Click);
}

void TForm2::BuildLineSegmentsTab()
{
    Button1 = MakeButton(TabSheet1, "New Line Segment", 16, 12, 113, 25);
    Button3 = MakeButton(TabSheet1, "New Triangle", 16, 44, 113, 25);
    QStringList kinds;
    for (const Experiments::TKindItem& item : Experiments::KindItems) kinds << item.Caption;
    RadioGroup1 = new Vcl::TRadioGroup(" Kind of Fuzzying : ", kinds, TabSheet1);
    RadioGroup1->setGeometry(16, 80, 105, 60);
    Button2 = MakeButton(TabSheet1, "Do the Fuzzy Optics", 128, 100, 113, 25);
    // Each call places its second widget right after its first in the focus chain, so the calls
    // must link up: the second of one is the first of the next.
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, RadioGroup1);
    setTabOrder(RadioGroup1, Button2);
}

void TForm2::BuildCirclesTab()
{
    Button6 = MakeButton(TabSheet2, "Using Mouse to Define", 8, 4, 137, 25);
    Button9 = MakeButton(TabSheet2, "Do the Fuzzy Circle", 8, 40, 137, 25);
    Label4 = MakeLabel(TabSheet2, "Angle in Degrees :", 8, 96, 87, TGrow::Left);
    TrackBar2 = new Vcl::TTrackBar(TabSheet2);
    TrackBar2->setGeometry(96, 96, 150, 25);
    TrackBar2->setRange(Experiments::AngleRange.Min, Experiments::AngleRange.Max);
    TrackBar2->setValue(Experiments::TControls{}.AngleDegrees);
    TrackBar2->setPageStep(Experiments::AngleRange.Step);
    TrackBar2->setSingleStep(1);
    TrackBar2->setTickPosition(QSlider::NoTicks);
    // The slider's ends, under it.
    Label5 = MakeLabel(TabSheet2, std::to_string(Experiments::AngleRange.Min).c_str(), 104, 120, 6);
    // Both captions are made from AngleRange, so they follow the slider if its limits change.
    Label6 = MakeLabel(TabSheet2, std::to_string(Experiments::AngleRange.Max).c_str(), 224, 120, 18);
    setTabOrder(Button6, Button9);
    setTabOrder(Button9, TrackBar2);
}

void TForm2::BuildBruteForceTab()
{
    Button10 = MakeButton(TabSheet3, "Save Picture", 8, 0, 75, 25);
    Label2 = MakeLabel(TabSheet3, "Number of Pixels :", 104, 16, 85, TGrow::Left);
    SpinEdit2 = new Vcl::TSpinEdit(TabSheet3);
    SpinEdit2->setGeometry(192, 16, 41, 22);
    SpinEdit2->setRange(Experiments::PixelCountRange.Min, Experiments::PixelCountRange.Max);
    SpinEdit2->setSingleStep(Experiments::PixelCountRange.Step);
    SpinEdit2->setValue(Experiments::TControls{}.PixelCount);
    // With typing refused, the value moves in steps of PixelCountRange.Step from its default.
    SpinEdit2->SetEditorEnabled(false);
    Button4 = MakeButton(TabSheet3, "Throw Random Pixels", 8, 40, 121, 25);
    Label3 = MakeLabel(TabSheet3, "Pixel Size : ", 136, 48, 54, TGrow::Left);
    SpinEdit1 = new Vcl::TSpinEdit(TabSheet3);
    SpinEdit1->setGeometry(192, 48, 41, 22);
    SpinEdit1->setRange(Experiments::PixelSizeRange.Min, Experiments::PixelSizeRange.Max);
    SpinEdit1->setSingleStep(Experiments::PixelSizeRange.Step);
    SpinEdit1->setValue(Experiments::TControls{}.PixelSize);
    SpinEdit1->SetEditorEnabled(false);
    Button7 = MakeButton(TabSheet3, "Do the Pixel Fuzzying", 8, 88, 185, 25);
    // Focus starts at the fuzzying button and ends at Save Picture, which is not the order of
    // creation.
    setTabOrder(Button7, Button4);
    setTabOrder(Button4, SpinEdit1);
    setTabOrder(SpinEdit1, SpinEdit2);
    setTabOrder(SpinEdit2, Button10);
}

void TForm2::BuildSkewedTab()
{
    Button5 = MakeButton(TabSheet4, "Using Mouse to Define", 64, 24, 137, 25);
    Button8 = MakeButton(TabSheet4, "Show Skewed Gaussian", 64, 56, 137, 25);
    setTabOrder(Button5, Button8);
}

void TForm2::ingang()
{
    // Start comes first because EndBusy asks the experiment which buttons are available.
    Experiment().Start();
    EndBusy();
}

void TForm2::closeEvent(QCloseEvent* event) { uitgang(event); }

// The panel cannot be closed; the program ends with the main window.
void TForm2::uitgang(QCloseEvent* event)
{
    // An ignored close event leaves the window open.
    event->ignore();
    Vcl::SetScreenCursor(Vcl::TCursor::crDefault);
}

// --- the ten commands: their steps live in Experiments::TExperiment ------------------

void TForm2::Button1Click() { Command(Experiments::NewLineSegment); }
// The handlers pass nothing but the command's number; Command reads the inputs itself.
void TForm2::Button2Click() { Command(Experiments::FuzzyOptics); }
void TForm2::Button3Click() { Command(Experiments::NewTriangle); }
void TForm2::Button4Click() { Command(Experiments::ThrowRandomPixels); }
void TForm2::Button5Click() { Command(Experiments::DefineSkewed); }
void TForm2::Button6Click() { Command(Experiments::DefineCircle); }
void TForm2::Button7Click() { Command(Experiments::PixelFuzzying); }
void TForm2::Button8Click() { Command(Experiments::ShowSkewed); }
void TForm2::Button9Click() { Command(Experiments::FuzzyCircle); }
void TForm2::Button10Click() { Command(Experiments::SavePicture); }

}  // namespace Unit2
