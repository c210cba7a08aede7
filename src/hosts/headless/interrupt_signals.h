// SIGINT and SIGTERM held back from the moment this is made, to be taken at the headless
// run's pause points and script lines: a run then ends between passes, never inside a
// save, and still writes its report.
#pragma once

namespace qm {

class InterruptSignals {
 public:
  // Blocks both signals until release(): one that comes after the last pause point waits
  // until the program has ended by itself.
  InterruptSignals();
  InterruptSignals(const InterruptSignals&) = delete;
  InterruptSignals& operator=(const InterruptSignals&) = delete;

  // The number of a signal that has come (taking it), or 0; never waits.
  int take();
  // Lets both signals through again (a pending one is delivered now): for a run that
  // answers them itself.
  void release();
};

}  // namespace qm
