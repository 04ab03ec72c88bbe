#include "quorl_runtime/src/tu/lbaudio_ax.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
QUORL_GBSS AudioState g_audio;
QUORL_GBSS std::int32_t g_audio_ready;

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

void wait_loads() { cells::wait(&lbAudioAx_IdleStep, 0); }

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

void reset_audio_state() {
  AudioState& a = g_audio;
  char tracks[256][57];
  const std::int32_t count = g_audio_ready != 0 ? a.track_count : 0;
  std::memcpy(tracks, a.tracks, sizeof tracks);
  std::memset(&a, 0, sizeof a);
  std::memcpy(a.tracks, tracks, sizeof tracks);
  a.track_count = count;
  a.master_level = a.music_level = a.effects_level = a.scene_level = 127;
  a.effects_factor = a.music_factor = a.third_factor = a.effects_duck = a.music_duck = 1.0f;
  a.reverb_level = 1;
  a.stream = -1;
  a.language = -1;
  a.name_bank_state = a.end_bank_state = -1;
  a.name_bank_entry = a.end_bank_entry = 0xFFFFFFFFu;
  a.sound_mode = 1;
  std::strcpy(a.music_path, "/audio/");
  g_audio_ready = 1;
}

AudioState& audio_state() {
  if (g_audio_ready == 0) reset_audio_state();
  return g_audio;
}

void set_music_tracks(const char* const* names, std::int32_t count) {
  AudioState& a = audio_state();
  std::memset(a.tracks, 0, sizeof a.tracks);
  if (count > 256) count = 256;
  for (std::int32_t i = 0; i < count; ++i) std::snprintf(a.tracks[i], sizeof a.tracks[i], "%s", names[i]);
  // Ascending byte order: the order the track numbers count in.
  std::qsort(a.tracks, static_cast<std::size_t>(count), sizeof a.tracks[0], [](const void* l, const void* r) {
    return std::strcmp(static_cast<const char*>(l), static_cast<const char*>(r));
  });
  a.track_count = count;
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

void music_stop_inline() {
  AudioState& a = audio_state();
  if (a.stream != -1) {
    TKV_SynthSFXKeyOff(a.stream);
    a.stream = -1;
  }
}
void music_pause_inline() {
  if (audio_state().stream != -1) TKV_SynthSFXPause(audio_state().stream);
}
void music_resume_inline() {
  if (audio_state().stream != -1) TKV_SynthSFXResume(audio_state().stream);
}
void stream_start_inline(const char*, std::int32_t, std::int32_t) {
  AudioState& a = audio_state();
  if (a.stream != -1) TKV_SynthSFXKeyOff(a.stream);
  a.stream = TKV_SynthPStreamStart(-1, 255, 254, 1);
}
void group_volume_inline(std::uint8_t volume, std::int32_t frames, std::int32_t group) {
  TKV_SynthSFXSetGroupVolume(volume, static_cast<std::uint16_t>(frames), group);
}
void master_volume_inline(float factor) { TKV_SynthSetMasterVolume(factor); }
std::int32_t sound_mode_read_inline() {
  if (!OSGetSoundMode.installed()) quorl::link::stop("TODO: OSGetSoundMode");
  return OSGetSoundMode.fn();
}
// The synth keeps the mode and recomputes its nodes' mixes; the console
// binding must be there to take it.
void sound_mode_set_inline(std::int32_t mode, std::int32_t) {
  if (!OSSetSoundMode.installed()) quorl::link::stop("TODO: OSSetSoundMode");
  synth::synth_nodes().sound_mode = mode;
  for (synth::TKV_SynthSFXNode& n : synth::synth_nodes().nodes) {
    if (n.id > 0) synth::TKV_SynthSFXUpdateMix(&n, 1);
  }
  OSSetSoundMode.fn(mode);
}
bool language_inline() {
  if (!gmMainLib_GetGamePrefs.installed()) quorl::link::stop("TODO: gmMainLib_GetGamePrefs is not ported");
  return gmMainLib_GetGamePrefs.fn()[22] == 1;
}
bool sound_test_flag_inline(std::int32_t list) {
  if (!gmMainLib_804D3EE0.installed()) quorl::link::stop("TODO: gmMainLib_804D3EE0 is not ported");
  return *gmMainLib_804D3EE0.fn(list) == 1;
}

void aux_level_inline(std::int32_t group, std::int32_t, std::int32_t level) {
  if (group < 0 || group >= 16) index_fault(16, group);
  g_driver.aux_level[group] = level;
}

}  // namespace cells

}  // namespace lbaudio_ax

namespace lbaudio_ax {

std::int32_t collect_status() {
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
  audio_state().reverb_level = lbAudioAx_StageSoundParam(kind, 1);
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

namespace {

std::int32_t volume_byte(float v) {
  std::int32_t i;
  if (std::isnan(v)) {
    i = 0;
  } else if (v >= 2147483648.0f) {
    i = 2147483647;
  } else if (v <= -2147483648.0f) {
    i = -2147483647 - 1;
  } else {
    i = static_cast<std::int32_t>(v);
  }
  return i & 0xFF;
}

void set_groups(std::int32_t value, std::initializer_list<std::int32_t> groups) {
  for (const std::int32_t g : groups) cells::group_volume(static_cast<std::uint8_t>(value), 4, g);
}

// Mods always use the US folder.
void choose_language() {
  BankState& s = bank_state();
  const bool us = s.count > kBuiltInBanks ? true : cells::language();
  std::strcpy(s.prefix, us ? "/audio/us/" : "/audio/");
}

std::int32_t language_set() {
  const BankState& s = bank_state();
  return std::strcmp(s.prefix, "/audio/us/") == 0 ? 1 : 0;
}

// Loads prefix + file into a synth bank and waits until no load is queued.
std::uint32_t load_and_wait(const char* file, std::int32_t synth_bank) {
  char path[64];
  const BankState& s = bank_state();
  const std::size_t length = std::strlen(s.prefix) + std::strlen(file);
  if (length >= sizeof path) index_fault(sizeof path, static_cast<std::int64_t>(length));
  std::snprintf(path, sizeof path, "%s%s", s.prefix, file);
  const std::uint32_t entry = cells::bank_load(path, synth_bank, nullptr, 0);
  wait_loads();
  return entry;
}

void reset_shared_values() {
  AudioState& a = audio_state();
  a.shared_values[0] = a.shared_values[1] = -1;
  a.shared_values[2] = a.shared_values[3] = 0;
}

void language_switch(std::int32_t set, bool reload, std::int32_t id) {
  AudioState& a = audio_state();
  BankState& s = bank_state();
  a.language = set;
  cells::language_changed();
  char path[64];
  std::snprintf(path, sizeof path, "%skravv2.sem", s.prefix);
  lbaudio_ax::AXDriver_8038DA70(path, &lbAudioAx_IdleStep);
  if (reload && id != kKeyedId) start_or_placeholder(id, 127, 64);
  for (std::int32_t b = 1; b < kMaxBanks; ++b) {
    s.request[b] = s.wanted[b] = -1;
    store_to(s.state[b], -1);
    s.handle[b] = 0xFFFFFFFFu;
  }
  cells::bank_unload(1);
  cells::bank_unload(2);
  if (a.name_bank_state != 2) {
    a.name_bank_entry = load_and_wait("nr_name.ssm", 1);
    a.name_bank_state = 2;
  }
  if (load_of(s.state[1]) != 2) {
    s.handle[1] = load_and_wait("zubbleon.ssm", 1);
    store_to(s.state[1], 2);
  }
  if (a.end_bank_state != 2) {
    a.end_bank_entry = load_and_wait("end.ssm", 1);
    a.end_bank_state = 2;
  }
}

const std::int32_t* sound_test_list(std::int32_t list) {
  const AudioState& a = audio_state();
  const bool flag = cells::sound_test_flag(list);
  const bool lang = cells::language();
  const std::int32_t table = flag ? (lang ? 1 : 3) : (lang ? 2 : 0);
  if (a.sound_test == nullptr) quorl::panicf("lbAudioAx: the sound test lists are not loaded");
  return a.sound_test[table][list];
}

}  // namespace

void lbAudioAx_ApplyVolumes(bool force) {
  AudioState& a = audio_state();
  const float master = static_cast<float>(a.master_level) / 127.0f;
  if (force || master != a.applied_master) {
    cells::master_volume(master);
    a.applied_master = master;
  }
  const float scene = static_cast<float>(a.scene_level);
  const float effects = static_cast<float>(a.effects_level);
  const std::int32_t interface_v = volume_byte(a.effects_factor * scene / 127.0f * effects * 2.0f * 0.88f);
  if (force || interface_v != a.applied_interface) {
    set_groups(interface_v, {2, 3});
    a.applied_interface = interface_v;
  }
  const std::int32_t game_v = volume_byte(scene / 127.0f * a.effects_factor * a.effects_duck * effects * 2.0f * 0.88f);
  if (force || game_v != a.applied_game) {
    set_groups(game_v, {4, 5, 6, 7});
    a.applied_game = game_v;
  }
  const std::int32_t group8_v = volume_byte(effects * 2.0f * 0.88f * a.effects_factor * a.effects_duck);
  if (force || group8_v != a.applied_group8) {
    set_groups(group8_v, {8});
    a.applied_group8 = group8_v;
  }
  const std::int32_t music_v = volume_byte(static_cast<float>(a.music_level) * 2.0f * scene / 127.0f * a.third_factor *
                                           a.music_duck * a.music_factor);
  if (force || music_v != a.applied_music) {
    set_groups(music_v, {1});
    a.applied_music = music_v;
  }
  if (force || a.reverb_level != a.applied_reverb) {
    const std::int32_t level = a.reverb_level & 0xFF;
    cells::aux_level(5, 1, 32);
    cells::aux_level(6, 1, 32);
    cells::aux_level(8, 1, level);
    cells::aux_level(7, 1, level);
    a.applied_reverb = a.reverb_level;
  }
}

std::int32_t lbAudioAx_80023F28(std::int32_t track) {
  AudioState& a = audio_state();
  if (track < 0 || track >= a.track_count) return 1;
  if (track > 255) index_fault(256, track);
  char path[64];
  std::snprintf(path, sizeof path, "/audio/%s", a.tracks[track]);
  std::memcpy(a.music_path, path, sizeof path);
  if (std::strcmp(path, a.current_track) == 0) return 1;
  cells::music_stop();
  std::memset(a.current_track, 0, sizeof a.current_track);
  std::memcpy(a.current_track, path, sizeof path);
  cells::stream_start(a.current_track, 254, 1);
  return 0;
}

std::int32_t lbAudioAx_800236DC() {
  AudioState& a = audio_state();
  cells::music_stop();
  std::memset(a.current_track, 0, sizeof a.current_track);
  return -1;
}

void lbAudioAx_PauseMusic(bool pause) {
  if (pause) {
    cells::music_pause();
  } else {
    cells::music_resume();
  }
}

void lbAudioAx_SetGamePause(bool paused) {
  AudioState& a = audio_state();
  a.paused = paused ? 1 : 0;
  const float duck = paused ? 0.2f : 1.0f;
  a.effects_duck = a.music_duck = duck;
  for (const std::int32_t g : {5, 6, 8, 7}) {
    if (paused) {
      cells::group_pause(g);
    } else {
      cells::group_resume(g);
    }
  }
}

void lbAudioAx_PauseAllSound() {
  cells::master_volume(0.0f);
  for (std::int32_t g = 2; g <= 9; ++g) cells::group_pause(g);
}

void lbAudioAx_ResumeAllSound() {
  AudioState& a = audio_state();
  cells::master_volume(a.applied_master);
  for (const std::int32_t g : {2, 3, 4, 9}) cells::group_resume(g);
  if (a.paused == 0) {
    for (const std::int32_t g : {5, 6, 8, 7}) cells::group_resume(g);
  }
}

void lbAudioAx_ResetGroupState() {
  AudioState& a = audio_state();
  a.paused = 0;
  a.effects_duck = a.music_duck = a.third_factor = 1.0f;
  reset_shared_values();
  cells::keyed(5, 0, 0, 0);
  cells::keyed(6, 0, 0, 0);
  for (const std::int32_t g : {5, 6, 8, 7}) cells::group_resume(g);
  a.reverb_level = 1;
  a.scene_level = 127;
}

void lbAudioAx_ResetGroupStateAlt() { lbAudioAx_ResetGroupState(); }

void lbAudioAx_SetStageReverb(std::int32_t column) {
  const std::int32_t kind = lbaudio_ax::Stage_8022519C(lbaudio_ax::Stage_80225194());
  audio_state().reverb_level = lbAudioAx_StageSoundParam(kind, column);
}

bool lbAudioAx_GetSoundMode() {
  AudioState& a = audio_state();
  a.sound_mode = cells::sound_mode_read();
  return a.sound_mode != 1;
}

bool lbAudioAx_SetSoundMode(std::int32_t index, std::int32_t value) {
  if (index < 0 || index >= 2) return false;
  AudioState& a = audio_state();
  const std::int32_t mode = index == 0 ? 1 : 0;
  if (mode == a.sound_mode) return true;
  a.sound_mode = mode;
  cells::sound_mode_set(mode, value);
  return true;
}

void lbAudioAx_Init() {
  AudioState& a = audio_state();
  BankState& s = bank_state();
  lbAudioAx_GetSoundMode();
  a.master_level = a.music_level = a.effects_level = a.scene_level = 127;
  a.effects_factor = a.music_factor = a.third_factor = a.effects_duck = a.music_duck = 1.0f;
  a.reverb_level = 1;
  a.applied_master = 0.0f;
  a.applied_interface = a.applied_game = a.applied_group8 = a.applied_music = a.applied_reverb = 0;
  a.paused = 0;
  lbaudio_ax::gm_801603B0();
  lbAudioAx_ApplyVolumes(true);
  choose_language();
  std::strcpy(a.music_path, "/audio/");
  if (a.language == -1) {
    cells::idle();
    cells::bank_unload(0);
    if (load_of(s.state[0]) != 2) {
      s.handle[0] = load_and_wait("main.ssm", 0);
      store_to(s.state[0], 2);
    }
  }
  const std::int32_t set = language_set();
  if (set != a.language) {
    language_switch(set, false, 0);
    if (load_of(s.state[2]) != 2) {
      s.handle[2] = load_and_wait("nr_title.ssm", 2);
      store_to(s.state[2], 2);
    }
  }
  std::memset(a.shared_block, 0, sizeof a.shared_block);
  for (std::int32_t& slot : a.shared_slots) slot = 16875;
  a.shared_id = kSilentId;
  a.effects_duck = a.music_duck = a.third_factor = 1.0f;
  a.paused = 0;
  reset_shared_values();
  a.effects_factor = a.music_factor = 1.0f;
}

void lbAudioAx_ReloadForLanguage(std::int32_t id) {
  AudioState& a = audio_state();
  cells::idle();
  choose_language();
  const std::int32_t set = language_set();
  if (set == a.language) return;
  language_switch(set, true, id);
}

void lbAudioAx_OnSceneExit() {
  AudioState& a = audio_state();
  cells::idle();
  cells::music_stop();
  std::memset(a.current_track, 0, sizeof a.current_track);
  lbAudioAx_ResetGroupState();
  lbAudioAx_AbortBankLoads();
}

std::int32_t lbAudioAx_LoadSoundTestData() {
  AudioState& a = audio_state();
  void* lists = nullptr;
  lbaudio_ax::lbArchive_LoadSymbols("LbAd.dat", &lists, "lbAudioLoadData", nullptr);
  a.sound_test = static_cast<const std::int32_t* const* const*>(lists);
  return 0;
}

std::int32_t lbAudioAx_SoundTestListLength(std::int32_t list) {
  const std::int32_t* ids = sound_test_list(list);
  std::int32_t n = 0;
  while (ids[n] != kSilentId) ++n;
  return n;
}

std::int32_t lbAudioAx_SoundTestListEntry(std::int32_t list, std::int32_t i) { return sound_test_list(list)[i]; }

namespace {

QUORL_GBSS TKV_ObjAllocData g_sound_objects;

constexpr SoundObjectUpdater kUpdaters[10] = {
    &lbAudioAx_PanFollowOwner, &lbAudioAx_PanRamp,          &lbAudioAx_PanRampAlias, &lbAudioAx_PanFollowOwnerOnce,
    &lbAudioAx_PanRampOnce,    &lbAudioAx_PanRampOnceAlias, &lbAudioAx_PanSweep,     &lbAudioAx_PanSweepMirrored,
    &lbAudioAx_VolumeFade,     &lbAudioAx_VolumeFade,
};

constexpr std::uint8_t kSoundObjectClass = 23;
constexpr std::uint8_t kSoundObjectList = 62;

// Equal ends sweep nothing: the centre. A lifetime of 0 takes the far end
// for its single frame.
float sweep(const SoundObject* r) {
  if (r->pan_a == r->pan_b) return 64.0f;
  const std::int32_t lo = r->pan_a < r->pan_b ? r->pan_a : r->pan_b;
  const std::int32_t hi = r->pan_a < r->pan_b ? r->pan_b : r->pan_a;
  const std::int32_t n = r->counter < r->lifetime ? r->counter : r->lifetime;
  float s = static_cast<float>(hi);
  if (r->lifetime != 0) {
    s = static_cast<float>(lo) + static_cast<float>(hi - lo) * static_cast<float>(n) / static_cast<float>(r->lifetime);
  }
  if (!(s >= 0.0f)) s = 0.0f;
  if (s > 127.0f) s = 127.0f;
  return s;
}

std::int32_t clamp127(std::int32_t v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

SoundObject* record_of(GObj* object) { return static_cast<SoundObject*>(object->user_data); }

}  // namespace

TKV_ObjAllocData& sound_object_pool() {
  if (g_sound_objects.size == 0) TKV_ObjAllocInit(&g_sound_objects, sizeof(SoundObject), 4);
  return g_sound_objects;
}

std::int32_t lbAudioAx_PanFollowOwner(SoundObject* r) {
  if (r == nullptr || r->owner == nullptr) return 1;
  const std::uint16_t cls = r->owner->classifier;
  if (cls != 4 && cls != 6) return 1;
  float left = 0, centre = 0, right = 0;
  lbaudio_ax::Camera_800307D0(&left, &centre, &right);
  float pos[3] = {0, 0, 0};
  if (cls == 4) {
    lbaudio_ax::ftLib_GetPos(r->owner, pos);
  } else {
    lbaudio_ax::it_8026B294(r->owner, pos);
  }
  const float x = pos[0];
  float pan = 64.0f;
  if (left < centre && centre < right && left < x && x < right) {
    if (x > centre && r->pan_b >= 65) {
      pan = 64.0f + std::fabs(static_cast<float>(r->pan_b - 64) * (x - centre) / (right - centre));
    } else if (x < centre && r->pan_a <= 63) {
      pan = 64.0f - std::fabs(static_cast<float>(64 - r->pan_a) * (centre - x) / (centre - left));
    }
  }
  r->pan = static_cast<std::int32_t>(pan);
  return 0;
}

std::int32_t lbAudioAx_PanSweep(SoundObject* r) {
  r->pan = static_cast<std::int32_t>(sweep(r));
  return 0;
}

std::int32_t lbAudioAx_PanSweepMirrored(SoundObject* r) {
  r->pan = 127 - static_cast<std::int32_t>(sweep(r));
  return 0;
}

std::int32_t lbAudioAx_PanRamp(SoundObject* r) {
  return r->ratio == 1.0f ? lbAudioAx_PanSweep(r) : lbAudioAx_PanSweepMirrored(r);
}

std::int32_t lbAudioAx_PanRampAlias(SoundObject* r) { return lbAudioAx_PanRamp(r); }

std::int32_t lbAudioAx_PanRampOnce(SoundObject* r) {
  if (r->started == 0) {
    r->started = 1;
    lbAudioAx_PanRamp(r);
  }
  return 0;
}

std::int32_t lbAudioAx_PanRampOnceAlias(SoundObject* r) { return lbAudioAx_PanRampOnce(r); }

std::int32_t lbAudioAx_PanFollowOwnerOnce(SoundObject* r) {
  if (r->started == 0) {
    r->started = 1;
    lbAudioAx_PanFollowOwner(r);
  }
  return 0;
}

std::int32_t lbAudioAx_VolumeFade(SoundObject* r) {
  if (r->counter <= r->lifetime) {
    const std::int32_t span =
        r->end_volume > r->start_volume ? r->end_volume - r->start_volume : r->start_volume - r->end_volume;
    const std::int32_t d = r->lifetime == 0 ? span : span * r->counter / r->lifetime;
    r->volume = r->start_volume < r->end_volume ? r->start_volume + d : r->start_volume - d;
  } else {
    r->volume = 127;
  }
  return 0;
}

void lbAudioAx_FreeSoundObject(void* record) { cells::record_free(&sound_object_pool(), record); }

GObj* lbAudioAx_800263E8(float ratio, GObj* owner, std::int32_t mode, std::int32_t id, std::int32_t start_volume,
                         std::int32_t end_volume, std::int32_t pan_a, std::int32_t pan_b, std::int32_t lifetime,
                         std::int32_t key, std::int32_t handle) {
  if (id >= kSilentId && !valid_added_id(id)) return nullptr;
  GObj* object = lbaudio_ax::GObj_Create(kSoundObjectClass, kSoundObjectList, 0);
  if (object == nullptr) return nullptr;
  auto* r = static_cast<SoundObject*>(cells::record_alloc(&sound_object_pool()));
  if (r == nullptr) {
    lbaudio_ax::TKV_GObjFree(object);
    return nullptr;
  }
  lbaudio_ax::GObj_InitUserData(object, kSoundObjectClass, &lbAudioAx_FreeSoundObject, r);
  lbaudio_ax::TKV_GObj_SetupProc(object, &lbAudioAx_SoundObjectProc, kSoundObjectClass);
  r->object = object;
  r->owner = owner;
  r->mode = mode;
  r->id = id;
  r->counter = 0;
  r->lifetime = lifetime;
  r->key = key;
  r->start_volume = start_volume;
  r->end_volume = end_volume;
  r->pan_a = pan_a;
  r->pan_b = pan_b;
  r->started = 0;
  r->volume = 127;
  r->pan = 64;
  r->handle = -1;
  r->ratio = ratio != 0.0f ? ratio : (cells::random(2) == 0 ? 1.0f : -1.0f);
  if (mode < 0 || mode >= 10) index_fault(10, mode);
  r->updater = kUpdaters[mode];
  if (start_volume == end_volume) r->volume = start_volume;
  if (r->counter < 0) r->counter = 0;
  if (r->lifetime < 0) r->lifetime = 0;
  if (mode == 9) {
    r->handle = handle;
  } else if (key != 0) {
    r->handle = lbAudioAx_80023870(id, r->volume, 64, key);
  } else {
    r->handle = lbAudioAx_800237A8(id, r->volume, 64);
  }
  return object;
}

void lbAudioAx_SoundObjectProc(GObj* object) {
  SoundObject* r = record_of(object);
  if (r->updater(r) == 1) {
    lbaudio_ax::TKV_GObjFree(object);
    return;
  }
  if (r->handle != -1) {
    lbaudio_ax::TKV_AudioSFXSetPan(r->handle, clamp127(r->pan) * 2);
    lbaudio_ax::TKV_AudioSFXSetVolumeEx(r->handle, clamp127(r->volume) * 2);
  }
  if (r->counter != -1 && r->lifetime != -1 && (r->counter >= r->lifetime || r->lifetime == 0)) {
    lbaudio_ax::TKV_GObjFree(object);
    return;
  }
  ++r->counter;
}

bool lbAudioAx_80026510(GObj* owner) {
  bool any = false;
  GObj* object = TKV_GObjLib.plink_head[kSoundObjectList];
  while (object != nullptr) {
    GObj* next = object->next;
    SoundObject* r = record_of(object);
    if (r != nullptr && r->owner == owner) {
      if (r->handle != -1) lbaudio_ax::AXDriver_CollectStatus(r->handle);
      lbaudio_ax::TKV_GObjFree(object);
      any = true;
    }
    object = next;
  }
  return any;
}

bool lbAudioAx_800265C4(GObj* owner, std::int32_t handle) {
  for (GObj* object = TKV_GObjLib.plink_head[kSoundObjectList]; object != nullptr; object = object->next) {
    SoundObject* r = record_of(object);
    if (r == nullptr || r->owner != owner || r->handle == -1 || r->handle != handle) continue;
    lbaudio_ax::AXDriver_CollectStatus(r->handle);
    lbaudio_ax::TKV_GObjFree(object);
    return true;
  }
  return false;
}

}  // namespace lbaudio_ax

std::int32_t AXDriver_CollectStatus(std::int32_t) { return lbaudio_ax::collect_status(); }
