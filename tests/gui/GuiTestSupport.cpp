/*
 * Feeds synthetic mouse events and control values to the program's live windows and reads back
 * pixels, button states and error texts. StartProgram has to run first, because the helpers that
 * touch a window go through the global form pointers. A script can take two routes: PlayInWindows
 * turns its lines into clicks and presses on the widgets, while ReplayHeadless hands the whole
 * text to the replay engine and encodes the pictures itself. Both return saved BMP bytes and error
 * texts in the same form, so a test can compare them.
 */
#include "GuiTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <QDir>
#include <QFile>

#include "files/PictureFiles.h"
#include "panel/Replay.h"
#include "panel/Script.h"
#include "program/Program.h"
#include "vcl/Cursor.h"

namespace TestSupport {

// Needs a living QApplication, since qApp is dereferenced here; QTEST_MAIN supplies it.
void StartProgram()
{
    Program::CreateForms(*qApp);
}

void EndProgram() { Program::DestroyForms(); }

// The form pointer is read on every call, so a test that ends and restarts the program reaches the
// new window. A reference kept across the restart would not.
Unit1::TForm1& Main() { return *Unit1::Form1; }
Unit2::TForm2& Panel() { return *Unit2::Form2; }

// Synchronous: a command that the button runs directly has finished, nested event loops included,
// when this returns.
void Click(int buttonNumber) { QTest::mouseClick(Panel().ButtonNumber(buttonNumber), Qt::LeftButton); }

void PressOnPicture(int x, int y, Qt::MouseButton button)
{
    QWidget* image = Main().Image1;
    const QPoint at(x, y);
    if (at.isNull()) {
        // QTest takes the point (0, 0) for "no point" and presses the
        // widget's centre instead; the picture's corner needs its own events.
        const QPointF global = image->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, Qt::NoModifier);
        // The last button argument is the state after the event, so a release reports no button
        // held.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(image, &press);
        QApplication::sendEvent(image, &release);
        return;
    }
    QTest::mousePress(image, button, Qt::NoModifier, at);
    QTest::mouseRelease(image, button, Qt::NoModifier, at);
}

void PostPressOnPicture(QPoint at)
{
    QWidget* image = Main().Image1;
    const QPointF global = image->mapToGlobal(QPointF(at));
    // postEvent takes ownership and deletes the event after delivery, so it must come from the
    // heap.
    QCoreApplication::postEvent(image, new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                                                       Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(image, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
}

void PressAfterPasses::Start() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

// With passes = 2 the deliveries leave left_ at 1, 0 and -1: wait, post the press, take the second
// reading and stop. passes must be at least 1; starting from 0, the first delivery already gives
// -1 and no press is posted.
bool PressAfterPasses::event(QEvent* e)
{
    if (e->type() != QEvent::User) return QObject::event(e);
    --left_;
    if (left_ == 0) {
        ButtonsBefore = EnabledButtons();
        // Posted ahead of this object's own next event, so the picture has handled the press by
        // the time the second reading is taken.
        PostPressOnPicture(at_);
    }
    if (left_ == -1) {
        ButtonsAfter = EnabledButtons();
        BusyCursorAfter = Vcl::ScreenCursor() != Vcl::TCursor::crDefault;
        return true;
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    return true;
}

QString EnabledButtons()
{
    QString s;
    for (int i = 1; i <= 10; ++i) s += Panel().ButtonNumber(i)->isEnabled() ? '1' : '0';
    return s;
}

const Raster::TBitmap& Shown() { return Main().Image1->Picture(); }
const Raster::TBitmap& Work() { return *Unit1::State().Surface.WorkBitmap; }

// True for a bitmap without pixels.
bool AllPixels(const Raster::TBitmap& b, Raster::TColor c)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != c) return false;
    return true;
}

// 0x999999 gives 153. A colour with unequal channels or a nonzero top byte records a failure, but
// qFail does not leave the calling test, so -1 comes back and the caller carries on.
int Level(Raster::TColor c)
{
    const int r = Raster::RedOf(c);
    if (Raster::GreenOf(c) != r || Raster::BlueOf(c) != r || (c >> 24) != 0) {
        QTest::qFail(qPrintable(QString("not a gray colour: %1").arg(c, 8, 16, QChar('0'))), __FILE__, __LINE__);
        return -1;
    }
    return r;
}

// The timer also fires inside a modal box's nested event loop, which lets a click blocked on that
// box return.
MessageBoxWatcher::MessageBoxWatcher()
{
    connect(&timer_, &QTimer::timeout, this, &MessageBoxWatcher::Poll);
    timer_.start(5);
}

void MessageBoxWatcher::Poll()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // An accepted box is hidden but may still exist at the next tick; skipping it keeps its
        // text from being recorded twice.
        if (!box || !box->isVisible()) continue;
        Texts << box->text();
        box->accept();
    }
}

namespace {

Qt::MouseButton QtButton(Experiments::TMouseButton b)
{
    switch (b) {
    case Experiments::TMouseButton::Left: return Qt::LeftButton;
    case Experiments::TMouseButton::Middle: return Qt::MiddleButton;
    case Experiments::TMouseButton::Right: break;
    }
    return Qt::RightButton;
}

void SetControl(const Experiments::TScriptCommand& c)
{
    using Experiments::TVerb;
    switch (c.Verb) {
    case TVerb::Fuzziness: Panel().TrackBar1->setValue(c.Value); break;
    case TVerb::Kind: Panel().RadioGroup1->SetItemIndex(c.Value); break;
    case TVerb::Angle: Panel().TrackBar2->setValue(c.Value); break;
    case TVerb::Pixels: Panel().SpinEdit2->setValue(c.Value); break;
    case TVerb::PixelSize: Panel().SpinEdit1->setValue(c.Value); break;
    default: break;
    }
}

}  // namespace

// Each line is finished before the next is read. Lines that parse to no command are skipped.
WindowsRun PlayInWindows(const QString& script)
{
    using Experiments::TVerb;
    WindowsRun run;
    MessageBoxWatcher boxes;
    for (const QString& line : script.split('\n')) {
        const auto c =
            Experiments::ParseScriptLine(line.toStdString(), Scene::PictureWidth, Scene::PictureHeight);
        if (!c) continue;
        if (c->Verb == TVerb::Press) {
            PressOnPicture(c->At.X, c->At.Y, QtButton(c->Button));
            continue;
        }
        const int button = Experiments::ButtonOfVerb(c->Verb);
        // 0 marks a verb without a button, which only sets a control.
        if (button == 0) {
            SetControl(*c);
            continue;
        }
        // Clears the file of an earlier save, so a save that writes nothing yields an empty entry
        // instead of the old picture. Saved thus keeps one entry per save line.
        QFile::remove("vaagbld.bmp");
        Click(button);
        // The points follow the click because the button's command has to be active before the
        // picture takes them as its input.
        if (c->Points) {
            PressOnPicture(c->Points->first.X, c->Points->first.Y);
            PressOnPicture(c->Points->second.X, c->Points->second.Y);
        }
        if (c->Verb == TVerb::Save) {
            QFile file("vaagbld.bmp");
            run.Saved << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
    }
    run.Errors = boxes.Texts;
    return run;
}

HeadlessRun ReplayHeadless(const QString& script)
{
    HeadlessRun run;
    Experiments::TReplayOptions options;
    options.KeepGoing = true;
    // Both callbacks append to the local run by reference, which holds because RunScript is given
    // them for this call and run outlives it.
    options.OnError = [&run](const Experiments::TReplayError& e) { run.Errors << QString::fromStdString(e.Message); };
    Experiments::RunScript(script.toStdString(), options, [&run](const Experiments::TSavedPicture& p) {
        const std::vector<std::uint8_t> bmp =
            Files::EncodeBmp({p.Width, p.Height, p.Levels.data(), p.Densities.data(), p.Description});
        // This constructor copies the bytes, so the result does not depend on bmp, which dies with
        // the callback.
        run.Saved << QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size()));
    });
    return run;
}

}  // namespace TestSupport
