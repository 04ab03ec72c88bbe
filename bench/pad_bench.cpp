// One poll of the pad reader with every source busy (four game pads, an
// adapter on two ports, a keyboard map, device bindings and a script),
// beside the reference of copying four ready samples.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <memory>

#include "quorl_platform/src/pad_read.hpp"
#include "quorl_platform/src/script.hpp"

namespace {

using namespace quorl_platform::pad_read;

struct BusyPads : GamepadSource {
  void poll(Slots& slots) override {
    for (int p = 0; p < 4; ++p) {
      GamepadSlot s;
      s.left_x = static_cast<std::int16_t>(9000 * p);
      s.left_y = -12000;
      s.trigger_left = 32000;
      s.buttons = 1u << kSouth;
      s.can_rumble = true;
      slots[p] = s;
    }
  }
  void rumble(int, bool) override {}
};

struct BusyAdapter : AdapterSource {
  bool suspended() const override { return false; }
  bool device_open() const override { return true; }
  void request_recalibrate() override {}
  void read(PADStatus* s) override {
    s[2] = PADStatus{};
    s[2].button = PAD_BUTTON_B;
    s[3] = PADStatus{};
  }
  void rumble(int, bool) override {}
  void set_foreground(bool) override {}
  void resume() override {}
  void suspend() override {}
};

void BM_PadPoll(benchmark::State& state) {
  setenv("QUORL_PLATFORM_QUIET", "1", 1);
  unsetenv("QUORL_INPUT");
  Devices devices;
  devices.gamepads = std::make_unique<BusyPads>();
  devices.adapter = std::make_shared<BusyAdapter>();
  auto reader = Reader::open(std::move(devices));
  reader->set_keyboard_map(0, KeyboardMap{{{4, PAD_BUTTON_X}, {5, PAD_BUTTON_Y}}, {}});
  reader->key_event(4, true);
  reader->layers().device_bindings = [](int, const GamepadSlot&, PADStatus& s) { s.button |= PAD_TRIGGER_Z; };
  reader->set_script(1, std::make_unique<quorl_platform::script::PadScript>(
                            quorl_platform::script::PadScript::parse("30 100 10 20\n30 0\n", 0x2)));
  PADStatus out[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader->poll(out));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PadPoll);

// The reference: four samples copied as they are.
void BM_CopyFourSamples(benchmark::State& state) {
  PADStatus ready[4] = {};
  PADStatus out[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ready);
    std::memcpy(out, ready, sizeof out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFourSamples);

}  // namespace
