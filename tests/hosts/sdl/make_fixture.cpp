// Writes the window tests' data set into a directory: the fixture pictures and a labyrinth
// whose first room holds an orb and lets the tank drive east and west along its second row.
// Used by the window test and by bench/window when the real data files are not built.
#include <iostream>

#include "support/fixture_data.h"
#include "window_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qm_window_fixture DIR\n";
    return 2;
  }
  try {
    qm::test::write_window_fixture(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "qm_window_fixture: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
