// The "Brute Force" tab: random squares from the program's generator, the
// brute-force blur of every dark pixel, the spin edits and the availability
// of "Do the Pixel Fuzzying", and the saved picture read back by Qt's own
// BMP decoder.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "GuiTestSupport.h"
#include "raster/UniformRandom.h"

using namespace TestSupport;
using Raster::clBlack;
using Raster::clWhite;

namespace {

constexpr int W = 322, H = 248;

// The generator as the program describes it: s := s * 134775813 + 1 (mod
// 2^32), a draw being s / 2^32.
struct Lcg {
    std::uint32_t s;
    std::uint32_t Next() { return s = s * 134775813u + 1u; }
};

// round(s / 2^32 * scale), halves to even, in whole numbers only.
int RoundScaled(std::uint32_t s, int scale)
{
    const std::uint64_t product = std::uint64_t(s) * std::uint64_t(scale);
    std::uint64_t q = product >> 32;
    const std::uint64_t r = product & 0xFFFFFFFFu;
    if (r > 0x80000000u || (r == 0x80000000u && (q & 1))) ++q;
    return int(q);
}

struct Throw {
    std::vector<bool> black;        // [y * W + x]
    std::vector<QPoint> corners;    // bottom-right corner of each square
    std::uint32_t endState = 0;
};

Throw ExpectedThrow(std::uint32_t state, int size, int count)
{
    Throw t;
    t.black.assign(W * H, false);
    Lcg g{state};
    for (int n = 0; n < count; ++n) {
        const int cx = RoundScaled(g.Next(), W - 1);
        const int cy = RoundScaled(g.Next(), H - 1);
        t.corners.push_back({cx, cy});
        for (int x = cx - size; x <= cx; ++x)
            for (int y = cy - size; y <= cy; ++y)
                if (x >= 0 && y >= 0) t.black[y * W + x] = true;
    }
    t.endState = g.s;
    return t;
}

void CheckThrown(const Raster::TBitmap& b, const Throw& t)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (b.Pixel(x, y) != (t.black[y * W + x] ? clBlack : clWhite))
                QFAIL(qPrintable(QString("pixel (%1,%2)").arg(x).arg(y)));
}

bool SamePicture(const Raster::TBitmap& a, const Raster::TBitmap& b)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

bool HasGray(const Raster::TBitmap& b)
{
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (b.Pixel(x, y) != clWhite && b.Pixel(x, y) != clBlack) return true;
    return false;
}

int LevelOf(long double density)
{
    density = std::clamp(density, 0.0L, 1.0L);
    return int(std::lrint((1 - density) * 255));
}

// The blur written out plainly: weights from the normal density, a window cut
// at the picture's edges, no renormalisation. Indexed [y * W + x].
std::vector<double> ExpectedSplat(const Raster::TBitmap& sources, double sigma, int R)
{
    std::vector<double> w(2 * R + 1);
    const long double norm = std::sqrt(2 * std::numbers::pi_v<long double>) * sigma;
    for (int i = -R; i <= R; ++i) w[R + i] = double(std::exp(-(long double)i * i / (2.0L * sigma * sigma)) / norm);
    std::vector<double> grid(W * H, 0.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (sources.Pixel(x, y) == clWhite) continue;
            for (int dy = std::max(-R, -y); dy <= std::min(R, H - 1 - y); ++dy)
                for (int dx = std::max(-R, -x); dx <= std::min(R, W - 1 - x); ++dx)
                    grid[(y + dy) * W + x + dx] += w[R + dx] * w[R + dy];
        }
    return grid;
}

// The accumulated densities to rounding, the picture to one level.
void CheckBlur(const std::vector<double>& grid)
{
    const Raster::TAccumGrid& got = Unit1::State().Surface.AccumGrid;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double want = grid[y * W + x];
            if (std::abs(got.At(x, y) - want) > 1e-12 * want)
                QFAIL(qPrintable(QString("grid (%1,%2): %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got.At(x, y), 0, 'g', 17)
                                     .arg(want, 0, 'g', 17)));
            if (std::abs(Level(Shown().Pixel(x, y)) - LevelOf(want)) > 1)
                QFAIL(qPrintable(QString("pixel (%1,%2)").arg(x).arg(y)));
        }
}

// The spin box's own up or down arrow.
QPoint ArrowCentre(QSpinBox* spin, QStyle::SubControl arrow)
{
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spin).center();
}

}  // namespace

class BruteForceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
    }
    void init() { StartProgram(); }
    void cleanup() { EndProgram(); }

    // Every throw against the generator worked out here. "after a segment"
    // starts from the state that "New Line Segment" (four draws) leaves.
    void throwFollowsTheGenerator_data()
    {
        QTest::addColumn<int>("size");  // 0: the spin edits as they start
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("segmentFirst");
        QTest::newRow("start values") << 0 << 0 << false;
        QTest::newRow("one 2x2 square after a segment") << 1 << 1 << true;
        QTest::newRow("size 100 over the edges") << 100 << 5 << false;
        QTest::newRow("999 squares") << 1 << 999 << false;
    }
    void throwFollowsTheGenerator()
    {
        QFETCH(int, size);
        QFETCH(int, count);
        QFETCH(bool, segmentFirst);
        std::uint32_t state = 0;
        if (segmentFirst) {
            Click(1);
            Lcg g{0};
            for (int i = 0; i < 4; ++i) g.Next();
            state = g.s;
        }
        if (size) {
            Panel().SpinEdit1->setValue(size);
            Panel().SpinEdit2->setValue(count);
        } else {
            size = 5;
            count = 100;
        }
        Click(4);
        const Throw t = ExpectedThrow(state, size, count);
        CheckThrown(Work(), t);
        CheckThrown(Shown(), t);
        QCOMPARE(Unit1::State().Generator, t.endState);
        QCOMPARE(EnabledButtons()[6], QChar('1'));

        if (!segmentFirst && size == 5) {
            // The first three squares by hand: columns -5..0 x rows 3..8,
            // 271..276 x 45..50, 83..88 x 161..166.
            QCOMPARE(t.corners[0], QPoint(0, 8));
            QCOMPARE(t.corners[1], QPoint(276, 50));
            QCOMPARE(t.corners[2], QPoint(88, 166));
            for (int y = 3; y <= 8; ++y) QCOMPARE(Shown().Pixel(0, y), clBlack);
            for (int x = 271; x <= 276; ++x)
                for (int y = 45; y <= 50; ++y) QCOMPARE(Shown().Pixel(x, y), clBlack);
            for (int x = 83; x <= 88; ++x)
                for (int y = 161; y <= 166; ++y) QCOMPARE(Shown().Pixel(x, y), clBlack);
        }
        if (segmentFirst) {  // the fifth and sixth draw: 87.6 and 165.9
            int black = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) black += Shown().Pixel(x, y) == clBlack;
            QCOMPARE(black, 4);
            for (int x = 87; x <= 88; ++x)
                for (int y = 165; y <= 166; ++y) QCOMPARE(Shown().Pixel(x, y), clBlack);
        }
    }

    // A single black pixel at width 1.0 (R = 3, weights 0.39894228,
    // 0.24197072, 0.053990967, 0.0044318484): by offset (|dx|, |dy|) the
    // products give the levels below; at the corner the weights beyond the
    // edges are lost and the pixel itself is as dark as an inner one.
    void singlePixelSpreads_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<QPoint>("pixel");

        // An inner pixel: the first state whose two draws land 3 or more
        // pixels from every edge.
        for (std::uint32_t s = 0;; ++s) {
            Lcg g{s};
            const int x = RoundScaled(g.Next(), W - 1), y = RoundScaled(g.Next(), H - 1);
            if (x >= 3 && x <= W - 4 && y >= 3 && y <= H - 4) {
                QTest::newRow("inner") << uint(s) << QPoint(x, y);
                break;
            }
        }
        // The corner: the state before 0, so the first draw is 0 and the
        // second 2^-32. a * a^-1 = 1 (mod 2^32) by Newton's iteration.
        const std::uint32_t a = 134775813u;
        std::uint32_t inverse = a;
        for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
        QVERIFY(a * inverse == 1u);
        const std::uint32_t beforeZero = 0u - inverse;
        QVERIFY(beforeZero * a + 1u == 0u);
        QTest::newRow("corner") << uint(beforeZero) << QPoint(0, 0);
    }
    void singlePixelSpreads()
    {
        QFETCH(uint, state);
        QFETCH(QPoint, pixel);
        Unit1::State().Generator = state;
        Unit1::Experiment().ThrowPixels(0, 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) QCOMPARE(Work().Pixel(x, y) == clBlack, QPoint(x, y) == pixel);

        Unit1::Experiment().SetFuzzSigma(1.0);
        Unit1::Experiment().PixelFuzz();
        const int level[3][3] = {{214, 230, 250}, {230, 240, 252}, {250, 252, 254}};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int dx = std::abs(x - pixel.x()), dy = std::abs(y - pixel.y());
                const int want = dx < 3 && dy < 3 ? level[dx][dy] : 255;
                QCOMPARE(Level(Shown().Pixel(x, y)), want);
            }
        QVERIFY(SamePicture(Work(), Shown()));
    }

    // Squares thrown with the panel, blurred at three widths, against the
    // plain blur above: the grid to rounding, the picture to one level.
    void blurOfAThrow_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("R");  // round(3.3302184 * slider / 10)
        QTest::newRow("1.0") << 10 << 3;
        QTest::newRow("2.3") << 23 << 8;
        QTest::newRow("5.0") << 50 << 17;
    }
    void blurOfAThrow()
    {
        QFETCH(int, slider);
        QFETCH(int, R);
        Click(4);
        const Raster::TBitmap sources = Work().Copy();
        Panel().TrackBar1->setValue(slider);
        Click(7);
        QCOMPARE(Unit1::State().Surface.FuzzSigma, slider * 0.1);

        CheckBlur(ExpectedSplat(sources, slider * 0.1, R));
        QVERIFY(HasGray(Shown()));
        QVERIFY(SamePicture(Work(), Shown()));
    }

    // A first press of a definition armed before the blur whitens WorkBitmap
    // under it, and the rows splatted afterwards find no sources. The blur
    // lets messages run after each row: the press posted in the n-th pass
    // (after row n - 1) is handled after row n, so rows 0 .. n are the only
    // sources. A first press does not close the busy bracket.
    void firstPressDuringTheBlur()
    {
        const int passes = 100;
        Click(6);
        Click(4);
        Raster::TBitmap sources = Work().Copy();
        bool below = false;
        for (int y = passes + 4; y < H; ++y)
            for (int x = 0; x < W; ++x) below = below || sources.Pixel(x, y) == clBlack;
        QVERIFY(below);  // some squares lie where the press takes them away

        PressAfterPasses relay(passes, {200, 30});
        relay.Start();
        Click(7);
        QCOMPARE(relay.ButtonsBefore, QString("0000000000"));
        QCOMPARE(relay.ButtonsAfter, QString("0000000000"));
        QVERIFY(relay.BusyCursorAfter);
        QVERIFY(Unit1::State().Surface.FirstClickDone);
        QVERIFY(Unit1::State().Surface.MouseActive);
        QCOMPARE(EnabledButtons(), QString("1011110001"));

        for (int y = passes + 1; y < H; ++y)
            for (int x = 0; x < W; ++x) sources.SetPixel(x, y, clWhite);
        CheckBlur(ExpectedSplat(sources, 1.0, 3));
    }

    // Slider position 1 is read when the fuzzing starts, not at the throw:
    // width 0.1, R = 0, a lone weight of 3.99 whose square is far above 1.
    // Every pixel that is not white turns black, gray ones from a render over
    // the throw included, and nothing else changes.
    void narrowestWidthBlackensEverySource_data()
    {
        QTest::addColumn<bool>("renderOver");
        QTest::newRow("thrown squares") << false;
        QTest::newRow("a render over the throw") << true;
    }
    void narrowestWidthBlackensEverySource()
    {
        QFETCH(bool, renderOver);
        Click(4);
        if (renderOver) {
            Click(1);
            Click(2);
            QVERIFY(HasGray(Work()));
        }
        const Raster::TBitmap sources = Work().Copy();
        Panel().TrackBar1->setValue(1);
        Click(7);
        QCOMPARE(Unit1::State().Surface.FuzzSigma, 0.1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const Raster::TColor want = sources.Pixel(x, y) == clWhite ? clWhite : clBlack;
                QCOMPARE(Shown().Pixel(x, y), want);
                QCOMPARE(Work().Pixel(x, y), want);
            }
    }

    // "Do the Pixel Fuzzying" comes with a throw and goes with its own run;
    // the other commands leave it alone.
    void fuzzButtonAvailability()
    {
        QCOMPARE(EnabledButtons(), QString("1011110001"));
        Click(4);
        QCOMPARE(EnabledButtons(), QString("1011111001"));
        Click(1);
        Click(10);
        Click(2);
        Click(6);
        QCOMPARE(EnabledButtons(), QString("1111111001"));
        Click(7);
        QCOMPARE(EnabledButtons(), QString("1111110001"));
        Click(4);
        QCOMPARE(EnabledButtons(), QString("1111111001"));
    }

    // The fields take no text: typed digits, deletions, cut and paste, sent
    // to the spin box and to its field, leave value and text as they were.
    void spinEditsRefuseTyping_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("digits") << "digits";
        QTest::newRow("backspace") << "backspace";
        QTest::newRow("delete") << "delete";
        QTest::newRow("cut") << "cut";
        QTest::newRow("paste") << "paste";
    }
    void spinEditsRefuseTyping()
    {
        QFETCH(QString, input);
        QApplication::clipboard()->setText("42");
        QCOMPARE(QApplication::clipboard()->text(), QString("42"));
        for (Vcl::TSpinEdit* spin : {Panel().SpinEdit1, Panel().SpinEdit2}) {
            const int value = spin->value();
            const QString text = spin->text();
            for (QWidget* target : {static_cast<QWidget*>(spin), static_cast<QWidget*>(spin->Editor())}) {
                if (input == "digits") QTest::keyClicks(target, "7");
                if (input == "backspace") {
                    QTest::keyClick(target, Qt::Key_End);
                    QTest::keyClick(target, Qt::Key_Backspace);
                }
                if (input == "delete") {
                    QTest::keyClick(target, Qt::Key_Home);
                    QTest::keyClick(target, Qt::Key_Delete);
                }
                if (input == "cut" || input == "paste") {
                    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(target, input == "cut" ? Qt::Key_X : Qt::Key_V, Qt::ControlModifier);
                }
                QCOMPARE(spin->value(), value);
                QCOMPARE(spin->text(), text);
            }
        }
    }

    // One step of the arrows or the Up and Down keys adds or takes away the
    // increment (10 for the count, 1 for the size) within the range; the
    // throw then uses the new value.
    void spinEditSteps_data()
    {
        QTest::addColumn<int>("spinEdit");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("to");
        QTest::newRow("count, Up key") << 2 << 100 << "Up" << 110;
        QTest::newRow("count, Up key at 990") << 2 << 990 << "Up" << 999;
        QTest::newRow("count, Down key at 10") << 2 << 10 << "Down" << 1;
        QTest::newRow("count, up arrow") << 2 << 100 << "up arrow" << 110;
        QTest::newRow("count, down arrow at 10") << 2 << 10 << "down arrow" << 1;
        QTest::newRow("size, Up key") << 1 << 5 << "Up" << 6;
        QTest::newRow("size, Up key at 100") << 1 << 100 << "Up" << 100;
        QTest::newRow("size, Down key at 1") << 1 << 1 << "Down" << 1;
    }
    void spinEditSteps()
    {
        QFETCH(int, spinEdit);
        QFETCH(int, from);
        QFETCH(QString, how);
        QFETCH(int, to);
        Vcl::TSpinEdit* spin = spinEdit == 1 ? Panel().SpinEdit1 : Panel().SpinEdit2;
        spin->setValue(from);
        if (how == "Up") QTest::keyClick(spin, Qt::Key_Up);
        if (how == "Down") QTest::keyClick(spin, Qt::Key_Down);
        if (how == "up arrow") QTest::mouseClick(spin, Qt::LeftButton, {}, ArrowCentre(spin, QStyle::SC_SpinBoxUp));
        if (how == "down arrow")
            QTest::mouseClick(spin, Qt::LeftButton, {}, ArrowCentre(spin, QStyle::SC_SpinBoxDown));
        QCOMPARE(spin->value(), to);

        Click(4);
        CheckThrown(Work(), ExpectedThrow(0, Panel().SpinEdit1->value(), Panel().SpinEdit2->value()));
    }

    // Each throw reads the spin edits afresh.
    void eachThrowReadsTheSpinEdits()
    {
        Click(4);
        QTest::keyClick(Panel().SpinEdit1, Qt::Key_Down);
        QTest::keyClick(Panel().SpinEdit2, Qt::Key_Down);
        Click(4);
        const Throw first = ExpectedThrow(0, 5, 100);
        CheckThrown(Work(), ExpectedThrow(first.endState, 4, 90));
    }

    // What is saved after a fuzzing is the blurred picture on the screen.
    void saveAfterTheBlur()
    {
        Click(4);
        Panel().TrackBar1->setValue(23);
        Click(7);
        QVERIFY(HasGray(Shown()));
        MessageBoxWatcher boxes;
        Click(10);
        QVERIFY(boxes.Texts.isEmpty());
        const QString file = QDir::current().filePath("vaagbld.bmp");
        const QImage image = QImage(file, "BMP").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(W, H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int level = Level(Shown().Pixel(x, y));
                QCOMPARE(image.pixel(x, y), qRgb(level, level, level));
            }
        QFile::remove(file);
    }
};

QTEST_MAIN(BruteForceTest)
#include "BruteForceTest.moc"
