// The AC-3 inverse transform against the direct formulas, for the 512-point
// transform and the pair of 256-point transforms, and the window-overlap
// reconstruction.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/WideVectors.h"
#include "audio/ac3/Ac3Imdct.h"
#include "audio/ac3/Ac3Overlap.h"
#include "audio/ac3/Ac3Tables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> RandomCoefficients(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(256);
    for (double& v : x) v = u(rng);
    return x;
}

// Both builds of the transform: the baseline and, where the processor runs
// it, the wide-vector one.
std::vector<bool> Builds() {
    std::vector<bool> builds{false};
    if (dvdaudio::WideVectorsAvailable()) builds.push_back(true);
    return builds;
}

// x[n] = -sum_k X[k] cos(2pi/(4N) (2n+1)(2k+1) + pi/4 (2k+1)(1+a)).
std::vector<double> Naive(const double* X, int count, int N, int alpha) {
    std::vector<double> x(static_cast<size_t>(N), 0.0);
    for (int n = 0; n < N; ++n) {
        double acc = 0.0;
        for (int k = 0; k < count; ++k)
            acc += X[k] * std::cos(2 * kPi / (4.0 * N) * (2 * n + 1) * (2 * k + 1) +
                                   kPi / 4 * (2 * k + 1) * (1 + alpha));
        x[size_t(n)] = -acc;
    }
    return x;
}

TEST(Ac3Imdct, LongTransformMatchesDirectFormula) {
    for (bool wide : Builds()) {
        ac3::Imdct imdct(wide);
        ASSERT_EQ(imdct.Wide(), wide);
        for (unsigned seed : {1u, 2u, 3u}) {
            const auto X = RandomCoefficients(seed);
            double fast[512];
            imdct.Long(X.data(), fast);
            const auto naive = Naive(X.data(), 256, 512, 0);
            for (int n = 0; n < 512; ++n)
                ASSERT_NEAR(fast[n], naive[size_t(n)], 1e-9) << n << " wide " << wide;
        }
    }
}

TEST(Ac3Imdct, ShortTransformsMatchDirectFormula) {
    for (bool wide : Builds()) {
        ac3::Imdct imdct(wide);
        for (unsigned seed : {4u, 5u}) {
            const auto X = RandomCoefficients(seed);
            std::vector<double> even(128), odd(128);
            for (int k = 0; k < 128; ++k) {
                even[size_t(k)] = X[size_t(2 * k)];
                odd[size_t(k)] = X[size_t(2 * k + 1)];
            }
            double fast[512];
            imdct.Short(X.data(), fast);
            const auto first = Naive(even.data(), 128, 256, -1);
            const auto second = Naive(odd.data(), 128, 256, +1);
            for (int n = 0; n < 256; ++n) {
                ASSERT_NEAR(fast[n], first[size_t(n)], 1e-9) << n << " wide " << wide;
                ASSERT_NEAR(fast[256 + n], second[size_t(n)], 1e-9) << n << " wide " << wide;
            }
        }
    }
}

// The overlap pass of both builds against the window and overlap applied to
// the transform's output, over a run of long and switched blocks: equal to
// the bit, which also makes the two builds give the same PCM.
TEST(Ac3Imdct, OverlapPassEqualsWindowAndOverlapOfTheTransform) {
    const double* w = ac3::Window();
    std::vector<std::vector<double>> outputs;
    for (bool wide : Builds()) {
        ac3::Imdct imdct(wide);
        ac3::Overlap overlap;
        outputs.emplace_back();
        double delay[256] = {};
        const bool shortBlock[] = {false, true, true, false, true, false, false};
        for (unsigned b = 0; b < 7; ++b) {
            const auto X = RandomCoefficients(20 + b);
            double x[512], pcm[256];
            if (shortBlock[b]) {
                imdct.Short(X.data(), x);
                imdct.ShortOverlap(X.data(), overlap.Delay(3), pcm);
            } else {
                imdct.Long(X.data(), x);
                imdct.LongOverlap(X.data(), overlap.Delay(3), pcm);
            }
            for (int n = 0; n < 256; ++n) {
                ASSERT_EQ(pcm[n], 2.0 * (x[n] * w[n] + delay[n]))
                    << b << " " << n << " wide " << wide;
                delay[n] = x[256 + n] * w[255 - n];
            }
            outputs.back().insert(outputs.back().end(), pcm, pcm + 256);
        }
    }
    for (const auto& o : outputs) EXPECT_EQ(o, outputs.front());
}

// A signal through the forward transform that A/52 gives for encoders, then
// back through the inverse transform, window and overlap, comes out unchanged.
TEST(Ac3Imdct, WindowedOverlapReconstructsTheSignal) {
    const double* w = ac3::Window();
    auto win = [&](int n) { return n < 256 ? w[n] : w[511 - n]; };
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    const int blocks = 6;
    std::vector<double> signal(size_t(256 * (blocks + 1)));
    for (double& v : signal) v = u(rng);

    ac3::Imdct imdct;
    ac3::Overlap overlap;
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        double X[256], pcm[256];
        // X[k] = -2/N sum_n x[n] w[n] cos(2pi/(4N) (2n+1)(2k+1) + pi/4 (2k+1)), N = 512.
        for (int k = 0; k < 256; ++k) {
            double acc = 0.0;
            for (int n = 0; n < 512; ++n)
                acc +=
                    signal[size_t(256 * b + n)] * win(n) *
                    std::cos(2 * kPi / 2048.0 * (2 * n + 1) * (2 * k + 1) + kPi / 4 * (2 * k + 1));
            X[k] = -2.0 / 512 * acc;
        }
        imdct.LongOverlap(X, overlap.Delay(0), pcm);
        out.insert(out.end(), pcm, pcm + 256);
    }
    // Output block b reconstructs input samples 256 b .. 256 b + 255 once
    // both of its halves have been added.
    for (int b = 1; b < blocks; ++b)
        for (int n = 0; n < 256; ++n)
            ASSERT_NEAR(out[size_t(256 * b + n)], signal[size_t(256 * b + n)], 1e-9)
                << b << " " << n;
}

}  // namespace
