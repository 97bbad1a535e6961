// The field renderer with kernels of the test's own: the order of the
// evaluations, the clamping of densities, and what a fault leaves behind.
#include <QTest>
#include <vector>

#include "GuiTestSupport.h"
#include "wiskunde/CheckedArithmetic.h"
#include "wiskunde/FloatFaults.h"

using namespace TestSupport;
using Raster::clBlack;
using Raster::clWhite;
using Wiskunde::TRealPoint;

namespace {

// Kernels raise their own faults, as the program's kernels do.
using Checked = Wiskunde::TChecked;
const Checked vZero = 0.0;
const Checked vOne = 1.0;

std::vector<TRealPoint> calls;
double Recording(const TRealPoint& P)
{
    calls.push_back(P);
    return 0.25;
}

template <int Value>
double Constant(const TRealPoint&)
{
    return Value;
}

// Gray everywhere; faults at the pixels of row 50 named by the template.
template <int DivisionAt, int InvalidAt>
double FaultingInRow50(const TRealPoint& P)
{
    if (P.Y == 50 && P.X == DivisionAt) return (vOne / vZero).Value();
    if (P.Y == 50 && P.X == InvalidAt) return (vZero / vZero).Value();
    return 0.5;
}

// Division by zero first, then an invalid operation, within one evaluation.
double TwoFaultsInOnePixel(const TRealPoint& P)
{
    if (P.X != 7 || P.Y != 3) return 0.0;
    const Checked inf = vOne / vZero;
    return (inf - inf).Value();
}

QString RenderAndCatch(Wiskunde::TKernelFunc kernel)
{
    try {
        Unit1::RenderField(kernel);
    } catch (const Wiskunde::FloatingPointError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace

class FieldRendererTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        StartProgram();
        Unit1::SetFuzzSigma(1.0);
    }
    void cleanup() { EndProgram(); }

    void everyPixelOnceByRows()
    {
        calls.clear();
        calls.reserve(322 * 248);
        Unit1::RenderField(Recording);
        QCOMPARE(int(calls.size()), 322 * 248);
        for (int i = 0; i < int(calls.size()); ++i) {
            const TRealPoint want{double(i % 322), double(i / 322)};
            if (calls[i].X != want.X || calls[i].Y != want.Y) QFAIL(qPrintable(QString("call %1").arg(i)));
        }
        QCOMPARE(Level(Shown().Pixel(321, 247)), 191);
        QCOMPARE(Wiskunde::State().Sigma, 1.0);
    }

    void densitiesAreClamped()
    {
        Unit1::RenderField(Constant<7>);
        QVERIFY(AllPixels(Shown(), clBlack));
        Unit1::RenderField(Constant<-1>);
        QVERIFY(AllPixels(Shown(), clWhite));
        Unit1::RenderField(Constant<1>);
        QVERIFY(AllPixels(Work(), clBlack));
        Unit1::RenderField(Constant<0>);
        QVERIFY(AllPixels(Work(), clWhite));
    }

    // A fault ends the render at that pixel: the rows before it and the
    // pixels of its row before it are in WorkBitmap, the rest keeps its
    // previous colour, and the shown picture is not replaced.
    void faultStopsAtItsPixel()
    {
        Unit1::RenderField(Constant<1>);
        const Raster::TBitmap before = Shown().Copy();
        QCOMPARE(RenderAndCatch(FaultingInRow50<100, -1>), QString("Floating point division by zero"));
        QCOMPARE(Level(Work().Pixel(321, 49)), 128);
        QCOMPARE(Level(Work().Pixel(99, 50)), 128);
        QCOMPARE(Work().Pixel(100, 50), clBlack);
        QCOMPARE(Work().Pixel(101, 50), clBlack);
        QCOMPARE(Work().Pixel(0, 51), clBlack);
        for (int y = 0; y < 248; ++y)
            for (int x = 0; x < 322; ++x) QCOMPARE(Shown().Pixel(x, y), before.Pixel(x, y));
    }

    void firstFaultWins_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<QString>("message");
        QTest::newRow("division at 100, invalid at 200") << 0 << "Floating point division by zero";
        QTest::newRow("invalid at 50, division at 60") << 1 << "Invalid floating point operation";
        QTest::newRow("both in one evaluation") << 2 << "Floating point division by zero";
    }
    void firstFaultWins()
    {
        QFETCH(int, kernel);
        QFETCH(QString, message);
        const Wiskunde::TKernelFunc kernels[] = {FaultingInRow50<100, 200>, FaultingInRow50<60, 50>,
                                                 TwoFaultsInOnePixel};
        QCOMPARE(RenderAndCatch(kernels[kernel]), message);
        // Nothing of the fault outlives its render.
        QCOMPARE(RenderAndCatch(Constant<0>), QString());
        QVERIFY(AllPixels(Shown(), clWhite));
    }

    void zeroWidthFailsBeforeAnyPixel()
    {
        calls.clear();
        Unit1::SetFuzzSigma(0.0);
        QCOMPARE(RenderAndCatch(Recording), QString("Floating point division by zero"));
        QVERIFY(calls.empty());
    }
};

QTEST_MAIN(FieldRendererTest)
#include "FieldRendererTest.moc"
