// The program right after start, the panel's close, the busy cursor, and the
// saved picture read back by a decoder that is not ours.
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "GuiTestSupport.h"
#include "raster/PixelFuzzMath.h"
#include "vcl/Cursor.h"

using namespace TestSupport;
using Raster::clBlack;
using Raster::clWhite;

// Runs the whole program through its two windows. init() starts it before each test and cleanup()
// ends it afterwards, so every slot begins from the same state: white pictures, a zero grid and
// the panel's first settings. The tests act by clicking numbered buttons, then look at the shown
// picture, the work picture, the button states and the message boxes. Saving writes to a fixed
// name in the current directory, which is a temporary one for the whole run. The saved file is
// checked by Qt's decoder against the shown picture, and by reading its header bytes directly.
class StartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The program saves under a bare file name, so this path matches only because initTestCase()
    // has made dir_ the current directory.
    QString savedPath() const { return dir_.filePath("vaagbld.bmp"); }

    static QImage Decode(const QString& path)
    {
        // A file that does not load gives a null image of size 0 x 0, which SameAsShown() then
        // turns down on its size.
        QImage image(path, "BMP");
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // The sizes are compared first, so that image.pixel() is not asked for a point outside the
    // image. The channels are compared one by one because the two colour types order them
    // differently: QRgb has blue in its lowest byte, TColor has red there.
    static bool SameAsShown(const QImage& image)
    {
        const Raster::TBitmap& shown = Shown();
        if (image.width() != shown.Width() || image.height() != shown.Height()) return false;
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const Raster::TColor c = shown.Pixel(x, y);
                if (qRed(p) != Raster::RedOf(c) || qGreen(p) != Raster::GreenOf(c) || qBlue(p) != Raster::BlueOf(c))
                    return false;
            }
        return true;
    }

private slots:
    // QTest runs this once, before the first init(), and a failure here skips all the tests. So no
    // program is started while the current directory is still the caller's.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
    }
    void init() { StartProgram(); }
    void cleanup()
    {
        // The program ends before its file is removed. The result of the removal is not looked at,
        // since a test that saved nothing leaves no file.
        EndProgram();
        QFile::remove(savedPath());
    }

    void windowsAtStart()
    {
        QCOMPARE(Main().windowTitle(), QString("Vormwaas"));
        QCOMPARE(Main().size(), QSize(322, 248));
        // Equal smallest and largest sizes are what keep the window from being resized.
        QCOMPARE(Main().minimumSize(), Main().maximumSize());
        QVERIFY(!(Main().windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Main().Image1->geometry(), QRect(0, 0, 322, 248));
        QCOMPARE(Panel().windowTitle(), QString("Experiments"));
        QCOMPARE(Panel().size(), QSize(257, 256));
        QVERIFY(Panel().windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(Main().isVisible() && Panel().isVisible());
    }

    void surfaceAtStart()
    {
        const Experiments::TSurface& s = Unit1::State().Surface;
        QCOMPARE(s.PicWidth, 322);
        QCOMPARE(s.PicHeight, 248);
        QCOMPARE(Work().Width(), 322);
        QCOMPARE(Shown().Height(), 248);
        QVERIFY(AllPixels(Work(), clWhite));
        QVERIFY(AllPixels(Shown(), clWhite));
        QCOMPARE(s.AccumGrid.Columns(), 322);
        QCOMPARE(s.AccumGrid.Rows(), 248);
        // All 79856 cells are read, because a single leftover value would show up in the first
        // blur added to the grid.
        for (int x = 0; x < 322; ++x)
            for (int y = 0; y < 248; ++y) QCOMPARE(s.AccumGrid.At(x, y), 0.0);
        QCOMPARE(s.FuzzSigma, 0.0);
        QCOMPARE(s.MouseActive, false);
        QCOMPARE(s.MouseTarget, 8);
    }

    void panelAtStart()
    {
        // One character for each of ten buttons: at the start the second and the seventh to ninth
        // are off.
        QCOMPARE(EnabledButtons(), QString("1011110001"));
        QTabWidget* tabs = Panel().PageControl1;
        QCOMPARE(tabs->count(), 4);
        const QStringList captions{"Line Segments", "Circles", "Brute Force", "Skewed"};
        for (int i = 0; i < 4; ++i) QCOMPARE(tabs->tabText(i), captions[i]);
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(Panel().TrackBar1->value(), 10);
        QCOMPARE(Panel().TrackBar1->minimum(), 1);
        QCOMPARE(Panel().TrackBar1->maximum(), 50);
        QCOMPARE(Panel().TrackBar1->SelStart(), 5);
        QCOMPARE(Panel().TrackBar1->SelEnd(), 15);
        QCOMPARE(Panel().TrackBar2->value(), 360);
        QCOMPARE(Panel().Label5->text() + " .. " + Panel().Label6->text(), QString("0 .. 360"));  // its ends
        QCOMPARE(Panel().RadioGroup1->ItemIndex(), 0);
        QCOMPARE(Panel().SpinEdit1->value(), 5);
        QCOMPARE(Panel().SpinEdit2->value(), 100);
        QStringList kinds;
        // The whole list is compared, so an extra, missing or reordered radio button fails as well
        // as a wrong caption.
        for (const QRadioButton* b : Panel().RadioGroup1->findChildren<QRadioButton*>()) kinds << b->text();
        QCOMPARE(kinds, QStringList({"Cauchy", "Gauss"}));
        // A page of a slider, an arrow click of a spin box.
        QCOMPARE(Panel().TrackBar1->pageStep(), 1);
        QCOMPARE(Panel().TrackBar1->singleStep(), 1);
        QCOMPARE(Panel().TrackBar2->pageStep(), 10);
        QCOMPARE(Panel().TrackBar2->singleStep(), 1);
        QCOMPARE(Panel().SpinEdit1->singleStep(), 1);
        QCOMPARE(Panel().SpinEdit2->singleStep(), 10);
        QCOMPARE(Vcl::ScreenCursor(), Vcl::TCursor::crDefault);
        // overrideCursor() is null when no override is set, so the default cursor has to be the
        // absence of an override, not an arrow laid over the windows.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Every caption must fit its control in the font the panel is laid out
    // for, and no label may run under the control to its right.
    void captionsFit()
    {
        for (int i = 1; i <= 10; ++i) {
            QPushButton* b = Panel().ButtonNumber(i);
            // The style's margin counts twice, once for each side of the caption.
            const int margin = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) + margin <= b->width(), qPrintable(b->text()));
        }
        const std::pair<QLabel*, QWidget*> besides[] = {{Panel().Label2, Panel().SpinEdit2},
                                                        {Panel().Label3, Panel().SpinEdit1},
                                                        {Panel().Label4, Panel().TrackBar2}};
        for (auto [label, control] : besides) {
            // right() is the label's last column, left + width - 1, so the strict comparison still
            // allows the two to touch: a label at 10 of width 30 ends at 39 and may have its
            // control at 40.
            QVERIFY2(label->geometry().right() < control->geometry().left(), qPrintable(label->text()));
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        }
        QTabWidget* tabs = Panel().PageControl1;
        int tabsWidth = 0;
        // If the tabs together were wider than the widget, some captions would be cut or scrolled
        // out of view.
        for (int i = 0; i < tabs->count(); ++i) tabsWidth += tabs->tabBar()->tabRect(i).width();
        QVERIFY(tabsWidth <= tabs->width());
    }

    void panelRefusesToClose()
    {
        // The hourglass is set first so that the cursor checks below prove the refused close
        // resets it. Without this line they would hold from the start.
        Vcl::SetScreenCursor(Vcl::TCursor::crHourGlass);
        QVERIFY(!Panel().close());
        QVERIFY(Panel().isVisible());
        QCOMPARE(Vcl::ScreenCursor(), Vcl::TCursor::crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The cursor is one value: two hourglasses need one reset, not two.
    void cursorIsOneValue()
    {
        // Qt keeps override cursors on a stack. If each call pushed one, a single reset would pop
        // one of the two and leave the other, and the last check would fail.
        Vcl::SetScreenCursor(Vcl::TCursor::crHourGlass);
        Vcl::SetScreenCursor(Vcl::TCursor::crHourGlass);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        Vcl::SetScreenCursor(Vcl::TCursor::crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void saveWhiteAtStartAndReplace()
    {
        MessageBoxWatcher boxes;
        Click(10);
        QImage first = Decode(savedPath());
        QCOMPARE(first.size(), QSize(322, 248));
        QVERIFY(SameAsShown(first));
        // SameAsShown() proves only that file and screen agree, so one pixel is also held to a
        // fixed colour.
        QCOMPARE(first.pixel(0, 0), qRgb(255, 255, 255));

        Click(1);  // an outline on the shown picture only
        Click(10);
        QImage second = Decode(savedPath());
        QVERIFY(SameAsShown(second));
        // A black pixel here shows that the second save replaced the first file, which was white
        // at this point. The outline starts at (0, 8).
        QCOMPARE(second.pixel(0, 8), qRgb(0, 0, 0));
        QVERIFY(AllPixels(Work(), clWhite));
        QVERIFY(boxes.Texts.isEmpty());
        QCOMPARE(EnabledButtons(), QString("1111110001"));
    }

    void saveWritesUncompressed24Bit()
    {
        Click(10);
        QFile file(savedPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The cast to quint8 matters where char is signed: the height's low byte 0xF8 would
        // otherwise read as -8 and fill the upper bits. Lowest byte first, 0x42 0x01 gives 0x142 =
        // 322.
        auto u16 = [&](int at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
        auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(u32(2), quint32(bytes.size()));
        QCOMPARE(u32(18), 322u);
        QCOMPARE(u32(22), 248u);
        QCOMPARE(u16(28), 24);  // bits per pixel
        QCOMPARE(u32(30), 0u);  // no compression
        QCOMPARE(bytes.size(), 54 + 968 * 248);  // rows of 966 bytes padded to 968
    }

    void saveFailureIsReportedOnce()
    {
        QVERIFY(QDir(dir_.path()).mkdir("vaagbld.bmp"));  // a name that cannot become a file
        MessageBoxWatcher boxes;
        Click(10);
        // Comparing the whole list also proves that there was exactly one box.
        QCOMPARE(boxes.Texts, QStringList{"Cannot create file vaagbld.bmp"});
        QCOMPARE(EnabledButtons(), QString("1011110001"));
        QCOMPARE(Vcl::ScreenCursor(), Vcl::TCursor::crDefault);
        QVERIFY(QFileInfo(savedPath()).isDir());
        // cleanup() removes a file, not a directory. Left in place, this one would make the saves
        // of later tests fail.
        QVERIFY(QDir(dir_.path()).rmdir("vaagbld.bmp"));
    }

    // A save that fails half-way (here: the file size limit) leaves the
    // previous picture whole.
    void interruptedSaveKeepsThePreviousFile()
    {
        Click(10);
        QFile before(savedPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray white = before.readAll();
        before.close();

        // The outline makes the shown picture differ from the saved one. Without it the file would
        // compare equal even if the second save had overwritten it.
        Click(1);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error instead, which the program can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, so the old one can be set again without privileges. 4096
        // bytes hold the header and a few rows of the 240118-byte file, so the save stops part of
        // the way.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        MessageBoxWatcher boxes;
        Click(10);
        // The limit and the handler go back before the first check, because a failing QCOMPARE
        // returns at once and would leave both in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(boxes.Texts, QStringList{"Cannot create file vaagbld.bmp"});
        QFile after(savedPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == white);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"vaagbld.bmp"});  // no temporary left
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
