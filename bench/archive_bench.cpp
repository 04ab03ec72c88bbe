// Parse and in-place relocation of a 16 MiB synthetic archive: records of
// eight words, each holding two relocated pointers (to the next record and
// to a shared text), with a public per 1,024 records. And the booted
// engine's parse with its decode pass over a 16 MiB archive of joint
// descriptions and over the synthetic fighter data file (its publics read by
// the custom decoders), each beside a copy of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_engine/src/console/files.hpp"
#include "quorl_engine/src/disc/archive.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/scenario/attributes.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "tests/fixtures/archive_builder.hpp"
#include "tests/fixtures/custom_files.hpp"
#include "tests/fixtures/disc_builder.hpp"
#include "tests/fixtures/record_image.hpp"

namespace {

namespace archive = quorl_engine::disc::archive;
namespace fx = quorl::fixtures;

const fx::Bytes& sample() {
  static const fx::Bytes bytes = [] {
    constexpr std::uint32_t records = (16u << 20) / 40;
    fx::ArchiveBuilder b;
    std::uint32_t text = b.add_text("shared");
    b.add_zeros(std::uint32_t(32 * records), 4);
    std::uint32_t first = (text + 7 + 3) / 4 * 4;
    for (std::uint32_t i = 0; i < records; ++i) {
      std::uint32_t at = first + 32 * i;
      b.set_pointer(at, i + 1 < records ? at + 32 : first);
      b.set_pointer(at + 4, text);
      fx::put_u32(b.data(), at + 8, i);
      if (i % 1024 == 0) b.add_public("rec" + std::to_string(i), at);
    }
    return b.build();
  }();
  return bytes;
}

void BM_Parse(benchmark::State& state) {
  const fx::Bytes& bytes = sample();
  for (auto _ : state) {
    auto r = archive::parse(bytes);
    if (!r) quorl::panic(archive::debug_text(r.error()));
    benchmark::DoNotOptimize(r.value().data.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// What the engine does with a loaded file: validate and copy it, then
// relocate the loaded image in place.
void BM_ParseAndRelocate(benchmark::State& state) {
  const fx::Bytes& bytes = sample();
  fx::Bytes image;
  for (auto _ : state) {
    state.PauseTiming();
    image = bytes;
    state.ResumeTiming();
    auto r = archive::parse(bytes);
    if (!r) quorl::panic(archive::debug_text(r.error()));
    if (!archive::relocate_in_place(image, 0x80000000)) quorl::panic("relocation failed");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_ParseAndRelocate)->Unit(benchmark::kMillisecond);

// 16 MiB of joint descriptions in chains of 1,024 (each joint the child of
// the one before), a public "..._joint" at the head of each chain.
const fx::Bytes& joints() {
  static const fx::Bytes bytes = [] {
    constexpr std::uint32_t joint_bytes = 64;
    constexpr std::uint32_t count = (16u << 20) / joint_bytes;
    constexpr std::uint32_t chain = 1024;
    fx::ArchiveBuilder b;
    std::uint32_t first = b.add_zeros(joint_bytes * count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t at = first + joint_bytes * i;
      fx::put_u32(b.data(), at + 4, i);                                     // flags
      fx::put_u32(b.data(), at + 36, 0x3F800000);                           // scale.y = 1
      if (i % chain != chain - 1) b.set_pointer(at + 8, at + joint_bytes);  // child
      if (i % chain == 0) b.add_public("chain" + std::to_string(i / chain) + "_joint", at);
    }
    return b.build();
  }();
  return bytes;
}

// A booted engine host: the parse registers into its registry, and its
// block (below 4 GiB) holds the image as game memory would.
std::uint8_t* low_memory(std::size_t bytes) {
  static std::uint8_t* low = [&] {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorl-archive-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    fx::DiscBuilder b;
    b.file("usa.ini", "ini");
    b.write(dir / "game.iso");
    auto disc = quorl_engine::disc::tcm::open((dir / "game.iso").string());
    std::filesystem::remove_all(dir);
    if (!disc) quorl::panic(disc.error());
    auto host = quorl_engine::host::Host::boot(std::move(disc).value(), bytes);
    if (!host) quorl::panic(host.error());
    return reinterpret_cast<std::uint8_t*>(quorl_engine::host::Host::get().block_start());
  }();
  return low;
}

// The reference: a copy of the same bytes.
void BM_CopyJoints(benchmark::State& state) {
  const fx::Bytes& bytes = joints();
  std::uint8_t* low = low_memory(bytes.size());
  for (auto _ : state) {
    std::memcpy(low, bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CopyJoints)->Unit(benchmark::kMillisecond);

// The engine's parse with decoding: every public decoded into native
// joints, the image relocated in place and registered (the previous
// iteration's image reclaimed).
void BM_HostParseJoints(benchmark::State& state) {
  const fx::Bytes& bytes = joints();
  std::uint8_t* low = low_memory(bytes.size());
  TKV_Archive record{};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(low, bytes.data(), bytes.size());
    state.ResumeTiming();
    if (quorl_engine::console::files::host_parse(&record, low, std::uint32_t(bytes.size())) != 0) {
      quorl::panic("host_parse failed");
    }
    benchmark::DoNotOptimize(record.public_info);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_HostParseJoints)->Unit(benchmark::kMillisecond);

// The fighter data file "PlQk.dat" as the fixture writes it, with kind 6's
// motion row counts (21 main, none demo) as the per-kind tables give them.
const fx::Bytes& fighter() {
  static const fx::Bytes bytes = [] {
    namespace cu = quorl_types::custom;
    cu::fighter_data_symbol.fn = [](std::int32_t k) -> const char* { return k == 6 ? "ftDataVessor" : nullptr; };
    cu::fighter_main_motion_count.fn = [](std::int32_t) -> std::uint32_t { return 21; };
    cu::fighter_demo_motion_count.fn = [](std::int32_t) -> std::uint32_t { return 0; };
    cu::fighter_attributes_by_internal_name.fn = &quorl_engine::scenario::read_fighter_attributes;
    return fx::write_fighter_data(fx::record_layouts(), "Vessor", 21, 2).archive.build();
  }();
  return bytes;
}

void BM_CopyFighter(benchmark::State& state) {
  const fx::Bytes& bytes = fighter();
  std::uint8_t* low = low_memory(16u << 20);
  for (auto _ : state) {
    std::memcpy(low, bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CopyFighter);

// The engine's parse with decoding of the fighter file: the fighter data
// decoder, its articles and side lists, the image relocated and registered.
void BM_HostParseFighter(benchmark::State& state) {
  const fx::Bytes& bytes = fighter();
  std::uint8_t* low = low_memory(16u << 20);
  TKV_Archive record{};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(low, bytes.data(), bytes.size());
    state.ResumeTiming();
    if (quorl_engine::console::files::host_parse(&record, low, std::uint32_t(bytes.size())) != 0) {
      quorl::panic("host_parse failed");
    }
    benchmark::DoNotOptimize(record.public_info);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_HostParseFighter);

}  // namespace
