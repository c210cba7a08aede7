// How the search's workers share out the passes. Each worker expands its own queue, least
// level first, never more than kLead passes ahead of the slowest, and waits (never spins)
// when it has nothing to do; states that belong to another worker go to it by mail. The pool
// knows levels and counts only: the search owns the states queued.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "level_check/state_table.h"

namespace qm::level_check {

inline constexpr int kNoLevel = INT32_MAX;
// How many passes a worker may run ahead of the slowest; what it finds too early is put
// right when a nearer way arrives.
inline constexpr int kLead = 48;

// The CPUs this process may run on (its affinity), at least 1.
int usable_cpus();

// What the search does for the pool.
class PoolWork {
 public:
  virtual ~PoolWork() = default;
  // Takes k into worker's table; true when that queued it.
  virtual bool offer(int worker, const Candidate& k) = 0;
  // The passes from the state queued as key at level; how many states that queued in the
  // worker's own queue (an entry left behind by a nearer way queues none).
  virtual std::int64_t expand(int worker, std::uint64_t key, int level) = 0;
  // Whether the search holds as many states as it may, and so stops.
  virtual bool at_limit() = 0;
};

class WorkerPool {
 public:
  WorkerPool(int workers, PoolWork& work);

  int workers() const { return static_cast<int>(lanes_.size()); }
  // Empties every queue and the mail, and forgets the win.
  void reset();
  // Queues a state of worker's own; counts it as pending only when told to.
  void queue(int worker, std::uint64_t key, int level);
  void add_pending(std::int64_t count) { pending_ += count; }
  // States for another worker's table.
  void send(int worker, const Candidate& k);
  // Publishes the least level the worker has queued.
  void publish_level(int worker);
  // A win found at level: once nothing nearer is left anywhere the pool stops.
  void found_win(int level);
  // Runs every worker until nothing is pending, the win is settled, the limit is hit or a
  // worker fails; rethrows the first failure.
  void run();

 private:
  struct Lane {
    std::vector<std::vector<std::uint64_t>> buckets;  // keys of states to expand, by level
    int lowest = 0;                                   // no bucket below holds any
    std::atomic<int> queue_level{kNoLevel};           // published: the least level queued
    std::mutex mail_mutex;
    std::vector<Candidate> mail;
    std::atomic<int> mail_level{kNoLevel};  // the least level of the mail not yet read
  };

  void read_mail(int worker);
  int least_level() const;
  void run_worker(int worker);
  void stop_all();

  PoolWork& work_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  // States queued or in the mail: the search is over when none are left.
  std::atomic<std::int64_t> pending_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<std::int32_t> win_level_{kNoLevel};
  std::mutex wait_mutex_;  // for waits: no worker spins
  std::condition_variable wake_;
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

}  // namespace qm::level_check
