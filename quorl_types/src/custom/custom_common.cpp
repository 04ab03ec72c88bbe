// Custom decoders without fighter or item knowledge: text, effect and
// particle banks, dynamics templates and the small headers and tables.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/gen/records_model.hpp"
#include "quorl_types/gen/records_scene.hpp"
#include "quorl_types/src/custom/support.hpp"

namespace quorl_types::custom {

namespace gen = quorl_types::gen;

namespace {

void put_u16(std::uint8_t* b, std::uint64_t at, std::uint16_t v) { std::memcpy(b + at, &v, 2); }
void put_u32(std::uint8_t* b, std::uint64_t at, std::uint32_t v) { std::memcpy(b + at, &v, 4); }
void put_u64(std::uint8_t* b, std::uint64_t at, std::uint64_t v) { std::memcpy(b + at, &v, 8); }

std::uint64_t round8(std::uint64_t n) { return (n + 7) & ~std::uint64_t(7); }

// Words that fit between `from` and the image end.
std::uint64_t words_left(const td::Decoder& d, std::uint64_t from) {
  return from >= d.len() ? 0 : (d.len() - from) / 4;
}

// A count read from the data, cut to the words the image holds after it.
std::uint64_t bounded_count(td::Decoder& d, std::uint64_t count, std::uint64_t from, std::string_view what) {
  const std::uint64_t room = words_left(d, from);
  if (count <= room) return count;
  d.push_issue(fmt::format("{} count {} at {:#x} runs past the data block; {} kept", what, count, from, room));
  return room;
}

}  // namespace

void* new_block(td::Decoder& d, std::string_view type_name, std::uint64_t bytes) {
  const std::uint64_t n = std::max<std::uint64_t>(round8(bytes), 8);
  void* p = td::alloc_zeroed(n, 8);
  d.register_block(&td::drop_many<1, 8>, type_name, p, n, n);
  return p;
}

std::uint32_t* decode_word_table(td::Decoder& d, std::uint32_t slot, std::uint64_t minimum) {
  td::PtrRead p = d.read_ptr(slot);
  if (!p.valid) return nullptr;
  static const td::TypeIdentity id = td::identity_of("custom-words", "u32");
  const std::uint32_t key = p.word | 0x80000000u;
  if (void* hit = d.find(key, id)) return static_cast<std::uint32_t*>(hit);
  const std::uint64_t n = std::max<std::uint64_t>(minimum, extent_words(d, p.word));
  auto* out = new_array<std::uint32_t>(d, "u32", n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = d.read_u32(std::uint32_t(p.word + 4 * i));
  d.remember(key, id, out);
  return out;
}

std::uint32_t* decode_record_run(td::Decoder& d, std::uint32_t target) {
  static const td::TypeIdentity id = td::identity_of("custom-run", "u32");
  const std::uint32_t key = target | 0x40000000u;
  if (void* hit = d.find(key, id)) return static_cast<std::uint32_t*>(hit);
  std::vector<std::uint32_t> words;
  for (std::uint32_t r = 0; r < 256; ++r) {
    const std::uint64_t at = std::uint64_t(target) + 36 * r;
    const std::uint32_t first = d.read_u32(std::uint32_t(at));
    for (std::uint32_t k = 0; k < 9; ++k) words.push_back(d.read_u32(std::uint32_t(at + 4 * k)));
    if (first == 0 || at + 36 > d.len()) break;
  }
  auto* out = new_array<std::uint32_t>(d, "u32", words.size());
  std::copy(words.begin(), words.end(), out);
  d.remember(key, id, out);
  return out;
}

void** decode_kind_table(td::Decoder& d, std::uint32_t slot, std::uint64_t minimum) {
  td::PtrRead p = d.read_ptr(slot);
  if (!p.valid) return nullptr;
  const std::uint64_t present = extent_words(d, p.word);
  const std::uint64_t n = std::max(minimum, present);
  auto** out = new_array<void*>(d, "custom kind table", n);
  for (std::uint64_t i = 0; i < present; ++i) {
    td::PtrRead e = d.read_ptr(std::uint32_t(p.word + 4 * i));
    out[i] = e.valid ? decode_record_run(d, e.word) : nullptr;
  }
  return out;
}

// --- Text banks --------------------------------------------------------------

void* decode_sis(td::Decoder& d, std::uint32_t offset) {
  const std::uint32_t extent = extent_of(d, offset);
  const std::uint64_t h = extent >= 12 ? extent / 4 : 2;
  auto** out = new_array<void*>(d, "custom sis", h);
  out[0] = extent_array_ref_at<gen::TextKerning>(d, offset);
  out[1] = extent_array_ref_at<gen::TextGlyphTexture>(d, offset + 4);
  for (std::uint64_t i = 2; i < h; ++i) {
    td::PtrRead p = d.read_ptr(std::uint32_t(offset + 4 * i));
    if (p.valid) out[i] = raw_address(d, p.word);
  }
  return out;
}

// --- Effect banks ------------------------------------------------------------

void* decode_efbhv(td::Decoder& d, std::uint32_t offset) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom efbhv", 32));
  for (int k = 0; k < 2; ++k) {
    const std::uint32_t at = offset + 8 * std::uint32_t(k);
    const std::uint32_t count = d.read_u32(at);
    put_u32(out, 16 * k, count);
    td::PtrRead p = d.read_ptr(at + 4);
    if (std::int32_t(count) < 1 || !p.valid) continue;
    const std::uint64_t n = std::min<std::uint64_t>(count, d.len() - p.word);
    if (n < count)
      d.push_issue(fmt::format("behaviour list of {} bytes at {:#x} runs past the data block", count, p.word));
    auto* list = new_array<std::uint8_t>(d, "u8", n);
    for (std::uint64_t i = 0; i < n; ++i) list[i] = d.read_u8(std::uint32_t(p.word + i));
    put_ptr(out, 16 * k + 8, list);
  }
  return out;
}

void* decode_efdat(td::Decoder& d, std::uint32_t offset) {
  const std::uint64_t n = extent_of(d, offset + 8) / 20;
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom efdat", 16 + 40 * std::max<std::uint64_t>(n, 1)));
  static_assert(sizeof(gen::EF_EffectDesc) == 40);
  if (td::PtrRead p = d.read_ptr(offset); p.valid) put_ptr(out, 0, decode_ptclcmd(d, p.word));
  if (td::PtrRead p = d.read_ptr(offset + 4); p.valid) put_ptr(out, 8, decode_ptcltex(d, p.word));
  for (std::uint64_t i = 0; i < n; ++i)
    td::fill_record<gen::EF_EffectDesc>(d, std::uint32_t(offset + 8 + 20 * i), out + 16 + 40 * i);
  return out;
}

void* decode_ptclcmd(td::Decoder& d, std::uint32_t offset) {
  static const td::TypeIdentity id = td::identity_of("custom-bank", "ptclcmd");
  if (void* hit = d.find(offset, id)) return hit;
  const std::uint16_t version = d.read_u16(offset);
  std::uint32_t value = 0;
  std::uint64_t count = 0;
  std::uint64_t entries_at = 0;
  if (version == 0) {
    count = d.read_u32(offset + 4);
    entries_at = std::uint64_t(offset) + 8;
  } else if (version / 4 == 16) {
    value = d.read_u32(offset + 4);
    count = d.read_u32(offset + 8);
    entries_at = std::uint64_t(offset) + 12;
  } else {
    d.push_issue(fmt::format("particle cmd bank {:#x}: unknown version {:#x}", offset, version));
    return nullptr;
  }
  count = bounded_count(d, count, entries_at, "particle cmd bank");
  std::vector<std::uint32_t> entry(count);
  for (std::uint64_t i = 0; i < count; ++i) entry[i] = d.read_u32(std::uint32_t(entries_at + 4 * i));
  std::vector<std::uint32_t> streams;
  for (std::uint32_t e : entry)
    if (e != 0) streams.push_back(e);
  std::sort(streams.begin(), streams.end());
  streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
  const std::uint64_t bank_end = has_extent(d, offset) ? std::uint64_t(offset) + extent_of(d, offset) : d.len();
  // Each stream's start and length in the image, and its place in the bank.
  const std::uint64_t header_slots = version == 0 ? 2 : 3;
  std::uint64_t at = 8 * (header_slots + count);
  std::vector<std::uint64_t> lengths(streams.size()), places(streams.size());
  for (std::size_t k = 0; k < streams.size(); ++k) {
    const std::uint64_t start = std::uint64_t(offset) + streams[k];
    const std::uint64_t end = k + 1 < streams.size() ? std::uint64_t(offset) + streams[k + 1] : bank_end;
    std::uint64_t len = end > start ? end - start : 0;
    len = std::min<std::uint64_t>(len, start < d.len() ? d.len() - start : 0);
    lengths[k] = std::max<std::uint64_t>(len, 60);
    places[k] = at;
    at = round8(at + lengths[k]);
  }
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom ptclcmd", at));
  put_u64(out, 0, version);
  if (version != 0) put_u64(out, 8, value);
  put_u64(out, 8 * (header_slots - 1), count);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (entry[i] == 0) continue;
    const auto k = std::size_t(std::lower_bound(streams.begin(), streams.end(), entry[i]) - streams.begin());
    put_u64(out, 8 * (header_slots + i), places[k]);
  }
  for (std::size_t k = 0; k < streams.size(); ++k) {
    const std::uint32_t src = offset + streams[k];
    std::uint8_t* dst = out + places[k];
    for (std::uint32_t j = 0; j < 4; ++j) put_u16(dst, 2 * j, d.read_u16(src + 2 * j));
    for (std::uint32_t j = 0; j < 13; ++j) put_u32(dst, 8 + 4 * j, d.read_u32(src + 8 + 4 * j));
    for (std::uint64_t j = 60; j < lengths[k]; ++j) dst[j] = d.read_u8(std::uint32_t(src + j));
  }
  d.remember(offset, id, out);
  return out;
}

void* decode_ptcltex(td::Decoder& d, std::uint32_t offset) {
  static const td::TypeIdentity id = td::identity_of("custom-bank", "ptcltex");
  if (void* hit = d.find(offset, id)) return hit;
  const std::uint64_t count = bounded_count(d, d.read_u32(offset), std::uint64_t(offset) + 4, "particle texture bank");
  struct Entry {
    bool present = false;
    std::uint32_t at = 0;
    std::uint64_t words = 0;
    std::uint64_t place = 0;
  };
  std::vector<Entry> entries(count);
  std::uint64_t size = 8 + 8 * count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t e = d.read_u32(std::uint32_t(offset + 4 + 4 * i));
    if (e == 0) continue;
    Entry& x = entries[i];
    x.present = true;
    x.at = offset + e;
    const std::uint32_t a = d.read_u32(x.at);
    const std::uint32_t f = d.read_u32(x.at + 4);
    const std::uint16_t p = d.read_u16(x.at + 20);
    const std::uint16_t q = d.read_u16(x.at + 22);
    std::uint64_t words = a;
    if (f == 8 || f == 9 || f == 10)
      words = (q & 1) ? std::uint64_t(a) + 1 : p != 0 ? std::uint64_t(a) + p : 2 * std::uint64_t(a);
    x.words = bounded_count(d, words, std::uint64_t(x.at) + 24, "particle texture image");
    x.place = size;
    size += 24 + 8 * x.words;
  }
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom ptcltex", size));
  put_u64(out, 0, count);
  const std::uintptr_t image = reinterpret_cast<std::uintptr_t>(image_base(d)) + offset;
  for (std::uint64_t i = 0; i < count; ++i) {
    const Entry& x = entries[i];
    if (!x.present) continue;
    put_u64(out, 8 + 8 * i, x.place);
    std::uint8_t* dst = out + x.place;
    for (std::uint32_t j = 0; j < 5; ++j) put_u32(dst, 4 * j, d.read_u32(x.at + 4 * j));
    put_u16(dst, 20, d.read_u16(x.at + 20));
    put_u16(dst, 22, d.read_u16(x.at + 22));
    for (std::uint64_t w = 0; w < x.words; ++w) {
      const std::uint32_t word = d.read_u32(std::uint32_t(x.at + 24 + 4 * w));
      if (word == 0) continue;
      // An offset from the native bank to pixel data left in the image.
      const auto rel = std::int64_t(image + word) - std::int64_t(reinterpret_cast<std::uintptr_t>(out));
      put_u64(dst, 24 + 8 * w, std::uint64_t(rel));
    }
  }
  d.remember(offset, id, out);
  return out;
}

// --- Small headers and tables ------------------------------------------------

void* decode_dyntemplate(td::Decoder& d, std::uint32_t offset) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom dyntemplate", 24));
  const std::uint32_t c = d.read_u32(offset + 4);
  put_ptr(out, 0, td::array_ref_at<gen::lb_00F9_UnkDesc1Inner>(d, offset, std::max<std::uint32_t>(c, 1)));
  put_u32(out, 8, c);
  for (std::uint32_t k = 0; k < 3; ++k) put_u32(out, 12 + 4 * k, d.read_u32(offset + 8 + 4 * k));
  return out;
}

void* decode_rawptrs(td::Decoder& d, std::uint32_t offset) {
  const std::uint64_t n = extent_words(d, offset);
  std::vector<void*> slots;
  for (std::uint64_t i = 0; i < n; ++i) {
    td::PtrRead p = d.read_ptr(std::uint32_t(offset + 4 * i));
    slots.push_back(p.valid ? raw_address(d, p.word) : nullptr);
    if (!p.valid && i > 0) break;
  }
  auto** out = new_array<void*>(d, "custom rawptrs", slots.size());
  std::copy(slots.begin(), slots.end(), out);
  return out;
}

void* decode_rawhalves(td::Decoder& d, std::uint32_t offset) {
  const std::uint64_t n = extent_count(d, offset, 2);
  auto* out = static_cast<std::uint16_t*>(new_block(d, "custom rawhalves", (n / 4 + 1) * 8));
  for (std::uint64_t k = 0; k < n; ++k) out[k] = d.read_u16(std::uint32_t(offset + 2 * k));
  return out;
}

void* decode_stcicns(td::Decoder& d, std::uint32_t offset) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom stcicns", 16));
  const std::uint32_t w = d.read_u32(offset);
  put_u16(out, 0, std::uint16_t(w >> 16));
  put_u16(out, 2, std::uint16_t(w));
  put_ptr(out, 8, ref_at<gen::TKV_MatAnimJoint>(d, offset + 4));
  return out;
}

void* decode_lbrefdata(td::Decoder& d, std::uint32_t offset) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom lbrefdata", 16));
  out[0] = d.read_u8(offset);
  put_ptr(out, 8, extent_array_ref_at<float>(d, offset + 4));
  return out;
}

void* decode_qelselchr(td::Decoder& d, std::uint32_t offset) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom qelselchr", 40));
  put_ptr(out, 0, ref_at<gen::TKV_Joint>(d, offset));
  put_ptr(out, 8, ref_at<gen::TKV_AnimJoint>(d, offset + 4));
  put_ptr(out, 16, ref_at<gen::TKV_MatAnimJoint>(d, offset + 8));
  put_ptr(out, 24, ref_at<gen::_TKV_MatAnim>(d, offset + 12));
  put_u32(out, 32, d.read_u32(offset + 16));
  return out;
}

void* decode_kumitetable(td::Decoder& d, std::uint32_t offset) {
  const std::uint64_t n = extent_count(d, offset, 16);
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom kumitetable", 16 * n));
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto at = std::uint32_t(offset + 16 * i);
    std::uint8_t* row = out + 16 * i;
    put_u32(row, 0, d.read_u32(at));
    for (std::uint32_t b = 0; b < 4; ++b) row[4 + b] = d.read_u8(at + 4 + b);  // kept in disc order
    put_u32(row, 8, d.read_u32(at + 8));
    put_u32(row, 12, d.read_u32(at + 12));
  }
  return out;
}

void* decode_dynmodel(td::Decoder& d, std::uint32_t offset) {
  return decode_pointer_table_at(d, offset,
                                 [&](std::uint32_t t) -> void* { return td::record_at<gen::DynamicModelDesc>(d, t); });
}

void* decode_lightlist(td::Decoder& d, std::uint32_t offset) {
  return decode_pointer_table_at(d, offset,
                                 [&](std::uint32_t t) -> void* { return td::record_at<gen::LightList>(d, t); });
}

// --- Event match table -------------------------------------------------------

namespace {

// Setup records of one decode, each offset once.
struct Setups {
  td::Decoder& d;
  std::map<std::uint32_t, std::uint8_t*> done;

  std::uint8_t* at_slot(std::uint32_t slot) {
    td::PtrRead p = d.read_ptr(slot);
    if (!p.valid) return nullptr;
    if (auto it = done.find(p.word); it != done.end()) return it->second;
    auto* r = static_cast<std::uint8_t*>(new_block(d, "custom event setup", 28));
    for (std::uint32_t k = 0; k < 12; ++k) r[k] = d.read_u8(p.word + k);
    put_u16(r, 12, d.read_u16(p.word + 12));
    put_u16(r, 14, d.read_u16(p.word + 14));
    for (std::uint32_t k = 0; k < 3; ++k) put_u32(r, 16 + 4 * k, d.read_u32(p.word + 16 + 4 * k));
    done.emplace(p.word, r);
    return r;
  }
};

std::uint8_t* event_level(td::Decoder& d, Setups& setups, std::uint32_t l) {
  auto* out = static_cast<std::uint8_t*>(new_block(d, "custom event level", 88));
  for (std::uint32_t k = 0; k < 4; ++k) out[k] = d.read_u8(l + k);
  // The match block first: the description's byte order depends on it.
  std::uint32_t match_flag = 0;
  if (td::PtrRead m = d.read_ptr(l + 8); m.valid) {
    auto* b = static_cast<std::uint8_t*>(new_block(d, "custom event match", 40));
    for (std::uint32_t k = 0; k < 6; ++k) b[k] = d.read_u8(m.word + k);
    put_u16(b, 6, d.read_u16(m.word + 6));
    put_u32(b, 8, d.read_u32(m.word + 8));
    for (std::uint32_t k = 12; k < 16; ++k) b[k] = d.read_u8(m.word + k);  // disc order
    put_u64(b, 16, d.read_u64(m.word + 16));
    for (std::uint32_t k = 0; k < 4; ++k) put_u32(b, 24 + 4 * k, d.read_u32(m.word + 24 + 4 * k));
    match_flag = d.read_u32(m.word + 24);
    put_ptr(out, 16, b);
  }
  if (td::PtrRead p = d.read_ptr(l + 4); p.valid) {
    const std::uint32_t t = p.word;
    if (d.is_relocated(t + 4) && d.read_ptr(t + 4).valid) {
      auto* desc = static_cast<std::uint8_t*>(new_block(d, "custom event description", 16));
      put_u32(desc, 0, d.read_u32(t));
      put_ptr(desc, 8, setups.at_slot(t + 4));
      put_ptr(out, 8, desc);
    } else {
      const std::uint32_t n = extent_of(d, t);
      auto* text = static_cast<std::uint8_t*>(new_block(d, "custom event text", std::max<std::uint32_t>(40, n)));
      for (std::uint32_t j = 0; j < n; ++j)
        text[j] = match_flag == 1 ? d.read_u8(t + 4 * (j / 4) + (3 - j % 4)) : d.read_u8(t + j);
      put_ptr(out, 8, text);
    }
  }
  if (td::PtrRead p = d.read_ptr(l + 12); p.valid) {
    auto* b = static_cast<std::uint8_t*>(new_block(d, "custom event rules", 24));
    for (std::uint32_t k = 0; k < 8; ++k) b[k] = d.read_u8(p.word + k);
    for (std::uint32_t k = 0; k < 3; ++k) put_u32(b, 8 + 4 * k, d.read_u32(p.word + 8 + 4 * k));
    for (std::uint32_t k = 20; k < 24; ++k) b[k] = d.read_u8(p.word + k);
    put_ptr(out, 24, b);
  }
  if (td::PtrRead p = d.read_ptr(l + 16); p.valid) {
    auto* b = static_cast<std::uint8_t*>(new_block(d, "custom event players", 64));
    b[0] = d.read_u8(p.word);
    b[1] = d.read_u8(p.word + 1);
    for (std::uint32_t k = 0; k < 7; ++k) put_u16(b, 2 + 2 * k, d.read_u16(p.word + 2 + 2 * k));
    for (std::uint32_t k = 0; k < 6; ++k) put_ptr(b, 16 + 8 * k, setups.at_slot(p.word + 16 + 4 * k));
    put_ptr(out, 32, b);
  }
  for (std::uint32_t k = 0; k < 6; ++k) put_ptr(out, 40 + 8 * k, setups.at_slot(l + 20 + 4 * k));
  return out;
}

}  // namespace

void* decode_eventlevels(td::Decoder& d, std::uint32_t offset) {
  Setups setups{d, {}};
  return decode_pointer_table_at(d, offset, [&](std::uint32_t l) -> void* { return event_level(d, setups, l); });
}

}  // namespace quorl_types::custom
