#include "dsp/HalfBandFilter.h"

#include <cmath>

namespace quessa {
namespace {

constexpr double kBeta = 8.0;
constexpr double kI0OfBeta = 427.56411572180474; // I0(8)
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// Zeroth-order modified Bessel function of the first kind, by its power series
// 1 + t1 + ... + t29 with t_k = t_(k-1) * (x / 2k)^2; ample for arguments up to 8.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 29; ++k) {
        const double r = x / (2.0 * k);
        term *= r * r;
        sum += term;
    }
    return sum;
}

} // namespace

void HalfBandFilter::design() {
    double h[kHalfTaps];
    double s = 0.0;
    for (int32_t i = 0; i < kHalfTaps; ++i) {
        const double n = 2.0 * i - kCentre; // the tap's distance from the centre
        const double ratio = n / kCentre;
        const double w =
            besselI0(kBeta * std::sqrt(std::fmax(0.0, 1.0 - ratio * ratio))) / kI0OfBeta;
        h[i] = std::sin(n * kHalfPi) / (n * kPi) * w;
        s += h[i];
    }
    // Scale the off-centre taps to sum to 0.5: with the 0.5 centre tap, unity gain at DC.
    for (int32_t i = 0; i < kHalfTaps; ++i) {
        coeffs[i] = static_cast<float>(h[i] * 0.5 / s);
    }
}

void HalfBandFilter::clear() {
    for (float& v : upRing) {
        v = 0.0f;
    }
    for (float& v : downRing) {
        v = 0.0f;
    }
    upPos = 0;
    downPos = 0;
}

} // namespace quessa
