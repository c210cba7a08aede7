// The search's waves: the looks a level of the graph of looks leads into, searched over the
// threads. With one thread each look is searched as its states are found. With more, the
// states the wave reaches are first explored by all the threads at once, whatever look they
// lie in (most waves hold one or two looks, each of some ten thousand states), and then each
// look's components are found from the passes kept, each look by one thread. Either way a
// look's searches take its ways in in the order of their states, so the components, their
// numbers and their exits come out alike for any number of threads.
#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "level_check/search_internal.h"

namespace qm::level_check {

namespace {

// The failure that stopped the other threads, not theirs; nothing when none failed.
void rethrow_first_failure(const std::vector<std::exception_ptr>& errors) {
  for (const std::exception_ptr& e : errors) {
    if (!e) continue;
    try {
      std::rethrow_exception(e);
    } catch (const Stopped&) {
    }
  }
}

}  // namespace

// A lock held for a few table steps at most: waiting spins rather than sleeps, which would
// cost more than the wait.
class SpinLock {
 public:
  void lock() {
    while (held_.test_and_set(std::memory_order_acquire))
      while (held_.test(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_;
};

// The states a wave has found and not searched yet, by look and key, each with where its
// passes are kept: shards, each with its lock, so that the threads seldom wait for one
// another.
class ExploredSet {
 public:
  // The state's place, or null; only once no thread adds to the set.
  const Explored* find(const Look* look, std::uint64_t key) const {
    const Shard& shard = shards_[shard_of(look, key)];
    if (shard.slots.empty()) return nullptr;
    for (std::size_t i = slot_of(shard, look, key); shard.slots[i].place; i = next(shard, i))
      if (shard.slots[i].key == key && shard.slots[i].look == look) return shard.slots[i].place;
    return nullptr;
  }
  // Adds the state, its passes to be kept in place (a place that stays put), unless it is in
  // the set already; gives the place it has.
  const Explored* add(const Look* look, std::uint64_t key, const Explored* place) {
    Shard& shard = shards_[shard_of(look, key)];
    std::lock_guard lock(shard.mutex);
    if ((shard.count + 1) * 4 > shard.slots.size() * 3) grow(shard);
    std::size_t i = slot_of(shard, look, key);
    for (; shard.slots[i].place; i = next(shard, i))
      if (shard.slots[i].key == key && shard.slots[i].look == look) return shard.slots[i].place;
    shard.slots[i] = Slot{look, key, place};
    ++shard.count;
    return place;
  }

 private:
  struct Slot {
    const Look* look = nullptr;
    std::uint64_t key = 0;
    const Explored* place = nullptr;  // null: an empty slot
  };
  struct alignas(64) Shard {  // a cache line each, which no other shard's lock shares
    SpinLock mutex;
    std::vector<Slot> slots;
    std::size_t count = 0;
  };
  static constexpr int kShardBits = 6;

  static std::uint64_t hash(const Look* look, std::uint64_t key) {
    return (key ^ reinterpret_cast<std::uintptr_t>(look)) * 0x9E3779B97F4A7C15ULL;
  }
  static std::size_t shard_of(const Look* look, std::uint64_t key) {
    return static_cast<std::size_t>(hash(look, key) >> (64 - kShardBits));
  }
  static std::size_t slot_of(const Shard& shard, const Look* look, std::uint64_t key) {
    return static_cast<std::size_t>(hash(look, key) >> 20) & (shard.slots.size() - 1);
  }
  static std::size_t next(const Shard& shard, std::size_t i) {
    return (i + 1) & (shard.slots.size() - 1);
  }
  static void grow(Shard& shard) {
    std::vector<Slot> old = std::move(shard.slots);
    shard.slots.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    for (const Slot& s : old) {
      if (!s.place) continue;
      std::size_t i = slot_of(shard, s.look, s.key);
      while (shard.slots[i].place) i = next(shard, i);
      shard.slots[i] = s;
    }
  }

  std::array<Shard, std::size_t{1} << kShardBits> shards_;
};

// The states one thread has met in the wave, so that it asks the shared set for each only
// once.
class SeenSet {
 public:
  // Where the state's passes are kept, as noted when it was first met (null: searched in a
  // wave before), and whether it was met before; it is from now on.
  std::pair<const Explored**, bool> meet(const Look* look, std::uint64_t key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = slot_of(look, key);
    for (; slots_[i].look; i = (i + 1) & mask_)
      if (slots_[i].key == key && slots_[i].look == look) return {&slots_[i].place, true};
    slots_[i] = {look, key, nullptr};
    ++count_;
    return {&slots_[i].place, false};
  }

 private:
  struct Slot {
    const Look* look = nullptr;
    std::uint64_t key = 0;
    const Explored* place = nullptr;
  };
  std::size_t slot_of(const Look* look, std::uint64_t key) const {
    return static_cast<std::size_t>(
               ((key ^ reinterpret_cast<std::uintptr_t>(look)) * 0x9E3779B97F4A7C15ULL) >> 24) &
           mask_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.look) continue;
      std::size_t i = slot_of(s.look, s.key);
      while (slots_[i].look) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// Searches the look from a state whose component is unknown; explored: the wave's states,
// all explored, with their passes.
std::uint32_t Search::reach(Worker& w, Look& look, std::uint64_t key, int facing,
                            const ExploredSet* explored) {
  LookGraph& graph = look.graphs[mode_];
  if (const std::int64_t c = graph.component_of(key); c >= 0) return static_cast<std::uint32_t>(c);
  if (!explored) {
    if (graph.table.size() == 0) ++w.looks_searched;
    w.rooms_searched.insert(look.config.room);
  }
  // The graph's growth, counted as it grows: only this thread searches it.
  std::int64_t counted = graph_bytes(graph);
  auto count = [&] {
    const std::int64_t now = graph_bytes(graph);
    held_ += now - counted;
    counted = now;
  };
  try {
    const std::uint32_t component = search_from(
        graph, key, facing,
        [&](std::uint64_t k, int f, Moves& moves, const void* found, LookState& state) {
          count();
          if (!explored) {
            Expansion x;
            expand(w, look, k, f, x, graph.exits);
            moves = x.moves;
            state.moves = x.made;
            graph.brushing += x.brushing;
            return;
          }
          const Explored* x =
              found ? static_cast<const Explored*>(found) : explored->find(&look, k);
          if (!x) throw std::logic_error("a state was left unexplored");
          for (int m = 0; m < x->expansion.moves.count; ++m)
            __builtin_prefetch(x->expansion.moves.found[m]);  // the search goes there next
          std::vector<Exit>& exits = workers_[x->by]->explored_exits;
          for (std::uint32_t i = 0; i < x->exit_count; ++i)
            graph.exits.push_back(std::move(exits[x->exits + i]));
          moves = x->expansion.moves;
          state.moves = x->expansion.made;
          graph.brushing += x->expansion.brushing;
        });
    // Searched as far as this way in leads: the room kept for further ways in is let go.
    if (graph.exits.capacity() > graph.exits.size() + graph.exits.size() / 4)
      graph.exits.shrink_to_fit();
    count();
    return component;
  } catch (...) {
    held_ -= counted;
    graph = LookGraph{};  // half searched: as if never searched, for any later search
    look.segments[mode_].clear();
    throw;
  }
}

// Makes the passes from every state the requests reach and no search has reached, over all
// the threads. Each thread works through the states it finds, and hands the oldest half of
// them over when another has none.
void Search::explore_all(const std::vector<Request>& requests, ExploredSet& explored) {
  struct Item {
    Look* look;
    std::uint64_t key;
    int facing;
    Explored* place;
  };
  SpinLock shared_mutex;
  std::vector<Item> shared;  // states handed over
  std::atomic<std::size_t> shared_size{0};
  std::atomic<std::size_t> idle{0};  // threads with no states; changed under shared_mutex
  std::atomic<bool> failed{false};

  Worker& first = *workers_.front();
  for (const Request& r : requests) {
    LookGraph& graph = r.look->graphs[mode_];
    if (graph.component_of(r.key) >= 0) continue;
    if (graph.table.size() == 0) ++first.looks_searched;
    first.rooms_searched.insert(r.look->config.room);
    Explored* place = &first.explored.emplace_back();
    if (explored.add(r.look, r.key, place) == place) {
      shared.push_back({r.look, r.key, r.facing, place});
    } else {
      first.explored.pop_back();
    }
  }
  if (shared.empty()) return;
  std::reverse(shared.begin(), shared.end());  // taken from the back
  shared_size = shared.size();

  std::vector<std::exception_ptr> errors(workers_.size());
  const std::size_t threads = workers_.size();
  auto work = [&](std::size_t index) {
    Worker& w = *workers_[index];
    struct Count {
      Search& search;
      Worker& w;
      ~Count() {
        search.states_ += w.states_uncounted;
        w.states_uncounted = 0;
      }
    } count{*this, w};
    std::vector<Item> mine;
    SeenSet seen;
    try {
      for (;;) {
        if (mine.empty()) {
          {
            std::lock_guard lock(shared_mutex);
            ++idle;
          }
          // Done when every thread is out of states and none are handed over: only a thread
          // with states can find more.
          for (;;) {
            if (failed) return;
            if (shared_size > 0 || idle == threads) {
              std::lock_guard lock(shared_mutex);
              if (!shared.empty()) {
                const std::size_t n = (shared.size() + threads - 1) / threads;
                mine.assign(shared.end() - static_cast<std::ptrdiff_t>(n), shared.end());
                shared.resize(shared.size() - n);
                shared_size = shared.size();
                --idle;
                break;
              }
              if (idle == threads) return;
            }
            std::this_thread::yield();
          }
        }
        const Item item = mine.back();
        mine.pop_back();
        Explored& x = *item.place;
        x.by = static_cast<std::uint32_t>(index);
        x.exits = static_cast<std::uint32_t>(w.explored_exits.size());
        expand(w, *item.look, item.key, item.facing, x.expansion, w.explored_exits);
        x.exit_count = static_cast<std::uint32_t>(w.explored_exits.size()) - x.exits;
        const LookGraph& graph = item.look->graphs[mode_];
        Moves& moves = x.expansion.moves;
        for (int m = 0; m < moves.count; ++m) {
          const auto [noted, met] = seen.meet(item.look, moves.keys[m]);
          if (!met && !graph.table.find(moves.keys[m])) {  // else searched in a wave before
            Explored* place = &w.explored.emplace_back();
            *noted = explored.add(item.look, moves.keys[m], place);
            if (*noted == place)
              mine.push_back({item.look, moves.keys[m], moves.facings[m], place});
            else
              w.explored.pop_back();
          }
          moves.found[m] = *noted;
        }
        if (idle > 0 && shared_size == 0 && mine.size() > 1) {
          std::lock_guard lock(shared_mutex);
          const std::size_t half = mine.size() / 2;
          shared.insert(shared.end(), mine.begin(),
                        mine.begin() + static_cast<std::ptrdiff_t>(half));
          mine.erase(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(half));
          shared_size = shared.size();
        }
      }
    } catch (...) {
      errors[index] = std::current_exception();
      stop_ = true;
      failed = true;
    }
  };
  std::vector<std::thread> running;
  for (std::size_t i = 1; i < threads; ++i) running.emplace_back(work, i);
  work(0);
  for (std::thread& t : running) t.join();
  stop_ = false;
  if (!failed) return;
  // Half explored: the looks as if never searched, for any later search.
  for (const Request& r : requests) {
    held_ -= graph_bytes(r.look->graphs[mode_]);
    r.look->graphs[mode_] = LookGraph{};
    r.look->segments[mode_].clear();
  }
  rethrow_first_failure(errors);
  throw std::logic_error("the search's threads stopped with no failure");
}

// Searches the looks the requests need: with several threads, after exploring them; each
// look's searches by one thread, in the order of their states.
void Search::search_all(std::vector<Request>& requests) {
  std::sort(requests.begin(), requests.end(), [](const Request& a, const Request& b) {
    return a.look->id != b.look->id ? a.look->id < b.look->id : a.key < b.key;
  });
  std::unique_ptr<ExploredSet> explored;
  if (workers_.size() > 1) {
    explored = std::make_unique<ExploredSet>();
    try {
      explore_all(requests, *explored);
    } catch (...) {
      for (auto& w : workers_) {
        w->explored.clear();
        w->explored_exits.clear();
        held_ -= w->wave_held;
        w->wave_held = 0;
      }
      throw;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  for (std::size_t i = 0; i < requests.size(); ++i)
    if (i == 0 || requests[i].look != requests[i - 1].look)
      groups.emplace_back(i, i + 1);
    else
      groups.back().second = i + 1;
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> errors(workers_.size());
  auto work = [&](std::size_t index) {
    Worker& w = *workers_[index];
    try {
      for (std::size_t g; (g = next++) < groups.size();)
        for (std::size_t i = groups[g].first; i < groups[g].second; ++i)
          reach(w, *requests[i].look, requests[i].key, requests[i].facing, explored.get());
    } catch (...) {
      errors[index] = std::current_exception();
      stop_ = true;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers_.size() && i < groups.size(); ++i)
    threads.emplace_back(work, i);
  work(0);
  for (std::thread& t : threads) t.join();
  stop_ = false;
  for (auto& w : workers_) {
    w->explored.clear();
    w->explored_exits.clear();
    held_ -= w->wave_held;
    w->wave_held = 0;
  }
  rethrow_first_failure(errors);
  for (const auto& [first, end] : groups) {
    LookGraph& graph = requests[first].look->graphs[mode_];
    const std::int64_t before = graph_bytes(graph);
    graph.table.compact();
    held_ += graph_bytes(graph) - before;
  }
}

}  // namespace qm::level_check
