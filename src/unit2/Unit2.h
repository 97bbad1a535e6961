// Unit2: the Experiments panel, the availability of its ten command buttons,
// the busy bracket around every command, and the commands of its four tabs.
#pragma once

#include <QWidget>
#include <array>
#include <exception>

#include "panel/Experiment.h"
#include "panel/Recorder.h"
#include "vcl/Controls.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace Unit2 {

class TForm2 : public QWidget {
public:
    TForm2();
    ~TForm2() override;

    Vcl::TTrackBar* TrackBar1;
    QLabel* Label1;
    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9;
    Vcl::TRadioGroup* RadioGroup1;
    Vcl::TSpinEdit *SpinEdit1, *SpinEdit2;
    QLabel *Label2, *Label3;
    Vcl::TTrackBar* TrackBar2;
    QLabel *Label4, *Label5, *Label6;
    QPushButton* Button10;

    // Button1 .. Button10 by number; element 0 is unused.
    QPushButton* ButtonNumber(int i) const { return buttons_[std::size_t(i)]; }

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildLineSegmentsTab();
    void BuildCirclesTab();
    void BuildBruteForceTab();
    void BuildSkewedTab();
    void ingang();
    void uitgang(QCloseEvent* event);

    std::array<QPushButton*, 11> buttons_{};
};

extern TForm2* Form2;

void BeginBusy();
void EndBusy();

// A press on the picture that the mouse definition took.
void PressTaken(Experiments::TMouseButton button, int X, int Y);

// Writes every command and taken press down while it is set; null: none.
void SetRecorder(Experiments::TRecorder* recorder);

// Shows a failed command's error text in a message box over the panel.
void ShowError(const std::exception& error);

}  // namespace Unit2
