// The search over the rooms' looks: each look searched as it is first needed, the graph of
// looks walked breadth first, and the route read from it.
#include <algorithm>
#include <exception>
#include <new>
#include <queue>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "level_check/search_internal.h"

namespace qm::level_check {

namespace {

// States' keys (never 0) to values: open addressing, at most half full.
template <typename Value>
class KeyMap {
 public:
  // The slot count has to stay a power of two, since mask() is the count less one and works as a
  // bit mask; grow() doubles it and so keeps this.
  KeyMap() : slots_(1 << 10) {}
  Value* find(std::uint64_t key) {
    // Linear probing that ends at the first empty slot. Key 0 marks a slot as empty, so it cannot
    // be stored, and the half-full limit in emplace() ensures there is an empty slot to stop at.
    for (std::size_t i = slot(key); slots_[i].first != 0; i = (i + 1) & mask())
      if (slots_[i].first == key) return &slots_[i].second;
    return nullptr;
  }
  Value& at(std::uint64_t key) {
    Value* v = find(key);
    if (!v) throw std::logic_error("a state the route did not see");
    return *v;
  }
  // Leaves a value already there as it is and gives back a pointer to it with false, so the caller
  // decides whether to replace it. The pointer lasts only until a later emplace() grows the table
  // and moves the values.
  std::pair<Value*, bool> emplace(std::uint64_t key, const Value& value) {
    // With 1024 slots the 512th key still fits (512 * 2 is not above 1024), and the 513th doubles
    // the table to 2048 first.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = slot(key);
    for (; slots_[i].first != 0; i = (i + 1) & mask())
      if (slots_[i].first == key) return {&slots_[i].second, false};
    slots_[i] = {key, value};
    ++count_;
    return {&slots_[i].second, true};
  }

 private:
  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t slot(std::uint64_t key) const {
    // The multiplication spreads neighbouring keys, and the shift takes the slot from bits 20 and
    // up of the product, where the key's lower bits have been mixed in.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask();
  }
  void grow() {
    std::vector<std::pair<std::uint64_t, Value>> old(slots_.size() * 2);
    // After the swap slots_ is the empty table of twice the size and old holds the entries. Each
    // is placed anew because its slot depends on the mask; count_ stays right as no key is added
    // or lost.
    old.swap(slots_);
    for (const auto& [key, value] : old) {
      if (key == 0) continue;
      std::size_t i = slot(key);
      while (slots_[i].first != 0) i = (i + 1) & mask();
      slots_[i] = {key, value};
    }
  }
  std::vector<std::pair<std::uint64_t, Value>> slots_;
  std::size_t count_ = 0;
};

}  // namespace

SearchMemoryPtr new_search_memory() {
  return std::make_shared<SearchMemory>();
}

// Copies the maps but not the looks: both memories point at the same Look objects, so graphs and
// segments added to a look through one are seen through the other. A null memory gives an empty
// one.
SearchMemoryPtr copy_search_memory(const SearchMemoryPtr& memory) {
  return memory ? std::make_shared<SearchMemory>(*memory) : new_search_memory();
}

std::optional<NodeName> Search::target(const Node& from, const Exit& e, Request* request) {
  if (e.kind == Exit::Kind::Wins) return std::nullopt;
  Keys keys = key_states_[static_cast<std::size_t>(from.keys)];
  Look* look = nullptr;
  std::uint64_t key = e.to;
  int facing = e.facing;
  const bool opens = e.kind == Exit::Kind::Door && keys[e.key_set] == kKeyCarried;
  if (e.kind == Exit::Kind::Leaves) {
    look = entered_look(e.room, keys).get();
    State st;
    st.x = e.x;
    st.y = e.y;
    st.sig = sig(look->config, e.x, e.y, e.facing);
    key = state_key(st);
  } else if (e.kind == Exit::Kind::Door && !opens) {
    if (!e.closed_moves) return std::nullopt;
    look = from.look;
    key = e.closed_to;
    facing = e.closed_facing;
  } else {
    if (!e.look) return std::nullopt;  // the door opens onto a pass that fails
    look = e.look.get();
    use(e.look);
    // The sets the pass changed; a set held closed keeps the node's state.
    for (int i = 1; i <= 4; ++i)
      if (from.look->config.keys[i] != look->config.keys[i]) keys[i] = look->config.keys[i];
  }
  auto [it, fresh] = key_numbers_.emplace(keys, static_cast<int>(key_states_.size()));
  if (fresh) key_states_.push_back(keys);
  const std::int64_t component = look->graphs[mode_].component_of(key);
  if (component < 0) {
    if (request) *request = Request{look, key, facing};
    return std::nullopt;
  }
  return NodeName{it->second, look->id, static_cast<std::uint32_t>(component)};
}

// Breadth first over the graph of looks, in an order of the looks' own states, up to the
// first node that wins: so what is reached, and the route, do not depend on how each look
// came to be searched.
bool Search::solve() {
  nodes_.clear();
  node_index_.clear();
  auto count_nodes = [&] {
    // A node's index entry is about as large as the node.
    const auto now = static_cast<std::int64_t>(nodes_.capacity() * 2 * sizeof(Reached));
    held_ += now - nodes_held_;
    nodes_held_ = now;
  };
  count_nodes();
  win_node_ = -1;
  key_states_.clear();
  key_numbers_.clear();
  Look& start = *memory_.start;
  key_states_.push_back(start_state_.key_state);
  key_numbers_.emplace(start_state_.key_state, 0);
  State first;
  first.x = whole_position(start_state_.tank_x, kLargestX);
  first.y = whole_position(start_state_.tank_y, kLargestY);
  const int facing = static_cast<int>(start_state_.tank_facing);
  first.sig = sig(start.config, first.x, first.y, facing);
  std::vector<Request> entry{Request{&start, state_key(first), facing}};
  search_all(entry);
  const auto c = static_cast<std::uint32_t>(start.graphs[mode_].component_of(entry[0].key));
  nodes_.push_back({Node{0, &start, c}, -1, -1});
  node_index_.emplace(NodeName{0, start.id, c}, 0);

  // A level of the graph at a time: first the looks its nodes lead into are searched, all
  // at once, then the nodes are walked in order.
  std::size_t level_end = 0;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (i == level_end) {
      count_nodes();
      level_end = nodes_.size();
      std::vector<Request> requests;
      for (std::size_t n = i; n < level_end; ++n) {
        const Node& node = nodes_[n].node;
        const LookGraph& graph = node.look->graphs[mode_];
        for (std::uint32_t id : graph.components[node.component].exits) {
          Request request{nullptr, 0, 0};
          if (!target(node, graph.exits[id], &request) && request.look) requests.push_back(request);
        }
      }
      if (!requests.empty()) search_all(requests);
    }
    const Node node = nodes_[i].node;
    // Copied: searching other looks cannot move them, but a new way into this one would.
    const Component component = node.look->graphs[mode_].components[node.component];
    const auto& exits = node.look->graphs[mode_].exits;
    if (std::any_of(component.exits.begin(), component.exits.end(),
                    [&](std::uint32_t id) { return exits[id].kind == Exit::Kind::Wins; })) {
      if (win_node_ < 0) win_node_ = static_cast<std::int64_t>(i);
      if (!options_.explore_all) break;
    }
    auto visit = [&](const NodeName& name, std::int64_t via) {
      if (node_index_.count(name)) return;
      node_index_.emplace(name, static_cast<std::int64_t>(nodes_.size()));
      nodes_.push_back({Node{name.keys, &look_of(name.look), name.component},
                        static_cast<std::int64_t>(i), via});
    };
    for (std::uint32_t next : component.next) visit(NodeName{node.keys, node.look->id, next}, -1);
    for (std::uint32_t id : component.exits) {
      const Exit e = node.look->graphs[mode_].exits[id];
      if (e.kind == Exit::Kind::Wins) continue;  // explore_all goes on past it
      const bool opens = e.kind == Exit::Kind::Door && e.look &&
                         key_states_[static_cast<std::size_t>(node.keys)][e.key_set] == kKeyCarried;
      if (e.kind == Exit::Kind::Redraws || opens) {
        for (const RouteEvent& ev : events_between(node.look->config, e.look->config))
          (ev.kind == RouteEvent::Kind::Key ? found_.key_taken : found_.door_opened)[ev.key_set] =
              true;
      }
      if (std::optional<NodeName> to = target(node, e, nullptr)) visit(*to, id);
    }
  }
  for (const Reached& r : nodes_) found_.rooms_reached.insert(r.node.look->config.room);
  for (const auto& [id, look] : looks_by_id_) {
    found_.states += static_cast<std::int64_t>(look->graphs[mode_].table.size());
    found_.table_bytes += static_cast<std::int64_t>(look->graphs[mode_].table.bytes());
    found_.brushing_states += look->graphs[mode_].brushing;
  }
  return win_node_ >= 0;
}

// The route: the nodes from the start to the win, and in each look the fewest passes from
// where the tank came in to a pass that leads on as the nodes do.
void Search::route() {
  std::vector<std::int64_t> chain;
  for (std::int64_t i = win_node_; i >= 0; i = nodes_[static_cast<std::size_t>(i)].parent)
    chain.push_back(i);
  std::reverse(chain.begin(), chain.end());
  auto reached = [&](std::size_t i) -> const Reached& {
    return nodes_[static_cast<std::size_t>(chain[i])];
  };

  SearchStep first;
  first.room = memory_.start->config.room;
  first.keys = key_states_[0];
  first.x = whole_position(start_state_.tank_x, kLargestX);
  first.y = whole_position(start_state_.tank_y, kLargestY);
  first.facing = static_cast<int>(start_state_.tank_facing);
  State st;
  st.x = first.x;
  st.y = first.y;
  st.sig = sig(memory_.start->config, st.x, st.y, first.facing);
  std::uint64_t entry = state_key(st);
  int entry_facing = first.facing;
  found_.steps.push_back(first);

  for (std::size_t i = 0;;) {
    std::size_t j = i;  // the visit: nodes i..j, all of one look with the same keys
    while (j + 1 < chain.size() && reached(j + 1).via < 0) ++j;
    const Node node = reached(i).node;
    Look& look = *node.look;
    const bool last = j + 1 == chain.size();
    std::optional<NodeName> next;
    if (!last) {
      const Node& n = reached(j + 1).node;
      next = NodeName{n.keys, n.look->id, n.component};
    }
    const Keys& keys = key_states_[static_cast<std::size_t>(node.keys)];
    std::string name = std::to_string(entry) + "/" + std::to_string(entry_facing) + "/";
    for (int k = 1; k <= 4; ++k) name += std::to_string(static_cast<int>(keys[k]));
    if (last) {
      name += "/win";
    } else {
      const Node& n = reached(j + 1).node;
      name += "/" + std::to_string(n.look->id) + "/" +
              std::to_string(n.look->graphs[mode_].components[n.component].least);
      for (int k = 1; k <= 4; ++k)
        name += std::to_string(static_cast<int>(key_states_[static_cast<std::size_t>(n.keys)][k]));
    }
    auto& segments = look.segments[mode_];
    auto kept = segments.find(name);
    if (kept == segments.end()) {
      std::map<std::uint64_t, std::uint32_t> aims;  // by the state passed from, the first arrow
      const std::size_t exits = look.graphs[mode_].exits.size();
      for (std::uint32_t id = 0; id < exits; ++id) {
        const Exit e = look.graphs[mode_].exits[id];
        if (last ? e.kind == Exit::Kind::Wins
                 : e.kind != Exit::Kind::Wins && target(node, e, nullptr) == next)
          aims.emplace(e.from, id);
      }
      const std::size_t before = found_.steps.size();
      RouteSegment segment;
      segment.exit = local_route(look, node.keys, entry, entry_facing, aims);
      segment.steps.assign(found_.steps.begin() + static_cast<std::ptrdiff_t>(before),
                           found_.steps.end());
      kept = segments.emplace(name, std::move(segment)).first;
    } else {
      found_.steps.insert(found_.steps.end(), kept->second.steps.begin(), kept->second.steps.end());
    }
    const Exit e = look.graphs[mode_].exits[kept->second.exit];
    if (last) {
      found_.win_direction = e.direction;
      return;
    }
    const Node& to = reached(j + 1).node;
    SearchStep step;
    step.keys = key_states_[static_cast<std::size_t>(to.keys)];
    step.facing = e.facing;
    step.direction = e.direction;
    const bool closed = e.kind == Exit::Kind::Door && keys[e.key_set] != kKeyCarried;
    if (closed) {
      const State in = state_of_key(e.closed_to);
      step.room = look.config.room;
      step.x = in.x;
      step.y = in.y;
      step.brushing = in.brushing;
      step.facing = e.closed_facing;
      entry = e.closed_to;
    } else if (e.kind == Exit::Kind::Leaves) {
      step.room = e.room;
      step.x = e.x;
      step.y = e.y;
      State in;
      in.x = e.x;
      in.y = e.y;
      in.sig = sig(to.look->config, e.x, e.y, e.facing);
      entry = state_key(in);
    } else {
      const State in = state_of_key(e.to);
      step.room = look.config.room;
      step.x = in.x;
      step.y = in.y;
      step.brushing = in.brushing;
      step.events = events_between(look.config, e.look->config);
      entry = e.to;
    }
    entry_facing = step.facing;
    found_.steps.push_back(std::move(step));
    i = j + 1;
  }
}

// The fewest passes through the look from where the tank came in to a state an aim passes
// from (A*, towards the box round the aims: a pass moves the tank 4 pixels at most); its
// steps go on the route, and that exit is given back.
std::uint32_t Search::local_route(Look& look, int keys, std::uint64_t entry, int entry_facing,
                                  const std::map<std::uint64_t, std::uint32_t>& aims) {
  int x0 = kLargestX, x1 = -1, y0 = kLargestY, y1 = -1;
  for (const auto& [key, id] : aims) {
    const State st = state_of_key(key);
    x0 = std::min(x0, st.x);
    x1 = std::max(x1, st.x);
    y0 = std::min(y0, st.y);
    y1 = std::max(y1, st.y);
  }
  auto estimate = [&](std::uint64_t key) {
    const State st = state_of_key(key);
    const int dx = std::max({0, x0 - st.x, st.x - x1});
    const int dy = std::max({0, y0 - st.y, st.y - y1});
    return (dx + 3) / 4 + (dy + 3) / 4;
  };
  struct Seen {
    std::uint64_t parent;
    std::int32_t passes;
    std::uint8_t direction;
    std::uint8_t facing;
  };
  KeyMap<Seen> seen;
  // By estimate of the whole way, then first queued first.
  using Queued = std::tuple<std::int32_t, std::uint64_t, std::uint64_t>;
  std::priority_queue<Queued, std::vector<Queued>, std::greater<Queued>> queue;
  std::uint64_t order = 0;
  seen.emplace(entry, Seen{0, 0, 0, static_cast<std::uint8_t>(entry_facing)});
  queue.emplace(estimate(entry), order++, entry);
  while (!queue.empty()) {
    const auto [f, n, key] = queue.top();
    queue.pop();
    const Seen here = seen.at(key);
    if (f != here.passes + estimate(key)) continue;  // reached sooner since it was queued
    const State st = state_of_key(key);
    const bool in_box = st.x >= x0 && st.x <= x1 && st.y >= y0 && st.y <= y1;
    if (auto aim = in_box ? aims.find(key) : aims.end(); aim != aims.end()) {
      std::vector<std::uint64_t> path;
      for (std::uint64_t k = key; k != entry; k = seen.at(k).parent) path.push_back(k);
      std::reverse(path.begin(), path.end());
      for (std::uint64_t k : path) {
        const State st = state_of_key(k);
        SearchStep step;
        step.room = look.config.room;
        step.keys = key_states_[static_cast<std::size_t>(keys)];
        step.x = st.x;
        step.y = st.y;
        step.facing = seen.at(k).facing;
        step.direction = seen.at(k).direction;
        step.brushing = st.brushing;
        found_.steps.push_back(std::move(step));
      }
      return aim->second;
    }
    const LookState* s = look.graphs[mode_].table.find(key);
    if (!s) throw std::logic_error("the route left the states searched");
    for (int d = 1; d <= 4; ++d) {
      if (!(s->moves & (1 << (d - 1)))) continue;
      const std::uint64_t to = moved_to(*workers_.front(), look, st, d, (s->moves >> (d + 3)) & 1);
      const std::int32_t passes = here.passes + 1;
      const Seen way{key, passes, static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(d)};
      auto [it, fresh] = seen.emplace(to, way);
      if (!fresh) {
        if (it->passes <= passes) continue;
        *it = way;
      }
      queue.emplace(passes + estimate(to), order++, to);
    }
  }
  throw std::logic_error("the route lost its way in room " + std::to_string(look.config.room));
}

// The looks of the check before last back among those a search finds looks in.
void SearchMemory::bring_back_older() {
  // A name already in entered keeps its look, so the last check's goes before an older one.
  for (auto& [name, look] : entered_before) entered.emplace(name, look);
  for (auto& [name, looks] : redrawn_before) {
    std::vector<std::shared_ptr<Look>>& list = redrawn[name];
    for (auto& look : looks)
      if (std::none_of(list.begin(), list.end(), [&](const auto& l) { return l->id == look->id; }))
        list.push_back(look);
  }
  entered_before.clear();
  redrawn_before.clear();
}

// Keeps what this search used, and apart what the one before used and this one did not.
void SearchMemory::keep_used(Entered used_entered, const std::function<bool(int)>& used_id,
                             const Entered& last_entered, Redrawn last_redrawn) {
  entered_before.clear();
  for (const auto& [name, look] : last_entered)
    if (!used_entered.count(name)) entered_before.emplace(name, look);
  redrawn_before.clear();
  for (auto& entry : last_redrawn) {
    std::vector<std::shared_ptr<Look>>& looks = entry.second;
    std::erase_if(looks, [&](const std::shared_ptr<Look>& l) { return used_id(l->id); });
    if (!looks.empty()) redrawn_before.emplace(entry.first, std::move(looks));
  }
  entered = std::move(used_entered);
  for (auto it = redrawn.begin(); it != redrawn.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const std::shared_ptr<Look>& l) { return !used_id(l->id); });
    it = list.empty() ? redrawn.erase(it) : std::next(it);
  }
}

SearchFound Search::run() {
  // What the check before used, to be kept apart at the end.
  SearchMemory::Entered last_entered = memory_.entered;
  SearchMemory::Redrawn last_redrawn = memory_.redrawn;
  memory_.bring_back_older();
  hold_memory_kept();
  take_over_boot();
  make_workers();
  auto tell = [&] {
    found_.states_searched = states_;
    for (const auto& w : workers_) {
      found_.screens_drawn += w->screens_drawn;
      found_.looks_searched += w->looks_searched;
      found_.rooms_searched.insert(w->rooms_searched.begin(), w->rooms_searched.end());
    }
  };
  for (;;) {
    try {
      set_up();
      mode_ = kStrict;
      bool won = solve();
      auto search_again = [&](int mode) {
        const int before = mode_;
        mode_ = mode;
        // A look that met no state with the tank over colour is searched alike either way.
        for (auto& [id, look] : looks_by_id_) {
          if (look->graphs[before].brushing == 0 && look->graphs[mode].table.size() == 0) {
            look->graphs[mode] = look->graphs[before];
            held_ += graph_bytes(look->graphs[mode]);
            look->segments[mode] = look->segments[before];
          }
        }
        found_.rooms_reached.clear();
        found_.key_taken = {};
        found_.door_opened = {};
        found_.states = found_.table_bytes = found_.brushing_states = 0;
        return solve();
      };
      if ((!won || options_.explore_all) && found_.brushing_states > 0) {
        found_.searched_brushing = true;
        won = search_again(kBrushing);
        // The wear left out could matter: not winnable only if rooms worn as far as they
        // could be cannot be won either; if they can, nothing is proven.
        if (!won && wear_is_seen()) {
          found_.searched_wear = true;
          if (search_worn()) found_.limit_hit = found_.wear_limit = true;
        }
      }
      found_.won = won;
      break;
    } catch (const IconsSeen&) {
      // The key slots count: search again with every look told apart by all key sets.
      if (!project_) throw std::logic_error("the key slots were seen twice");
      project_ = false;
      found_ = SearchFound{};
      entered_.clear();
      entered_by_room_.clear();
      looks_by_id_.clear();
      for (auto& w : workers_) {
        w->slot_of.clear();
        for (auto& g : w->pool) g->look = nullptr;
      }
    } catch (const LimitHit&) {
      found_.limit_hit = true;
      found_.won = false;
      tell();
      return std::move(found_);
    } catch (const std::bad_alloc&) {
      // The machine ran out before the bound: the same verdict, the half-searched looks
      // already let go.
      found_.limit_hit = found_.memory_limit = true;
      found_.won = false;
      tell();
      return std::move(found_);
    } catch (const MemoryHit&) {
      found_.limit_hit = found_.memory_limit = true;
      found_.won = false;
      tell();
      return std::move(found_);
    }
  }
  tell();
  if (found_.won) route();
  memory_.keep_used(
      entered_, [&](int id) { return looks_by_id_.count(id) != 0; }, last_entered,
      std::move(last_redrawn));
  return std::move(found_);
}

SearchFound search_labyrinth(const LevelCheckOptions& options, HostFiles& files, Game& booted,
                             const SearchMemoryPtr& memory) {
  // Search holds only a reference to the memory, so this pointer keeps a new one alive until the
  // search is over.
  SearchMemoryPtr kept = memory ? memory : new_search_memory();
  Search search(options, files, booted, *kept);
  return search.run();
}

}  // namespace qm::level_check
