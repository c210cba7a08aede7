// The components of a look's states: what a component leads to, followed through the graph
// of components, must be exactly what the states themselves reach.
#include "level_check/look_graph.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm::level_check {
namespace {

// A graph of states 1..n: each with up to four moves, and whether a pass from it leaves.
struct Graph {
  std::map<std::uint64_t, std::vector<std::uint64_t>> moves;
  std::set<std::uint64_t> leaving;
};

// The states that leave, reached from start by the moves.
std::set<std::uint64_t> leaving_reached(const Graph& g, std::uint64_t start) {
  std::set<std::uint64_t> seen{start};
  std::vector<std::uint64_t> todo{start};
  std::set<std::uint64_t> out;
  while (!todo.empty()) {
    const std::uint64_t s = todo.back();
    todo.pop_back();
    if (g.leaving.count(s)) out.insert(s);
    auto it = g.moves.find(s);
    if (it == g.moves.end()) continue;
    for (std::uint64_t t : it->second)
      if (seen.insert(t).second) todo.push_back(t);
  }
  return out;
}

// The same through the components search_from finds: their exits, and those of the
// components they lead to.
std::set<std::uint64_t> leaving_through_components(const Graph& g, LookGraph& graph,
                                                   std::uint64_t start) {
  auto expand = [&](std::uint64_t key, int, Moves& moves, const void*, LookState&) {
    if (auto it = g.moves.find(key); it != g.moves.end())
      for (std::uint64_t t : it->second) moves.add(t, 1, 1);
    if (g.leaving.count(key)) {
      Exit e;
      e.kind = Exit::Kind::Leaves;
      e.from = key;
      graph.exits.push_back(e);
    }
  };
  const std::uint32_t first = search_from(graph, start, 1, expand);
  std::set<std::uint32_t> seen{first};
  std::vector<std::uint32_t> todo{first};
  std::set<std::uint64_t> out;
  while (!todo.empty()) {
    const Component c = graph.components[todo.back()];
    todo.pop_back();
    for (std::uint32_t e : c.exits) out.insert(graph.exits[e].from);
    for (std::uint32_t n : c.next)
      if (seen.insert(n).second) todo.push_back(n);
  }
  return out;
}

struct Case {
  std::string name;
  Graph graph;
};

TEST(LookGraphTest, ComponentsLeadWhereTheirStatesLead) {
  const std::vector<Case> cases = {
      // A way out reached by one move only: the component before it must keep that edge.
      {"one way to the edge", {{{1, {2}}, {2, {1, 3}}}, {3}}},
      {"a chain of single states", {{{1, {2}}, {2, {3}}, {3, {4}}}, {4}}},
      {"two ways to one edge", {{{1, {2, 3}}, {2, {4}}, {3, {4}}}, {4}}},
      {"a loop with a tail", {{{1, {2}}, {2, {3}}, {3, {1, 4}}, {4, {5}}}, {5}}},
      {"a sink met first, a loop after", {{{1, {5, 2}}, {2, {3}}, {3, {2, 6}}}, {5, 6}}},
      {"leaving from inside a loop", {{{1, {2}}, {2, {1}}}, {2}}},
  };
  for (const Case& c : cases) {
    LookGraph graph;
    EXPECT_EQ(leaving_through_components(c.graph, graph, 1), leaving_reached(c.graph, 1)) << c.name;
  }
}

TEST(LookGraphTest, RandomGraphsAgreeWithAPlainWalk) {
  std::mt19937 random(28);
  for (int round = 0; round < 400; ++round) {
    Graph g;
    const int n = 2 + static_cast<int>(random() % 40);
    for (int s = 1; s <= n; ++s) {
      const int count = static_cast<int>(random() % 4);
      for (int m = 0; m < count; ++m) g.moves[s].push_back(1 + random() % n);
      if (random() % 6 == 0) g.leaving.insert(s);
    }
    LookGraph graph;
    ASSERT_EQ(leaving_through_components(g, graph, 1), leaving_reached(g, 1)) << "round " << round;
    // A second way in finds the components already made.
    const std::uint64_t other = 1 + random() % n;
    ASSERT_EQ(leaving_through_components(g, graph, other), leaving_reached(g, other))
        << "round " << round << ", from " << other;
  }
}

}  // namespace
}  // namespace qm::level_check
