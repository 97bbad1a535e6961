// The mouse definition of the current segment on the main window's picture,
// and the "Circles" and "Skewed" tabs that render on it: presses, markers,
// the arc at several angles, the skewed Gaussian, segments of length zero,
// and a definition completed while a render lets messages run.
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "GuiTestSupport.h"
#include "vcl/Cursor.h"
#include "wiskunde/Wiskunde.h"

using namespace TestSupport;
using Raster::clBlack;
using Raster::clWhite;
using Wiskunde::TRealPoint;

namespace {

constexpr int W = 322, H = 248;
constexpr long double Pi = std::numbers::pi_v<long double>;

bool Same(TRealPoint a, TRealPoint b) { return a.X == b.X && a.Y == b.Y; }

bool SamePicture(const Raster::TBitmap& a, const Raster::TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

bool SameRow(const Raster::TBitmap& a, const Raster::TBitmap& b, int y)
{
    for (int x = 0; x < a.Width(); ++x)
        if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

int LevelOf(long double density)
{
    density = std::clamp(density, 0.0L, 1.0L);
    return int(std::lrint((1 - density) * 255));
}

// The skewed Gaussian in its own frame: along the segment the variance is
// L^2/12, across it sigma^2/3, cut to 0 beyond a Mahalanobis distance of 2 pi.
int SkewedLevel(TRealPoint a, TRealPoint b, long double sigma, int x, int y)
{
    const long double dx = b.X - a.X, dy = b.Y - a.Y, L = std::sqrt(dx * dx + dy * dy);
    const long double ux = dx / L, uy = dy / L;
    const long double ex = x - (a.X + b.X) / 2.0L, ey = y - (a.Y + b.Y) / 2.0L;
    const long double along = ex * ux + ey * uy, across = -ex * uy + ey * ux;
    const long double d2 = along * along / (L * L / 12) + across * across / (sigma * sigma / 3);
    return LevelOf(d2 <= 4 * Pi * Pi ? std::exp(-d2 / 2) : 0.0L);
}

// A whole circle: the angular share is 1 everywhere (the blur across angles is
// tiny against a full turn), so only the radial Gaussian in ln(rho) is left,
// cut off outside exp(-2 pi h) < rho < exp(2 pi h).
int FullCircleLevel(TRealPoint centre, long double radius, long double sigma, int x, int y)
{
    const long double rho = std::hypot(x - (long double)centre.X, y - (long double)centre.Y) / radius;
    const long double h = sigma / radius, l = std::exp(-2 * Pi * h);
    if (!(l < rho && rho < 1 / l)) return 255;
    const long double z = std::log(rho) / h;
    return LevelOf(std::exp(-z * z / 2) / (std::sqrt(2 * Pi) * sigma));
}

// Every pixel within one level of the oracle (its arithmetic is not the
// program's, so a level that sits on a half may round the other way).
template <class Oracle>
void CheckPicture(const Raster::TBitmap& shown, Oracle expected)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int got = Level(shown.Pixel(x, y)), want = expected(x, y);
            if (std::abs(got - want) > 1)
                QFAIL(qPrintable(QString("pixel (%1,%2): level %3, expected %4").arg(x).arg(y).arg(got).arg(want)));
        }
}

// The marker of a press at (x, y): the 2 x 2 dot x-1..x, y-1..y.
void AddMarker(std::set<std::pair<int, int>>& black, int x, int y)
{
    for (int i = x - 1; i <= x; ++i)
        for (int j = y - 1; j <= y; ++j) black.insert({i, j});
}

void CheckBlackExactly(const Raster::TBitmap& shown, const std::set<std::pair<int, int>>& black)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Raster::TColor want = black.count({x, y}) ? clBlack : clWhite;
            if (shown.Pixel(x, y) != want) QFAIL(qPrintable(QString("pixel (%1,%2)").arg(x).arg(y)));
        }
}

}  // namespace

class MouseAndTabsTest : public QObject {
    Q_OBJECT

    static void Define(int armButton, QPoint first, QPoint second)
    {
        Click(armButton);
        PressOnPicture(first.x(), first.y());
        PressOnPicture(second.x(), second.y());
    }

private slots:
    void init() { StartProgram(); }
    void cleanup() { EndProgram(); }

    // A render fills both the shown picture and WorkBitmap before the first
    // press, so the press has something to clear. The line from (10, 20)
    // towards (100, 50) has slope 1/3 and never passes halfway between two
    // pixels: its pixels are (10 + i, 20 + round(i / 3)) for i = 0 .. 89.
    void workedExample()
    {
        Click(6);
        Click(1);
        Click(2);
        QVERIFY(!AllPixels(Work(), clWhite));
        const QString before = EnabledButtons();
        QCOMPARE(before, QString("1111110001"));

        PressOnPicture(10, 20);
        QVERIFY(AllPixels(Work(), clWhite));
        std::set<std::pair<int, int>> black;
        AddMarker(black, 10, 20);
        CheckBlackExactly(Shown(), black);
        QVERIFY(Unit1::State().Surface.MouseActive);
        QCOMPARE(EnabledButtons(), before);

        PressOnPicture(100, 50);
        for (int i = 0; i < 90; ++i) black.insert({10 + i, 20 + (i + 1) / 3});
        AddMarker(black, 100, 50);
        CheckBlackExactly(Shown(), black);
        QVERIFY(AllPixels(Work(), clWhite));

        const Wiskunde::KernelState& k = Unit1::State().Kernel;
        QVERIFY(Same(k.SegA, {10.0, 20.0}));
        QVERIFY(Same(k.SegB, {100.0, 50.0}));
        QCOMPARE(EnabledButtons(), QString("1111110011"));
        QVERIFY(!Unit1::State().Surface.MouseActive);
        QVERIFY(!Unit1::State().Surface.FirstClickDone);
        QCOMPARE(Vcl::ScreenCursor(), Vcl::TCursor::crDefault);
    }

    // Only the first press clears WorkBitmap; a render between the presses
    // stays in it, and the second press only marks the shown picture.
    void secondPressLeavesWorkBitmapAlone()
    {
        Click(6);
        PressOnPicture(10, 20);
        Click(1);
        Click(2);
        const Raster::TBitmap rendered = Work().Copy();
        QVERIFY(!AllPixels(rendered, clWhite));
        PressOnPicture(200, 150);
        QVERIFY(SamePicture(Work(), rendered));
        const std::pair<int, int> secondMarker[] = {{199, 149}, {200, 149}, {199, 150}, {200, 150}};
        for (const auto& [x, y] : secondMarker) QCOMPARE(Shown().Pixel(x, y), clBlack);
        QVERIFY(Same(Unit1::State().Kernel.SegA, {10.0, 20.0}));
        QVERIFY(Same(Unit1::State().Kernel.SegB, {200.0, 150.0}));
    }

    // Arming on "Skewed" after one press on "Circles": the picture is cleared
    // again but the first point stays, and the target is the last one armed.
    void armingAgainKeepsTheFirstPoint()
    {
        Click(6);
        PressOnPicture(30, 40);
        Click(5);
        QVERIFY(AllPixels(Shown(), clWhite));
        QVERIFY(Unit1::State().Surface.FirstClickDone);
        PressOnPicture(200, 90);
        QVERIFY(Same(Unit1::State().Kernel.SegA, {30.0, 40.0}));
        QVERIFY(Same(Unit1::State().Kernel.SegB, {200.0, 90.0}));
        QCOMPARE(EnabledButtons(), QString("1011110101"));
        const std::pair<int, int> firstMarker[] = {{29, 39}, {30, 39}, {29, 40}};  // (30, 40) may start the line
        for (const auto& [x, y] : firstMarker) QCOMPARE(Shown().Pixel(x, y), clWhite);
        QCOMPARE(Shown().Pixel(200, 90), clBlack);
    }

    // Which presses are taken: left and middle while armed; never the right
    // button, never while disarmed (at start or after a completed definition).
    void whichPressesAreTaken_data()
    {
        QTest::addColumn<int>("setup");  // 0 at start, 1 armed, 2 after a completed definition
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("taken");
        QTest::newRow("left, armed") << 1 << int(Qt::LeftButton) << true;
        QTest::newRow("middle, armed") << 1 << int(Qt::MiddleButton) << true;
        QTest::newRow("right, armed") << 1 << int(Qt::RightButton) << false;
        QTest::newRow("left, never armed") << 0 << int(Qt::LeftButton) << false;
        QTest::newRow("middle, never armed") << 0 << int(Qt::MiddleButton) << false;
        QTest::newRow("left, after a definition") << 2 << int(Qt::LeftButton) << false;
    }
    void whichPressesAreTaken()
    {
        QFETCH(int, setup);
        QFETCH(int, button);
        QFETCH(bool, taken);
        const auto mouseButton = Qt::MouseButton(button);
        if (setup == 2) Define(6, {30, 30}, {90, 30});
        if (setup != 1) Click(1);  // an outline that a taken press would clear
        if (setup == 1) Click(6);
        const Raster::TBitmap shown = Shown().Copy(), work = Work().Copy();
        const Experiments::TSurface& s = Unit1::State().Surface;
        const bool active = s.MouseActive, first = s.FirstClickDone;
        const Wiskunde::KernelState k = Unit1::State().Kernel;
        const QString buttons = EnabledButtons();

        PressOnPicture(120, 80, mouseButton);
        if (!taken) {
            QVERIFY(SamePicture(Shown(), shown));
            QVERIFY(SamePicture(Work(), work));
            QCOMPARE(s.MouseActive, active);
            QCOMPARE(s.FirstClickDone, first);
            QVERIFY(Same(Unit1::State().Kernel.SegA, k.SegA) && Same(Unit1::State().Kernel.SegB, k.SegB));
            QCOMPARE(EnabledButtons(), buttons);
            return;
        }
        std::set<std::pair<int, int>> black;
        AddMarker(black, 120, 80);
        CheckBlackExactly(Shown(), black);
        QVERIFY(s.FirstClickDone);
        PressOnPicture(150, 80, mouseButton);
        QVERIFY(Same(Unit1::State().Kernel.SegA, {120.0, 80.0}));
        QVERIFY(Same(Unit1::State().Kernel.SegB, {150.0, 80.0}));
        QVERIFY(!s.MouseActive);
        QCOMPARE(EnabledButtons(), QString("1011110011"));
    }

    // The diameter (50, 100)-(150, 100), width 1 (NormFactor 0.3989423, level
    // round(0.6010577 * 255) = 153; half of it gives round(0.8005289 * 255) =
    // 204). The angle slider stands elsewhere while the definition is made: it
    // counts when "Do the Fuzzy Circle" is pressed. Angles grow clockwise on
    // the screen from the direction of growing x, so 180 degrees is the lower
    // half with its ends at (150, 100) and (50, 100).
    void angleIsReadWhenTheCircleIsRendered_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::addColumn<double>("arcAngle");
        QTest::addColumn<QList<int>>("levels");  // (100,150), (100,50), (150,100), (50,100), centre
        QTest::newRow("180") << 180 << std::numbers::pi << QList<int>{153, 255, 204, 204, 255};
        QTest::newRow("360") << 360 << 2 * std::numbers::pi << QList<int>{153, 153, 153, 153, 255};
        QTest::newRow("0") << 0 << 0.0 << QList<int>{255, 255, 255, 255, 255};
    }
    void angleIsReadWhenTheCircleIsRendered()
    {
        QFETCH(int, degrees);
        QFETCH(double, arcAngle);
        QFETCH(QList<int>, levels);
        Panel().TrackBar2->setValue(90);
        Define(6, {50, 100}, {150, 100});
        Panel().TrackBar2->setValue(degrees);
        Click(9);

        const Wiskunde::KernelState& k = Unit1::State().Kernel;
        QCOMPARE(k.ArcAngle, arcAngle);
        QVERIFY(Same(k.ArcCenter, {100.0, 100.0}));
        QCOMPARE(k.ArcRadius, 50.0);
        QCOMPARE(Unit1::State().Surface.FuzzSigma, 1.0);
        const QPoint at[] = {{100, 150}, {100, 50}, {150, 100}, {50, 100}, {100, 100}};
        for (int i = 0; i < 5; ++i) QCOMPARE(Level(Shown().Pixel(at[i].x(), at[i].y())), levels[i]);

        // The band 44.09 < r < 56.69 around the centre is the only place with
        // any density, and nothing is darker than a point on the circle.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int level = Level(Shown().Pixel(x, y));
                const double r = std::hypot(x - 100.0, y - 100.0);
                if (r < 44 || r > 57) QCOMPARE(level, 255);
                QVERIFY(level >= 153);
                if (degrees == 180 && y <= 90) QCOMPARE(level, 255);  // well away from the lower half
            }
        if (degrees == 360)
            CheckPicture(Shown(), [](int x, int y) { return FullCircleLevel({100, 100}, 50, 1, x, y); });
        if (degrees == 0) QVERIFY(AllPixels(Shown(), clWhite));
        QVERIFY(SamePicture(Work(), Shown()));
        QCOMPARE(EnabledButtons(), QString("1011110011"));
    }

    // Width 10 pixels at slider position 10. Along (100, 100)-(200, 100) the
    // variance is 100^2/12, across it 10^2/3: both ends and the two points
    // 10 pixels off the midpoint have d2 = 3, exp(-1.5) = 0.2231302, level 198.
    void skewedGaussianOnAMouseSegment()
    {
        Define(5, {100, 100}, {200, 100});
        QCOMPARE(EnabledButtons(), QString("1011110101"));
        Click(8);
        QCOMPARE(Unit1::State().Surface.FuzzSigma, 10.0);
        QCOMPARE(Level(Shown().Pixel(150, 100)), 0);
        for (const QPoint p : {QPoint(200, 100), QPoint(100, 100), QPoint(150, 110), QPoint(150, 90)})
            QCOMPARE(Level(Shown().Pixel(p.x(), p.y())), 198);
        for (const QPoint p : {QPoint(150, 140), QPoint(0, 0), QPoint(321, 100), QPoint(150, 247)})
            QCOMPARE(Level(Shown().Pixel(p.x(), p.y())), 255);
        CheckPicture(Shown(), [](int x, int y) { return SkewedLevel({100, 100}, {200, 100}, 10, x, y); });
        QVERIFY(SamePicture(Work(), Shown()));
    }

    // Both presses on one pixel: a segment of length zero. The skewed
    // Gaussian divides 0 by 0 for its direction; the arc divides a distance by
    // the radius 0, which is 0/0 too when the first pixel, (0, 0), is the
    // centre.
    void zeroLengthSegment_data()
    {
        QTest::addColumn<int>("arm");
        QTest::addColumn<int>("render");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("message");
        QTest::newRow("skewed") << 5 << 8 << QPoint(40, 40) << "Invalid floating point operation";
        QTest::newRow("circle") << 6 << 9 << QPoint(40, 40) << "Floating point division by zero";
        QTest::newRow("circle centred on the first pixel") << 6 << 9 << QPoint(0, 0)
                                                           << "Invalid floating point operation";
    }
    void zeroLengthSegment()
    {
        QFETCH(int, arm);
        QFETCH(int, render);
        QFETCH(QPoint, at);
        QFETCH(QString, message);
        Define(arm, at, at);
        const TRealPoint point{double(at.x()), double(at.y())};
        QVERIFY(Same(Unit1::State().Kernel.SegA, point) && Same(Unit1::State().Kernel.SegB, point));
        const Raster::TBitmap before = Shown().Copy();
        const QString buttons = EnabledButtons();
        QVERIFY(buttons[render - 1] == '1');

        MessageBoxWatcher boxes;
        Click(render);
        QCOMPARE(boxes.Texts, QStringList{message});
        QVERIFY(SamePicture(Shown(), before));
        QCOMPARE(EnabledButtons(), buttons);
        QCOMPARE(Vcl::ScreenCursor(), Vcl::TCursor::crDefault);
        QVERIFY(!QGuiApplication::overrideCursor());

        // A new definition replaces the segment and renders.
        Define(arm, {60, 70}, {160, 70});
        Click(render);
        QCOMPARE(boxes.Texts.size(), 1);
        if (render == 8)
            QCOMPARE(Level(Shown().Pixel(110, 70)), 0);  // the midpoint
        else
            QCOMPARE(Level(Shown().Pixel(110, 120)), 153);  // on the circle
    }

    // A definition armed before a render and completed while the render lets
    // messages run: the rows after the press use the new segment, the buttons
    // come back at once, and the picture is whole. The segment pressed is the
    // vertical (300, 1)-(300, 246): every row of its render differs from the
    // random segment's at column 300, so the row where the press took effect
    // shows in the picture.
    void definitionCompletedDuringARender_data()
    {
        QTest::addColumn<int>("passes");  // 0: the press is waiting before the render starts
        QTest::newRow("before the first row") << 0;
        QTest::newRow("part way") << 120;
    }
    void definitionCompletedDuringARender()
    {
        QFETCH(int, passes);
        Panel().RadioGroup1->SetItemIndex(1);
        Panel().TrackBar1->setValue(20);
        Click(6);
        PressOnPicture(300, 1);
        Click(1);
        Click(2);
        const Raster::TBitmap oldSegment = Shown().Copy();

        PressAfterPasses relay(passes, {300, 246});
        if (passes == 0)
            PostPressOnPicture({300, 246});
        else
            relay.Start();
        Click(2);
        const Raster::TBitmap mixed = Shown().Copy();

        QVERIFY(Same(Unit1::State().Kernel.SegA, {300.0, 1.0}));
        QVERIFY(Same(Unit1::State().Kernel.SegB, {300.0, 246.0}));
        QVERIFY(!Unit1::State().Surface.MouseActive);
        QCOMPARE(EnabledButtons(), QString("1111110011"));
        QVERIFY(SamePicture(Work(), mixed));

        Click(2);
        const Raster::TBitmap newSegment = Shown().Copy();
        for (int y = 0; y < H; ++y) QVERIFY(Level(oldSegment.Pixel(300, y)) != Level(newSegment.Pixel(300, y)));
        int k = 0;
        while (k < H && SameRow(mixed, oldSegment, k)) ++k;
        for (int y = k; y < H; ++y) QVERIFY2(SameRow(mixed, newSegment, y), qPrintable(QString("row %1").arg(y)));
        if (passes == 0) {
            QCOMPARE(k, 0);
        } else {
            // One pass per row, before the row: the n-th pass, before row
            // n - 1, posts the press; the next pass handles it, and row n is
            // the first rendered with the new segment.
            QCOMPARE(k, passes);
            QCOMPARE(relay.ButtonsBefore, QString("0000000000"));
            QCOMPARE(relay.ButtonsAfter, QString("1111110011"));
            QVERIFY(!relay.BusyCursorAfter);
        }
    }

    // Both renders take the segment slot as they find it: after "New Line
    // Segment" that is the random segment, not the last mouse definition.
    void rendersUseTheCurrentSegmentWhoeverSetIt()
    {
        Define(6, {30, 30}, {90, 30});
        Define(5, {30, 30}, {90, 30});
        Click(1);
        const TRealPoint a{7.497146725654602e-08, 7.782225001603365}, b{277.25760644627735, 50.24007935076952};
        QVERIFY(Same(Unit1::State().Kernel.SegA, a) && Same(Unit1::State().Kernel.SegB, b));

        Click(9);
        const Wiskunde::KernelState& k = Unit1::State().Kernel;
        const TRealPoint centre{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
        const double radius = std::hypot(b.X - a.X, b.Y - a.Y) / 2;
        QVERIFY(std::abs(k.ArcCenter.X - centre.X) < 1e-12 && std::abs(k.ArcCenter.Y - centre.Y) < 1e-12);
        QVERIFY(std::abs(k.ArcRadius - radius) < 1e-12);
        CheckPicture(Shown(), [&](int x, int y) { return FullCircleLevel(centre, radius, 1, x, y); });
        QVERIFY(!AllPixels(Shown(), clWhite));

        Click(8);
        CheckPicture(Shown(), [&](int x, int y) { return SkewedLevel(a, b, 10, x, y); });
        QCOMPARE(Level(Shown().Pixel(139, 29)), 0);  // the midpoint (138.6, 29.0)
    }
};

QTEST_MAIN(MouseAndTabsTest)
#include "MouseAndTabsTest.moc"
