// Closing the main window ends the program, also in the middle of a render
// or a pixel fuzzing: the running loop stops at its next pump and never
// touches the released surface. Run under AddressSanitizer this is also the
// use-after-free check.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"

using namespace TestSupport;

class CloseTest : public QObject {
    Q_OBJECT

    // Runs the program's message loop with `script` as its first event and
    // returns the loop's exit code.
    template <class Script>
    static int RunLoopWith(Script script)
    {
        QTimer::singleShot(0, script);
        return QApplication::exec();
    }

    static void CloseMainWindowAtNextPump()
    {
        QTimer::singleShot(0, [] { Main().close(); });
    }

    static void CheckSurfaceReleased()
    {
        QVERIFY(Unit1::Form1);
        QVERIFY(!Main().Image1);
        QVERIFY(!Unit1::State().Surface.WorkBitmap);
        QCOMPARE(Unit1::State().Surface.AccumGrid.Columns(), 0);
        QCOMPARE(Unit1::State().Surface.AccumGrid.Rows(), 0);
        QVERIFY(!Main().isVisible());
        QVERIFY(Unit1::ProgramEnding());
    }

private slots:
    void init() { StartProgram(); }
    void cleanup() { EndProgram(); }

    void closeWhileIdle()
    {
        const int code = RunLoopWith([] { Main().close(); });
        QCOMPARE(code, 0);
        CheckSurfaceReleased();
        QVERIFY(Panel().isVisible());  // its refusal did not hold up the end
    }

    void closeDuringRender_data()
    {
        QTest::addColumn<int>("shapeButton");
        QTest::newRow("segment") << 1;
        QTest::newRow("triangle") << 3;
    }
    void closeDuringRender()
    {
        QFETCH(int, shapeButton);
        MessageBoxWatcher boxes;
        const int code = RunLoopWith([shapeButton] {
            Click(shapeButton);
            CloseMainWindowAtNextPump();
            Click(2);
        });
        QCOMPARE(code, 0);
        CheckSurfaceReleased();
        QVERIFY(boxes.Texts.isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void closeDuringPixelFuzzing()
    {
        Panel().SpinEdit1->setValue(100);
        Panel().SpinEdit2->setValue(999);
        Panel().TrackBar1->setValue(50);
        const int code = RunLoopWith([] {
            Click(4);
            CloseMainWindowAtNextPump();
            Click(7);
        });
        QCOMPARE(code, 0);
        CheckSurfaceReleased();
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A command clicked after the close (its event already queued) must not
    // reach for the released surface either.
    void commandQueuedBehindTheClose()
    {
        const int code = RunLoopWith([] {
            Main().close();
            Click(4);
            Click(10);
        });
        QCOMPARE(code, 0);
        CheckSurfaceReleased();
    }
};

QTEST_MAIN(CloseTest)
#include "CloseTest.moc"
