// Drives the real program on the offscreen platform: fresh windows for every
// test, clicks on the buttons and the picture, and a watcher for the error
// message boxes a failing command shows.
#pragma once

#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "raster/Bitmap.h"
#include "unit1/Unit1.h"
#include "unit2/Unit2.h"

namespace TestSupport {

// Resets every unit to its state at program start and creates both windows
// the way the program does.
void StartProgram();
void EndProgram();

Unit1::TForm1& Main();
Unit2::TForm2& Panel();

void Click(int buttonNumber);
void PressOnPicture(int x, int y, Qt::MouseButton button = Qt::LeftButton);

// "1011100001": the enabled state of Button1 .. Button10.
QString EnabledButtons();

const Raster::TBitmap& Shown();
const Raster::TBitmap& Work();
bool AllPixels(const Raster::TBitmap& b, Raster::TColor c);
int Level(Raster::TColor c);  // the gray level; fails the test on a non-gray

// Closes every message box that opens while it lives and keeps their texts.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher();
    QStringList Texts;

private:
    void Poll();
    QTimer timer_;
};

}  // namespace TestSupport
