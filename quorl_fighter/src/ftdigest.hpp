#pragma once
// The per-frame digest of the game state: sixteen 32-bit words that online
// play and the comparison tools compare to find the first frame at which two
// runs differ. Word 0 is the combined hash, word 1 the frame's random seed,
// word 2 the number of items, word 3 the wrapping sum of the item hashes,
// words 4-15 one fighter hash per fighter slot (slot 2 × player + 1 for the
// sub fighter), 0 where there is no fighter.
//
// Peers only agree when they hash the same values in the same order, so
// every field, order and constant here is part of the format. The words hash
// values, never addresses.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quorl_core/src/hash_constants.hpp"

namespace quorl_fighter {

inline constexpr std::uint32_t cpu_hash_seed = 0x43505541;   // "CPUA"
inline constexpr std::uint32_t item_hash_seed = 0x4954454D;  // "ITEM"
inline constexpr std::uint32_t item_tally_tag = 0x4954434E;  // "ITCN"
inline constexpr std::uint32_t frame_hash_seed = 0x567DBDE6;
inline constexpr std::uint32_t boss_state_tag = 0x474E4242;
inline constexpr std::size_t digest_slots = 12;
inline constexpr std::size_t cpu_command_buffer = 256;

// One mixing step: t = (h XOR v) × prime (wrapping), then t XOR (t >> 15).
constexpr std::uint32_t hash_step(std::uint32_t h, std::uint32_t v) {
  std::uint32_t t = (h ^ v) * quorl::fnv::prime32;
  return t ^ (t >> 15);
}

// The values of a fighter record the hash reads, under the record's field
// names; floats enter by their bits.
struct FighterHashFields {
  std::int32_t motion_id = 0;
  float cur_pos[3] = {};    // x, y, z
  float self_vel[2] = {};   // x, y
  float x1830_percent = 0;  // dmg
  float facing_dir = 0;
  std::int32_t ground_or_air = 0;
  float x8c_kb_vel[2] = {};  // x, y
  float gr_vel = 0;
  float x195c_hitlag_frames = 0;  // dmg
  bool x2219_b5 = false;
  float shield_health = 0;
  float cmd_frame_count = 0;  // x3E4_fighterCmdScript.frame_count
  std::uint8_t x1968_jumpsUsed = 0;
  std::uint8_t x67F = 0;
  std::uint8_t x680 = 0;
};

// The values of a fighter's computer-player block the hash reads.
struct CpuHashFields {
  std::uint32_t buttons = 0;
  std::int8_t lstick[2] = {};  // x, y
  std::int8_t cstick[2] = {};
  std::uint8_t ltrigger = 0;
  std::uint8_t rtrigger = 0;
  std::int32_t kind = 0;
  std::int32_t level = 0;
  std::int32_t x14_to_x34[9] = {};  // x14, x18, ... x34
  float x38_to_x40[3] = {};         // x38, x3C, x40
  std::int32_t x7C = 0;
  std::int32_t x80 = 0;
  std::int32_t x84 = 0;
  std::uint8_t xC8 = 0;
  std::uint8_t xEC = 0;
  std::uint32_t command_duration = 0;
  // Where csP reads in the command buffer (cpu_command_offset).
  std::uint32_t command_offset = 0;
  std::uint8_t flag_bytes[4] = {};  // xF8 to xFB
};

struct ItemHashFields {
  std::int32_t kind = 0;
  std::int32_t msid = 0;
  float pos[3] = {};
  float x40_vel[3] = {};
};

// The byte offset of the command read pointer in the 256-byte command buffer
// (its end counts as inside); 0 when it points anywhere else.
std::uint32_t cpu_command_offset(const void* buffer, const void* read_pos);

std::uint32_t cpu_state_hash(std::uint32_t seed, const CpuHashFields& cpu);
// The fighter's hash for its slot, with its player value (the slot's stock
// count); a computer-controlled fighter passes its block.
std::uint32_t fighter_state_hash(const FighterHashFields& fighter, std::uint32_t slot, std::int32_t player,
                                 const CpuHashFields* cpu);
std::uint32_t item_state_hash(const ItemHashFields& item);

// The hash inputs as text: the fighter's 21 words, " | ", the block's 25
// words, each as eight upper-case hexadecimal digits.
std::string fighter_hash_dump_line(const FighterHashFields& fighter, std::uint32_t slot, std::int32_t player,
                                   const CpuHashFields& cpu);

struct SlotHash {
  std::uint32_t present = 0;  // 1: a fighter holds the slot
  std::uint32_t hash = 0;
};
// The combined hash of a frame from its words (the hash-log files recompute
// word 0 this way).
constexpr std::uint32_t frame_hash_from_words(std::uint32_t seed, const std::array<SlotHash, digest_slots>& slots,
                                              std::uint32_t item_count, std::uint32_t item_sum) {
  std::uint32_t h = hash_step(seed, frame_hash_seed);
  for (const SlotHash& s : slots) {
    if (s.present == 1) h = hash_step(h, s.hash);
  }
  return hash_step(hash_step(hash_step(h, item_tally_tag), item_count), item_sum);
}

// What one frame's digest reads.
struct DigestFighter {
  bool present = false;
  FighterHashFields fields;
  std::int32_t stocks = 0;  // the player slot's signed stock byte
  bool cpu_controlled = false;
  CpuHashFields cpu;
};

struct DigestInputs {
  std::uint32_t seed = 0;
  std::array<DigestFighter, digest_slots> fighters;
  std::uint32_t item_count = 0;
  std::uint32_t item_sum = 0;
  // The imported bosses' state word, when they report one.
  std::optional<std::uint32_t> boss_word;

  void add_item(const ItemHashFields& item);
};

// The sixteen words of `in`. A fighter whose slot number QUORL_NH_DUMP names
// (decimal, optional sign) also gets "NHD " and its dump line on standard
// error.
void digest_words(const DigestInputs& in, std::uint32_t out[16]);

// The imported-boss modules' state word: true with the word when they have
// one for this frame.
using BossStateHook = bool (*)(std::uint32_t* word);
void set_boss_state_hook(BossStateHook hook);

// The digest of the current game state, once.
void fighter_digest(std::uint32_t out[16]);

}  // namespace quorl_fighter
