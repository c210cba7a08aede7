// A script played back in a live host (the window, the page): the script's platform (the
// headless host) carries out its lines at the pause points while it lasts, then the live
// host's keys play on. The live host paces, presents and takes its events around it, puts
// the presses it gathers in keys(), and hands them over one a pass and one a wait.
#pragma once

#include <cstdint>
#include <memory>

#include "hosts/common/press_queue.h"
#include "services/platform.h"

namespace qm {

class Playback {
 public:
  // script: the platform that plays the script and throws ProgramEnded{0, script_end} when
  // it runs out; none, and the live keys play from the start.
  explicit Playback(std::unique_ptr<Platform> script = nullptr);

  // Who takes a pause point.
  enum class Turn {
    Script,  // the script took it; the keys typed meanwhile do not play
    RanOut,  // the script ran out here: the live keys take it, and play on from now
    Keys,    // the live keys, the script long gone (or never there)
  };

  void attach(const Raster& raster);
  Turn pass_start(KeySink& keys, bool slow_pass);
  Turn wait_for_key(KeySink& keys);

  bool playing() const { return script_ != nullptr; }
  // The live host's presses, waiting to be handed over.
  PressQueue& keys() { return keys_; }
  // The script's clock while it plays, else the live one.
  std::int64_t time_of_day(std::int64_t live) const;

 private:
  template <typename Step>
  Turn play(Step&& step);

  std::unique_ptr<Platform> script_;
  PressQueue keys_;
};

}  // namespace qm
