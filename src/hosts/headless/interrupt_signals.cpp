/*
 * Holds SIGINT and SIGTERM pending by blocking them, so that they can be collected by asking
 * instead of interrupting the run.
 */
#include "hosts/headless/interrupt_signals.h"

#include <signal.h>
#include <time.h>

namespace qm {
namespace {

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

InterruptSignals::InterruptSignals() {
  const sigset_t set = interrupt_set();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int InterruptSignals::take() {
  const sigset_t set = interrupt_set();
  const timespec now{0, 0};
  // The zero timeout makes this return at once; with nothing pending it gives -1, which becomes 0
  // below.
  const int signal = sigtimedwait(&set, nullptr, &now);
  return signal > 0 ? signal : 0;
}

void InterruptSignals::release() {
  const sigset_t set = interrupt_set();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace qm
