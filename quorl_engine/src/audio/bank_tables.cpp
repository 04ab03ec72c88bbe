#include "quorl_engine/src/audio/bank_tables.hpp"

#include <atomic>

#include <fmt/format.h>

#include "quorl_core/src/streams.hpp"

namespace quorl_engine::audio {

namespace {

constexpr std::int32_t id_counts[bank_count] = {527, 64, 5,   22,  10, 6,   84,  111, 66, 101, 124, 128, 68, 248,
                                                153, 79, 108, 103, 93, 132, 147, 101, 90, 96,  102, 78,  74, 199,
                                                99,  71, 90,  131, 29, 221, 7,   25,  10, 1,   10,  13,  11, 4,
                                                8,   9,  24,  6,   4,  8,   1,   6,   15, 53,  1,   4,   0};

constexpr std::uint32_t sizes[56] = {
    2045824, 561760, 153024, 239264, 121888, 54176,  443328, 298400, 206368,  430560, 599712, 573216, 487936, 477600,
    586208,  526752, 328672, 372992, 372736, 513088, 562912, 509024, 416736,  580128, 613088, 334528, 319040, 590176,
    321472,  165344, 427872, 495520, 563712, 572832, 176224, 441760, 490240,  360064, 150144, 54208,  387872, 428896,
    304096,  144480, 382272, 34880,  78592,  123104, 101504, 160576, 1168864, 348160, 363936, 663136, 1536,   0};

constexpr std::array<std::array<std::uint8_t, 4>, 56> attributes = [] {
  std::array<std::array<std::uint8_t, 4>, 56> a{};
  for (int b : {0, 1, 54}) a[b] = {1, 5, 5, 0};
  a[51] = {2, 5, 5, 0};
  for (int b : {2, 3}) a[b] = {3, 0, 0, 0};
  for (int b : {4, 5}) a[b] = {3, 4, 4, 0};
  constexpr std::uint8_t third[28] = {4, 7, 7, 6, 6, 4, 0, 9, 1, 8, 7, 2, 1, 7,
                                      1, 6, 1, 1, 7, 1, 6, 2, 1, 6, 7, 6, 0, 0};
  for (int b = 6; b <= 33; ++b) {
    const bool one = b == 12 || b == 32 || b == 33;
    a[b] = {4, 2, std::uint8_t(one ? 1 : 3), third[b - 6]};
  }
  for (int b = 34; b <= 48; ++b) a[b] = {5, 2, 2, 0};
  a[53] = {5, 2, 2, 0};
  a[49] = {5, 2, 4, 0};
  for (int b : {50, 52}) a[b] = {6, 1, 1, 0};
  return a;
}();

constexpr std::int8_t char_banks[33] = {6,  8,  11, 29, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 13, 25, 26,
                                        28, 27, 27, 10, 7,  9,  31, 23, 30, 32, -1, -1, 12, 32, -1, 13};

struct StageRow {
  std::int32_t stage;
  std::uint8_t bank, v1, v2;
};
constexpr StageRow stage_rows[] = {
    {2, 34, 1, 1},     {4, 37, 1, 1},      {5, 41, 1, 1},  {6, 36, 1, 1},    {7, 55, 24, 24},  {8, 40, 64, 64},
    {9, 42, 128, 128}, {13, 43, 1, 1},     {14, 35, 1, 1}, {15, 44, 1, 136}, {16, 48, 1, 1},   {18, 38, 1, 64},
    {19, 45, 1, 1},    {20, 39, 1, 1},     {21, 46, 1, 1}, {110, 0, 0, 0},   {28, 47, 1, 1},   {31, 49, 1, 1},
    {32, 49, 72, 72},  {33, 49, 136, 136}, {34, 49, 1, 1}, {36, 55, 56, 56}, {37, 53, 56, 56}, {40, 49, 1, 1}};

constexpr std::uint8_t pairs[33][2] = {
    {56, 3},  {50, 33}, {6, 84},  {30, 30}, {35, 49}, {4, 4},   {34, 75}, {43, 43}, {77, 77}, {1, 1},   {65, 65},
    {60, 31}, {66, 66}, {64, 65}, {40, 2},  {64, 64}, {97, 51}, {96, 95}, {34, 74}, {34, 74}, {84, 6},  {74, 74},
    {7, 7},   {1, 1},   {63, 63}, {34, 34}, {98, 98}, {98, 98}, {98, 98}, {98, 98}, {98, 98}, {98, 98}, {0, 0}};

constexpr std::int32_t own_ids[74] = {
    150050, 150053, 150056, 150059, 260006, 260009, 260012, 260015, 260018, 260021, 80007,  80010,  210069,
    210072, 210084, 240076, 240079, 60079,  110100, 110103, 110106, 110109, 110085, 180025, 180007, 160082,
    160061, 160064, 220061, 130021, 130024, 280073, 280076, 280088, 90030,  90012,  100096, 100099, 100102,
    100105, 100081, 300085, 290063, 310102, 310105, 310108, 250064, 250067, 250070, 250073, 70082,  70061,
    70064,  170026, 170008, 190103, 190106, 190109, 200106, 200109, 200112, 200115, 200118, 200121, 200124,
    200127, 200130, 270134, 270137, 270140, 270191, 270197, 230067, 230070};

bool index_flag(int i) {
  if (i <= 4 || i == 6 || i == 7 || i == 30 || i == 31) return true;
  if ((i >= 33 && i <= 35) || (i >= 38 && i <= 44) || (i >= 47 && i <= 61) || (i >= 63 && i <= 66)) return true;
  if ((i >= 74 && i <= 81) || i == 83 || i == 84 || (i >= 93 && i <= 97)) return true;
  return false;
}

std::atomic<StageRowHook> row_hook{nullptr};
std::atomic<bool> hook_reported{false};

}  // namespace

std::int32_t bank_of_sound_id(std::int32_t id) {
  if (id >= silent_sound_id) return 55;
  for (int b = 0; b < bank_count; ++b)
    if (id >= b * 10000 && id <= b * 10000 + id_counts[b]) return b;
  return 55;
}

std::optional<std::pair<std::int32_t, std::int32_t>> bank_id_range(std::int32_t bank) {
  if (bank < 0 || bank >= bank_count) return std::nullopt;
  return std::pair{bank * 10000, bank * 10000 + id_counts[bank]};
}

std::uint8_t bank_attribute(std::int32_t bank, int byte) {
  if (bank < 0 || bank > 55 || byte < 0 || byte > 3) return 0;
  return attributes[std::size_t(bank)][std::size_t(byte)];
}

std::uint8_t bank_attribute_3(std::int32_t bank) { return bank > 54 ? 0 : bank_attribute(bank, 3); }

std::uint32_t bank_size(std::int32_t bank) { return bank < 0 || bank > 55 ? 0 : sizes[bank]; }

std::array<std::int32_t, 56> bank_order_by_size(std::uint8_t kind) {
  std::array<std::int32_t, 56> out;
  out.fill(55);
  std::array<bool, 56> used{};
  for (int i = 0; i < 56; ++i) {
    for (int b = 0; b < 56; ++b) {
      if (used[b] || attributes[b][0] != kind || sizes[b] <= sizes[out[i]]) continue;
      for (int k = 55; k > i; --k) out[k] = out[k - 1];  // the last entry falls off
      out[i] = b;
      used[b] = true;
    }
  }
  return out;
}

std::uint32_t largest_four_fighter_banks() {
  const auto order = bank_order_by_size(4);
  std::uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum += bank_size(order[i]);
  return sum;
}

std::array<std::uint32_t, 3> aram_budget() {
  const std::uint32_t third =
      bank_size(bank_order_by_size(3)[0]) + largest_four_fighter_banks() + bank_size(bank_order_by_size(5)[0]);
  return {sizes[0], sizes[1] + sizes[51] + sizes[54], third};
}

std::uint64_t char_bank_mask(std::int32_t kind) {
  if (kind < 0 || kind > 32 || char_banks[kind] < 0) return 0;
  return std::uint64_t(1) << char_banks[kind];
}

void set_stage_row_hook(StageRowHook hook) { row_hook.store(hook); }

namespace {

std::uint32_t pack(std::uint32_t bank, std::uint32_t v1, std::uint32_t v2) { return bank | v1 << 8 | v2 << 16; }

std::optional<std::uint32_t> hooked_row(std::int32_t stage, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
  const StageRowHook hook = row_hook.load();
  if (hook == nullptr) return std::nullopt;
  const std::uint32_t w = hook(stage, w0, w1, w2);
  if ((w & 1) == 0) return std::nullopt;
  const std::uint32_t bank = (w >> 8) & 0xFF, v1 = (w >> 16) & 0xFF, v2 = w >> 24;
  if (!hook_reported.exchange(true))
    quorl::streams::to_stderr(
        fmt::format("lbaudio: stage sound rows from qelData (grkind {}: ssm {} reverb {} {})\n", stage, bank, v1, v2));
  return pack(bank, v1, v2);
}

std::uint32_t record(std::int32_t stage, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
  if (auto r = hooked_row(stage, w0, w1, w2)) return *r;
  if (stage < 111)
    for (const StageRow& r : stage_rows)
      if (r.stage == stage) return pack(r.bank, r.v1, r.v2);
  return pack(55, 1, 1);
}

}  // namespace

std::uint32_t stage_bank_record(std::int32_t stage) { return record(stage, 0, 0, 0); }

std::uint64_t stage_bank_mask(std::int32_t stage, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
  if (stage > 110 && !hooked_row(stage, w0, w1, w2)) return 0;
  const std::uint32_t bank = record(stage, w0, w1, w2) & 0xFF;
  return bank >= 55 ? 0 : std::uint64_t(1) << bank;
}

std::uint8_t bank_pair_of_kind(std::int32_t kind, int which) {
  if (kind < 0 || kind > 32) return 98;
  return pairs[kind][which & 1];
}

std::uint8_t sound_flag_of_index(std::int32_t index) {
  if (index < 0 || index > 97) return 0;
  return index_flag(index) ? 1 : 0;
}

std::int32_t map_sound_id(std::int32_t id, bool copy_bank_loaded) {
  const std::int32_t b = bank_of_sound_id(id);
  if (copy_bank_loaded) {
    const bool fighter = (b >= 6 && b <= 11) || b == 13 || (b >= 15 && b <= 31);
    if (fighter)
      for (int k = 0; k < 74; ++k)
        if (own_ids[k] == id) return 330000 + 3 * k;
    return id;
  }
  if (b == 33 && id >= 330000 && (id - 330000) % 3 == 0 && (id - 330000) / 3 < 74) return own_ids[(id - 330000) / 3];
  return id;
}

}  // namespace quorl_engine::audio
