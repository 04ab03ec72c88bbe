// Custom decoders of fighter and item data: the common fighter and item
// data, one fighter's data, a stage's item table, and the articles they
// reach with their side entries and attribute layouts.
#include <fmt/format.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"
#include "quorl_types/gen/records_fighter_common.hpp"
#include "quorl_types/gen/records_fighter_tables.hpp"
#include "quorl_types/gen/records_item.hpp"
#include "quorl_types/gen/records_item_attrs.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_stage.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "quorl_types/src/custom/support.hpp"

namespace quorl_types::custom {

namespace gen = quorl_types::gen;

namespace {

void put_u32(void* b, std::uint64_t at, std::uint32_t v) { std::memcpy(static_cast<std::uint8_t*>(b) + at, &v, 4); }

gen::Article* article_at(td::Decoder& d, std::uint32_t a) { return td::record_at<gen::Article>(d, a); }

template <class T>
void* record_void(td::Decoder& d, std::uint32_t at) {
  return td::record_at<T>(d, at);
}

void push_table(td::Decoder& d, void** articles, std::uint64_t count) {
  std::span<const std::uint32_t> e = d.object_starts();
  custom_push_table(articles, count, image_base(d), std::uint32_t(d.len()), e.data(), e.size());
}

// The special-attribute offset of the article at `a`, when its word is a
// valid pointer.
bool special_at(td::Decoder& d, std::uint32_t a, std::uint32_t& s) {
  td::PtrRead p = d.read_ptr(a + 4);
  s = p.word;
  return p.valid;
}

}  // namespace

// --- Articles ----------------------------------------------------------------

void register_article_sides(td::Decoder& d, std::uint32_t a) {
  gen::Article* article = article_at(d, a);
  if (td::PtrRead p = d.read_ptr(a + 8); p.valid)
    custom_push_hurtbones(article, image_base(d), std::uint32_t(d.len()), p.word);
  if (td::PtrRead p = d.read_ptr(a + 20); p.valid)
    custom_push_dynamics(article, image_base(d), std::uint32_t(d.len()), p.word);
  if (td::PtrRead p = d.read_ptr(a + 12); p.valid) {
    const std::uint32_t h = extent_of(d, p.word);
    if (h >= 128 && h <= 527) {
      gen::ItemStateDesc* rows = td::array_at<gen::ItemStateDesc>(d, p.word, h / 16);
      if (rows) custom_push_states(article, rows, h / 16);
    }
  }
}

void** decode_article_table(td::Decoder& d, std::uint32_t slot) {
  td::PtrRead p = d.read_ptr(slot);
  if (!p.valid) return nullptr;
  const std::uint32_t t = p.word;
  const std::uint64_t n = extent_words(d, t);
  auto** table = new_array<void*>(d, "custom article table", n);
  for (std::uint64_t i = 0; i < n; ++i)
    if (td::PtrRead e = d.read_ptr(std::uint32_t(t + 4 * i)); e.valid) table[i] = article_at(d, e.word);
  push_table(d, table, n);
  for (std::uint64_t i = 0; i < n; ++i) {
    td::PtrRead e = d.read_ptr(std::uint32_t(t + 4 * i));
    if (!e.valid) continue;
    const std::uint32_t a = e.word;
    register_article_sides(d, a);
    std::uint32_t s;
    if (!special_at(d, a, s)) continue;
    void* article = table[i];
    if (i == 26) {
      const std::uint64_t joints = std::min<std::uint64_t>(extent_words(d, s), 32);
      for (std::uint64_t k = 0; k < joints; ++k)
        if (td::PtrRead j = d.read_ptr(std::uint32_t(s + 4 * k)); j.valid)
          custom_queue_install(install_item_anim_joint, k,
                               reinterpret_cast<std::uintptr_t>(td::record_at<gen::TKV_AnimJoint>(d, j.word)));
    }
    if (extent_of(d, s) > 139) {
      bool all = true;
      for (std::uint32_t w = 36; w <= 136 && all; w += 4) all = d.is_relocated(s + w);
      if (all) custom_push_typed(article, td::record_at<gen::itSkrivvetAttributes>(d, s));
    }
    if (i == 18) {
      const std::uint64_t rows = extent_of(d, s) / 16;
      auto* native = static_cast<std::uint8_t*>(new_block(d, "custom joint rows", 24 * rows));
      for (std::uint64_t k = 0; k < rows; ++k) {
        const auto at = std::uint32_t(s + 16 * k);
        put_ptr(native, 24 * k, ref_at<gen::TKV_Joint>(d, at + 4));
        put_u32(native, 24 * k + 8, d.read_u32(at));
        put_u32(native, 24 * k + 12, d.read_u32(at + 8));
        put_u32(native, 24 * k + 16, d.read_u32(at + 12));
      }
      custom_push_joint_rows(static_cast<std::uint8_t*>(raw_address(d, s)), native, rows);
    }
    if (i == 29) {
      const std::uint32_t w = d.read_u32(s + 36);
      bool ok = w >= 1 && w <= 7;
      for (std::uint32_t k = 0; ok && k < w; ++k) ok = d.is_relocated(s + 40 + 8 * k);
      if (ok) {
        auto* rec = static_cast<std::uint8_t*>(new_block(d, "custom article 29 attributes", 40 + 16 * w));
        for (std::uint32_t k = 0; k < 10; ++k) put_u32(rec, 4 * k, d.read_u32(s + 4 * k));
        for (std::uint32_t k = 0; k < w; ++k) {
          put_ptr(rec, 40 + 16 * k, ref_at<gen::TKV_AnimJoint>(d, s + 40 + 8 * k));
          put_u32(rec, 48 + 16 * k, d.read_u32(s + 44 + 8 * k));
        }
        custom_push_typed(article, rec);
      }
    }
  }
  return table;
}

void typed_attributes_for_kind(td::Decoder& d, std::uint32_t kind, std::uint32_t a) {
  std::uint32_t s;
  if (!special_at(d, a, s)) return;
  void* article = article_at(d, a);
  void* rec = nullptr;
  switch (kind) {
    case 43:
    case 208: {
      td::PtrRead inner = d.read_ptr(s);
      if (!inner.valid) return;
      const std::uint64_t tw = extent_of(d, inner.word) < 12 ? 2 : extent_words(d, inner.word);
      const std::uint64_t c = extent_of(d, s) < 20 ? 4 : extent_words(d, s);
      auto* words = new_array<std::uint32_t>(d, "u32", tw);
      for (std::uint64_t k = 0; k < tw; ++k) words[k] = d.read_u32(std::uint32_t(inner.word + 4 * k));
      auto* block = static_cast<std::uint8_t*>(new_block(d, "custom kind attributes", 8 + 4 * (c - 1)));
      put_ptr(block, 0, words);
      for (std::uint64_t k = 1; k < c; ++k) put_u32(block, 8 + 4 * (k - 1), d.read_u32(std::uint32_t(s + 4 * k)));
      rec = block;
      break;
    }
    case 44:
    case 214: rec = td::record_at<gen::itGravlinAttributes>(d, s); break;
    case 45:
    case 215: rec = td::record_at<gen::itSpurtakAttributes>(d, s); break;
    case 46:
    case 216: rec = td::record_at<gen::itOldnerrupAttributes>(d, s); break;
    case 211: rec = td::record_at<gen::itShembo_DatAttrs>(d, s); break;
    case 212: rec = td::record_at<gen::itBavvelAttributes>(d, s); break;
    case 213: rec = td::record_at<gen::itGulpivAttributes>(d, s); break;
    case 217: rec = td::record_at<gen::itPallumboAttributes>(d, s); break;
    default: return;
  }
  custom_push_typed(article, rec);
}

namespace {

struct Candidate {
  std::string_view type;
  std::uint32_t size;
  void* (*decode)(td::Decoder&, std::uint32_t);
};

std::span<const Candidate> candidates_for(std::string_view name) {
  static const Candidate vessor[] = {
      {"itVessorHookshotAttributes", 96, &record_void<gen::itVessorHookshotAttributes>},
      {"itVessorBoomerangAttributes", 100, &record_void<gen::itVessorBoomerangAttributes>},
      {"itVessorArrowAttributes", 48, &record_void<gen::itVessorArrowAttributes>},
  };
  static const Candidate ruvel[] = {{"itRuvelChain_Attrs", 108, &record_void<gen::itRuvelChain_Attrs>}};
  static const Candidate ubbek[] = {{"itYoyoAttributes", 96, &record_void<gen::itYoyoAttributes>}};
  static const Candidate dumo[] = {{"itQualmerinStringAttributes", 44, &record_void<gen::itQualmerinStringAttributes>}};
  static const Candidate ortelle[] = {
      {"itOrtelleGrappleAttributes", 176, &record_void<gen::itOrtelleGrappleAttributes>}};
  if (name == "vessor" || name == "pavrik") return vessor;
  if (name == "ruvel") return ruvel;
  if (name == "ubbek") return ubbek;
  if (name == "dumo" || name == "vooli") return dumo;
  if (name == "ortelle") return ortelle;
  return {};
}

bool scalar_kind(std::string_view decoded_as) {
  std::string_view k = decoded_as.substr(0, decoded_as.find_first_of(" ["));
  static constexpr std::string_view scalars[] = {"u8",  "i8",  "u16",   "i16",    "u32", "i32", "u64",
                                                 "i64", "f32", "usize", "inline", "pad", "bits"};
  for (std::string_view s : scalars)
    if (k == s) return true;
  return false;
}

// Whether a pointer-typed field of the record covers the word at `at`.
bool pointer_field_at(const gen::RecordInfo& r, std::uint32_t at) {
  for (const gen::FieldInfo& f : r.fields)
    if (f.console_offset <= at && at < f.console_offset + f.console_size && !scalar_kind(f.decoded_as) &&
        (at - f.console_offset) % 4 == 0)
      return true;
  return false;
}

}  // namespace

void choose_article_layout(td::Decoder& d, std::string_view name, std::span<const std::uint32_t> articles) {
  std::span<const Candidate> cands = candidates_for(name);
  if (cands.empty()) return;
  for (std::uint32_t a : articles) {
    std::uint32_t s;
    if (!special_at(d, a, s)) continue;
    const std::uint64_t h = has_extent(d, s) ? std::uint64_t(extent_of(d, s)) + 8 : 9;
    const Candidate* best = nullptr;
    std::uint32_t best_m = 0, best_n = 0;
    for (const Candidate& c : cands) {
      const gen::RecordInfo* info = gen::find_record(c.type);
      if (info == nullptr) quorl::panic(fmt::format("no field table for {}", c.type));
      std::uint32_t n = 0, m = 0;
      for (std::uint32_t k = 0; k < c.size / 4; ++k) {
        if (!d.is_relocated(s + 4 * k)) continue;
        if (pointer_field_at(*info, 4 * k))
          ++n;
        else
          ++m;
      }
      if (c.size > h || c.size < 4 || n < 1) continue;
      if (!best || m < best_m || (m == best_m && n > best_n)) {
        best = &c;
        best_m = m;
        best_n = n;
      }
    }
    if (best) custom_push_typed(article_at(d, a), best->decode(d, s));
  }
}

// --- Common fighter and item data ----------------------------------------------

void* decode_plco(td::Decoder& d, std::uint32_t o) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom plco", 184));
  put_ptr(out, 0, extent_array_ref_at<gen::ftCommonData>(d, o));
  put_ptr(out, 8, decode_word_table(d, o + 4, 1));
  put_ptr(out, 16, extent_array_ref_at<float>(d, o + 8));
  put_ptr(out, 24, extent_array_ref_at<float>(d, o + 12));
  put_ptr(out, 32, decode_pointer_table(d, o + 16, [&](std::uint32_t t) -> void* {
            return extent_array_at<gen::FighterPartsTable>(d, t);
          }));
  put_ptr(out, 40, decode_pointer_table(d, o + 20, [&](std::uint32_t t) -> void* {
            return extent_array_at<gen::Fighter_804D6540_t>(d, t);
          }));
  put_ptr(out, 48, extent_array_ref_at<gen::Fighter_804D653C_t>(d, o + 24));
  put_ptr(out, 56, extent_array_ref_at<gen::Fighter_804D653C_t>(d, o + 28));
  if (td::PtrRead p = d.read_ptr(o + 32); p.valid) {
    auto* pair = static_cast<std::uint8_t*>(new_block(d, "custom plco joints", 16));
    put_ptr(pair, 0, ref_at<gen::TKV_Joint>(d, p.word));
    put_ptr(pair, 8, ref_at<gen::TKV_AnimJoint>(d, p.word + 4));
    put_ptr(out, 64, pair);
  }
  if (td::PtrRead p = d.read_ptr(o + 36); p.valid) {
    const std::uint64_t n = extent_words(d, p.word);
    auto** table = new_array<void*>(d, "custom plco vectors", n);
    for (std::uint64_t i = 0; i < n; ++i) {
      const auto at = std::uint32_t(p.word + 4 * i);
      if (i % 2 == 0)
        table[i] = extent_array_ref_at<gen::Vec2>(d, at);
      else
        table[i] = reinterpret_cast<void*>(std::uintptr_t(d.read_u32(at)));
    }
    put_ptr(out, 72, table);
  }
  put_ptr(out, 80, extent_array_ref_at<gen::Fighter_ShakeTable_t>(d, o + 40));
  put_ptr(out, 88, extent_array_ref_at<gen::Fighter_ShakeTable_t>(d, o + 44));
  put_ptr(out, 96, extent_array_ref_at<gen::Fighter_804D6524_t>(d, o + 48));
  put_ptr(out, 104, extent_array_ref_at<gen::Fighter_804D6520_t>(d, o + 52));
  put_ptr(out, 112, extent_array_ref_at<gen::Fighter_804D651C_t>(d, o + 56));
  put_ptr(out, 120, extent_array_ref_at<gen::Fighter_804D6518_t>(d, o + 60));
  put_ptr(out, 128, ref_at<gen::TKV_Joint>(d, o + 64));
  // +68 is not decoded: the slot stays 0.
  put_ptr(out, 144, extent_array_ref_at<std::uint8_t>(d, o + 72));
  put_ptr(out, 152, extent_array_ref_at<std::uint8_t>(d, o + 76));
  put_ptr(out, 160, ref_at<gen::TKV_Joint>(d, o + 80));
  put_ptr(out, 168, ref_at<gen::CrowdConfig>(d, o + 84));
  if (td::PtrRead p = d.read_ptr(o + 88); p.valid) {
    gen::Fighter_804D64FC_t* cpu = extent_array_at<gen::Fighter_804D64FC_t>(d, p.word);
    if (cpu) {
      const std::uint32_t t = p.word;
      put_ptr(cpu, 0, decode_pointer_table(d, t, [&](std::uint32_t x) -> void* { return raw_address(d, x); }));
      for (std::uint32_t k = 0; k < 7; ++k) put_ptr(cpu, 8 + 8 * k, decode_kind_table(d, t + 4 + 4 * k, 33));
      put_ptr(cpu, 64, decode_word_table(d, t + 32, 33));
      put_ptr(cpu, 72, decode_word_table(d, t + 36, 8));
    }
    put_ptr(out, 176, cpu);
  }
  return out;
}

void* decode_itco(td::Decoder& d, std::uint32_t o) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom itco", 48));
  put_ptr(out, 0, ref_at<gen::ItemCommonData>(d, o));
  for (std::uint32_t k = 0; k < 3; ++k) put_ptr(out, 8 + 8 * k, decode_article_table(d, o + 4 + 4 * k));
  put_ptr(out, 32, ref_at<gen::it_804D6D40_t>(d, o + 16));
  put_ptr(out, 40, extent_array_ref_at<gen::Fighter_804D653C_t>(d, o + 20));
  if (td::PtrRead p = d.read_ptr(o + 8); p.valid) {
    const std::uint32_t extent = extent_of(d, p.word);
    const std::uint32_t kinds = extent < 16 ? extent / 4 : 4;
    for (std::uint32_t k = 0; k < kinds; ++k)
      if (td::PtrRead a = d.read_ptr(p.word + 4 * k); a.valid) typed_attributes_for_kind(d, 43 + k, a.word);
    if (extent >= 464) {
      std::uint32_t s;
      if (td::PtrRead a = d.read_ptr(p.word + 460);
          a.valid && special_at(d, a.word, s) && extent_of(d, s) >= 192 && d.is_relocated(s + 60))
        custom_push_typed(article_at(d, a.word), td::record_at<gen::it_2E5A_Attrs>(d, s));
    }
  }
  return out;
}

// --- Stage item table ------------------------------------------------------------

void* decode_itemdata(td::Decoder& d, std::uint32_t o) {
  const std::uint64_t n = extent_words(d, o);
  std::vector<void*> collected;
  for (std::uint64_t j = 0; j < n; ++j) {
    td::PtrRead e = d.read_ptr(std::uint32_t(o + 4 * j));
    if (!e.valid) continue;
    td::PtrRead ap = d.read_ptr(e.word + 4);
    if (!ap.valid) continue;
    const std::uint32_t a = ap.word;
    const std::uint32_t kind = d.read_u32(e.word);
    register_article_sides(d, a);
    gen::Article* article = article_at(d, a);
    if (kind == 210) {
      td::PtrRead p1 = d.read_ptr(a + 4);
      if (p1.valid)
        if (td::PtrRead p2 = d.read_ptr(p1.word); p2.valid)
          custom_push_muzzet(article, image_base(d), std::uint32_t(d.len()), p2.word);
    }
    typed_attributes_for_kind(d, kind, a);
    std::uint32_t s;
    if (special_at(d, a, s)) {
      if (kind == 233) custom_push_typed(article, td::record_at<gen::itPruddickAttributes>(d, s));
      if (kind == 236) custom_push_typed(article, td::record_at<gen::itPruddickEggAttributes>(d, s));
      if (kind == 221) custom_push_typed(article, td::record_at<gen::itZannikAttributes>(d, s));
      if (kind == 225 || kind == 226) custom_push_typed(article, td::record_at<gen::itBrackwoldAppleAttributes>(d, s));
      if (kind == 234) {
        auto* rec = static_cast<std::uint8_t*>(new_block(d, "custom item 234 attributes", 16));
        put_ptr(rec, 0, ref_at<gen::ItemAttr>(d, s));
        put_u32(rec, 8, d.read_u32(s + 4));
        put_u32(rec, 12, d.read_u32(s + 8));
        custom_push_typed(article, rec);
      }
    }
    collected.push_back(article);
  }
  if (!collected.empty()) {
    auto** arts = new_array<void*>(d, "custom article table", collected.size());
    std::copy(collected.begin(), collected.end(), arts);
    push_table(d, arts, collected.size());
  }
  return decode_pointer_table_at(d, o,
                                 [&](std::uint32_t t) -> void* { return td::record_at<gen::GroundItemData>(d, t); });
}

// --- One fighter's data ----------------------------------------------------------

namespace {

std::size_t ftdata_field(std::string_view name) {
  static const gen::RecordInfo* info = gen::find_record("ftData");
  if (info)
    for (const gen::FieldInfo& f : info->fields)
      if (f.name == name) return f.native_offset;
  quorl::panic("ftData field");
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

struct MotionCount {
  std::vector<std::uint8_t> rows;  // 1 present, 2 empty
};

// The rows of 24 bytes from `start` that look like motion rows, up to `most`
// and not across `limit`.
std::vector<std::uint8_t> count_motion_rows(td::Decoder& d, std::uint32_t start, std::uint32_t most,
                                            std::uint64_t limit, bool main) {
  std::vector<std::uint8_t> rows;
  for (std::uint32_t r = 0; r < most; ++r) {
    const std::uint64_t at = std::uint64_t(start) + 24 * r;
    if (at + 24 > limit) break;
    const auto a = std::uint32_t(at);
    const std::uint32_t w0 = d.read_u32(a), w12 = d.read_u32(a + 12);
    if ((w0 == 0 || d.is_relocated(a)) && d.is_relocated(a + 12) && w12 != 0) {
      rows.push_back(1);
    } else if (main && w0 == 0 && d.read_u32(a + 4) == 0 && d.read_u32(a + 8) == 0 && w12 == 0) {
      rows.push_back(2);
    } else {
      break;
    }
  }
  return rows;
}

}  // namespace

void* decode_ftdata(td::Decoder& d, std::uint32_t o) {
  // 1. The fighter kind.
  std::int32_t j = custom_fighter_context();
  const std::string_view symbol = noted_symbol(d, o);
  if (j < 0) {
    for (std::int32_t k = 0; k < 127 && j < 0; ++k)
      if (const char* s = fighter_data_symbol(k); s && !symbol.empty() && symbol == s) j = k;
    if (j < 0) quorl::panic(fmt::format("dat_custom: `{}` is not a fighter data symbol of ftData_803C1F40", symbol));
  }
  if (j >= 127) quorl::panic(fmt::format("dat_custom: fighter kind {} is past the per-kind tables", j));
  custom_fighter_consulted(j);
  std::string_view full = symbol;
  if (full.empty())
    if (const char* s = fighter_data_symbol(j)) full = s;
  const std::string name = lower_ascii(full.starts_with("ftData") ? full.substr(6) : std::string_view{});

  // 2. Motion counts.
  const std::uint32_t main_count = fighter_main_motion_count(j);
  const std::uint32_t demo_count = fighter_demo_motion_count(j);

  std::uint64_t rows_main = main_count;
  std::uint64_t pairs_main = main_count;
  if (j >= 33) {
    // 4. An added fighter: the rows present in the archive.
    td::PtrRead mt = d.read_ptr(o + 12), dt = d.read_ptr(o + 20);
    auto limit_after = [&](std::uint32_t start) {
      std::uint64_t limit = d.len();
      if (o > start) limit = std::min<std::uint64_t>(limit, o);
      for (std::uint32_t k = 0; k < 24; ++k) {
        const std::uint32_t slot = o + 4 * k;
        if (!d.is_relocated(slot)) continue;
        const std::uint32_t t = d.read_u32(slot);
        if (t > start && t < d.len()) limit = std::min<std::uint64_t>(limit, t);
      }
      return limit;
    };
    std::vector<std::uint8_t> m, dm;
    if (mt.valid) m = count_motion_rows(d, mt.word, main_count, limit_after(mt.word), true);
    if (dt.valid) dm = count_motion_rows(d, dt.word, demo_count, limit_after(dt.word), false);
    quorl::streams::to_stderr(
        fmt::format("qeldata: kind {}: motion rows on the raw image: {} main, {} demo (of {} / {})\n", j, m.size(),
                    dm.size(), main_count, demo_count));
    // The record goes to the install list's owner.
    auto* rows = new FighterMotionRows{};
    rows->main_count = m.size();
    rows->main = new std::uint8_t[std::max<std::size_t>(m.size(), 1)]{};
    std::copy(m.begin(), m.end(), rows->main);
    rows->demo_count = dm.size();
    rows->demo = new std::uint8_t[std::max<std::size_t>(dm.size(), 1)]{};
    std::copy(dm.begin(), dm.end(), rows->demo);
    custom_queue_install(install_fighter_motion_rows, std::uint64_t(j), reinterpret_cast<std::uintptr_t>(rows));
    if (mt.valid) {
      const std::uint64_t end = std::uint64_t(mt.word) + 24 * std::uint64_t(main_count);
      const std::uint64_t k = end <= d.len() ? std::min<std::uint64_t>(16, (d.len() - end) / 24) : 0;
      rows_main = main_count + k;
      if (k > 0)
        if (td::PtrRead pt = d.read_ptr(o + 16); pt.valid) {
          const std::uint64_t pend = std::uint64_t(pt.word) + 2 * std::uint64_t(main_count);
          const std::uint64_t fit = pend <= d.len() ? (d.len() - pend) / 2 : 0;
          pairs_main = main_count + std::min(k, fit);
        }
    }
  }

  // 3. The generated record, then the fields the per-kind counts size.
  auto* out = static_cast<std::uint8_t*>(td::alloc_zeroed(sizeof(gen::ftData), alignof(gen::ftData)));
  d.register_block(&td::drop_one<sizeof(gen::ftData), alignof(gen::ftData)>, "custom ftdata", out, 1,
                   sizeof(gen::ftData));
  td::fill_record<gen::ftData>(d, o, out);
  d.set_current("custom ftdata", o);
  using Pair = std::array<std::uint8_t, 2>;
  put_ptr(out, ftdata_field("xC"), td::array_ref_at<gen::Fighter_WaitAnimData>(d, o + 12, rows_main));
  put_ptr(out, ftdata_field("x10"), td::array_ref_at<Pair>(d, o + 16, pairs_main));
  put_ptr(out, ftdata_field("x14"), td::array_ref_at<gen::Fighter_WaitAnimData>(d, o + 20, demo_count));
  put_ptr(out, ftdata_field("x18"), td::array_ref_at<Pair>(d, o + 24, demo_count));
  put_ptr(out, ftdata_field("x54"), td::array_ref_at<std::int32_t>(d, o + 0x54, 5));

  // 6. Articles and their attribute layouts.
  const std::uint32_t items_slot = o + 0x48;
  void** table = decode_article_table(d, items_slot);
  td::PtrRead it = d.read_ptr(items_slot);
  std::vector<std::uint32_t> article_offsets;
  std::uint64_t table_words = 0;
  std::uint32_t table_extent = 0;
  if (it.valid) {
    table_words = extent_words(d, it.word);
    table_extent = extent_of(d, it.word);
    for (std::uint64_t i = 0; i < table_words; ++i)
      if (td::PtrRead a = d.read_ptr(std::uint32_t(it.word + 4 * i)); a.valid) article_offsets.push_back(a.word);
    choose_article_layout(d, name, article_offsets);
  }

  // 7. Per-fighter joint slots, in a copy of the table.
  if (table) {
    auto** copy = new_array<void*>(d, "custom article table", table_words);
    std::copy(table, table + table_words, copy);
    const std::uint32_t t = it.word;
    auto joint = [&](std::uint32_t slot, std::uint32_t at) { copy[slot] = ref_at<gen::TKV_Joint>(d, t + at); };
    if ((name == "vessor" || name == "pavrik") && table_extent >= 28) joint(6, 24);
    if (name == "gemmow" && table_extent >= 20) joint(4, 16);
    if (name == "glumpa" && table_extent >= 16) joint(3, 12);
    if (name == "ruvel" && table_extent >= 24) {
      auto joints = [&](std::uint32_t at) {
        return decode_pointer_table(d, t + at,
                                    [&](std::uint32_t x) -> void* { return td::record_at<gen::TKV_Joint>(d, x); });
      };
      copy[4] = joints(16);
      copy[5] = joints(20);
    }
    if (name == "tuvomax" && table_extent >= 44)
      if (td::PtrRead x8 = d.read_ptr(o + 8); x8.valid)
        copy[10] = td::array_ref_at<gen::FtPartsVisLookup>(d, t + 40, d.read_u32(x8.word));
    if (name == "ortelle" && table_extent >= 20) copy[4] = ref_at<gen::UNK_ORTELLE_S1>(d, t + 16);
    put_ptr(out, ftdata_field("x48_items"), copy);
  }

  // 8. Article attribute blocks that begin with a pointer.
  if (name == "tuvomax")
    for (std::uint32_t a : article_offsets) {
      std::uint32_t s;
      if (!special_at(d, a, s) || !d.is_relocated(s)) continue;
      const std::uint64_t words = extent_words(d, s);
      auto* rec = static_cast<std::uint8_t*>(new_block(d, "custom item vars attributes", 8 + 4 * (words - 1)));
      put_ptr(rec, 0, ref_at<gen::it_266F_ItemVars>(d, s));
      for (std::uint64_t k = 1; k < words; ++k) put_u32(rec, 8 + 4 * (k - 1), d.read_u32(std::uint32_t(s + 4 * k)));
      custom_push_typed(article_at(d, a), rec);
    }

  // 9. Dynamics rows to rebuild.
  if (td::PtrRead dyn = d.read_ptr(o + 0x2C); dyn.valid) {
    const std::uint32_t count = std::min<std::uint32_t>(d.read_u32(dyn.word), 10);
    std::vector<std::vector<std::uint32_t>> words;
    std::vector<DynamicsFixRow> rows;
    if (td::PtrRead r = d.read_ptr(dyn.word + 4); r.valid)
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t row = r.word + 24 * i;
        td::PtrRead p = d.read_ptr(row + 4);
        const std::uint32_t h = d.read_u32(row + 8);
        if (!p.valid || h < 1 || h > 16) continue;
        std::vector<std::uint32_t> w(h * 15);
        for (std::uint32_t k = 0; k < w.size(); ++k) w[k] = d.read_u32(p.word + 4 * k);
        words.push_back(std::move(w));
        rows.push_back({i, nullptr, 0});
      }
    for (std::size_t k = 0; k < rows.size(); ++k) {
      rows[k].words = words[k].data();
      rows[k].count = words[k].size();
    }
    custom_push_dynamics_fix(td::record_at<gen::ftDynamics>(d, dyn.word), rows.data(), rows.size());
  }

  // 10. The fighter's own special attributes.
  if (td::PtrRead ext = d.read_ptr(o + 4); ext.valid)
    if (void* attrs = fighter_attributes_by_internal_name(name, d, ext.word))
      put_ptr(out, ftdata_field("ext_attr"), attrs);
  return out;
}

}  // namespace quorl_types::custom
