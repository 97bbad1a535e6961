// Drives the real program on the offscreen platform: fresh windows for every
// test, clicks on the buttons and the picture, and a watcher for the error
// message boxes a failing command shows.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QList>
#include <QByteArray>

#include "raster/Bitmap.h"
#include "unit1/Unit1.h"
#include "unit2/Unit2.h"

namespace TestSupport {

// Creates both windows the way the program does, each with the state of
// program start.
void StartProgram();
void EndProgram();

Unit1::TForm1& Main();
Unit2::TForm2& Panel();

void Click(int buttonNumber);
void PressOnPicture(int x, int y, Qt::MouseButton button = Qt::LeftButton);

// A left press and release on the picture, posted: the event loop's next
// pass delivers them, as it would a user's press during a long command.
void PostPressOnPicture(QPoint at);

// Counts the passes of the event loop: it posts itself again every time it is
// delivered, and Qt holds an event posted during a pass back for the next
// one. On its n-th delivery it posts a press on the picture, which the next
// pass handles; it notes the buttons and the cursor in both passes.
class PressAfterPasses : public QObject {
public:
    PressAfterPasses(int passes, QPoint at) : left_(passes), at_(at) {}
    void Start();

    QString ButtonsBefore, ButtonsAfter;
    bool BusyCursorAfter = true;

protected:
    bool event(QEvent* e) override;

private:
    int left_;
    QPoint at_;
};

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

// Plays a script of the replay language on the real widgets: controls set,
// buttons clicked, presses on the picture, and for every save line the file
// the window wrote. The working folder must be a scratch folder.
struct WindowsRun {
    QList<QByteArray> Saved;
    QStringList Errors;  // the texts of the message boxes, in order
};
WindowsRun PlayInWindows(const QString& script);

// The same script replayed headless with --keep-going: the BMP bytes of
// every save line and the replay's error lines.
struct HeadlessRun {
    QList<QByteArray> Saved;
    QStringList Errors;
};
HeadlessRun ReplayHeadless(const QString& script);

}  // namespace TestSupport
