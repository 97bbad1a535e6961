// The field renderer on shapes whose kernels fault: where the render stops,
// what it leaves behind, and which fault it reports.
#include <QTest>

#include "GuiTestSupport.h"
#include "wiskunde/FloatFaults.h"
#include "wiskunde/RowEvaluators.h"

using namespace TestSupport;
using Raster::clBlack;
using Raster::clWhite;
using Wiskunde::TKernelKind;

namespace {

QString RenderAndCatch(TKernelKind kind)
{
    try {
        Unit1::Experiment().RenderField(kind);
    } catch (const Wiskunde::FloatingPointError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Both pictures black, so that every pixel a render writes shows.
void BlackPictures()
{
    Raster::TBitmap& work = *Unit1::State().Surface.WorkBitmap;
    work.BrushColor = clBlack;
    work.FillRect(0, 0, work.Width(), work.Height());
    Unit1::Experiment().ShowWorkBitmap();
}

Wiskunde::KernelState& Kernel() { return Unit1::State().Kernel; }

// A Gauss segment so narrow that off its line every pixel is 0, while on it
// (L / sigma)^2 overflows. The line through (100, 50) and (101, 300) meets no
// other pixel of the picture, so (100, 50) is the one pixel that faults.
void OverflowAt100And50()
{
    Unit1::Experiment().SetFuzzSigma(1e-160);
    Wiskunde::SetSegment(Kernel(), {100, 50}, {101, 300});
}

// An arc of radius 0: rho = |v| / 0 divides by zero, and is 0 / 0 at the centre.
void ZeroRadiusArcAround(Wiskunde::TRealPoint centre)
{
    Unit1::Experiment().SetFuzzSigma(1.0);
    Kernel().ArcCenter = centre;
    Kernel().ArcRadius = 0;
    Kernel().ArcAngle = 1.0;
}

}  // namespace

class FieldRendererTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        StartProgram();
        BlackPictures();
    }
    void cleanup() { EndProgram(); }

    // A fault ends the render at that pixel: the rows before it and the
    // pixels of its row before it are in WorkBitmap, the rest keeps its
    // previous colour, and the shown picture is not replaced.
    void faultStopsAtItsPixel()
    {
        OverflowAt100And50();
        QCOMPARE(RenderAndCatch(TKernelKind::GaussSegment), QString("Floating point overflow"));
        for (int y = 0; y < 248; ++y)
            for (int x = 0; x < 322; ++x) {
                const bool written = y < 50 || (y == 50 && x < 100);
                QCOMPARE(Work().Pixel(x, y), written ? clWhite : clBlack);
            }
        QVERIFY(AllPixels(Shown(), clBlack));
    }

    void firstFaultWins_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("message");
        QTest::newRow("centre first: 0 / 0, then |v| / 0") << 0 << "Invalid floating point operation";
        QTest::newRow("centre later: |v| / 0 first") << 1 << "Floating point division by zero";
    }
    void firstFaultWins()
    {
        QFETCH(int, shape);
        QFETCH(QString, message);
        ZeroRadiusArcAround(shape == 0 ? Wiskunde::TRealPoint{0, 0} : Wiskunde::TRealPoint{100, 50});
        QCOMPARE(RenderAndCatch(TKernelKind::FuzzyArc), message);
        QVERIFY(AllPixels(Work(), clBlack));

        // Nothing of the fault outlives its render.
        Wiskunde::SetSegment(Kernel(), {100, 100}, {200, 100});
        Wiskunde::SetCircle(Kernel(), 6.0);
        QCOMPARE(RenderAndCatch(TKernelKind::FuzzyArc), QString());
        QCOMPARE(Shown().Pixel(0, 247), clWhite);
        QVERIFY(Shown().Pixel(150, 150) != clWhite);  // on the arc, a quarter turn from its start
    }

    void zeroWidthFailsBeforeAnyPixel()
    {
        Wiskunde::SetSegment(Kernel(), {10, 10}, {300, 200});
        Unit1::Experiment().SetFuzzSigma(0.0);
        QCOMPARE(RenderAndCatch(TKernelKind::CauchySegment), QString("Floating point division by zero"));
        QVERIFY(AllPixels(Work(), clBlack));
        QVERIFY(AllPixels(Shown(), clBlack));
    }
};

QTEST_MAIN(FieldRendererTest)
#include "FieldRendererTest.moc"
