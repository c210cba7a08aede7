#include "level_check/worker_pool.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace qm::level_check {

int usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkerPool::WorkerPool(int workers, PoolWork& work) : work_(work) {
  for (int i = 0; i < workers; ++i) lanes_.push_back(std::make_unique<Lane>());
}

void WorkerPool::reset() {
  pending_ = 0;
  stopping_ = false;
  win_level_ = kNoLevel;
  for (auto& lane : lanes_) {
    lane->buckets.clear();
    lane->lowest = 0;
    lane->queue_level = kNoLevel;
    lane->mail.clear();
    lane->mail_level = kNoLevel;
  }
}

void WorkerPool::queue(int worker, std::uint64_t key, int level) {
  Lane& lane = *lanes_[static_cast<std::size_t>(worker)];
  if (static_cast<std::size_t>(level) >= lane.buckets.size()) lane.buckets.resize(level + 256);
  lane.buckets[static_cast<std::size_t>(level)].push_back(key);
  lane.lowest = std::min(lane.lowest, level);
}

void WorkerPool::send(int worker, const Candidate& k) {
  Lane& to = *lanes_[static_cast<std::size_t>(worker)];
  {
    std::lock_guard lock(to.mail_mutex);
    to.mail.push_back(k);
    if (k.level < to.mail_level.load()) to.mail_level.store(k.level);
    ++pending_;
  }
  { std::lock_guard lock(wait_mutex_); }
  wake_.notify_all();
}

// The mail into the worker's table. Under the mail's lock throughout, so that its level is
// published as queued before it stops counting as mail.
void WorkerPool::read_mail(int worker) {
  Lane& lane = *lanes_[static_cast<std::size_t>(worker)];
  std::lock_guard lock(lane.mail_mutex);
  std::int64_t queued = 0;
  for (const Candidate& k : lane.mail) queued += work_.offer(worker, k);
  pending_ += queued - static_cast<std::int64_t>(lane.mail.size());
  lane.mail.clear();
  publish_level(worker);
  lane.mail_level.store(kNoLevel);
}

// The least level anywhere still to be expanded, mail included. Mail is read before the
// queue: mail being read is published as queued before it leaves the mail.
int WorkerPool::least_level() const {
  int least = kNoLevel;
  for (const auto& lane : lanes_) {
    least = std::min(least, lane->mail_level.load());
    least = std::min(least, lane->queue_level.load());
  }
  return least;
}

void WorkerPool::publish_level(int worker) {
  Lane& w = *lanes_[static_cast<std::size_t>(worker)];
  while (static_cast<std::size_t>(w.lowest) < w.buckets.size() &&
         w.buckets[static_cast<std::size_t>(w.lowest)].empty())
    ++w.lowest;
  const int level = static_cast<std::size_t>(w.lowest) < w.buckets.size() ? w.lowest : kNoLevel;
  const int was = w.queue_level.load(std::memory_order_relaxed);
  if (level == was) return;
  w.queue_level.store(level);
  if (level > was) {
    { std::lock_guard lock(wait_mutex_); }
    wake_.notify_all();
  }
}

void WorkerPool::found_win(int level) {
  win_level_.store(level);
}

void WorkerPool::stop_all() {
  stopping_ = true;
  { std::lock_guard lock(wait_mutex_); }
  wake_.notify_all();
}

// One worker's part of the search: always the least level it holds, never more than a few
// passes ahead of the slowest worker, waiting (never spinning) when it has nothing to do.
void WorkerPool::run_worker(int worker) {
  Lane& w = *lanes_[static_cast<std::size_t>(worker)];
  try {
    for (;;) {
      if (stopping_) return;
      if (w.mail_level.load() != kNoLevel) read_mail(worker);
      publish_level(worker);
      const int level = w.queue_level.load();
      if (win_level_.load() != kNoLevel && least_level() > win_level_.load()) {
        // Nothing nearer than the win is left anywhere, and every way as near is known.
        stop_all();
        return;
      }
      if (level == kNoLevel || level > least_level() + kLead) {
        std::unique_lock lock(wait_mutex_);
        if (pending_.load() == 0) {
          lock.unlock();
          stop_all();
          return;
        }
        wake_.wait(lock, [&] {
          return stopping_.load() || w.mail_level.load() != kNoLevel || pending_.load() == 0 ||
                 (level != kNoLevel && level <= least_level() + kLead) ||
                 (win_level_.load() != kNoLevel && least_level() > win_level_.load());
        });
        continue;
      }
      std::vector<std::uint64_t>& bucket = w.buckets[static_cast<std::size_t>(level)];
      const std::uint64_t key = bucket.back();
      bucket.pop_back();
      if (bucket.empty()) std::vector<std::uint64_t>().swap(bucket);
      // States queued here count as pending once the passes are made, before this one stops
      // counting; mail counts at once, as its reader may finish it first.
      pending_ += work_.expand(worker, key, level) - 1;
      if (work_.at_limit()) {
        stop_all();
        return;
      }
    }
  } catch (...) {
    {
      std::lock_guard lock(failure_mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    stop_all();
  }
}

void WorkerPool::run() {
  stopping_ = false;
  std::vector<std::thread> threads;
  for (int i = 1; i < workers(); ++i) threads.emplace_back([this, i] { run_worker(i); });
  run_worker(0);
  for (auto& t : threads) t.join();
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace qm::level_check
