// The name dispatch's own rows served by native bodies, and the hooks of the
// dispatch that other parts of the program fill.
#include "quorl_link/src/dispatch_native.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quorl_engine/src/disc/dvd.hpp"
#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_link/src/seams.hpp"
#include "quorl_link_abi/src/by_name.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/support/panic_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace dvd = quorl_engine::disc::dvd;
namespace tcm = quorl_engine::disc::tcm;
namespace fx = quorl::fixtures;
using quorl_link::seams::SubDispatch;
using quorl_link_abi::CallSite;
using quorl_link_abi::DispatchAnswer;

constexpr std::uint64_t minus_one = ~std::uint64_t{0};

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

DispatchAnswer ask(std::string_view name, std::initializer_list<std::uint64_t> words = {}) {
  std::uint64_t dummy = 0;
  return quorl_link::seams::generated_dispatch(name.data(), name.size(), words.size() ? words.begin() : &dummy,
                                               words.size());
}

std::uint64_t answer_of(std::string_view name, std::initializer_list<std::uint64_t> words) {
  DispatchAnswer a = ask(name, words);
  EXPECT_TRUE(a.served()) << name;
  return a.value;
}

TEST(NativeRows, ConsoleEstimates) {
  struct Case {
    const char* name;
    std::uint64_t word;
    std::uint64_t answer;
  };
  for (Case c :
       {Case{"__fres", bits(1.0), 0x3FEFFF0000000000ull}, Case{"__fres", bits(3.0), bits(0.33331298828125)},
        Case{"__fres", bits(-0.0), 0xFFF0000000000000ull}, Case{"__frsqrte", bits(1.0), 0x3FEFFE8000000000ull},
        Case{"__frsqrte", bits(2.0), bits(0.7069854736328125)}, Case{"__frsqrte", bits(-1.0), 0x7FF8000000000000ull}}) {
    EXPECT_EQ(answer_of(c.name, {c.word}), c.answer) << c.name << " " << std::hex << c.word;
    // Words past the first are not read.
    EXPECT_EQ(answer_of(c.name, {c.word, 123}), c.answer) << c.name;
  }
  // Through the resolver slots, as game code calls them.
  quorl_link::seams_gen::install_defaults();
  EXPECT_EQ(quorl_link_abi::call_by_name_as<double>(CallSite::one_slot, "__fres", 2.0), 0.49993896484375);
  EXPECT_EQ(quorl_link_abi::call_by_name_as<double>(CallSite::one_slot, "__frsqrte", 4.0), 0.499908447265625);
  for (const char* name : {"__fres", "__frsqrte"}) {
    EXPECT_EQ(quorl::test::panic_text([name] { ask(name); }), "index out of bounds: the len is 0 but the index is 0");
  }
}

// A synthetic disc the engine's file answers read while the test runs.
struct DiscDevice {
  quorl::test::TempDir dir{"quorl-dispatch"};
  tcm::Disc disc;
  dvd::Device device;

  DiscDevice() : disc(open(dir)), device(disc) { dvd::set_device(&device); }
  ~DiscDevice() { dvd::set_device(nullptr); }

  static tcm::Disc open(const quorl::test::TempDir& dir) {
    fx::DiscBuilder b;
    b.file("audio/us/title.hps", "song").file("PlCo.dat", "common");
    b.write(dir.path / "game.iso");
    auto d = tcm::open((dir.path / "game.iso").string());
    if (!d) throw std::runtime_error(d.error());
    return std::move(d).value();
  }
};

std::uint64_t address_of(const char* text) { return reinterpret_cast<std::uintptr_t>(text); }

TEST(NativeRows, DiscPathToEntry) {
  DiscDevice d;
  std::int32_t song = d.disc.resolve("audio/us/title.hps");
  ASSERT_GT(song, 0);
  std::int32_t common = d.disc.resolve("PlCo.dat");
  ASSERT_GT(common, 0);
  ASSERT_NE(song, common);
  struct Case {
    const char* path;
    std::uint64_t answer;
  };
  for (Case c :
       {Case{"audio/us/title.hps", static_cast<std::uint64_t>(song)},
        Case{"/PlCo.dat", static_cast<std::uint64_t>(common)}, Case{"PlCo.usd", minus_one}, Case{"", minus_one}}) {
    EXPECT_EQ(answer_of("DVDConvertPathToEntrynum", {address_of(c.path)}), c.answer) << c.path;
  }
  EXPECT_EQ(answer_of("DVDConvertPathToEntrynum", {0}), minus_one);
  EXPECT_EQ(quorl::test::panic_text([] { ask("DVDConvertPathToEntrynum"); }),
            "index out of bounds: the len is 0 but the index is 0");
}

TEST(NativeRows, DiscPathBeforeBootStops) {
  dvd::set_device(nullptr);
  EXPECT_EQ(quorl::test::panic_text([] { ask("DVDConvertPathToEntrynum", {address_of("PlCo.dat")}); }),
            "quorl_engine::Host::boot has not run");
  EXPECT_EQ(quorl::test::panic_text([] { quorl_link::dispatch_native::disc_entry(address_of("PlCo.dat")); }),
            "quorl_engine::Host::boot has not run");
}

// The sub-dispatchers of parts not built yet are empty: their names come back
// not handled (the seam dispatcher then decides), and a filled hook is asked.
DispatchAnswer answer_everything(const char*, std::uint64_t, const std::uint64_t*, std::uint64_t) {
  return quorl_link_abi::handled(42);
}

struct HookScope {
  SubDispatch which;
  explicit HookScope(SubDispatch w) : which(w) { quorl_link::seams::set_sub_dispatch(w, &answer_everything); }
  ~HookScope() { quorl_link::seams::set_sub_dispatch(which, nullptr); }
};

TEST(SubDispatchHooks, EmptyHooksAnswerNotHandled) {
  struct Case {
    SubDispatch hook;
    const char* name;
  };
  for (Case c : {Case{SubDispatch::audio, "lbAudioAx_Nothing"}, Case{SubDispatch::custom_fighter, "Vuru_Nothing"},
                 Case{SubDispatch::mod_host, "Qel_Nothing"}, Case{SubDispatch::costume_texture, "GxTex_Nothing"},
                 Case{SubDispatch::costume_texture, "Skins_Nothing"}, Case{SubDispatch::costume_texture, "UI_TextI4"},
                 Case{SubDispatch::native, "Nothing_At_All"}}) {
    EXPECT_FALSE(ask(c.name, {1, 2}).served()) << c.name;
    {
      HookScope hook(c.hook);
      DispatchAnswer a = ask(c.name, {1, 2});
      EXPECT_TRUE(a.served()) << c.name;
      EXPECT_EQ(a.value, 42u) << c.name;
    }
    EXPECT_FALSE(ask(c.name, {1, 2}).served()) << c.name;
  }
}

TEST(SubDispatchHooks, EmptyReadersAnswerZero) {
  quorl_link::seams::set_input_table_reader(nullptr);
  quorl_link::seams::set_cpu_idle_reader(nullptr);
  for (const char* name : {"Script_EchoInput", "Script_HitRulesInput", "Script_CpuIdleDefault"}) {
    DispatchAnswer a = ask(name, {0});
    EXPECT_TRUE(a.served()) << name;
    EXPECT_EQ(a.value, 0u) << name;
  }
}

}  // namespace
