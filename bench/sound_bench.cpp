// The sound's own costs: rendering the whole effect table at start, and one device buffer
// of the mixer with effects playing (what the audio thread does per callback).
#include <benchmark/benchmark.h>

#include <vector>

#include "hosts/sound/effects.h"
#include "hosts/sound/mixer.h"

namespace qm {
namespace {

void BM_RenderEffectTable(benchmark::State& state) {
  for (auto _ : state) {
    EffectBank bank(effect_table(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(bank.find({SoundEvent::Win, 0}));
  }
}
BENCHMARK(BM_RenderEffectTable)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// Buffers of 512 frames with this many effects sounding at once (0: silence).
void BM_MixBuffer(benchmark::State& state) {
  const EffectBank bank(effect_table(), 48000);
  const std::vector<float>& loss = *bank.find({SoundEvent::Loss, 0});
  Mixer mixer(48000);
  std::vector<float> out(512);
  Mixer::Onsets onsets;
  for (auto _ : state) {
    if (!mixer.playing()) {
      for (int i = 0; i < state.range(0); ++i) mixer.start(loss, 0);
    }
    benchmark::DoNotOptimize(mixer.mix(out.data(), out.size(), onsets));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MixBuffer)->Arg(0)->Arg(1)->Arg(4)->Arg(8);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
