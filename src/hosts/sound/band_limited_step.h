// A step in level as a sampled signal with nothing above the audible band: the unit step
// seen through a steep low-pass (a Kaiser-windowed sinc), tabulated finely enough to place a
// step between two samples. The waves add its residual at every jump of a square, pulse
// or noise level, so their overtones stop short of 16 kHz instead of folding back.
#pragma once

#include <vector>

namespace qm {

class BandLimitedStep {
 public:
  // Samples on each side of a step that its residual reaches.
  static constexpr int kHalfWidth = 48;

  explicit BandLimitedStep(int sample_rate);

  // The band-limited unit step less the ideal one (0 before x = 0, 1 from it), x samples
  // after the step; 0 beyond kHalfWidth on either side.
  double residual(double x) const;
  double cutoff_hz() const { return cutoff_hz_; }

 private:
  std::vector<double> step_;  // the band-limited step at kPhases points a sample
  double cutoff_hz_ = 0;
};

}  // namespace qm
