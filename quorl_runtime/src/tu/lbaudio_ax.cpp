#include "quorl_runtime/src/tu/lbaudio_ax.hpp"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"

namespace lbaudio_ax {

namespace {

constexpr SoundBank kBuiltIn[kBuiltInBanks] = {
    {"main.ssm", 1, 5, 5, 0, 10000, 10064, 2045824},       {"zubbleon.ssm", 1, 5, 5, 0, 20000, 20005, 561760},
    {"nr_title.ssm", 3, 0, 0, 0, 30000, 30022, 153024},    {"nr_select.ssm", 3, 0, 0, 0, 40000, 40010, 239264},
    {"nr_1p.ssm", 3, 4, 4, 0, 50000, 50006, 121888},       {"nr_vs.ssm", 3, 4, 4, 0, 60000, 60084, 54176},
    {"ulvath.ssm", 4, 2, 3, 0, 70000, 70111, 443328},      {"pavrik.ssm", 4, 2, 3, 0, 80000, 80066, 298400},
    {"qg.ssm", 4, 2, 3, 0, 90000, 90101, 206368},          {"yastrel.ssm", 4, 2, 3, 0, 100000, 100124, 430560},
    {"skarvo.ssm", 4, 2, 3, 0, 110000, 110128, 599712},    {"jusk.ssm", 4, 2, 3, 0, 120000, 120068, 573216},
    {"zoldrusk.ssm", 4, 2, 1, 0, 130000, 130248, 487936},  {"glev.ssm", 4, 2, 3, 0, 140000, 140153, 477600},
    {"gemmow.ssm", 4, 2, 3, 0, 150000, 150079, 586208},    {"drusk.ssm", 4, 2, 3, 0, 160000, 160108, 526752},
    {"vessor.ssm", 4, 2, 3, 0, 170000, 170103, 328672},    {"brontle.ssm", 4, 2, 3, 0, 180000, 180093, 372992},
    {"tovrel.ssm", 4, 2, 3, 0, 190000, 190132, 372736},    {"dovo.ssm", 4, 2, 3, 0, 200000, 200147, 513088},
    {"astrovex.ssm", 4, 2, 3, 0, 210000, 210101, 562912},  {"ubbek.ssm", 4, 2, 3, 0, 220000, 220090, 509024},
    {"lirnet.ssm", 4, 2, 3, 0, 230000, 230096, 416736},    {"blinnet.ssm", 4, 2, 3, 0, 240000, 240102, 580128},
    {"drenzik.ssm", 4, 2, 3, 0, 250000, 250078, 613088},   {"waffit.ssm", 4, 2, 3, 0, 260000, 260074, 334528},
    {"ortelle.ssm", 4, 2, 3, 0, 270000, 270199, 319040},   {"vz.ssm", 4, 2, 3, 0, 280000, 280099, 590176},
    {"glumpa.ssm", 4, 2, 3, 0, 290000, 290071, 321472},    {"jl.ssm", 4, 2, 3, 0, 300000, 300090, 165344},
    {"varkoth.ssm", 4, 2, 3, 0, 310000, 310131, 427872},   {"quarnel.ssm", 4, 2, 3, 0, 320000, 320029, 495520},
    {"quindrals.ssm", 4, 2, 1, 0, 330000, 330221, 563712}, {"gemmowtm.ssm", 4, 2, 1, 0, 340000, 340007, 572832},
    {"brevoth.ssm", 5, 2, 2, 0, 350000, 350025, 176224},   {"pellundra.ssm", 5, 2, 2, 0, 360000, 360010, 441760},
    {"prenwhall.ssm", 5, 2, 2, 0, 370000, 370001, 490240}, {"tembrolk.ssm", 5, 2, 2, 0, 380000, 380010, 360064},
    {"dravocity.ssm", 5, 2, 2, 0, 390000, 390013, 150144}, {"plimmott.ssm", 5, 2, 2, 0, 400000, 400011, 54208},
    {"ostrakel.ssm", 5, 2, 2, 0, 410000, 410004, 387872},  {"vallisk.ssm", 5, 2, 2, 0, 420000, 420008, 428896},
    {"thurmvalt.ssm", 5, 2, 2, 0, 430000, 430009, 304096}, {"pomfrel.ssm", 5, 2, 2, 0, 440000, 440024, 144480},
    {"skarrith.ssm", 5, 2, 2, 0, 450000, 450006, 382272},  {"frelkast.ssm", 5, 2, 2, 0, 460000, 460004, 34880},
    {"quillmont.ssm", 5, 2, 2, 0, 470000, 470008, 78592},  {"drimbaloo.ssm", 5, 2, 2, 0, 480000, 480001, 123104},
    {"zstadium.ssm", 5, 2, 2, 0, 490000, 490006, 101504},  {"1padv.ssm", 5, 2, 4, 0, 500000, 500015, 160576},
    {"ending.ssm", 6, 1, 1, 0, 510000, 510053, 1168864},   {"nr_name.ssm", 2, 5, 5, 0, 520000, 520001, 348160},
    {"1pend.ssm", 6, 1, 1, 0, 530000, 530004, 363936},     {"vorund.ssm", 5, 2, 2, 0, 540000, 540000, 663136},
    {"end.ssm", 1, 5, 5, 0, 540000, 540000, 1536},
};

QUORL_GBSS BankState g_banks;
QUORL_GBSS DriverState g_driver;
QUORL_GBSS LoadQueue g_load_queue;
QUORL_GBSS std::int32_t g_start_reports;
QUORL_GBSS std::int32_t g_banks_ready;

struct InterfaceSound {
  std::int32_t id, key, group;
};
constexpr InterfaceSound kInterfaceSounds[11] = {
    {172, 19, 3}, {173, 20, 3}, {174, 0, 3}, {175, 0, 3}, {176, 21, 3}, {177, 0, 2},
    {193, 0, 2},  {188, 0, 2},  {219, 0, 3}, {220, 0, 3}, {221, 0, 3},
};

// Fighter ids whose copies sit in the copy bank; row r's copy is 330000 + 3r.
// The closing row no search reaches.
constexpr std::int32_t kSharedFighterIds[75] = {
    150050, 150053, 150056, 150059, 260006, 260009, 260012, 260015, 260018, 260021,    80007,  80010,  210069,
    210072, 210084, 240076, 240079, 60079,  110100, 110103, 110106, 110109, 110085,    180025, 180007, 160082,
    160061, 160064, 220061, 130021, 130024, 280073, 280076, 280088, 90030,  90012,     100096, 100099, 100102,
    100105, 100081, 300085, 290063, 310102, 310105, 310108, 250064, 250067, 250070,    250073, 70082,  70061,
    70064,  170026, 170008, 190103, 190106, 190109, 200106, 200109, 200112, 200115,    200118, 200121, 200124,
    200127, 200130, 270134, 270137, 270140, 270191, 270197, 230067, 230070, kSilentId,
};
constexpr std::int32_t kSharedRows = 74;
constexpr std::int32_t copy_id(std::int32_t row) { return 330000 + 3 * row; }

constexpr std::uint8_t kEndingKeys[34] = {230, 229, 208, 202, 210, 228, 205, 202, 203, 202, 227, 216,
                                          207, 215, 202, 226, 225, 202, 224, 209, 223, 222, 221, 202,
                                          220, 204, 219, 218, 206, 217, 214, 213, 212, 211};

constexpr std::int32_t kFighterMusic[33][2] = {
    {56, 3},  {50, 33}, {6, 84},  {30, 30}, {35, 49}, {4, 4},   {34, 75}, {43, 43}, {77, 77}, {1, 1},   {65, 65},
    {60, 31}, {66, 66}, {64, 65}, {40, 2},  {64, 64}, {97, 51}, {96, 95}, {34, 74}, {34, 74}, {84, 6},  {74, 74},
    {7, 7},   {1, 1},   {63, 63}, {34, 34}, {98, 98}, {98, 98}, {98, 98}, {98, 98}, {98, 98}, {98, 98}, {98, 98},
};

std::int32_t clamp_double(std::int32_t value) {
  const std::int32_t v = value * 2;
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return v;
}

bool valid_added_id(std::int32_t id) {
  const std::int32_t count = bank_state().count;
  return id >= 550000 && count >= 56 && id < count * 10000;
}

[[noreturn]] void index_fault(std::size_t len, std::int64_t index) {
  quorl::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}

// The placeholder rule: ids above the silent id that no added bank covers
// play silence, so the caller still holds a handle.
std::int32_t start_or_placeholder(std::int32_t id, std::int32_t volume, std::int32_t pan) {
  if (valid_added_id(id) || id <= kSilentId) return lbAudioAx_StartSfx(id, volume, pan, 0, 7);
  if (!cells::start.installed()) return -1;
  return cells::start.fn(kSilentId, 0, 128, 0, 7);
}

void wait_loads() { cells::wait(&::lbAudioAx_IdleStep, 0); }

std::int32_t load_of(const std::int32_t& cell) { return __atomic_load_n(&cell, __ATOMIC_ACQUIRE); }
void store_to(std::int32_t& cell, std::int32_t v) { __atomic_store_n(&cell, v, __ATOMIC_RELEASE); }

constexpr std::int32_t kCharacterBanks[33] = {6,  8,  11, 29, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 13, 25, 26,
                                              28, 27, 27, 10, 7,  9,  31, 23, 30, 32, 55, 55, 12, 32, 55, 13};

struct StageSound {
  std::uint8_t bank, reverb, reverb2;
};
struct StageSoundTable {
  StageSound rows[256];
};
constexpr StageSoundTable make_stage_sounds() {
  StageSoundTable t{};
  for (int s = 0; s < 110; ++s) t.rows[s] = {55, 1, 1};
  struct Row {
    int s;
    StageSound v;
  };
  constexpr Row special[] = {
      {2, {34, 1, 1}},    {4, {37, 1, 1}},     {5, {41, 1, 1}},    {6, {36, 1, 1}},      {7, {55, 24, 24}},
      {8, {40, 64, 64}},  {9, {42, 128, 128}}, {13, {43, 1, 1}},   {14, {35, 1, 1}},     {15, {44, 1, 136}},
      {16, {48, 1, 1}},   {18, {38, 1, 64}},   {19, {45, 1, 1}},   {20, {39, 1, 1}},     {21, {46, 1, 1}},
      {28, {47, 1, 1}},   {31, {49, 1, 1}},    {32, {49, 72, 72}}, {33, {49, 136, 136}}, {34, {49, 1, 1}},
      {36, {55, 56, 56}}, {37, {53, 56, 56}},  {40, {49, 1, 1}},
  };
  for (const Row& r : special) t.rows[r.s] = r.v;
  return t;
}
constexpr StageSoundTable kStageSounds = make_stage_sounds();

// Banks 6..49, 53 and 55: the ones a match may request.
constexpr std::uint64_t kMatchBanks = 0xA3FFFFFFFFFFC0ull;

void bank_path(std::int32_t bank, char (&path)[64]) {
  const BankState& s = g_banks;
  const std::size_t length = std::strlen(s.prefix) + std::strlen(s.banks[bank].file);
  if (length >= sizeof path) index_fault(sizeof path, static_cast<std::int64_t>(length));
  std::snprintf(path, sizeof path, "%s%s", s.prefix, s.banks[bank].file);
}

std::int32_t pending_loads() { return cells::pending_count(); }

// The character of match slot i in the mode that takes opponents from the
// table (33 none), or of player slot i (33 for an empty slot).
std::int32_t match_character(bool from_table, std::int32_t i) {
  if (from_table) return i == 0 ? lbaudio_ax::Player_GetPlayerCharacter(0) : lbaudio_ax::gm_80169370(i - 1);
  if (lbaudio_ax::Player_GetPlayerSlotType(i) == 3) return 33;
  return lbaudio_ax::Player_GetPlayerCharacter(i);
}

}  // namespace

void reset_bank_state() {
  BankState& s = g_banks;
  std::memset(&s, 0, sizeof s);
  s.count = kBuiltInBanks;
  std::copy(std::begin(kBuiltIn), std::end(kBuiltIn), s.banks);
  for (std::int32_t b = 0; b < kMaxBanks; ++b) {
    s.request[b] = -1;
    s.wanted[b] = -1;
    s.state[b] = -1;
    s.handle[b] = 0xFFFFFFFFu;
  }
  std::strcpy(s.prefix, "/audio/");
  s.stage_reported = -1;
  g_banks_ready = 1;
}

BankState& bank_state() {
  if (g_banks_ready == 0) reset_bank_state();
  return g_banks;
}

DriverState& driver_state() { return g_driver; }
LoadQueue& load_queue() { return g_load_queue; }
std::int32_t& start_reports() { return g_start_reports; }

namespace cells {

std::int32_t no_start(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return -1; }
void no_keyed(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void nothing() {}

std::int32_t pending_inline() {
  return __atomic_load_n(&g_load_queue.count, __ATOMIC_ACQUIRE) -
         __atomic_load_n(&g_load_queue.cancel, __ATOMIC_ACQUIRE);
}

void wait_inline(void (*)(), std::int32_t) {
  while (__atomic_load_n(&g_load_queue.count, __ATOMIC_ACQUIRE) != 0) lb_800195D0();
}

void group_pause_inline(std::int32_t group) { g_driver.paused_groups |= 1u << (group & 15); }
void group_resume_inline(std::int32_t group) { g_driver.paused_groups &= ~(1u << (group & 15)); }

void aux_level_inline(std::int32_t group, std::int32_t, std::int32_t level) {
  if (group < 0 || group >= 16) index_fault(16, group);
  g_driver.aux_level[group] = level;
}

}  // namespace cells

}  // namespace lbaudio_ax

using namespace lbaudio_ax;

std::int32_t AXDriver_CollectStatus(std::int32_t) {
  DriverState& d = g_driver;
  if (d.on == 0) return 0;
  if ((d.status & 0xE0000000u) == 0) return static_cast<std::int32_t>(d.status);
  if (d.release_marked != 0) {
    const std::int32_t voice = d.release_voice;
    d.voices[voice & 63] = 0;
    d.release_marked = 0;
    lbaudio_ax::TKV_SynthSFXKeyOff(voice);
    d.active -= 1;
  }
  d.status &= ~0xE0000000u;
  return static_cast<std::int32_t>(d.status);
}

std::int32_t lbAudioAx_BankOfId(std::int32_t id) {
  BankState& s = bank_state();
  if (valid_added_id(id)) return id / 10000;
  if (id < kSilentId) {
    for (std::int32_t b = 0; b < s.count && b < kMaxBanks; ++b) {
      if (id >= s.banks[b].first_id && id <= s.banks[b].last_id) return b;
    }
  }
  return kNoBank;
}

std::int32_t lbAudioAx_StartSfx(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key,
                                std::int32_t group) {
  std::int32_t handle = -1;
  if (cells::start.installed()) handle = cells::start.fn(id, clamp_double(volume), clamp_double(pan), key, group);
  if (id >= 550000 && id <= 1539999 && g_start_reports < 12) {
    ++g_start_reports;
    char text[80];
    std::snprintf(text, sizeof text, "lbAudioAx: q-el sfx %d -> voice %d\n", id, handle);
    lbaudio_ax::OSReport(text);
  }
  return handle;
}

std::int32_t lbAudioAx_800237A8(std::int32_t id, std::int32_t volume, std::int32_t pan) {
  return start_or_placeholder(id, volume, pan);
}

std::int32_t lbAudioAx_80023870(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key) {
  if (key == 0) return lbAudioAx_800237A8(id, volume, pan);
  if (id == kKeyedId) {
    cells::keyed(key, volume, pan, key);
    return -1;
  }
  return lbAudioAx_StartSfx(id, volume, pan, key, 7);
}

std::int32_t lbAudioAx_80024030(std::int32_t index) {
  if (index < 0) index_fault(std::size(kInterfaceSounds), index);
  if (index > 10) return 0;
  const InterfaceSound& row = kInterfaceSounds[index];
  return lbAudioAx_StartSfx(row.id, 127, 64, row.key, row.group);
}

std::int32_t lbAudioAx_PlaySfxCh5(std::int32_t id) { return lbAudioAx_StartSfx(id, 127, 64, 0, 5); }
std::int32_t lbAudioAx_PlaySfxCh6(std::int32_t id) { return lbAudioAx_StartSfx(id, 127, 64, 0, 6); }
std::int32_t lbAudioAx_PlaySfxCh8(std::int32_t id) { return lbAudioAx_StartSfx(id, 127, 64, 0, 8); }

std::int32_t lbAudioAx_80024184(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t value) {
  std::int32_t key = 0;
  switch (id) {
    case 84: key = 23; break;
    case 86: key = 9; break;
    case 87: key = 8; break;
    case 88: key = 7; break;
    case 89: key = 12; break;
    case 90: key = 11; break;
    case 91: key = 10; break;
    case 101: key = 16; break;
    case 102: key = 17; break;
    case 103: key = 18; break;
    case 111: key = 13; break;
    case 112: key = 14; break;
    case 113: key = 15; break;
    case 302: key = 24; break;
    case 525: key = value == -1 ? 0 : value; break;
    default: break;
  }
  return lbAudioAx_StartSfx(id, volume, pan, key, 7);
}

std::int32_t lbAudioAx_80024304(std::int32_t id) {
  if (id >= 138 && id <= 140) return lbAudioAx_StartSfx(139, 127, 64, 22, 7);
  return lbAudioAx_StartSfx(id, 127, 64, 0, 7);
}

std::int32_t lbAudioAx_PlayEndingSfx(std::int32_t id) {
  const std::int32_t key = (id >= 510000 && id <= 510033) ? kEndingKeys[id - 510000] : 202;
  return lbAudioAx_StartSfx(id, 127, 64, key, 7);
}

std::int32_t lbAudioAx_PlaySfxLoadingBank(std::int32_t id) {
  BankState& s = bank_state();
  const std::int32_t bank = lbAudioAx_BankOfId(id);
  if (bank != kNoBank && s.banks[bank].load_class != 5) {
    cells::idle();
    if (s.state[bank] != 2) {
      // The loadable area is emptied at once and the one bank loaded.
      cells::bank_unload(kLoadableSynthBank);
      for (std::int32_t b = 0; b < s.count && b < kMaxBanks; ++b) {
        if (s.banks[b].evict_class == 5) continue;
        s.request[b] = -1;
        s.wanted[b] = -1;
        s.state[b] = -1;
        s.handle[b] = 0xFFFFFFFFu;
      }
      char path[64];
      bank_path(bank, path);
      s.handle[bank] = cells::bank_load(path, kLoadableSynthBank, nullptr, 0);
      wait_loads();
      s.state[bank] = 2;
    }
  }
  return lbAudioAx_StartSfx(id, 127, 64, 0, 7);
}

void lbAudioAx_SetSfxPan(std::int32_t handle, std::int32_t pan) {
  pan = pan < 0 ? 0 : (pan > 127 ? 127 : pan);
  lbaudio_ax::TKV_AudioSFXSetPan(handle, pan * 2);
}

void lbAudioAx_SetSfxVolume(std::int32_t handle, std::int32_t volume) {
  volume = volume < 0 ? 0 : (volume > 127 ? 127 : volume);
  lbaudio_ax::TKV_AudioSFXSetVolumeEx(handle, volume * 2);
}

void lbAudioAx_80024B94(std::int32_t handle, std::int32_t cents) {
  cents = cents < -1200 ? -1200 : (cents > 1200 ? 1200 : cents);
  lbaudio_ax::TKV_AudioSFXSetPitchFid(handle, cents);
}

bool lbAudioAx_IsSfxPlaying(std::int32_t handle) { return lbaudio_ax::TKV_AudioSFXCheck(handle) != 0; }

std::int32_t lbAudioAx_QueryDriverStub(std::int32_t handle) {
  lbaudio_ax::AXDriver_CollectStatus(handle);
  return -1;
}

std::int32_t lbAudioAx_80023694() {
  cells::idle();
  return -1;
}

std::int32_t lbAudioAx_MapSharedSfxId(std::int32_t id) {
  BankState& s = bank_state();
  if (s.state[kCopyBank] == 2) {
    const std::int32_t bank = lbAudioAx_BankOfId(id);
    if (bank <= 5) return id;
    // Banks 12 and 14 keep their own sounds.
    if (bank < 12 || bank == 13 || (bank >= 15 && bank <= 31)) {
      for (std::int32_t r = 0; r < kSharedRows; ++r) {
        if (kSharedFighterIds[r] == id) return copy_id(r);
      }
    }
    return id;
  }
  const SoundBank& copies = s.banks[kCopyBank];
  if (id < kSilentId && id >= copies.first_id && id <= copies.last_id) {
    for (std::int32_t r = 0; r < kSharedRows; ++r) {
      if (copy_id(r) == id) return kSharedFighterIds[r];
    }
  }
  return id;
}

std::int32_t lbAudioAx_FighterMusicTrack(std::int32_t kind, std::int32_t which) {
  const std::int32_t track = lbaudio_ax::Qel_FighterBgmForPortCKind(kind, which);
  if (track >= 0) return track;
  if (kind >= 0 && kind <= 32) {
    if (which < 0 || which >= 2) index_fault(2, which);
    return kFighterMusic[kind][which];
  }
  return 98;
}

void lbAudioAx_IdleStep() { lbaudio_ax::lb_800195D0(); }

std::uint64_t lbAudioAx_80026E84(std::int32_t kind) {
  std::int32_t k = lbaudio_ax::Vuru_DefineBaseCK(kind);
  if (k < 0) k = kind;
  if (k >= 0 && bank_state().count > kBuiltInBanks) {
    const std::int32_t r = lbaudio_ax::Qel_SsmForPortCKind(k);
    if (r >= 0) return r < 64 ? 1ull << r : 0;
    k = lbaudio_ax::gm_QelVanillaKind(k, 1);
  }
  if (k < 0 || k >= 33 || kCharacterBanks[k] == kNoBank) return 0;
  return 1ull << kCharacterBanks[k];
}

std::uint8_t lbAudioAx_StageSoundParam(std::int32_t stage_kind, std::int32_t column) {
  if (stage_kind >= 0 && stage_kind < 256) {
    const StageSound& row = kStageSounds.rows[stage_kind];
    switch (column) {
      case 0: return row.bank;
      case 1: return row.reverb;
      case 2: return row.reverb2;
      default: index_fault(3, column);
    }
  }
  BankState& s = bank_state();
  if (stage_kind != s.stage_reported) {
    char text[96];
    std::snprintf(text, sizeof text, "lbAudioAx: stage grkind=%d is outside s32_arr_803BB6B0[%d]\n", stage_kind, 256);
    lbaudio_ax::OSReport(text);
    s.stage_reported = stage_kind;
  }
  return column == 0 ? kNoBank : 1;
}

std::uint64_t lbAudioAx_80026EBC(std::int32_t stage) {
  const std::int32_t kind = lbaudio_ax::Stage_8022519C(stage);
  if (kind >= 256 || kind < 0) return 0;
  BankState& s = bank_state();
  const std::int32_t b = kStageSounds.rows[kind].bank;
  if (b == kNoBank || b >= s.count) return 0;
  if (b < 64) return 1ull << b;
  s.extended_request[b] = 1;
  return 0;
}

std::int32_t lbAudioAx_NextBankToLoad() {
  BankState& s = bank_state();
  for (const std::uint8_t cls : {4, 3, 2, 1, 0}) {
    for (std::int32_t b = 0; b < s.count && b < kMaxBanks; ++b) {
      if (s.banks[b].load_class == cls && s.wanted[b] == 1 && load_of(s.state[b]) == -1) return b;
    }
  }
  return -1;
}

void lbAudioAx_AbortBankLoads() {
  BankState& s = bank_state();
  if (pending_loads() == 0) return;
  for (std::int32_t b = 0; b < s.count && b < kMaxBanks; ++b) {
    if (s.banks[b].load_class == 5 || s.handle[b] == 0xFFFFFFFFu || load_of(s.state[b]) != -1) continue;
    for (int attempt = 0; attempt < 64; ++attempt) {
      if (cells::load_cancel(s.handle[b])) break;
    }
    s.handle[b] = 0xFFFFFFFFu;
    store_to(s.state[b], -1);
  }
  if (pending_loads() != 0) wait_loads();
  cells::bank_unload(kLoadableSynthBank);
  for (std::int32_t b = 0; b < s.count && b < kMaxBanks; ++b) {
    if (s.banks[b].load_class == 5) continue;
    store_to(s.state[b], -1);
    s.handle[b] = 0xFFFFFFFFu;
  }
}

void lbAudioAx_BankLoadedCallback(std::uint32_t entry, std::int32_t) {
  BankState& s = bank_state();
  if (entry != 0xFFFFFFFFu) {
    for (std::int32_t b = 0; b < s.count && b < kMaxBanks; ++b) {
      if (s.handle[b] != entry) continue;
      const auto size = static_cast<std::int32_t>(s.banks[b].size);
      s.to_load -= size;
      s.total_wanted -= size;
      s.resident += size;
      store_to(s.state[b], 1);
      break;
    }
  }
  const std::int32_t next = lbAudioAx_NextBankToLoad();
  if (next == -1) return;
  char path[64];
  bank_path(next, path);
  s.handle[next] = cells::bank_load(path, kLoadableSynthBank, &lbAudioAx_BankLoadedCallback, 0);
}

std::int32_t lbAudioAx_80027168() {
  BankState& s = bank_state();
  const std::int32_t count = s.count < kMaxBanks ? s.count : kMaxBanks;
  std::int32_t requested = 0;
  for (std::int32_t b = 0; b < count; ++b) {
    if (s.banks[b].load_class == 5) continue;
    if (load_of(s.state[b]) == 2) store_to(s.state[b], 1);
    if (s.request[b] != -1) ++requested;
  }
  if (requested == 0) return -1;
  lbAudioAx_AbortBankLoads();
  std::copy(std::begin(s.request), std::end(s.request), s.wanted);
  s.resident = s.to_load = s.total_wanted = 0;
  for (std::int32_t b = 0; b < count; ++b) {
    const auto size = static_cast<std::int32_t>(s.banks[b].size);
    const std::int32_t state = load_of(s.state[b]);
    if (state != -1) s.resident += size;
    if (s.wanted[b] != -1 && state == -1) s.to_load += size;
    if (s.wanted[b] != -1) s.total_wanted += size;
  }
  const auto over = [&] { return static_cast<std::int64_t>(s.capacity) < std::int64_t{s.resident} + s.to_load; };
  if (s.to_load != 0) {
    for (std::uint8_t cls = 0; cls < 5 && over(); ++cls) {
      for (std::int32_t b = 0; b < count && over(); ++b) {
        if (s.banks[b].evict_class != cls || load_of(s.state[b]) == -1 || s.wanted[b] != -1) continue;
        cells::group_remove(s.handle[b]);
        s.handle[b] = 0xFFFFFFFFu;
        store_to(s.state[b], -1);
        s.resident -= static_cast<std::int32_t>(s.banks[b].size);
      }
    }
    cells::deflag(kLoadableSynthBank);
    cells::after_compaction();
  }
  if (over()) {
    lbaudio_ax::OSReport("******** CAUTION ********\nFGM load size is over\n");
    // Load only what fits: wanted banks that would overflow the area, in
    // load order, are given up rather than loaded past its end.
    std::int64_t room = static_cast<std::int64_t>(s.capacity) - s.resident;
    for (const std::uint8_t cls : {4, 3, 2, 1, 0}) {
      for (std::int32_t b = 0; b < count; ++b) {
        if (s.banks[b].load_class != cls || s.wanted[b] != 1 || load_of(s.state[b]) != -1) continue;
        const auto size = static_cast<std::int32_t>(s.banks[b].size);
        if (size <= room) {
          room -= size;
          continue;
        }
        s.wanted[b] = -1;
        s.to_load -= size;
        s.total_wanted -= size;
      }
    }
  }
  const std::int32_t b = lbAudioAx_NextBankToLoad();
  if (b == -1) return -1;
  char path[64];
  bank_path(b, path);
  const std::uint32_t entry = cells::bank_load(path, kLoadableSynthBank, &lbAudioAx_BankLoadedCallback, 0);
  s.handle[b] = entry;
  return static_cast<std::int32_t>(entry);
}

void lbAudioAx_80027648() {
  BankState& s = bank_state();
  const std::int32_t count = s.count < kMaxBanks ? s.count : kMaxBanks;
  for (;;) {
    std::int32_t waiting = -1;
    for (std::int32_t b = 0; b < count; ++b) {
      if (s.wanted[b] == 1 && load_of(s.state[b]) == -1) {
        waiting = b;
        break;
      }
    }
    if (waiting == -1) {
      for (std::int32_t b = 0; b < count; ++b) {
        if (s.wanted[b] == 1 && load_of(s.state[b]) == 1) store_to(s.state[b], 2);
      }
      return;
    }
    cells::wait(&lbAudioAx_IdleStep, waiting);
  }
}

void lbAudioAx_RequestMatchBanks() {
  BankState& s = bank_state();
  std::uint64_t q = 0;
  const bool from_table = lbaudio_ax::gm_8016B184() != 0;
  if (from_table) {
    q = lbAudioAx_80026E84(lbaudio_ax::Player_GetPlayerCharacter(0));
    for (std::int32_t j = 0; j < 3; ++j) {
      const std::int32_t c = lbaudio_ax::gm_80169370(j);
      if (c == 33) continue;
      q |= lbAudioAx_80026E84(c);
      if (c == 4) q |= (1ull << 14) | (1ull << 33);
    }
  } else {
    for (std::int32_t slot = 0; slot < 4; ++slot) {
      if (lbaudio_ax::Player_GetPlayerSlotType(slot) == 3) continue;
      q |= lbAudioAx_80026E84(lbaudio_ax::Player_GetPlayerCharacter(slot));
    }
  }
  const std::int32_t v = lbaudio_ax::Stage_80225194();
  if (v == 70 || v == 71) q |= (1ull << 10) | (1ull << 11);
  if (v == 229 || v == 217) q |= (1ull << 14) | (1ull << 33);
  const std::int32_t kind = lbaudio_ax::Stage_8022519C(v);
  s.reverb_level = lbAudioAx_StageSoundParam(kind, 1);
  if (kind < 256) {
    const std::int32_t b = lbAudioAx_StageSoundParam(kind, 0);
    if (b != kNoBank && b < s.count) {
      if (b < 64) {
        q |= 1ull << b;
      } else {
        s.extended_request[b] = 1;
      }
    }
  }
  std::int32_t added[4];
  std::int32_t added_count = 0;
  if (s.count > kBuiltInBanks) {
    for (std::int32_t i = 0; i < 4; ++i) {
      const std::int32_t c = match_character(from_table, i);
      if (c == 33) continue;
      const std::int32_t r = lbaudio_ax::Qel_SsmForPortCKind(c);
      if (r >= 64 && r < s.count) added[added_count++] = r;
    }
  }
  if (q == 0 && added_count == 0) return;
  for (std::int32_t b = 0; b < 64; ++b) {
    if ((kMatchBanks >> b) & 1) s.request[b] = -1;
  }
  if (s.count >= 57) {
    for (std::int32_t b = 56; b < s.count && b < kMaxBanks; ++b) {
      if (s.banks[b].kind == 4 || s.banks[b].kind == 5) s.request[b] = -1;
    }
  }
  for (std::int32_t b = 0; b < 64; ++b) {
    if (((kMatchBanks & q) >> b) & 1) s.request[b] = 1;
  }
  if (s.count >= 65) {
    for (std::int32_t b = 64; b < s.count && b < kMaxBanks; ++b) {
      if (s.extended_request[b] == 0) continue;
      s.extended_request[b] = 0;
      s.request[b] = 1;
    }
  }
  for (std::int32_t i = 0; i < added_count; ++i) s.request[added[i]] = 1;
  lbAudioAx_80027168();
  lbAudioAx_80027648();
}
