#include "quorl_engine/src/audio/hooks.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/audio/bank_tables.hpp"
#include "quorl_engine/src/audio/mixer.hpp"
#include "quorl_engine/src/audio/sim.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/symbols.hpp"

namespace quorl_engine::audio::hooks {

namespace {

std::atomic<std::int32_t> saved_language{1};
std::atomic<bool> pumped{false};

constexpr std::int32_t name_calls[30] = {510000, 510001, 510005, 510010, 510015, 510016, 510018, 510020,
                                         510021, 510022, 510024, 510026, 510027, 510029, 510011, 510013,
                                         510030, 510031, 510033, 510032, 510004, 510019, 510002, 510012,
                                         510028, 510006, 510025, 0,      0,      510008};

template <class T, class Fn>
T on_engine(T empty, Fn fn, std::source_location where = std::source_location::current()) {
  T out = empty;
  with_synth([&](SynthEngine& s) { out = fn(s); }, where);
  return out;
}

template <class Fn>
void on_engine_void(Fn fn, std::source_location where = std::source_location::current()) {
  with_synth([&](SynthEngine& s) { fn(s); }, where);
}

void say(const std::string& text) { quorl::streams::to_stderr(text); }

std::string frames(std::size_t limit) { return audio_backtrace(quorl_os::symbols::format_backtrace(1, 64), limit); }

// QUORL_AUDIO_BT as a signed decimal that equals `id`.
bool traced_id(std::int32_t id) {
  const auto v = host::audio_switches::backtrace_id();
  if (!v || v->empty()) return false;
  std::string_view t = *v;
  if (t.front() == '+') t.remove_prefix(1);
  std::int32_t n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc{} && end == t.data() + t.size() && n == id;
}

std::string kind_list(const std::vector<std::int32_t>& v) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
  return out + "]";
}

}  // namespace

std::string audio_backtrace(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> kept;
  while (!text.empty() && kept.size() < limit) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view f = line.substr(colon + 2);
    if (f.starts_with("quorl_")) kept.push_back(f);
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) out += std::string(i ? " < " : "") + std::string(kept[i]);
  return out;
}

std::int32_t lbAudioAx_80023090(std::int32_t index) { return sound_flag_of_index(index); }

std::int32_t lbAudioAx_800230C8(std::int32_t bank, std::int32_t* first, std::int32_t* last) {
  const auto r = bank_id_range(bank);
  if (!r) return 1;
  if (first != nullptr) *first = r->first;
  if (last != nullptr) *last = r->second;
  return 0;
}

std::int32_t lbAudioAx_80023130(std::int32_t id) { return bank_of_sound_id(id); }
std::int32_t lbAudioAx_80023220(std::int32_t bank) { return bank_attribute_3(bank); }
std::int32_t lbAudioAx_800233EC(std::int32_t id) { return sim_map_sound_id(id); }

std::int32_t lbAudioAx_80023694() {
  return on_engine(0, [](SynthEngine& s) { return TKV_AudioSFXKeyOffAll(s); });
}

std::int32_t lbAudioAx_800236DC() {
  return on_engine(0, [](SynthEngine& s) { return SynthStopMusic(s); });
}

std::int32_t lbAudioAx_800237A8(std::int32_t id, std::int32_t volume, std::int32_t pan) {
  if (traced_id(id)) say(fmt::format("audio: sfx {} from {}\n", id, frames(8)));
  return sim_sfx_start(id, volume, pan);
}

std::int32_t lbAudioAx_80023870(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t channel) {
  if (traced_id(id)) say(fmt::format("audio: voice sfx {} track {} from {}\n", id, channel, frames(8)));
  return sim_sfx_start_ex(id, volume, pan, channel);
}

std::int32_t lbAudioAx_80023B24(std::int32_t id) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayLoadingBank(s, id); });
}

std::int32_t lbAudioAx_80023F28(std::int32_t track) {
  if (host::audio_switches::dbg_now()) say(fmt::format("audio: BGM {}\n", track));
  if (!pumped.exchange(true)) {
    for (int i = 0; i < 3; ++i) {
      sim_frame_update();
      sim_game_frame();
    }
  }
  return sim_music_play(track);
}

void lbAudioAx_80024030(std::int32_t index) {
  if (host::audio_switches::backtrace_id()) say(fmt::format("audio: menu sound {} from {}\n", index, frames(8)));
  on_engine_void([&](SynthEngine& s) { SynthPlayUiSound(s, index); });
}

std::int32_t lbAudioAx_8002411C(std::int32_t id) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayChannel(s, id, 6); });
}

std::int32_t lbAudioAx_80024304(std::int32_t id) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayOnGroup22(s, id); });
}

std::int32_t lbAudioAx_8002438C(std::int32_t id) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayChannel(s, id, 8); });
}

std::int32_t lbAudioAx_800245F4(std::int32_t level) {
  return on_engine(0, [&](SynthEngine& s) {
    SynthSetEffectsLevel(s, level);
    return s.effects_level;
  });
}

void lbAudioAx_80024614(std::int32_t level) {
  on_engine_void([&](SynthEngine& s) { SynthSetChannel1Level(s, level); });
}

std::int32_t lbAudioAx_80024B94(std::int32_t vid, std::int32_t cents) { return sim_sfx_set_pitch(vid, cents) ? 1 : 0; }

std::int32_t lbAudioAx_80024BD0() {
  return on_engine(0, [](SynthEngine& s) {
    s.mode_compare = s.sound_mode;
    return s.mode_compare != 1 ? 1 : 0;
  });
}

std::int32_t lbAudioAx_80024C08(std::int32_t index) {
  return on_engine(0, [&](SynthEngine& s) {
    TKV_SynthSetSoundMode(s, index);
    return index >= 0 && index < 2 ? 1 : 0;
  });
}

void lbAudioAx_80024DC4(std::int32_t id) { sim_mark_recent(id); }
void lbAudioAx_80024E50(std::int32_t pause) { sim_music_pause(pause != 0); }

void lbAudioAx_80024F08() {
  on_engine_void([](SynthEngine& s) { SynthMuteAll(s); });
}

void lbAudioAx_80024F6C() {
  on_engine_void([](SynthEngine& s) { SynthUnmuteAll(s); });
}

void lbAudioAx_80024FDC() { sim_held_a_start(); }
void lbAudioAx_80024FF4() { sim_held_b_start(); }
void lbAudioAx_8002500C(std::int32_t n) { sim_held_a_release(n); }
void lbAudioAx_80025038(std::int32_t n) { sim_held_b_release(n); }

std::uint64_t lbAudioAx_800263E8(float direction, const void* owner, std::int32_t kind, std::int32_t id,
                                 std::int32_t start_vol, std::int32_t end_vol, std::int32_t pan_left,
                                 std::int32_t pan_right, std::int32_t end_frame, std::int32_t track, std::int32_t vid) {
  if (host::audio_switches::backtrace_id())
    say(fmt::format("audio: sound object sfx {} mode {} from {}\n", id, kind, frames(6)));
  return sim_positional_add(direction, owner, kind, id, start_vol, end_vol, pan_left, pan_right, end_frame, track, vid);
}

std::int32_t lbAudioAx_800264E4(std::int32_t id) { return sim_positional_find(id); }
std::uint8_t lbAudioAx_80026510(const void* owner) { return std::uint8_t(sim_positional_remove(owner)); }
std::uint8_t lbAudioAx_800265C4(const void* owner, std::int32_t n) {
  return std::uint8_t(sim_positional_remove_one(owner, n));
}

std::uint64_t lbAudioAx_80026E84(std::int32_t kind) {
  const std::uint64_t mask = char_bank_mask(kind);
  if (host::audio_switches::dbg_now()) say(fmt::format("audio: 80026E84({}) = {}\n", kind, mask));
  return mask;
}

std::uint64_t lbAudioAx_80026EBC(std::int32_t stage) {
  const std::uint64_t mask = stage_bank_mask(stage);
  if (host::audio_switches::dbg_now()) say(fmt::format("audio: 80026EBC({}) = {}\n", stage, mask));
  return mask;
}

void lbAudioAx_80026F2C(std::uint32_t flags) {
  on_engine_void([&](SynthEngine& s) { SynthUnrequestGroups(s, flags); });
}

void lbAudioAx_8002702C(std::uint32_t flags, std::uint64_t mask) {
  if (host::audio_switches::dbg_now()) say(fmt::format("audio: banks flags {} mask {}\n", flags, mask));
  on_engine_void([&](SynthEngine& s) { SynthRequestGroups(s, flags, mask); });
}

void lbAudioAx_80027168() {
  on_engine_void([](SynthEngine& s) { SynthPlanBanks(s); });
}

void lbAudioAx_80027648() {}

void lbAudioAx_80027AB0(std::int32_t id) {
  on_engine_void([&](SynthEngine& s) { SynthSetLanguage(s, id, saved_language.load()); });
}

void lbAudioAx_80027DBC() {
  on_engine_void([](SynthEngine& s) { SynthStopAll(s); });
}

void lbAudioAx_80028B6C() {
  on_engine_void([](SynthEngine& s) { s.level_scale = s.level_scale >= 2 ? s.level_scale - 1 : 0; });
}

void lbAudioAx_80028B90() {
  on_engine_void([](SynthEngine& s) { s.level_scale = 127; });
}

std::int32_t lbAudioAx_QueryDriverStub(std::int32_t vid) {
  return on_engine(0, [&](SynthEngine& s) { return TKV_AudioSFXKeyOff(s, vid); });
}

std::int32_t lbAudioAx_IsSfxPlaying(std::int32_t vid) {
  return on_engine(0, [&](SynthEngine& s) { return TKV_AudioSFXCheck(s, vid) ? 1 : 0; });
}

std::int32_t lbAudioAx_PlaySfxCh5(std::int32_t id) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayChannel(s, id, 5); });
}

std::int32_t lbAudioAx_PlayNameCall(std::int32_t id) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayNameCall(s, id); });
}

std::int32_t cell_start(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t key, std::int32_t group) {
  return on_engine(-1, [&](SynthEngine& s) { return TKV_AudioSFXStartParam(s, id, volume, pan, key, group); });
}

void cell_keyed(std::int32_t key, std::int32_t, std::int32_t, std::int32_t) {
  on_engine_void([&](SynthEngine& s) { TKV_AudioSFXKeyOffTrack(s, key); });
}

std::int32_t cell_check(std::int32_t handle) {
  return on_engine(0, [&](SynthEngine& s) { return TKV_AudioSFXCheck(s, handle) ? 1 : 0; });
}

// The engine's pan takes the game's 0..127 and doubles it itself.
void cell_set_pan(std::int32_t handle, std::int32_t pan) {
  on_engine_void([&](SynthEngine& s) { TKV_AudioSFXSetPan(s, handle, pan / 2); });
}

void cell_set_volume(std::int32_t handle, std::int32_t volume) {
  on_engine_void([&](SynthEngine& s) { TKV_AudioSFXSetVolumeEx(s, handle, volume); });
}

std::int32_t cell_set_pitch(std::int32_t handle, std::int32_t cents) {
  return sim_sfx_set_pitch(handle, cents) ? 1 : 0;
}

std::int32_t lbAudioAx_PlayMapped(std::int32_t id, std::int32_t volume, std::int32_t pan, std::int32_t group) {
  return on_engine(0, [&](SynthEngine& s) { return SynthPlayMapped(s, id, volume, pan, group); });
}

void lbAudioAx_SetSfxPan(std::int32_t vid, std::int32_t pan) {
  on_engine_void([&](SynthEngine& s) { TKV_AudioSFXSetPan(s, vid, pan); });
}

void lbAudioAx_SetSfxVolume(std::int32_t vid, std::int32_t volume) {
  on_engine_void([&](SynthEngine& s) { SynthSetVolume127(s, vid, volume); });
}

void lbAudioAx_ResetSounds() {
  on_engine_void([](SynthEngine& s) { SynthResetSounds(s); });
}

void lbAudioAx_ResetSoundsDeferred() {
  on_engine_void([](SynthEngine& s) { SynthResetSoundsDeferred(s); });
}

void lbAudioAx_PauseGame(std::int32_t pause) {
  on_engine_void([&](SynthEngine& s) { SynthPauseGame(s, (pause & 0xFF) != 0); });
}

void lbAudioAx_SetMasterLevel(std::int32_t level) {
  on_engine_void([&](SynthEngine& s) { SynthSetMasterLevel(s, level); });
}

void lbAudioAx_SetAuxLevel(std::int32_t level) {
  on_engine_void([&](SynthEngine& s) { SynthSetAuxLevel(s, level); });
}

void lbAudioAx_SetAuxLevelFromStage(std::uint32_t entry, std::int32_t stage) {
  on_engine_void([&](SynthEngine& s) { SynthSetAuxLevelFromStage(s, entry, stage); });
}

std::uint8_t lbAudioAx_BankPairOfKind(std::int32_t kind, std::int32_t which) { return bank_pair_of_kind(kind, which); }

void lbAudioAx_LoadMatchBanks(const std::vector<std::int32_t>& slot_kinds, const std::vector<std::int32_t>& extra_kinds,
                              std::int32_t stage_id, std::int32_t stage_kind) {
  std::vector<std::int32_t> kinds = slot_kinds;
  for (std::int32_t k : extra_kinds)
    if (k < 128 && std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
  if (host::audio_switches::dbg_now())
    say(fmt::format("audio: match banks ckinds {} stkind {} grkind {}\n", kind_list(kinds), stage_id, stage_kind));
  sim_request_match_banks(kinds, stage_id, stage_kind);
}

void set_saved_language(std::int32_t language) { saved_language.store(language); }
void set_pumped() { pumped.store(true); }

void trace_on() {
  on_engine_void([](SynthEngine& s) { s.trace.emplace(); });
}

std::optional<std::vector<std::string>> take_trace() {
  return on_engine(std::optional<std::vector<std::string>>{}, [](SynthEngine& s) {
    auto t = std::move(s.trace);
    s.trace.reset();
    return t;
  });
}

void play_ui_sound(std::int32_t index) {
  on_engine_void([&](SynthEngine& s) { SynthPlayUiSound(s, index); });
}

void announce_name(std::int32_t kind) {
  if (kind < 0 || kind > 29 || kind == 27 || kind == 28) return;
  lbAudioAx_PlayNameCall(name_calls[kind]);
}

void announce_select(std::int32_t kind, std::int32_t group_arg) {
  if (kind < 0 || kind > 29 || kind == 27 || kind == 28) return;
  static constexpr std::pair<std::int32_t, std::int32_t> before[] = {{0, 194},  {2, 199},  {9, 206},  {12, 209},
                                                                     {16, 213}, {19, 214}, {20, 198}, {23, 218}};
  for (auto [k, id] : before)
    if (k == kind) on_engine_void([&](SynthEngine& s) { SynthPlayOnTrack(s, id, 127, 64, group_arg + 138); });
  announce_name(kind);
}

std::pair<bool, std::uint64_t> audio_call_by_name(const char* name, std::uint64_t length, const std::uint64_t* words,
                                                  std::uint64_t count) {
  if (length != 18) return {false, 0};
  const std::string_view n(name, length);
  auto w32 = [&](std::uint64_t i) { return i < count ? std::int32_t(std::uint32_t(words[i])) : 0; };
  const std::uint64_t w64 = count > 1 ? words[1] : 0;
  auto val = [](std::int64_t v) { return std::pair<bool, std::uint64_t>{true, std::uint64_t(v)}; };
  const std::int32_t a = w32(0);
  if (n == "lbAudioAx_80023090") return val(lbAudioAx_80023090(a));
  if (n == "lbAudioAx_80023694") return val(lbAudioAx_80023694());
  if (n == "lbAudioAx_800236DC") return val(lbAudioAx_800236DC());
  if (n == "lbAudioAx_800237A8") return val(lbAudioAx_800237A8(a, std::int32_t(w64), w32(2)));
  if (n == "lbAudioAx_80023870") return val(lbAudioAx_80023870(a, std::int32_t(w64), w32(2), w32(3)));
  if (n == "lbAudioAx_80023B24") return val(lbAudioAx_80023B24(a));
  if (n == "lbAudioAx_80023F28") return val(lbAudioAx_80023F28(a));
  if (n == "lbAudioAx_80024030") return lbAudioAx_80024030(a), val(0);
  if (n == "lbAudioAx_8002411C") return val(lbAudioAx_8002411C(a));
  if (n == "lbAudioAx_8002438C") return val(lbAudioAx_8002438C(a));
  if (n == "lbAudioAx_800245F4") return val(lbAudioAx_800245F4(a));
  if (n == "lbAudioAx_80024614") return lbAudioAx_80024614(a), val(0);
  if (n == "lbAudioAx_80024B94") return val(lbAudioAx_80024B94(a, std::int32_t(w64)));
  if (n == "lbAudioAx_80024BD0") return val(lbAudioAx_80024BD0());
  if (n == "lbAudioAx_80024C08") return val(lbAudioAx_80024C08(a));
  if (n == "lbAudioAx_80024E50") return lbAudioAx_80024E50(a), val(0);
  if (n == "lbAudioAx_80024F08") return lbAudioAx_80024F08(), val(0);
  if (n == "lbAudioAx_80024F6C") return lbAudioAx_80024F6C(), val(0);
  if (n == "lbAudioAx_80026E84") return val(std::int64_t(lbAudioAx_80026E84(a)));
  if (n == "lbAudioAx_80026EBC") return val(std::int64_t(lbAudioAx_80026EBC(a)));
  if (n == "lbAudioAx_80026F2C") return lbAudioAx_80026F2C(std::uint32_t(a)), val(0);
  if (n == "lbAudioAx_8002702C") return lbAudioAx_8002702C(std::uint32_t(a), w64), val(0);
  if (n == "lbAudioAx_80027168") return lbAudioAx_80027168(), val(0);
  if (n == "lbAudioAx_80027648") return val(0);
  if (n == "lbAudioAx_80027AB0") return lbAudioAx_80027AB0(a), val(0);
  if (n == "lbAudioAx_80027DBC") return lbAudioAx_80027DBC(), val(0);
  if (n == "lbAudioAx_80028B6C") return lbAudioAx_80028B6C(), val(0);
  if (n == "lbAudioAx_80028B90") return lbAudioAx_80028B90(), val(0);
  return {false, 0};
}

}  // namespace quorl_engine::audio::hooks
