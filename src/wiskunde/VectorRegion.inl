// The region kernels' lane forms (Regions.cpp, Probability.cpp), each lane
// bit for bit the scalar rule. Included after VectorArc.inl, whose Atan lanes
// they take; RegionKernelTest pins them to the scalar rule.

// The region rule's Gauss-Legendre terms w_i (k h g(h^2 + (k t_i)^2)) of a
// right triangle's mass (Probability.cpp), node by node as the scalar loop
// forms them; the caller sums them in the nodes' order. The arguments of exp
// lie in (-81, 0], where the lanes never call the scalar Exp.
void TriangleNodeTermsLanes(double hh, double k, double kh, double* terms)
{
    using namespace RegionTables;
    static_assert(LegendrePoints % W == 0, "whole vectors of nodes");
    for (int i = 0; i < LegendrePoints; i += W) {
        Vd t, w;
        std::memcpy(&t, LegendreNodes + i, sizeof t);
        std::memcpy(&w, LegendreWeights + i, sizeof w);
        const Vd kt = Splat(k) * t;
        const Vd s = Splat(hh) + kt * kt;
        const Mask positive = s > Splat(0.0);
        const Vd safe = Select(positive, s, Splat(1.0));
        const Vd g = Select(positive, (Splat(1.0) - Exp(Splat(-0.5) * safe)) / safe, Splat(0.5));
        const Vd term = w * (Splat(kh) * g);
        std::memcpy(terms + i, &term, sizeof term);
    }
}

// The region rule's arc tangent of c / D for D > 0, in (-pi, pi) (Atan2 of
// Probability.cpp on that half plane): both quotients it takes are at most 1.
[[gnu::always_inline]] inline Vd Atan2RightHalf(Vd c, Vd D)
{
    const Mask steep = Abs(c) > Abs(D);
    const Vd t = AtanUpToOne(Select(steep, D / c, c / D));
    const Vd halfPi = Select(c > Splat(0.0), Splat(1.5707963267948966), Splat(-1.5707963267948966));
    return Select(steep, halfPi - t, t);
}

// The Cauchy region rule's term of edge A -> B (Regions.cpp, CauchyEdge on
// its View) at the row's pixels, added to `sums` pixel by pixel; true when
// a sum is not finite (the row is then done by the scalar rule).
bool CauchyRegionEdgeLanes(const double* edge, double sigma, int y, int x0, int n, double* sums)
{
    const double Ax = edge[0], Ay = edge[1];
    const TPairOf<double> ay = TwoSum(Ay, -double(y));
    const TPairOf<double> dx = TwoSum(edge[2], -Ax), dy = TwoSum(edge[3], -Ay);
    const auto product = [](TPairOf<Vd> a, TPairOf<Vd> b) {
        const TPairOf<Vd> p = TwoProduct(a.Hi, b.Hi, Split(a.Hi), Split(b.Hi));
        return TPairOf<Vd>{p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi)};
    };
    const TPairOf<Vd> AY{Splat(ay.Hi), Splat(ay.Lo)}, DX{Splat(dx.Hi), Splat(dx.Lo)}, DY{Splat(dy.Hi), Splat(dy.Lo)};
    const Vd zero = Splat(0.0), s2 = Splat(sigma * sigma), sig = Splat(sigma);
    const auto sink = [sums](int i, Vd v, int count) {
        const Vd sum = Load(sums + i, count) + v;
        Store(sums + i, sum, count);
        return NotFinite(sum);
    };
    return EachVector(x0, n, sink, [&](Vd X) {
        const TPairOf<Vd> ax = TwoSum(Splat(Ax), -X);
        const TPairOf<Vd> xy = product(ax, DY), yx = product(AY, DX);
        const Vd c = (xy.Hi - yx.Hi) + (xy.Lo - yx.Lo);
        const Vd bx = ax.Hi + DX.Hi, by = AY.Hi + DY.Hi;
        const Vd aa = ax.Hi * ax.Hi + AY.Hi * AY.Hi, bb = bx * bx + by * by;
        const Vd ab = ax.Hi * bx + AY.Hi * by;
        const Vd rA = Sqrt(aa + s2), rB = Sqrt(bb + s2);
        const Vd rr = rA * rB;
        const Mask obtuse = ab < zero;
        const Vd near = Select(obtuse, (c * c + s2 * ((aa + bb) + s2)) / Select(obtuse, rr - ab, Splat(1.0)), rr + ab);
        const Vd D = (near + sig * (rA + rB)) + s2;
        const Mask none = c == zero;
        const Vd term = Atan2RightHalf(Select(none, Splat(1.0), c), D) / Splat(3.141592653589793);
        return Select(none, zero, term);
    });
}

// Atan2 of Probability.cpp on lanes of finite numbers, both zeros +0.
[[gnu::always_inline]] inline Vd Atan2Lanes(Vd y, Vd x)
{
    const Vd zero = Splat(0.0);
    const Mask steep = Abs(y) > Abs(x);
    const Mask both = (y == zero) & (x == zero);
    const Vd q = Select(steep, x / Select(steep, y, Splat(1.0)), y / Select(steep | both, Splat(1.0), x));
    const Vd t = AtanUpToOne(q);
    const Mask below = (Mask)(((Vu)y >> 63) == Splat(std::uint64_t{1}));  // y < 0 or y = -0
    const Vd pi = Splat(3.141592653589793), halfPi = Splat(1.5707963267948966);
    const Vd flat = Select(x > zero, t, Select(below, t - pi, t + pi));
    const Vd result = Select(steep, Select(y > zero, halfPi - t, -halfPi - t), flat);
    return Select(both, zero, result);
}

// The Gauss region rule's first steps for edge A -> B at the row's pixels
// (Regions.cpp: View, SquaredDistance, and the far edge's angle): for each
// pixel i, near[i] is 1 where the edge is nearer than `far` (the caller
// then finishes it from cross[i] and dot[i]), else 0 with the edge's term
// in angle[i]. True when a value is not finite (the caller then uses the
// scalar rule).
bool GaussRegionEdgeLanes(const double* edge, double far, int y, int x0, int n, double* angle, double* cross,
                          double* dot, double* near)
{
    const double Ax = edge[0], Ay = edge[1];
    const TPairOf<double> ay = TwoSum(Ay, -double(y));
    const TPairOf<double> dx = TwoSum(edge[2], -Ax), dy = TwoSum(edge[3], -Ay);
    const auto product = [](TPairOf<Vd> a, TPairOf<Vd> b) {
        const TPairOf<Vd> p = TwoProduct(a.Hi, b.Hi, Split(a.Hi), Split(b.Hi));
        return TPairOf<Vd>{p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi)};
    };
    const TPairOf<Vd> AY{Splat(ay.Hi), Splat(ay.Lo)}, DX{Splat(dx.Hi), Splat(dx.Lo)}, DY{Splat(dy.Hi), Splat(dy.Lo)};
    const Vd zero = Splat(0.0), one = Splat(1.0);
    const Vd LL = DX.Hi * DX.Hi + DY.Hi * DY.Hi;
    const Vd far2 = Splat(far * far);
    const Vd lastX = Splat(double(x0 + n - 1));
    Mask notFinite = lastX != lastX;
    for (int i = 0; i < n; i += W) {
        Vd X = Splat(double(x0 + i)) + Iota();
        X = Select(X < lastX, X, lastX);
        const TPairOf<Vd> ax = TwoSum(Splat(Ax), -X);
        const TPairOf<Vd> xy = product(ax, DY), yx = product(AY, DX);
        const TPairOf<Vd> xx = product(ax, DX), yy = product(AY, DY);
        const Vd c = (xy.Hi - yx.Hi) + (xy.Lo - yx.Lo);
        const Vd d = (xx.Hi + yy.Hi) + (xx.Lo + yy.Lo);
        Vd t = -(ax.Hi * DX.Hi + AY.Hi * DY.Hi) / LL;
        t = Select(t < zero, zero, Select(t > one, one, t));
        const Vd qx = ax.Hi + t * DX.Hi, qy = AY.Hi + t * DY.Hi;
        const Mask isNear = qx * qx + qy * qy < far2;
        // The angle is needed only where the edge is far.
        const Vd a = AllLanes(isNear) ? zero : Atan2Lanes(c, (ax.Hi * ax.Hi + AY.Hi * AY.Hi) + d) / Splat(6.283185307179586477);
        notFinite |= NotFinite(c) | NotFinite(d) | NotFinite(a);
        const int count = n - i;
        Store(angle + i, a, count);
        Store(cross + i, c, count);
        Store(dot + i, d, count);
        Store(near + i, Select(isNear, one, zero), count);
    }
    return LaneBits(notFinite) != 0;
}
