#include "hosts/sound/band_limited_step.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

namespace {

// Points of the table a sample: placing a step to 1/256 of a sample keeps the error of
// the linear interpolation below -110 dB.
constexpr int kPhases = 256;
// Everything from this frequency up lies this far below the step (Kaiser's design rules
// for a window of 2 * kHalfWidth samples give the width of the slope below it).
constexpr double kStopHz = 16000;
constexpr double kStopDb = 100;

double bessel_i0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

BandLimitedStep::BandLimitedStep(int sample_rate) {
  constexpr int taps = 2 * kHalfWidth;
  const double transition = (kStopDb - 7.95) / (14.36 * (taps - 1));  // of the sample rate
  const double beta = 0.1102 * (kStopDb - 8.7);
  // Below a third of the rate at low rates, where 16 kHz lies past half of it.
  const double stop = std::min(kStopHz / sample_rate, 1.0 / 3.0);
  const double cutoff = stop - transition / 2;
  cutoff_hz_ = cutoff * sample_rate;

  // The step is the running sum of the low-pass's impulse response.
  const int points = taps * kPhases + 1;
  std::vector<double> impulse(points);
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / kPhases - kHalfWidth;
    const double x = 2 * cutoff * t;
    const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double edge = t / kHalfWidth;
    impulse[i] = sinc * bessel_i0(beta * std::sqrt(std::max(0.0, 1 - edge * edge)));
  }
  step_.assign(points, 0.0);
  for (int i = 1; i < points; ++i) step_[i] = step_[i - 1] + (impulse[i - 1] + impulse[i]) / 2;
  const double total = step_.back();
  for (double& s : step_) s /= total;
}

double BandLimitedStep::residual(double x) const {
  if (x <= -kHalfWidth || x >= kHalfWidth) return 0;
  const double at = (x + kHalfWidth) * kPhases;
  const auto index = static_cast<std::size_t>(at);
  const double frac = at - static_cast<double>(index);
  const double smooth = step_[index] + frac * (step_[index + 1] - step_[index]);
  return smooth - (x >= 0 ? 1.0 : 0.0);
}

}  // namespace qm
