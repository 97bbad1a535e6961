// Sessions driven through the real widgets are recorded, replayed headless
// with --keep-going semantics, and must give the same BMP bytes and the same
// errors; a killed session's file holds every command that ran.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "files/RecordFile.h"
#include "panel/Recorder.h"

using namespace TestSupport;

namespace {


QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The windows with a recorder writing to `path`, as --record sets them up.
struct RecordedWindows {
    explicit RecordedWindows(const QString& path)
        : file(path.toStdString()),
          recorder(Experiments::TRecorder::Header("Vormwaas test", "2026-12-16 00:00:00 UTC"),
                   [this](const std::string& lines) { file.Append(lines); })
    {
        Unit2::SetRecorder(&recorder);
    }
    ~RecordedWindows() { Unit2::SetRecorder(nullptr); }
    Files::TRecordFile file;
    Experiments::TRecorder recorder;
};

const char* KilledSession = "new-segment\nkind gauss\nfuzziness 7\noptics\nsave\ndefine-circle 40 50 90 50\ncircle\n";

}  // namespace

class RecorderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(dir_.path())); }
    void init() { StartProgram(); }
    void cleanup() { EndProgram(); }

    void recordedSessionReplaysToTheSameBytes_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("errors");
        QTest::newRow("line segments, a disabled button pressed first")
            << "optics\nnew-segment\nsave\nkind gauss\nangle 90\nfuzziness 23\noptics\nsave\nnew-triangle\noptics\nsave"
            << 3 << 0;
        QTest::newRow("circles with a middle and a right press")
            << "define-circle\npress 61 124 middle\npress 10 10 right\npress 261 124\nangle 200\nfuzziness 3\n"
               "circle\nsave\npress 5 5\nangle 45\ncircle\nsave"
            << 2 << 0;
        QTest::newRow("skewed") << "define-skewed 100 60 220 190\nfuzziness 4\nskewed\nsave" << 1 << 0;
        QTest::newRow("brute force with changed spin edits")
            << "pixels 37\npixel-size 2\nthrow\nsave\nfuzziness 17\nfuzz\nsave\npixels 999\nfuzz\nthrow\nsave" << 3 << 0;
        QTest::newRow("a zero-length fault")
            << "define-skewed 20 20 20 20\nskewed\nsave\ndefine-circle 7 7 7 7\ncircle\nsave" << 2 << 2;
    }

    void recordedSessionReplaysToTheSameBytes()
    {
        QFETCH(QString, session);
        QFETCH(int, saves);
        QFETCH(int, errors);
        const QString path = dir_.filePath("session.txt");
        WindowsRun windows;
        {
            RecordedWindows recording(path);
            windows = PlayInWindows(session);
        }
        const QString recorded = ReadAll(path);
        QVERIFY(recorded.startsWith("# Vormwaas test, a session recorded at 2026-12-16 00:00:00 UTC\n"));
        const HeadlessRun replayed = ReplayHeadless(recorded);
        QCOMPARE(windows.Saved.size(), saves);
        QCOMPARE(replayed.Saved.size(), saves);
        for (int i = 0; i < saves; ++i) QVERIFY2(replayed.Saved[i] == windows.Saved[i], qPrintable(recorded));
        QCOMPARE(windows.Errors.size(), errors);
        QCOMPARE(replayed.Errors.size(), errors);
        for (int i = 0; i < errors; ++i) QVERIFY(replayed.Errors[i].endsWith(": " + windows.Errors[i]));
    }

    // The controls are written only before a command that reads them and
    // only where they differ from what the script last set.
    void controlsAreRecordedWhereTheyAreRead()
    {
        const QString path = dir_.filePath("controls.txt");
        {
            RecordedWindows recording(path);
            PlayInWindows("angle 90\npixels 30\nnew-segment\nfuzziness 12\nkind gauss\noptics\noptics\n"
                          "fuzziness 10\nkind cauchy\nthrow\nsave");
        }
        QStringList lines = ReadAll(path).split('\n');
        lines.removeAll("");
        lines = lines.mid(2);  // the header
        QCOMPARE(lines, (QStringList{"new-segment", "fuzziness 12", "kind gauss", "optics", "optics", "pixels 30",
                                    "throw", "save vaagbld.bmp"}));
    }

    // An existing file is replaced only by the first line of a session.
    void anExistingFileStaysUntilTheFirstLine()
    {
        const QString path = dir_.filePath("kept.txt");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier session\n");
        old.close();
        {
            RecordedWindows recording(path);
            PlayInWindows("fuzziness 30\nangle 5");
            QCOMPARE(ReadAll(path), QString("an earlier session\n"));
            // Nothing beside it either, so a kill now would leave no litter.
            QCOMPARE(QDir(dir_.path()).entryList({"kept.txt.*"}, QDir::Files).size(), 0);
        }
        QCOMPARE(ReadAll(path), QString("an earlier session\n"));
        QCOMPARE(QDir(dir_.path()).entryList({"kept.txt.*"}, QDir::Files).size(), 0);
        {
            RecordedWindows recording(path);
            PlayInWindows("new-triangle");
            QVERIFY(ReadAll(path).endsWith("\nnew-triangle\n"));
        }
    }

    // The program killed mid-session: every command that ran is in the file.
    void aKilledSessionKeepsEveryCommand()
    {
        const QString path = dir_.filePath("killed.txt");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--record-and-hang", path});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QStringList lines = ReadAll(path).split('\n');
        lines.removeAll("");
        QCOMPARE(lines.mid(2), (QStringList{"new-segment", "fuzziness 7", "kind gauss", "optics", "save vaagbld.bmp",
                                           "define-circle", "press 40 50 left", "press 90 50 left", "circle"}));
    }
};

// The child of aKilledSessionKeepsEveryCommand: records a session, says so
// and waits to be killed, without ever closing its file.
int RecordAndHang(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    QDir::setCurrent(scratch.path());
    StartProgram();
    auto* recording = new RecordedWindows(QString::fromLocal8Bit(argv[2]));
    PlayInWindows(KilledSession);
    Q_UNUSED(recording);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
}

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--record-and-hang") return RecordAndHang(argc, argv);
    QApplication app(argc, argv);
    RecorderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RecorderTest.moc"
