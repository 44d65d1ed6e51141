// Palette of least variance for one frame, and nearest-colour mapping.
//
// The frame's colours go into a 32 x 32 x 32 histogram that keeps, per cell,
// the pixel count, the sums of r, g and b and the sum of their squares. With
// cumulative tables of these, the count, sums and variance of any box of
// cells come from eight look-ups. Starting from the whole cube, the box of
// largest variance is cut in two, at the plane that leaves the two halves
// with the least summed variance, until there are enough boxes. Each box's
// mean is a palette colour.
#include "app/gif/GIFPalette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr int kLevels = 32;         // grid cells per channel
constexpr int kSide = kLevels + 1;  // with the zero plane in front
constexpr int kCells = kSide * kSide * kSide;

inline int CellIndex(int r, int g, int b) { return (r * kSide + g) * kSide + b; }
inline int Level(int v) { return (v >> 3) + 1; }

struct Moment {
    int64_t w = 0;  // pixels
    int64_t r = 0, g = 0, b = 0;
    int64_t q = 0;  // sum of r² + g² + b²

    Moment& operator+=(const Moment& o) {
        w += o.w;
        r += o.r;
        g += o.g;
        b += o.b;
        q += o.q;
        return *this;
    }
    Moment& operator-=(const Moment& o) {
        w -= o.w;
        r -= o.r;
        g -= o.g;
        b -= o.b;
        q -= o.q;
        return *this;
    }
    // How much of the squared sum the mean colour explains.
    double explained() const {
        if (w <= 0) return 0.0;
        const double rr = static_cast<double>(r), gg = static_cast<double>(g),
                     bb = static_cast<double>(b);
        return (rr * rr + gg * gg + bb * bb) / static_cast<double>(w);
    }
    double variance() const { return w > 0 ? static_cast<double>(q) - explained() : 0.0; }
};

// Cells lo + 1 .. hi on each axis.
struct Box {
    std::array<int, 3> lo{0, 0, 0};
    std::array<int, 3> hi{kLevels, kLevels, kLevels};
};

class Histogram {
public:
    explicit Histogram(const QImage& rgb32) : m_cells(kCells) {
        const int w = rgb32.width(), h = rgb32.height();
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                Moment& m = m_cells[CellIndex(Level(r), Level(g), Level(b))];
                ++m.w;
                m.r += r;
                m.g += g;
                m.b += b;
                m.q += r * r + g * g + b * b;
            }
        }
        // Cumulative along b, then g, then r: cell (r, g, b) then holds the sum
        // over every cell at or below it on all three axes.
        for (int r = 1; r < kSide; ++r)
            for (int g = 1; g < kSide; ++g)
                for (int b = 2; b < kSide; ++b)
                    m_cells[CellIndex(r, g, b)] += m_cells[CellIndex(r, g, b - 1)];
        for (int r = 1; r < kSide; ++r)
            for (int g = 2; g < kSide; ++g)
                for (int b = 1; b < kSide; ++b)
                    m_cells[CellIndex(r, g, b)] += m_cells[CellIndex(r, g - 1, b)];
        for (int r = 2; r < kSide; ++r)
            for (int g = 1; g < kSide; ++g)
                for (int b = 1; b < kSide; ++b)
                    m_cells[CellIndex(r, g, b)] += m_cells[CellIndex(r - 1, g, b)];
    }

    Moment of(const Box& c) const {
        const int r0 = c.lo[0], r1 = c.hi[0], g0 = c.lo[1], g1 = c.hi[1], b0 = c.lo[2],
                  b1 = c.hi[2];
        Moment m = at(r1, g1, b1);
        m -= at(r1, g1, b0);
        m -= at(r1, g0, b1);
        m += at(r1, g0, b0);
        m -= at(r0, g1, b1);
        m += at(r0, g1, b0);
        m += at(r0, g0, b1);
        m -= at(r0, g0, b0);
        return m;
    }

private:
    const Moment& at(int r, int g, int b) const { return m_cells[CellIndex(r, g, b)]; }
    std::vector<Moment> m_cells;
};

// Cuts the box in two where the halves' summed variance is least; false when
// no plane leaves pixels on both sides.
bool Cut(const Histogram& hist, Box& box, Box& other) {
    const Moment whole = hist.of(box);
    double best = -1.0;
    int bestAxis = -1, bestAt = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (int at = box.lo[axis] + 1; at < box.hi[axis]; ++at) {
            Box half = box;
            half.hi[axis] = at;
            const Moment a = hist.of(half);
            if (a.w == 0) continue;
            Moment b = whole;
            b -= a;
            if (b.w == 0) break;  // further planes leave the far side empty too
            const double score = a.explained() + b.explained();
            if (score > best) {
                best = score;
                bestAxis = axis;
                bestAt = at;
            }
        }
    }
    if (bestAxis < 0) return false;
    other = box;
    other.lo[bestAxis] = bestAt;
    box.hi[bestAxis] = bestAt;
    return true;
}

struct Palette {
    std::vector<QRgb> colours;
    std::vector<uint8_t> cellBox;  // box of every grid cell: a first guess for the nearest colour
};

Palette MakePalette(const QImage& rgb32, int maxColors) {
    const Histogram hist(rgb32);
    std::vector<Box> boxes(1);
    std::vector<double> variance(1, hist.of(boxes[0]).variance());
    while (static_cast<int>(boxes.size()) < maxColors) {
        const size_t pick = static_cast<size_t>(std::max_element(variance.begin(), variance.end()) -
                                                variance.begin());
        if (variance[pick] <= 0.0) break;
        Box other;
        if (!Cut(hist, boxes[pick], other)) {
            variance[pick] = 0.0;
            continue;
        }
        boxes.push_back(other);
        variance.push_back(hist.of(other).variance());
        variance[pick] = hist.of(boxes[pick]).variance();
    }

    Palette p;
    p.cellBox.assign(kCells, 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Moment m = hist.of(boxes[i]);
        const double w = static_cast<double>(std::max<int64_t>(m.w, 1));
        auto mean = [w](int64_t sum) {
            return std::clamp(static_cast<int>(static_cast<double>(sum) / w + 0.5), 0, 255);
        };
        p.colours.push_back(qRgb(mean(m.r), mean(m.g), mean(m.b)));
        const Box& c = boxes[i];
        for (int r = c.lo[0] + 1; r <= c.hi[0]; ++r)
            for (int g = c.lo[1] + 1; g <= c.hi[1]; ++g)
                for (int b = c.lo[2] + 1; b <= c.hi[2]; ++b)
                    p.cellBox[CellIndex(r, g, b)] = static_cast<uint8_t>(i);
    }
    return p;
}

// Nearest palette colour by RGB distance: the palette sorted by green, the
// search starting at the pixel's green and stopping on each side once the
// green difference alone exceeds the best distance found.
class NearestColour {
public:
    explicit NearestColour(const Palette& palette) : m_palette(palette) {
        const int n = static_cast<int>(palette.colours.size());
        m_order.resize(n);
        std::iota(m_order.begin(), m_order.end(), 0);
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            return qGreen(palette.colours[a]) < qGreen(palette.colours[b]);
        });
        m_r.resize(n);
        m_g.resize(n);
        m_b.resize(n);
        for (int i = 0; i < n; ++i) {
            const QRgb c = palette.colours[m_order[i]];
            m_r[i] = qRed(c);
            m_g[i] = qGreen(c);
            m_b[i] = qBlue(c);
        }
        int j = 0;
        for (int g = 0; g < 256; ++g) {
            while (j < n && m_g[j] < g) ++j;
            m_firstAtOrAbove[g] = j;
        }
    }

    int operator()(int r, int g, int b) const {
        const int guess = m_palette.cellBox[CellIndex(Level(r), Level(g), Level(b))];
        int bestIndex = guess;
        int best = Distance(m_palette.colours[guess], r, g, b);
        // Takes sorted entry i when it is closer than the best so far; false when
        // its green difference alone is no closer, and so every entry further out
        // on that side.
        const auto consider = [&](int i) {
            const int dg = m_g[i] - g;
            if (dg * dg >= best) return false;
            const int dr = m_r[i] - r, db = m_b[i] - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                bestIndex = m_order[i];
            }
            return true;
        };
        const int n = static_cast<int>(m_order.size());
        for (int i = m_firstAtOrAbove[g]; i < n && best > 0; ++i)
            if (!consider(i)) break;
        for (int i = m_firstAtOrAbove[g] - 1; i >= 0 && best > 0; --i)
            if (!consider(i)) break;
        return bestIndex;
    }

private:
    static int Distance(QRgb c, int r, int g, int b) {
        const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
        return dr * dr + dg * dg + db * db;
    }

    const Palette& m_palette;
    std::vector<int> m_order;
    std::vector<int> m_r, m_g, m_b;
    std::array<int, 256> m_firstAtOrAbove{};
};

}  // namespace

QImage QuantizeToIndexed8(const QImage& image, int maxColors) {
    if (image.isNull()) return QImage();
    maxColors = std::clamp(maxColors, 1, 256);
    const QImage rgb32 =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    if (rgb32.isNull()) return QImage();
    const Palette palette = MakePalette(rgb32, maxColors);
    const NearestColour nearest(palette);

    QImage out(rgb32.size(), QImage::Format_Indexed8);
    if (out.isNull()) return QImage();
    out.setColorTable(QList<QRgb>(palette.colours.begin(), palette.colours.end()));
    const int w = rgb32.width(), h = rgb32.height();
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        uchar* line = out.scanLine(y);
        QRgb last = 0;  // never a pixel below: those are made opaque
        int lastIndex = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb p = in[x] | 0xff000000u;
            if (p != last) {
                last = p;
                lastIndex = nearest(qRed(p), qGreen(p), qBlue(p));
            }
            line[x] = static_cast<uchar>(lastIndex);
        }
    }
    return out;
}
