// The sound-bank catalogue: which bank files are wanted, which are evicted
// by class when room is needed, and the order they load in.
#include <algorithm>

#include <fmt/format.h>

#include "quorl_engine/src/audio/bank_tables.hpp"
#include "quorl_engine/src/audio/synth.hpp"

namespace quorl_engine::audio {

namespace {

constexpr const char* file_names[bank_count] = {
    "main.ssm",      "zubbleon.ssm",  "nr_title.ssm",  "nr_select.ssm", "nr_1p.ssm",     "nr_vs.ssm",
    "ulvath.ssm",    "pavrik.ssm",    "qg.ssm",        "yastrel.ssm",   "skarvo.ssm",    "jusk.ssm",
    "zoldrusk.ssm",  "qualmerin.ssm", "gemmow.ssm",    "drusk.ssm",     "vessor.ssm",    "brontle.ssm",
    "tovrel.ssm",    "dovo.ssm",      "astrovex.ssm",  "ubbek.ssm",     "lirnet.ssm",    "blinnet.ssm",
    "drenzik.ssm",   "waffit.ssm",    "ortelle.ssm",   "vz.ssm",        "glumpa.ssm",    "jl.ssm",
    "varkoth.ssm",   "quarnel.ssm",   "quindrals.ssm", "gemmowtm.ssm",  "brevoth.ssm",   "pellundra.ssm",
    "prenwhall.ssm", "tembrolk.ssm",  "dravocity.ssm", "plimmott.ssm",  "ostrakel.ssm",  "vallisk.ssm",
    "thurmvalt.ssm", "pomfrel.ssm",   "skarrith.ssm",  "frelkast.ssm",  "quillmont.ssm", "drimbaloo.ssm",
    "zstadium.ssm",  "1padv.ssm",     "ending.ssm",    "nr_name.ssm",   "1pend.ssm",     "vorund.ssm",
    "end.ssm"};

bool resident(std::int32_t b) { return b < 64 && ((resident_banks >> b) & 1) != 0; }

constexpr int load_order[] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
                              38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 53, 50, 52, 2,  3};

void evict(SynthEngine& e, std::int32_t b) {
  for (auto& files : e.files) {
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const BankFileRecord& f) { return f.entry == e.bank_entry[std::size_t(b)]; });
    if (it == files.end()) continue;
    const BankFileRecord f = *it;
    files.erase(it);
    for (std::int32_t k = 0; k < f.count; ++k) {
      const std::int32_t num = f.first + k;
      auto& bucket = e.index[std::uint32_t(num) & 31];
      auto r = std::find_if(bucket.begin(), bucket.end(), [&](const SoundRecord& s) { return s.number == num; });
      if (r != bucket.end()) bucket.erase(r);
    }
    break;
  }
  e.bank_entry[std::size_t(b)] = -1;
  e.bank_state[std::size_t(b)] = -1;
}

}  // namespace

const char* bank_file_name(std::int32_t bank) { return bank >= 0 && bank < bank_count ? file_names[bank] : ""; }

std::uint8_t bank_group_flag(std::int32_t b) {
  if (resident(b)) return 1;
  if (b >= 2 && b <= 5) return 2;
  if (b >= 6 && b <= 33) return 4;
  if ((b >= 34 && b <= 49) || b == 53) return 8;
  if (b == 50 || b == 52) return 16;
  return 0;
}

std::uint8_t bank_eviction_class(std::int32_t b) {
  if (resident(b)) return 5;
  if (b == 2 || b == 3) return 0;
  if (b == 4 || b == 5 || b == 49) return 4;
  if (b == 12 || b == 32 || b == 33 || b == 50 || b == 52) return 1;
  if (b >= 6 && b <= 33) return 3;
  return 2;
}

quorl::Result<std::int32_t> SynthLoadBankPath(SynthEngine& e, std::string_view path, std::uint32_t region) {
  if (!e.fs) return quorl::err("no audio filesystem");
  const auto entry = find_disc_file(e.fs->fst, path);
  if (!entry) return quorl::err(fmt::format("{}: not on the disc", path));
  auto bytes = read_entry_region(*e.fs, *entry, 0, entry->length);
  if (!bytes) return quorl::err(fmt::format("{}: not on the disc", path));
  return TKV_SynthSFXLoad(e, region, *bytes, std::int32_t(entry->index));
}

quorl::Result<void> SynthLoadScript(SynthEngine& e, std::string_view path) {
  e.script.reset();
  if (!e.fs) return quorl::err("no audio filesystem");
  const auto entry = find_disc_file(e.fs->fst, path);
  if (!entry) return quorl::err(fmt::format("can not open {}", path));
  auto bytes = read_entry_region(*e.fs, *entry, 0, entry->length);
  if (!bytes) return quorl::err(fmt::format("can not open {}", path));
  return SynthInstallScript(e, *bytes);
}

void SynthLoadBank(SynthEngine& e, std::int32_t n, std::uint32_t region) {
  if (e.bank_state[std::size_t(n)] > 0) return;
  auto r = SynthLoadBankPath(e, e.prefix + bank_file_name(n), region);
  if (r) e.bank_entry[std::size_t(n)] = *r;
  e.bank_state[std::size_t(n)] = 2;  // a missing file counts as loaded
}

void SynthLoadLanguage(SynthEngine& e, std::int32_t language, bool first_screen) {
  e.language = language;
  (void)SynthLoadScript(e, e.prefix + "kravv2.sem");
  e.request.fill(-1);
  e.planned.fill(-1);
  e.bank_state.fill(-1);
  e.bank_entry.fill(-1);
  TKV_SynthSFXUnloadBank(e, 1);
  TKV_SynthSFXUnloadBank(e, 2);
  SynthLoadBank(e, 51, 1);
  SynthLoadBank(e, 1, 1);
  SynthLoadBank(e, 54, 1);
  if (first_screen) SynthLoadBank(e, 2, 2);
}

void SynthUnrequestGroups(SynthEngine& e, std::uint32_t flags) {
  for (int b = 0; b < bank_count; ++b)
    if ((bank_group_flag(b) & flags) != 0) e.request[std::size_t(b)] = -1;
}

void SynthRequestGroups(SynthEngine& e, std::uint32_t flags, std::uint64_t mask) {
  for (int b = 0; b < bank_count; ++b)
    if ((bank_group_flag(b) & flags) != 0 && (((mask | resident_banks) >> b) & 1) != 0) e.request[std::size_t(b)] = 1;
}

void SynthRequestMatchBanks(SynthEngine& e, std::span<const std::int32_t> kinds, std::int32_t b, std::int32_t stage) {
  std::uint64_t m = 0;
  for (std::int32_t k : kinds) m |= char_bank_mask(k);
  if (b == 70 || b == 71) m |= 1ull << 10 | 1ull << 11;
  if (b == 217 || b == 229) m |= 1ull << 14 | 1ull << 33;
  e.aux_level = std::int32_t((stage_bank_record(stage) >> 8) & 0xFF);
  m |= stage_bank_mask(stage);
  if (m == 0) return;
  for (int k = 0; k < bank_count; ++k) {
    if ((bank_group_flag(k) & (4 | 8)) == 0) continue;
    e.request[std::size_t(k)] = ((m >> k) & 1) != 0 ? 1 : -1;
  }
  SynthPlanBanks(e);
}

void SynthPlanBanks(SynthEngine& e) {
  for (int b = 0; b < bank_count; ++b)
    if (!resident(b) && e.bank_state[std::size_t(b)] == 2) e.bank_state[std::size_t(b)] = 1;
  bool any = false;
  for (int b = 0; b < bank_count; ++b)
    if (!resident(b) && e.request[std::size_t(b)] == 1) any = true;
  if (!any) return;
  e.planned = e.request;
  std::uint64_t loaded = 0, wanted = 0, to_load = 0;
  for (int b = 0; b < bank_count; ++b) {
    const bool planned = e.planned[std::size_t(b)] != -1, is_loaded = e.bank_state[std::size_t(b)] != -1;
    const std::uint32_t z = bank_size(b);
    if (planned && !is_loaded) to_load += z, wanted += z;
    if (planned && is_loaded) wanted += z, loaded += z;
    if (!planned && is_loaded) loaded += z;
  }
  if (to_load != 0) {
    for (std::uint8_t cls = 0; cls <= 4; ++cls) {
      for (int b = 0; b < bank_count && loaded + to_load > e.capacity; ++b) {
        if (bank_eviction_class(b) != cls || e.bank_state[std::size_t(b)] == -1 || e.planned[std::size_t(b)] != -1)
          continue;
        evict(e, b);
        loaded -= bank_size(b);
      }
    }
    TKV_SynthSFXGroupDataReaddress(e, 2);
  }
  for (int b : load_order) {
    if (e.planned[std::size_t(b)] == -1 || e.bank_state[std::size_t(b)] != -1) continue;
    auto r = SynthLoadBankPath(e, e.prefix + bank_file_name(b), 2);
    e.bank_state[std::size_t(b)] = 1;
    if (r) {
      e.bank_entry[std::size_t(b)] = *r;
      wanted -= bank_size(b);
      to_load -= bank_size(b);
      loaded += bank_size(b);
    } else {
      e.bank_entry[std::size_t(b)] = -1;
    }
  }
  for (int b = 0; b < bank_count; ++b)
    if (e.planned[std::size_t(b)] != -1 && e.bank_state[std::size_t(b)] == 1) e.bank_state[std::size_t(b)] = 2;
}

std::int32_t SynthPlayLoadingBank(SynthEngine& e, std::int32_t id) {
  const std::int32_t b = bank_of_sound_id(id);
  if (b < bank_count && !resident(b)) {
    TKV_AudioSFXKeyOffAll(e);
    if (e.bank_state[std::size_t(b)] != 2) {
      TKV_SynthSFXUnloadBank(e, 2);
      for (int k = 0; k < bank_count; ++k) {
        if (resident(k)) continue;
        e.request[std::size_t(k)] = e.planned[std::size_t(k)] = e.bank_state[std::size_t(k)] =
            e.bank_entry[std::size_t(k)] = -1;
      }
      auto r = SynthLoadBankPath(e, e.prefix + bank_file_name(b), 2);
      if (r) e.bank_entry[std::size_t(b)] = *r;
      e.bank_state[std::size_t(b)] = 2;
    }
  }
  return TKV_AudioSFXStartParam(e, id, 254, 128, 0, 7);
}

}  // namespace quorl_engine::audio
