// Takes the README's screenshots: runs the real windows on a display (Xvfb
// with a window manager, see tools/screenshots.sh), drives the panel the way
// a user would, and grabs the screen around both windows after each scene.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "program/Program.h"
#include "unit1/Unit1.h"
#include "unit2/Unit2.h"

namespace {

Unit2::TForm2& Panel() { return *Unit2::Form2; }

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(25);
    }
}

void Click(int button)
{
    QTest::mouseClick(Panel().ButtonNumber(button), Qt::LeftButton);
    Settle();
}

void Press(int x, int y)
{
    QTest::mouseClick(Unit1::Form1->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    Settle();
}

void Grab(const QString& path)
{
    Settle();
    const QRect both = Unit1::Form1->frameGeometry().united(Panel().frameGeometry()).adjusted(-12, -12, 12, 12);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
    std::printf("%s: %s\n", qPrintable(path), shot.save(path) ? "saved" : "FAILED");
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vormwaas");
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    Program::CreateForms(app);
    Settle();
    // The panel starts centred over the picture; put it beside it, as a user
    // would before looking at the pictures.
    Panel().move(Unit1::Form1->frameGeometry().left() - Panel().frameGeometry().width() - 16,
                 Unit1::Form1->frameGeometry().top());
    Settle();

    // A Gauss render of a random triangle, as a first run shows it.
    Panel().PageControl1->setCurrentIndex(0);
    Click(3);
    Panel().RadioGroup1->SetItemIndex(1);
    Panel().TrackBar1->setValue(20);
    Click(2);
    Grab(out + "/screenshot.png");

    // A three-quarter arc on a diameter drawn with the mouse.
    Panel().PageControl1->setCurrentIndex(1);
    Panel().TrackBar1->setValue(15);
    Panel().TrackBar2->setValue(270);
    Click(6);
    Press(70, 124);
    Press(250, 124);
    Click(9);
    Grab(out + "/arc.png");

    // The skewed Gaussian along a slanted segment.
    Panel().PageControl1->setCurrentIndex(3);
    Panel().TrackBar1->setValue(12);
    Click(5);
    Press(90, 190);
    Press(240, 60);
    Click(8);
    Grab(out + "/skewed.png");

    // Thrown squares, then their brute-force blur.
    Panel().PageControl1->setCurrentIndex(2);
    Panel().SpinEdit2->setValue(40);
    Panel().SpinEdit1->setValue(8);
    Panel().TrackBar1->setValue(25);
    Click(4);
    Grab(out + "/thrown.png");
    Click(7);
    Grab(out + "/fuzzed.png");

    Program::DestroyForms();
    return 0;
}
