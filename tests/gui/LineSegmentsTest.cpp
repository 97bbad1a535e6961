// The "Line Segments" tab: random shapes, the four kernels through the field
// renderer, and a failing render.
#include <QTest>
#include <algorithm>
#include <cmath>

#include "GuiTestSupport.h"
#include "raster/GrayScale.h"
#include "vcl/Cursor.h"
#include "wiskunde/Wiskunde.h"

using namespace TestSupport;
using Raster::clBlack;
using Raster::clWhite;
using Wiskunde::TRealPoint;

namespace {

bool Same(TRealPoint a, TRealPoint b) { return a.X == b.X && a.Y == b.Y; }

// An outline segment drawn towards `to` (excluded): black on `from` and, at
// every step along the major axis, on a pixel within half a pixel of the
// ideal line.
void CheckLine(const Raster::TBitmap& shown, QPoint from, QPoint to)
{
    QCOMPARE(shown.Pixel(from.x(), from.y()), clBlack);
    const QPoint d = to - from;
    const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
    const bool xMajor = std::abs(d.x()) >= std::abs(d.y());
    for (int i = 0; i < steps; ++i) {
        const double ix = from.x() + double(d.x()) * i / steps, iy = from.y() + double(d.y()) * i / steps;
        const double minor = xMajor ? iy : ix;
        bool found = false;
        for (int m = int(std::floor(minor)); m <= int(std::ceil(minor)); ++m) {
            if (std::fabs(m - minor) > 0.5) continue;
            const int x = xMajor ? int(ix) : m, y = xMajor ? m : int(iy);
            found = found || shown.Pixel(x, y) == clBlack;
        }
        QVERIFY2(found, qPrintable(QString("step %1 of (%2,%3)").arg(i).arg(from.x()).arg(from.y())));
    }
}

int BlackPixels(const Raster::TBitmap& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) == clBlack;
    return n;
}

}  // namespace

class LineSegmentsTest : public QObject {
    Q_OBJECT

    // A horizontal segment from (10, 20) to (100, 20) set with the mouse
    // after "New Line Segment", so pixels lie exactly on it.
    void MouseSegmentAfterNewLineSegment()
    {
        Click(1);
        Click(6);
        PressOnPicture(10, 20);
        PressOnPicture(100, 20);
    }

private slots:
    void init() { StartProgram(); }
    void cleanup() { EndProgram(); }

    void firstRandomSegment()
    {
        Click(1);
        const Wiskunde::KernelState& k = Unit1::State().Kernel;
        QVERIFY(Same(k.SegA, {7.497146725654602e-08, 7.782225001603365}));
        QVERIFY(Same(k.SegB, {277.25760644627735, 50.24007935076952}));
        CheckLine(Shown(), {0, 8}, {277, 50});
        QCOMPARE(BlackPixels(Shown()), 277);  // one per column, the end point not drawn
        QCOMPARE(Shown().Pixel(277, 50), clWhite);
        QVERIFY(AllPixels(Work(), clWhite));
        QCOMPARE(EnabledButtons(), QString("1111110001"));
        QVERIFY(!Unit1::Experiment().TriangleMode());
    }

    void firstRandomTriangle()
    {
        Click(3);
        const Wiskunde::KernelState& k = Unit1::State().Kernel;
        QVERIFY(Same(k.TriP1, {7.497146725654602e-08, 7.782225001603365}));
        QVERIFY(Same(k.TriP2, {277.25760644627735, 50.24007935076952}));
        QVERIFY(Same(k.TriP3, {87.88064803788438, 166.57029580697417}));
        QVERIFY(Same(k.SegA, {0, 0}) && Same(k.SegB, {0, 0}));  // the segment is left alone
        CheckLine(Shown(), {0, 8}, {277, 50});
        CheckLine(Shown(), {277, 50}, {88, 167});
        CheckLine(Shown(), {88, 167}, {0, 8});
        QVERIFY(AllPixels(Work(), clWhite));
        QVERIFY(Unit1::Experiment().TriangleMode());
        QCOMPARE(EnabledButtons(), QString("1111110001"));
    }

    void sameCommandsSameShapes()
    {
        Click(1);
        Click(3);
        const Wiskunde::KernelState first = Unit1::State().Kernel;
        EndProgram();
        StartProgram();
        Click(1);
        Click(3);
        QVERIFY(Same(Unit1::State().Kernel.TriP3, first.TriP3));
    }

    // Every pixel (x, y) shows the kernel's density at the point (x, y), the
    // pixel's corner, at the width slider position times 0.1.
    void renderEachKernel_data()
    {
        QTest::addColumn<bool>("triangle");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("slider");
        QTest::newRow("Cauchy segment") << false << 0 << 10;
        QTest::newRow("Gauss segment") << false << 1 << 10;
        QTest::newRow("Cauchy triangle") << true << 0 << 7;
        QTest::newRow("Gauss triangle") << true << 1 << 23;
    }
    void renderEachKernel()
    {
        QFETCH(bool, triangle);
        QFETCH(int, kind);
        QFETCH(int, slider);
        Click(triangle ? 3 : 1);
        Panel().RadioGroup1->SetItemIndex(kind);
        Panel().TrackBar1->setValue(slider);
        const Wiskunde::KernelState shape = Unit1::State().Kernel;
        Click(2);

        const auto kernel = triangle ? (kind ? Wiskunde::Pure::GaussTriangle : Wiskunde::Pure::CauchyTriangle)
                                     : (kind ? Wiskunde::Pure::GaussSegment : Wiskunde::Pure::CauchySegment);
        Wiskunde::KernelState s = shape;
        Wiskunde::SetSigma(s, slider * 0.1);
        for (int y = 0; y < 248; y += 7)
            for (int x = 0; x < 322; x += 5) {
                const Raster::TColor want = Raster::DensityToGray(kernel(s, {double(x), double(y)}));
                QCOMPARE(Shown().Pixel(x, y), want);
                QCOMPARE(Work().Pixel(x, y), want);
            }
        if (triangle) {  // the render leaves the last edge in the segment slot
            QVERIFY(Same(Unit1::State().Kernel.SegA, shape.TriP3));
            QVERIFY(Same(Unit1::State().Kernel.SegB, shape.TriP1));
        }
        QCOMPARE(Unit1::State().Surface.FuzzSigma, slider * 0.1);
        QCOMPARE(EnabledButtons(), QString("1111110001"));
    }

    // Levels worked out by hand on a horizontal segment, sigma 1: on the
    // segment far from its ends the Gauss density is 1/sqrt(2 pi) = 0.398942
    // (level 153) and the Cauchy one (1/pi) * 45/sqrt(45^2 + 1) = 0.318231
    // (level 174); 7 pixels off the line the Gauss one is cut to 0.
    void levelsOnAMouseSegment()
    {
        MouseSegmentAfterNewLineSegment();
        QCOMPARE(EnabledButtons(), QString("1111110011"));
        Panel().RadioGroup1->SetItemIndex(1);
        Click(2);
        QCOMPARE(Level(Shown().Pixel(55, 20)), 153);
        QCOMPARE(Level(Shown().Pixel(55, 27)), 255);
        QCOMPARE(Level(Shown().Pixel(55, 13)), 255);
        Panel().RadioGroup1->SetItemIndex(0);
        Click(2);
        QCOMPARE(Level(Shown().Pixel(55, 20)), 174);
    }

    // A segment of length zero: the render fails on its first pixel, the
    // error shows once after the bracket is closed, and the picture that was
    // shown before stays.
    void faultKeepsThePreviousPicture_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("Cauchy") << 0;
        QTest::newRow("Gauss") << 1;
    }
    void faultKeepsThePreviousPicture()
    {
        QFETCH(int, kind);
        Click(1);
        Click(6);
        PressOnPicture(40, 40);
        PressOnPicture(40, 40);
        const Raster::TBitmap before = Shown().Copy();
        Panel().RadioGroup1->SetItemIndex(kind);
        MessageBoxWatcher boxes;
        Click(2);
        QCOMPARE(boxes.Texts, QStringList{"Invalid floating point operation"});
        for (int y = 0; y < 248; ++y)
            for (int x = 0; x < 322; ++x) QCOMPARE(Shown().Pixel(x, y), before.Pixel(x, y));
        QCOMPARE(EnabledButtons(), QString("1111110011"));
        QCOMPARE(Vcl::ScreenCursor(), Vcl::TCursor::crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());
        Click(1);  // the panel goes on
        QVERIFY(!AllPixels(Shown(), clWhite));
    }

    // The slider is read when the command starts; the shape stays.
    void rerenderWithAnotherWidth()
    {
        Click(1);
        Panel().RadioGroup1->SetItemIndex(1);
        Click(2);
        const Raster::TBitmap narrow = Shown().Copy();
        Panel().TrackBar1->setValue(40);
        Click(2);
        QCOMPARE(Unit1::State().Surface.FuzzSigma, 40 * 0.1);
        QCOMPARE(Level(narrow.Pixel(100, 28)), 255);  // 5 pixels off the line
        QVERIFY(Level(Shown().Pixel(100, 28)) < 250);
        QVERIFY(Same(Unit1::State().Kernel.SegA, {7.497146725654602e-08, 7.782225001603365}));
    }
};

QTEST_MAIN(LineSegmentsTest)
#include "LineSegmentsTest.moc"
