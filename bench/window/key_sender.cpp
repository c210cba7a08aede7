// Presses keys on an X display at random moments, as a player's hand would, and prints the
// wall-clock time (seconds since the epoch) at which each press went to the X server, one
// line per press: "sent 1700000000.123456 Right". Keys are held 30 ms. bench/window/measure.sh
// pairs these with the moments the game showed the frames those keys changed.
//
//   qm_key_sender COUNT MIN_GAP_MS MAX_GAP_MS KEY...   (the keys are used in turn)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: qm_key_sender COUNT MIN_GAP_MS MAX_GAP_MS KEY...\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  const int min_gap = std::atoi(argv[2]);
  const int max_gap = std::atoi(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "qm_key_sender: cannot open the display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "qm_key_sender: the display has no XTEST\n");
    return 1;
  }
  std::vector<std::pair<std::string, KeyCode>> keys;
  for (int i = 4; i < argc; ++i) {
    const KeySym sym = XStringToKeysym(argv[i]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "qm_key_sender: no key %s\n", argv[i]);
      return 1;
    }
    keys.emplace_back(argv[i], code);
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> gap(min_gap, max_gap);
  std::chrono::microseconds sleep{};
  for (int i = 0; i < count; ++i) {
    // In microseconds, so the moments fall anywhere within the game's pass period. A key
    // lasts as long as the one before it, so that Right and Left in turn leave the tank
    // about where it was.
    if (i == 0 || i % 2 == 1)
      sleep = std::chrono::microseconds(gap(random) * 1000 + gap(random) % 1000);
    std::this_thread::sleep_for(sleep);
    const auto& [name, code] = keys[static_cast<std::size_t>(i) % keys.size()];
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XFlush(display);
    std::printf("sent %lld.%06lld %s\n", micros / 1000000, micros % 1000000, name.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
