// A script replayed headless gives byte for byte the BMP files and the error
// texts that the same clicks give in the real windows: random shapes, every
// render, presses with each button, faults of a zero-length segment, the
// brute-force tab with changed spin edits.
#include <QTemporaryDir>
#include <QTest>

#include "GuiTestSupport.h"
#include "panel/Script.h"

using namespace TestSupport;

// Plays each script twice, once headless and once through the real widgets, and compares the saved
// files and error texts pairwise by position. A second test uses the windows alone: it changes one
// control at a time and requires a different picture from the command that reads it. Both depend
// on a fresh program start, which Qt Test arranges through the setup and cleanup slots for each
// data row, and which the second test repeats itself for each script.
class ReplayTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // Files saved under a relative name land in the temporary directory. If this check fails, Qt
    // Test runs none of the tests.
    void initTestCase() { QVERIFY(QDir::setCurrent(dir_.path())); }
    void init() { StartProgram(); }
    void cleanup() { EndProgram(); }

    void replayGivesTheWindowsBytes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("saves");
        QTest::addColumn<QStringList>("errors");  // the windows' texts, in order
        QTest::newRow("line segments") << "save\nnew-segment\nsave\noptics\nsave\nkind gauss\nfuzziness 23\noptics\n"
                                          "save\nnew-triangle\nsave\noptics\nsave\nkind cauchy\nfuzziness 1\noptics\nsave"
                                       << 7 << QStringList{};
        // The press at (5, 5) comes before arming and the right press does not count, so the
        // diameter runs from (61, 124) to (261, 124): centre (161, 124), radius 100.
        QTest::newRow("circle with a middle press")
            << "press 5 5\ndefine-circle\npress 61 124 middle\npress 70 70 right\npress 261 124\nangle 200\n"
               "circle\nsave\npress 10 10\nsave\nfuzziness 3\nangle 0\ncircle\nsave"
            << 3 << QStringList{};
        QTest::newRow("triangle edge left in the segment slot")
            << "define-circle 40 40 200 40\nnew-triangle\noptics\ncircle\nsave\ndefine-skewed 1 2 3 4\nnew-triangle\n"
               "kind gauss\noptics\nskewed\nsave"
            << 2 << QStringList{};
        // Arming again keeps the first point, so the last render uses the segment (30, 40)-(200,
        // 90).
        QTest::newRow("skewed, re-armed mid-definition")
            << "define-skewed 100 60 220 190\nskewed\nsave\nfuzziness 4\nskewed\nsave\ndefine-circle\npress 30 40\n"
               "define-skewed\npress 200 90\nskewed\nsave"
            << 3 << QStringList{};
        QTest::newRow("brute force with changed spin edits")
            << "pixels 37\npixel-size 2\nthrow\nsave\nfuzziness 17\nfuzz\nsave\npixel-size 100\npixels 3\nthrow\n"
               "fuzziness 50\nfuzz\nsave\nnew-segment\noptics\nthrow\nsave"
            << 4 << QStringList{};
        // Four faults but five saves: a script goes on after an error, and each later save must
        // still match. The fourth text comes while the zero-length segment at (20, 20) is still
        // current.
        QTest::newRow("zero-length segments fault")
            << "new-segment\noptics\nsave\ndefine-circle 50 50 50 50\ncircle\nsave\ndefine-circle 0 0 0 0\ncircle\n"
               "define-skewed 20 20 20 20\nskewed\nsave\noptics\nsave\nthrow\nfuzz\nsave"
            << 5
            << QStringList{"Floating point division by zero", "Invalid floating point operation",
                           "Invalid floating point operation", "Invalid floating point operation"};
    }

    void replayGivesTheWindowsBytes()
    {
        QFETCH(QString, script);
        QFETCH(int, saves);
        QFETCH(QStringList, errors);
        const HeadlessRun headless = ReplayHeadless(script);
        const WindowsRun windows = PlayInWindows(script);
        // Both counts are checked before the loop, since a failed QCOMPARE returns and so keeps
        // the indexing in range.
        QCOMPARE(windows.Saved.size(), saves);
        QCOMPARE(headless.Saved.size(), saves);
        for (int i = 0; i < saves; ++i) {
            // Two empty results would compare equal, so an empty save has to fail by itself.
            QVERIFY2(!windows.Saved[i].isEmpty(), qPrintable(QString("save %1 wrote nothing").arg(i + 1)));
            QVERIFY2(headless.Saved[i] == windows.Saved[i], qPrintable(QString("save %1 differs").arg(i + 1)));
        }
        QCOMPARE(windows.Errors, errors);
        QCOMPARE(headless.Errors.size(), errors.size());
        // A headless error carries a prefix before the window's text, hence the comparison of
        // endings only.
        for (int i = 0; i < errors.size(); ++i)
            QVERIFY2(headless.Errors[i].endsWith(": " + errors[i]), qPrintable(headless.Errors[i]));
    }

    // Every control that a command is listed as reading, changed on the
    // panel's widget, changes the command's picture: a control the list left
    // out, or one the panel did not pass on, would leave it as it was.
    void everyControlACommandReadsChangesItsPicture()
    {
        struct TCase {
            int button;
            const char* setup;
            const char* command;
        };
        const TCase cases[] = {
            {Experiments::FuzzyOptics, "new-segment\n", "optics"},
            {Experiments::FuzzyCircle, "define-circle 40 50 200 50\n", "circle"},
            {Experiments::ShowSkewed, "define-skewed 40 50 200 120\n", "skewed"},
            {Experiments::PixelFuzzying, "throw\n", "fuzz"},
            {Experiments::ThrowRandomPixels, "", "throw"},
        };
        Experiments::TControls changed;  // each other than its start value
        changed.Fuzziness = 25;
        changed.KindIndex = 1;
        changed.AngleDegrees = 90;
        changed.PixelSize = 9;
        changed.PixelCount = 20;
        // Restarting puts controls and random shapes back to their start, so two pictures can
        // differ only through the script. The cleanup ends the program that is already running,
        // and Qt Test's own cleanup ends the last one. With no save the result is an empty array.
        auto picture = [this](const QString& script) {
            cleanup();
            init();
            return PlayInWindows(script).Saved.value(0);
        };
        int fields = 0;
        for (const TCase& c : cases) {
            const QByteArray unchanged = picture(QString(c.setup) + c.command + "\nsave");
            QVERIFY(!unchanged.isEmpty());
            for (const Experiments::TControlField field : Experiments::ControlsReadBy(c.button)) {
                Experiments::TControls controls;
                controls.*field = changed.*field;
                // The change goes between setup and command: for "fuzz" the pixels are thrown with
                // the start values, and only the fuzzing sees the new one.
                const QString script = c.setup + QString::fromStdString(FormatControlChanges({}, controls)) +
                                       c.command + "\nsave";
                QVERIFY2(picture(script) != unchanged, qPrintable(script));
                ++fields;
            }
        }
        // Counts pairs of command and control, so a control read by two commands counts twice.
        // Without it, an empty list of controls would pass unnoticed.
        QCOMPARE(fields, 8);
    }
};

QTEST_MAIN(ReplayTest)
#include "ReplayTest.moc"
