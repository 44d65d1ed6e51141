// Comparing two pictures of the Qt test programs (header only).
#pragma once

#include <QImage>

#include <cmath>

namespace qt_test {

// Squared distance of two colours over their red, green and blue.
inline int ColourDistance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

// Peak signal-to-noise ratio of two RGB pictures of one size, in dB (99 when
// they are equal).
inline double Psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) sum += ColourDistance(a.pixel(x, y), b.pixel(x, y));
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

}  // namespace qt_test
