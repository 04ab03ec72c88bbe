// Stage parameter words ("rawwords"): read as words, then laid out by the
// row of the stage being loaded.
#include <algorithm>
#include <cstring>

#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "quorl_types/src/custom/stage_layouts.hpp"
#include "quorl_types/src/custom/support.hpp"

namespace quorl_types::custom {

namespace gen = quorl_types::gen;

namespace {

// One run of the console layout: `count` fields of one kind from `offset`.
struct Run {
  std::uint32_t offset;
  char type;  // 'w' u32, 'h' u16, 'b' u8, 'r' raw, 'c' coll, 'k' coll (kind 4), 'i' i16 array
  std::uint32_t count;
};

std::uint32_t width_of(char t) { return t == 'h' ? 2 : t == 'b' ? 1 : 4; }
bool pointer_type(char t) { return t == 'r' || t == 'c' || t == 'k' || t == 'i'; }

StageLayout make(std::string_view name, std::uint32_t kind, std::uint32_t console, std::vector<Run> runs,
                 std::uint32_t tail = 0) {
  StageLayout l{name, kind, console, 0, {}, tail};
  std::uint32_t shift = 0;
  for (const Run& r : runs)
    for (std::uint32_t i = 0; i < r.count; ++i) {
      const std::uint32_t src = r.offset + i * width_of(r.type);
      std::uint32_t native = src + shift;
      if (pointer_type(r.type)) {
        const std::uint32_t aligned = (native + 7) & ~7u;
        shift += aligned - native + 4;
        native = aligned;
      }
      StageFieldKind k = r.type == 'r'   ? StageFieldKind::raw
                         : r.type == 'c' ? StageFieldKind::coll
                         : r.type == 'k' ? StageFieldKind::coll_alt
                         : r.type == 'i' ? StageFieldKind::halves
                                         : StageFieldKind::value;
      l.fields.push_back({src, native, std::uint8_t(pointer_type(r.type) ? 8 : width_of(r.type)), k});
    }
  // Blocks without pointers keep their console size.
  l.native_size = shift == 0 ? console : (console + shift + 7) & ~7u;
  return l;
}

// Groups of runs repeated `n` times, `stride` bytes apart.
std::vector<Run> groups(std::uint32_t offset, std::uint32_t n, std::uint32_t stride, std::vector<Run> one) {
  std::vector<Run> out;
  for (std::uint32_t g = 0; g < n; ++g)
    for (Run r : one) {
      r.offset += offset + g * stride;
      out.push_back(r);
    }
  return out;
}

std::vector<Run> join(std::initializer_list<std::vector<Run>> parts) {
  std::vector<Run> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<StageLayout> build_layouts() {
  std::vector<StageLayout> t;
  t.push_back(make("grPellix_YakumonoParam", 36, 8, {{0x0, 'r', 1}, {0x4, 'r', 1}}));
  t.push_back(make("grXa_YakumonoParam", 19, 324,
                   {{0x0, 'w', 25}, {0x64, 'b', 4}, {0x68, 'w', 43}, {0x114, 'b', 8}, {0x11C, 'w', 10}}));
  t.push_back(make("grFrelKastRoute_YakumonoParam", 34, 80,
                   {{0x0, 'w', 2}, {0x8, 'b', 24}, {0x20, 'w', 1}, {0x24, 'b', 24}, {0x3C, 'w', 5}}));
  t.push_back(make(
      "grBrevoth_YakumonoParam", 2, 324,
      join({{{0x0, 'h', 8},
             {0x10, 'w', 3},
             {0x1C, 'b', 4},
             {0x20, 'w', 8},
             {0x40, 'h', 3},
             {0x46, 'b', 2},
             {0x48, 'w', 3},
             {0x54, 'h', 1},
             {0x56, 'b', 2},
             {0x58, 'h', 1},
             {0x5A, 'b', 2}},
            groups(0x5C, 9, 20, {{0, 'h', 1}, {2, 'b', 2}, {4, 'w', 4}}),
            {{0x110, 'w', 1}, {0x114, 'r', 1}, {0x118, 'w', 4}, {0x128, 'b', 4}, {0x12C, 'h', 4}, {0x134, 'w', 4}}})));
  t.push_back(make("grPellundra_YakumonoParam", 14, 140,
                   {{0x0, 'w', 20},
                    {0x50, 'b', 24},
                    {0x68, 'w', 1},
                    {0x6C, 'b', 4},
                    {0x70, 'w', 5},
                    {0x84, 'r', 1},
                    {0x88, 'w', 1}}));
  t.push_back(make("grQuillmont_YakumonoParam", 21, 76, {{0x0, 'w', 17}, {0x44, 'h', 3}}));
  t.push_back(make("grXg_StageAttr", 6, 164,
                   {{0x0, 'h', 2},
                    {0x4, 'w', 16},
                    {0x44, 'h', 4},
                    {0x4C, 'w', 9},
                    {0x70, 'h', 4},
                    {0x78, 'w', 1},
                    {0x7C, 'h', 20}}));
  t.push_back(make("grGlaskMt_YakumonoParam", 22, 208,
                   {{0x0, 'h', 4},
                    {0x8, 'w', 11},
                    {0x34, 'h', 4},
                    {0x3C, 'w', 23},
                    {0x98, 'h', 2},
                    {0x9C, 'w', 2},
                    {0xA4, 'h', 3},
                    {0xAC, 'i', 1},
                    {0xB0, 'i', 1},
                    {0xB4, 'i', 1},
                    {0xB8, 'h', 3},
                    {0xBE, 'b', 2},
                    {0xC0, 'w', 4}},
                   188));
  t.push_back(make("grMovarel1_YakumonoParam", 24, 84, {{0x0, 'w', 5}, {0x14, 'h', 6}, {0x20, 'w', 13}}));
  t.push_back(make("grMovarel2_YakumonoParam", 25, 76, {{0x0, 'h', 10}, {0x14, 'w', 13}, {0x48, 'h', 2}}));
  t.push_back(make("grNWg_YakumonoParam", 31, 8, {{0x0, 'w', 1}, {0x4, 'h', 1}, {0x6, 'b', 2}}));
  t.push_back(make("grTembrolk_YakumonoParam", 4, 188,
                   {{0x0, 'w', 17}, {0x44, 'h', 8}, {0x54, 'w', 12}, {0x84, 'r', 1}, {0x88, 'w', 13}}));
  t.push_back(make("grVorund_YakumonoParam", 37, 16, {{0x0, 'r', 4}}));
  t.push_back(make("GrXoYakumonoParam", 18, 80,
                   {{0x0, 'r', 1}, {0x4, 'r', 1}, {0x8, 'c', 1}, {0xC, 'c', 1}, {0x10, 'b', 28}, {0x2C, 'w', 9}}));
  t.push_back(make("grOldTembrolk_YakumonoParam", 30, 112,
                   {{0x0, 'h', 2}, {0x4, 'w', 10}, {0x2C, 'h', 8}, {0x3C, 'w', 12}, {0x6C, 'r', 1}}));
  t.push_back(make("grOlddrimbaloo_YakumonoParam", 28, 52, {{0x0, 'h', 4}, {0x8, 'w', 11}}));
  t.push_back(make("XtYakumonoParam", 29, 28, {{0x0, 'h', 2}, {0x4, 'w', 3}, {0x10, 'h', 5}}));
  t.push_back(
      make("GrZStadiumYakumonoParam", 16, 84, {{0x0, 'w', 7}, {0x1C, 'b', 3}, {0x20, 'w', 10}, {0x48, 'h', 5}}));
  t.push_back(make("grTrovakk_YakumonoParam", 39, 532,
                   join({{{0x0, 'w', 1}, {0x4, 'c', 5}, {0x18, 'w', 2}},
                         groups(0x20, 29, 8, {{0, 'h', 2}, {4, 'w', 1}}),
                         {{0x108, 'h', 2}, {0x10C, 'w', 66}}})));
  t.push_back(make("grKelmoraRoute_YakumonoParam", 32, 44,
                   {{0x0, 'r', 4}, {0x10, 'w', 6}, {0x28, 'h', 1}, {0x2A, 'b', 2}}, 40));
  t.push_back(make("YakumonoParam", 45, 16, {{0x0, 'c', 4}}));
  t.push_back(make("YakumonoParam", 46, 16, {{0x0, 'c', 4}}));
  t.push_back(make("YakumonoParam", 65, 12, {{0x0, 'c', 3}}));
  t.push_back(make("YakumonoParam", 53, 32, {{0x0, 'c', 8}}));
  t.push_back(make("YakumonoParam", 58, 4, {{0x0, 'c', 1}}));
  t.push_back(make("grSkarrith_YakumonoParam", 15, 60,
                   {{0x0, 'w', 5}, {0x14, 'b', 24}, {0x2C, 'w', 1}, {0x30, 'b', 4}, {0x34, 'w', 1}, {0x38, 'r', 1}}));
  t.push_back(make("grWc_YakumonoParam", 8, 400,
                   {{0x0, 'w', 5}, {0x14, 'b', 24}, {0x2C, 'k', 1}, {0x30, 'w', 28}, {0xA0, 'h', 120}}));
  return t;
}

void put_n(std::uint8_t* b, std::uint64_t at, std::uint32_t v, std::uint32_t width) {
  if (width == 1) {
    b[at] = std::uint8_t(v);
  } else if (width == 2) {
    const auto h = std::uint16_t(v);
    std::memcpy(b + at, &h, 2);
  } else {
    std::memcpy(b + at, &v, 4);
  }
}

std::uint32_t read_n(td::Decoder& d, std::uint32_t at, std::uint32_t width) {
  return width == 1 ? d.read_u8(at) : width == 2 ? d.read_u16(at) : d.read_u32(at);
}

// A {u16, u8, u8} group from the big-endian word at `at`, written at `to`.
void put_group(td::Decoder& d, std::uint32_t at, std::uint8_t* to) {
  const std::uint16_t h = d.read_u16(at);
  std::memcpy(to, &h, 2);
  to[2] = d.read_u8(at + 2);
  to[3] = d.read_u8(at + 3);
}

}  // namespace

std::span<const StageLayout> stage_layouts() {
  static const std::vector<StageLayout> t = build_layouts();
  return t;
}

const StageLayout* stage_layout_for(std::int32_t stage_kind) {
  if (stage_kind == 31) return nullptr;
  for (const StageLayout& l : stage_layouts())
    if (std::int64_t(l.stage_kind) == stage_kind) return &l;
  return nullptr;
}

void* decode_rawwords(td::Decoder& d, std::uint32_t offset) {
  const std::uint32_t extent = extent_of(d, offset);
  if (extent >= 8 && extent <= 11) {
    td::PtrRead a = d.read_ptr(offset), b = d.read_ptr(offset + 4);
    if (a.valid && b.valid) {
      auto** pair = new_array<void*>(d, "custom rawwords", 2);
      pair[0] = raw_address(d, a.word);
      pair[1] = raw_address(d, b.word);
      return pair;
    }
  }
  const std::uint64_t n = extent >= 8 ? extent / 4 : 1;
  auto* words = new_array<std::uint32_t>(d, "custom rawwords", n);
  for (std::uint64_t i = 0; i < n; ++i) words[i] = d.read_u32(std::uint32_t(offset + 4 * i));

  const std::int32_t stage = custom_stage_context();
  const StageLayout* row = stage_layout_for(stage);
  if (row == nullptr) {
    if (stage == 31)
      for (std::uint64_t i = 1; i < n; ++i)
        put_group(d, std::uint32_t(offset + 4 * i), reinterpret_cast<std::uint8_t*>(words + i));
    return words;
  }
  if (n * 4 < row->console_size) return words;

  std::uint64_t tail_native = 0, tail_end = 0;
  if (row->tail != 0) {
    for (const StageField& f : row->fields)
      if (f.source == row->tail) tail_native = f.native;
    tail_end = tail_native + (n * 4 - std::min<std::uint64_t>(n * 4, row->tail));
  }
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(words);
  if (row->native_size != row->console_size)
    out = static_cast<std::uint8_t*>(
        new_block(d, "custom rawwords", std::max<std::uint64_t>({row->native_size, n * 4, tail_end})));
  if (row->tail != 0)
    for (std::uint64_t at = row->tail; at + 4 <= n * 4; at += 4)
      put_group(d, std::uint32_t(offset + at), out + tail_native + (at - row->tail));
  for (const StageField& f : row->fields) {
    if (row->tail != 0 && f.source >= row->tail) continue;
    const std::uint32_t src = offset + f.source;
    switch (f.kind) {
      case StageFieldKind::value: put_n(out, f.native, read_n(d, src, f.width), f.width); break;
      case StageFieldKind::raw: {
        td::PtrRead p = d.read_ptr(src);
        put_ptr(out, f.native, p.valid ? raw_address(d, p.word) : nullptr);
        break;
      }
      case StageFieldKind::coll:
      case StageFieldKind::coll_alt:
        put_ptr(out, f.native, td::record_ref_at<gen::lbColl_80008D30_arg1>(d, src));
        break;
      case StageFieldKind::halves: put_ptr(out, f.native, extent_array_ref_at<std::int16_t>(d, src)); break;
    }
  }
  return out;
}

}  // namespace quorl_types::custom
