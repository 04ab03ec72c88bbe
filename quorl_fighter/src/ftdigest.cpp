#include "quorl_fighter/src/ftdigest.hpp"

#include <fmt/format.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <iterator>

#include "quorl_fighter/src/switches.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace quorl_fighter {
namespace {

constinit std::atomic<BossStateHook> boss_state_hook{nullptr};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t word(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t byte(std::int8_t v) { return static_cast<std::uint8_t>(v); }

// The inputs in hashing order, shared by the hashes and the dump line.
template <class Sink>
void fighter_inputs(const FighterHashFields& f, std::uint32_t slot, std::int32_t player, Sink&& sink) {
  sink(slot + 256);
  sink(word(f.motion_id));
  for (float v : f.cur_pos) sink(bits(v));
  for (float v : f.self_vel) sink(bits(v));
  sink(bits(f.x1830_percent));
  sink(bits(f.facing_dir));
  sink(word(f.ground_or_air));
  for (float v : f.x8c_kb_vel) sink(bits(v));
  sink(bits(f.gr_vel));
  sink(bits(f.x195c_hitlag_frames));
  sink(f.x2219_b5 ? 1u : 0u);
  sink(bits(f.shield_health));
  sink(bits(f.cmd_frame_count));
  sink(f.x1968_jumpsUsed);
  sink(f.x67F);
  sink(f.x680);
  sink(word(player));
}

template <class Sink>
void cpu_inputs(const CpuHashFields& c, Sink&& sink) {
  sink(c.buttons);
  sink(byte(c.lstick[0]) << 24 | byte(c.lstick[1]) << 16 | byte(c.cstick[0]) << 8 | byte(c.cstick[1]));
  sink(std::uint32_t{c.ltrigger} << 8 | c.rtrigger);
  sink(word(c.kind));
  sink(word(c.level));
  for (std::int32_t v : c.x14_to_x34) sink(word(v));
  for (float v : c.x38_to_x40) sink(bits(v));
  sink(word(c.x7C));
  sink(word(c.x80));
  sink(word(c.x84));
  sink(c.xC8);
  sink(c.xEC);
  sink(c.command_duration);
  sink(c.command_offset);
  sink(std::uint32_t{c.flag_bytes[0]} << 24 | std::uint32_t{c.flag_bytes[1]} << 16 |
       std::uint32_t{c.flag_bytes[2]} << 8 | c.flag_bytes[3]);
}

// Read at every fighter: the slot whose inputs are printed.
bool dump_wanted(std::uint32_t slot) {
  std::optional<std::int32_t> n = switches::nh_dump();
  return n && static_cast<std::int64_t>(*n) == static_cast<std::int64_t>(slot);
}

// The fighters and items of the current frame. The fighter and item records
// are not carried over yet, so no frame has any: the digest then covers the
// random seed alone.
void visit_fighters_and_items(DigestInputs&) {}

}  // namespace

std::uint32_t cpu_command_offset(const void* buffer, const void* read_pos) {
  auto start = reinterpret_cast<std::uintptr_t>(buffer);
  auto at = reinterpret_cast<std::uintptr_t>(read_pos);
  if (at < start || at - start > cpu_command_buffer) return 0;
  return static_cast<std::uint32_t>(at - start);
}

std::uint32_t cpu_state_hash(std::uint32_t seed, const CpuHashFields& cpu) {
  std::uint32_t h = hash_step(seed, cpu_hash_seed);
  cpu_inputs(cpu, [&](std::uint32_t v) { h = hash_step(h, v); });
  return h;
}

std::uint32_t fighter_state_hash(const FighterHashFields& fighter, std::uint32_t slot, std::int32_t player,
                                 const CpuHashFields* cpu) {
  std::uint32_t h = quorl::fnv::offset32;
  fighter_inputs(fighter, slot, player, [&](std::uint32_t v) { h = hash_step(h, v); });
  return cpu != nullptr ? cpu_state_hash(h, *cpu) : h;
}

std::uint32_t item_state_hash(const ItemHashFields& item) {
  std::uint32_t h = hash_step(item_hash_seed, word(item.kind));
  h = hash_step(h, word(item.msid));
  for (float v : item.pos) h = hash_step(h, bits(v));
  for (float v : item.x40_vel) h = hash_step(h, bits(v));
  return h;
}

std::string fighter_hash_dump_line(const FighterHashFields& fighter, std::uint32_t slot, std::int32_t player,
                                   const CpuHashFields& cpu) {
  std::string out;
  auto add = [&](std::uint32_t v) {
    if (!out.empty() && !out.ends_with("| ")) out.push_back(' ');
    fmt::format_to(std::back_inserter(out), "{:08X}", v);
  };
  fighter_inputs(fighter, slot, player, add);
  out += " | ";
  cpu_inputs(cpu, add);
  return out;
}

void DigestInputs::add_item(const ItemHashFields& item) {
  item_count += 1;
  item_sum += item_state_hash(item);
}

void digest_words(const DigestInputs& in, std::uint32_t out[16]) {
  std::array<SlotHash, digest_slots> slots{};
  for (std::uint32_t i = 0; i < digest_slots; ++i) {
    const DigestFighter& f = in.fighters[i];
    out[4 + i] = 0;
    if (!f.present) continue;
    std::uint32_t h = fighter_state_hash(f.fields, i, f.stocks, f.cpu_controlled ? &f.cpu : nullptr);
    out[4 + i] = h;
    slots[i] = {1, h};
    if (dump_wanted(i)) {
      fmt::print(stderr, "NHD {}\n", fighter_hash_dump_line(f.fields, i, f.stocks, f.cpu));
    }
  }
  std::uint32_t r = frame_hash_from_words(in.seed, slots, in.item_count, in.item_sum);
  if (in.boss_word) r = hash_step(hash_step(r, boss_state_tag), *in.boss_word);
  out[0] = r;
  out[1] = in.seed;
  out[2] = in.item_count;
  out[3] = in.item_sum;
}

void set_boss_state_hook(BossStateHook hook) { boss_state_hook.store(hook, std::memory_order_relaxed); }

void fighter_digest(std::uint32_t out[16]) {
  DigestInputs in;
  in.seed = TKV_RandSeed();
  visit_fighters_and_items(in);
  if (BossStateHook hook = boss_state_hook.load(std::memory_order_relaxed)) {
    std::uint32_t w = 0;
    if (hook(&w)) in.boss_word = w;
  }
  digest_words(in, out);
}

}  // namespace quorl_fighter
