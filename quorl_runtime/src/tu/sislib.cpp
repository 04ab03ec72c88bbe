#include "quorl_runtime/src/tu/sislib.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_runtime/src/tu/lbext.hpp"

QUORL_GBSS SisLibState sis_state;

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr u32 header_size = sizeof(SisBlock);

[[noreturn]] void sislib_panic() { quorl::panic("TKV_SisLib panic"); }

// Blocks hold native pointers in their headers, so sizes keep their
// alignment.
u32 round_size(std::int32_t size) { return (static_cast<u32>(size) + 7u) & ~7u; }

// Saturating truncation; NaN gives 0.
std::int32_t to_int(float v) { return std::isnan(v) ? 0 : quorl::fmath::to_s32(v); }

}  // namespace

// --- Text heap ---

void TKV_SisLib_803A6048(std::uint32_t size) {
  SisLibState& s = sis_state;
  s.heap_size = size * 2;
  s.heap = static_cast<u8*>(sislib::TKV_MemAlloc(static_cast<std::int32_t>(s.heap_size)));
  auto* first = reinterpret_cast<SisBlock*>(s.heap);
  first->next = nullptr;
  first->data = s.heap + header_size;
  first->size = s.heap_size - header_size;
  first->pad = 0;
  s.free_list = first;
  s.used_list = nullptr;
  s.text_list = nullptr;
  s.canvas_list = nullptr;
  for (int i = 0; i < SisLib_BankCount; ++i) {
    s.archives[i] = nullptr;
    s.banks[i] = nullptr;
  }
}

void* TKV_SisLib_Alloc(std::int32_t size) {
  SisLibState& s = sis_state;
  if (size == 0) {
    OSReport("ZERO byte alloc\n");
    sislib_panic();
  }
  u32 want = round_size(size);
  SisBlock* chosen = nullptr;
  SisBlock* chosen_prev = nullptr;
  SisBlock* prev = nullptr;
  for (SisBlock* b = s.free_list; b != nullptr; prev = b, b = b->next) {
    if (b->size == want) {
      chosen = b;
      chosen_prev = prev;
      break;
    }
    if (b->size > want && (chosen == nullptr || b->size < chosen->size)) {
      chosen = b;
      chosen_prev = prev;
    }
  }
  if (chosen == nullptr) {
    OSReport("Memory Empty\n");
    sislib_panic();
  }
  if (chosen != s.free_list) {
    chosen_prev->next = chosen->next;
  } else {
    // The remainder: cut the front off and keep the rest as the remainder.
    if (chosen->size - want < header_size) {
      OSReport("Memory Empty\n");
      sislib_panic();
    }
    auto* rest = reinterpret_cast<SisBlock*>(chosen->data + want);
    rest->next = chosen->next;
    rest->data = reinterpret_cast<u8*>(rest) + header_size;
    rest->size = chosen->size - want - header_size;
    rest->pad = 0;
    chosen->size = want;
    s.free_list = rest;
  }
  chosen->next = nullptr;
  if (s.used_list == nullptr) {
    s.used_list = chosen;
  } else {
    SisBlock* last = s.used_list;
    while (last->next != nullptr) last = last->next;
    last->next = chosen;
  }
  return chosen->data;
}

void TKV_SisLib_Free(void* data) {
  SisLibState& s = sis_state;
  SisBlock* prev = nullptr;
  SisBlock* b = s.used_list;
  while (b != nullptr && b->data != data) {
    prev = b;
    b = b->next;
  }
  if (b == nullptr) return;
  if (prev == nullptr) {
    s.used_list = b->next;
  } else {
    prev->next = b->next;
  }
  SisBlock* rem = s.free_list;
  if (rem != nullptr && b->data + b->size == reinterpret_cast<u8*>(rem)) {
    b->size += rem->size + header_size;
    b->next = rem->next;
    s.free_list = b;
    return;
  }
  b->next = nullptr;
  if (rem == nullptr) {
    s.free_list = b;
    return;
  }
  SisBlock* last = rem;
  while (last->next != nullptr) last = last->next;
  last->next = b;
}

// --- Encoding ---

namespace {

struct GlyphRange {
  u16 first, last, glyph;
};

constexpr GlyphRange glyph_ranges[] = {
    {0x8140, 0x8149, 0x20E3}, {0x814F, 0x814F, 0x20ED}, {0x8151, 0x8151, 0x20EE}, {0x815B, 0x815B, 0x20EF},
    {0x815E, 0x815E, 0x20F0}, {0x8160, 0x8160, 0x20F1}, {0x8162, 0x8162, 0x20F2}, {0x8166, 0x8166, 0x20F3},
    {0x8168, 0x816A, 0x20F4}, {0x816D, 0x8170, 0x20F7}, {0x817B, 0x817C, 0x20FB}, {0x817E, 0x817E, 0x20FD},
    {0x8181, 0x8181, 0x20FE}, {0x8183, 0x8184, 0x20FF}, {0x818F, 0x8190, 0x2101}, {0x8193, 0x8197, 0x2103},
    {0x824F, 0x8258, 0x2000}, {0x8260, 0x8279, 0x200A}, {0x8281, 0x829A, 0x2024}, {0x829F, 0x82ED, 0x203E},
    {0x82F0, 0x82F1, 0x208D}, {0x8340, 0x837E, 0x208F}, {0x8380, 0x838F, 0x20CE}, {0x8392, 0x8396, 0x20DE},
    {0x88B5, 0x88B5, 0x2108}, {0x899F, 0x899F, 0x2109}, {0x8C52, 0x8C52, 0x210A}, {0x8CB9, 0x8CB9, 0x210B},
    {0x8CC2, 0x8CC2, 0x210C}, {0x8D9E, 0x8D9E, 0x210D}, {0x8E77, 0x8E77, 0x210E}, {0x8EA6, 0x8EA6, 0x210F},
    {0x8EE6, 0x8EE6, 0x2110}, {0x8F91, 0x8F91, 0x2111}, {0x8FDA, 0x8FDA, 0x2112}, {0x906C, 0x906C, 0x2113},
    {0x90B6, 0x90B6, 0x2114}, {0x90E0, 0x90E0, 0x2115}, {0x91CC, 0x91CC, 0x2116}, {0x9263, 0x9263, 0x2117},
    {0x9364, 0x9364, 0x2118}, {0x93C7, 0x93C7, 0x2119}, {0x94AD, 0x94AD, 0x211A}, {0x94B2, 0x94B2, 0x211B},
    {0x95C2, 0x95C2, 0x211C}, {0x967B, 0x967B, 0x211D}, {0x96BE, 0x96BE, 0x211E},
};

// Punctuation of the full-width block that has its own Shift-JIS code.
struct WidePunct {
  u16 code, sjis;
};
constexpr WidePunct wide_punct[] = {{0xFF01, 0x8149}, {0xFF02, 0x8168}, {0xFF03, 0x8194}, {0xFF06, 0x8195},
                                    {0xFF07, 0x8166}, {0xFF0C, 0x8143}, {0xFF0D, 0x817C}, {0xFF0E, 0x8144},
                                    {0xFF1A, 0x8146}, {0xFF1F, 0x8148}};

// The Shift-JIS code of a full-width code point, or 0 when it has none here.
u16 wide_sjis(u16 cp) {
  if (cp >= 0xFF10 && cp <= 0xFF19) return static_cast<u16>(0x824F + (cp - 0xFF10));
  if (cp >= 0xFF21 && cp <= 0xFF3A) return static_cast<u16>(0x8260 + (cp - 0xFF21));
  if (cp >= 0xFF41 && cp <= 0xFF5A) return static_cast<u16>(0x8281 + (cp - 0xFF41));
  for (const WidePunct& w : wide_punct) {
    if (w.code == cp) return w.sjis;
  }
  return 0;
}

constexpr u8 narrow_prefix[5] = {0x0A, 0xF4, 0x00, 0x00, 0x00};

}  // namespace

std::uint16_t TKV_SisLib_GlyphOf(std::uint16_t sjis) {
  for (const GlyphRange& r : glyph_ranges) {
    if (sjis >= r.first && sjis <= r.last) return static_cast<u16>(r.glyph + (sjis - r.first));
  }
  return 0;
}

std::uint32_t TKV_SisLib_EncodeString(std::uint8_t* out, const std::uint8_t* in) {
  u32 len = 0;
  bool narrow = false;
  auto put_glyph = [&](u16 sjis) {
    u16 g = TKV_SisLib_GlyphOf(sjis);
    if (g == 0) return;
    out[len++] = static_cast<u8>(g >> 8);
    out[len++] = static_cast<u8>(g);
  };
  auto wide = [&](u16 sjis) {
    out[len++] = 0x0B;
    narrow = false;
    put_glyph(sjis);
  };
  u32 i = 0;
  while (i < SisLib_InputMax) {
    u8 b = in[i];
    if (b == 0) {
      if (narrow) out[len++] = 0x0B;
      out[len] = 0;
      return len;
    }
    u16 sjis = 0;
    if (b == ' ') {
      sjis = 0x8140;
    } else if (b == '.') {
      sjis = 0x8144;
    } else if (b == ':') {
      sjis = 0x8146;
    } else if (b >= '0' && b <= '9') {
      sjis = static_cast<u16>(0x824F + (b - '0'));
    }
    if (sjis != 0) {
      if (!narrow) {
        std::memcpy(out + len, narrow_prefix, sizeof narrow_prefix);
        len += sizeof narrow_prefix;
        narrow = true;
      }
      put_glyph(sjis);
      ++i;
      continue;
    }
    if (b >= 'A' && b <= 'Z') {
      sjis = static_cast<u16>(0x8260 + (b - 'A'));
    } else if (b >= 'a' && b <= 'z') {
      sjis = static_cast<u16>(0x8281 + (b - 'a'));
    } else if (b == '"') {
      sjis = 0x8168;
    } else if (b == '\'') {
      sjis = 0x8166;
    } else if (b == ',') {
      sjis = 0x8143;
    } else if (b == '-') {
      sjis = 0x817C;
    }
    if (sjis != 0) {
      wide(sjis);
      ++i;
      continue;
    }
    if (b == 0xEF && i + 2 < SisLib_InputMax && (in[i + 1] == 0xBC || in[i + 1] == 0xBD) &&
        (in[i + 2] & 0xC0) == 0x80) {
      u16 cp = static_cast<u16>(0xF000 | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
      u16 w = cp >= 0xFF01 && cp <= 0xFF5E ? wide_sjis(cp) : 0;
      if (w != 0) {
        wide(w);
        i += 3;
        continue;
      }
    }
    // Taken as a Shift-JIS pair; a byte beyond the input reads as zero.
    u8 c = i + 1 < SisLib_InputMax ? in[i + 1] : 0;
    wide(static_cast<u16>(b << 8 | c));
    i += 2;
  }
  out[len] = 0;
  return len;
}

// --- Line editing ---

namespace {

constexpr u32 line_header = 14;

void put16(u8* p, std::int32_t v) {
  p[0] = static_cast<u8>(static_cast<u32>(v) >> 8);
  p[1] = static_cast<u8>(v);
}

void put_scale(u8* p, float v) {
  p[0] = static_cast<u8>(to_int(v));
  p[1] = static_cast<u8>(to_int(v * 256.0f));
}

// Encodes at most 127 bytes of a string through a zeroed input buffer.
u32 encode_text(u8* out, const char* str, std::uint32_t length) {
  u8 in[SisLib_InputMax] = {};
  if (str != nullptr) std::memcpy(in, str, length < SisLib_InputMax - 1 ? length : SisLib_InputMax - 1);
  return TKV_SisLib_EncodeString(out, in);
}

// Moves the buffer into a block of the new size, keeping offsets.
void grow(TKV_Text* text, u32 new_size) {
  SisBuffer* buf = text->alloc_data;
  u32 used = static_cast<u32>(buf->end - buf->data);
  auto* block = static_cast<u8*>(TKV_SisLib_MemAlloc(static_cast<std::int32_t>(new_size)));
  std::memcpy(block, buf->data, used + 1);
  TKV_SisLib_MemFree(buf->data);
  buf->data = block;
  text->sis_buffer = block;
  buf->end = block + used;
  buf->size = new_size;
}

u32 grown_size(u32 size, u32 needed) { return size + ((needed - size) & ~127u) + 128; }

// Line n's 0x07 command, by the editing operations' own size rule.
u8* find_line(TKV_Text* text, std::int32_t n) {
  if (text->alloc_data == nullptr || n < 0) return nullptr;
  u8* p = text->alloc_data->data;
  std::int32_t seen = 0;
  for (;;) {
    u8 b = *p;
    switch (b) {
      case 0x00: return nullptr;
      case 0x07:
        if (seen++ == n) return p;
        p += 5;
        break;
      case 0x0A:
      case 0x0E: p += 5; break;
      case 0x0B:
      case 0x0D:
      case 0x0F: p += 1; break;
      case 0x0C: p += 4; break;
      default: p += 2; break;
    }
  }
}

}  // namespace

std::uint32_t TKV_SisLib_803A6B98(TKV_Text* text, float x, float y, const char* str, std::uint32_t length) {
  u8 encoded[SisLib_EncodedMax] = {};
  u32 c = encode_text(encoded, str, length);
  SisBuffer* buf = text->alloc_data;
  u32 needed = static_cast<u32>(buf->end - buf->data) + c + 17;
  if (buf->size < needed) grow(text, grown_size(buf->size, needed));
  u8* p = buf->end;
  p[0] = 0x07;
  put16(p + 1, to_int(x));
  put16(p + 3, to_int(y));
  p[5] = 0x0C;
  p[6] = text->text_color.r;
  p[7] = text->text_color.g;
  p[8] = text->text_color.b;
  p[9] = 0x0E;
  put_scale(p + 10, text->x34[0]);
  put_scale(p + 12, text->x34[1]);
  p += line_header;
  std::memcpy(p, encoded, c);
  p += c;
  p[0] = 0x0F;
  p[1] = 0x0D;
  p[2] = 0x00;
  buf->end = p + 2;
  return buf->count++;
}

std::int32_t TKV_SisLib_803A70A0(TKV_Text* text, std::int32_t n, const char* str, std::uint32_t length) {
  u8* line = find_line(text, n);
  if (line == nullptr) return 0;
  SisBuffer* buf = text->alloc_data;
  u32 offset = static_cast<u32>(line - buf->data) + line_header;
  u32 a = 0;
  for (;;) {
    u8 b = buf->data[offset + a];
    if (b >= 0x20) {
      a += 2;
    } else if (b == 0x0A) {
      a += 5;
    } else if (b == 0x0B) {
      a += 1;
    } else {
      break;
    }
  }
  u8 encoded[SisLib_EncodedMax] = {};
  u32 c = str == nullptr ? 0 : encode_text(encoded, str, length);
  if (c > a) {
    u32 needed = static_cast<u32>(buf->end - buf->data) + c + 1;
    if (needed > buf->size) grow(text, grown_size(buf->size, needed));
    u8* old_end = buf->data + offset + a;
    std::memmove(old_end + (c - a), old_end, static_cast<std::size_t>(buf->end - old_end) + 1);
    buf->end += c - a;
  } else if (c < a) {
    u8* old_end = buf->data + offset + a;
    std::memmove(old_end - (a - c), old_end, static_cast<std::size_t>(buf->end - old_end) + 1);
    buf->end -= a - c;
  }
  std::memcpy(buf->data + offset, encoded, c);
  buf->data[offset + c] = 0x0F;
  return 1;
}

void TKV_SisLib_ClearLine(TKV_Text* text, std::int32_t n) {
  if (TKV_SisLib_803A70A0(text, n, nullptr, 0) == 0) return;
  u8* line = find_line(text, n);
  line[6] = text->text_color.r;
  line[7] = text->text_color.g;
  line[8] = text->text_color.b;
}

void TKV_SisLib_803A746C(TKV_Text* text, std::int32_t n, float x, float y) {
  u8* line = find_line(text, n);
  if (line == nullptr) return;
  put16(line + 1, to_int(x));
  put16(line + 3, to_int(y));
}

void TKV_SisLib_803A74F0(TKV_Text* text, std::int32_t n, const SisColor* color) {
  u8* line = find_line(text, n);
  if (line == nullptr) return;
  line[6] = color->r;
  line[7] = color->g;
  line[8] = color->b;
}

void TKV_SisLib_803A7548(TKV_Text* text, std::int32_t n, float x, float y) {
  u8* line = find_line(text, n);
  if (line == nullptr) return;
  put_scale(line + 10, x);
  put_scale(line + 12, y);
}

// --- Drawing ---

QUORL_GBSS SisPointerTable sis_pointers;

namespace {

namespace sgx = quorl_runtime::sis;
using quorl::fmath::fused;

constexpr std::uint8_t kind_mask = 0x7F;
constexpr std::uint8_t measuring = 0x80;
enum : std::uint8_t { kind_spacing = 1, kind_colour = 2, kind_scale = 3, kind_alignment = 4, kind_return = 5 };
enum : std::uint8_t { align_left = 0, align_centre = 1, align_right = 2 };

// Graphics values the drawer passes.
constexpr u32 gx_lequal = 3, gx_greater = 4, gx_aop_and = 0;
constexpr u32 gx_va_pos = 9, gx_va_tex0 = 13, gx_direct = 1, gx_pos_xyz = 1, gx_tex_st = 1, gx_f32 = 4;
constexpr u32 gx_tg_mtx2x4 = 1, gx_tg_tex0 = 4, gx_identity = 60, gx_ptidentity = 125;
constexpr u32 gx_color_null = 0xFF, gx_bm_blend = 1, gx_bl_srcalpha = 4, gx_bl_invsrcalpha = 5;
constexpr u32 gx_cc_c0 = 2, gx_cc_zero = 15, gx_ca_a0 = 1, gx_ca_texa = 4, gx_ca_zero = 7, gx_tevreg0 = 1;
constexpr u32 gx_tf_i4 = 0, gx_clamp = 0, gx_quads = 0x80, gx_orthographic = 1;

u32 operand_bytes(u8 kind) {
  switch (kind) {
    case kind_colour: return 3;
    case kind_alignment: return 1;
    default: return 4;
  }
}

u16 get16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
u32 get32(const u8* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | get16(p + 2); }
float fixed_signed(const u8* p) { return static_cast<float>(static_cast<std::int16_t>(get16(p))) / 256.0f; }
float fixed_unsigned(const u8* p) { return static_cast<float>(get16(p)) / 256.0f; }

// The blank columns of a glyph (left, right), or null when its font is not
// there.
const u8* glyph_widths(u16 code, const TKV_Text* text) {
  if (code < 0x4000) {
    u32 n = code - 0x2000u;
    if (n >= SisLib_CommonGlyphs || sis_state.common_widths == nullptr) return nullptr;
    return sis_state.common_widths + n * 2;
  }
  std::uint8_t** bank = text->font_idx < SisLib_BankCount ? sis_state.banks[text->font_idx] : nullptr;
  if (bank == nullptr || bank[1] == nullptr) return nullptr;
  return bank[1] + (code - 0x4000u) * 2;
}

const u8* glyph_image(u16 code, const TKV_Text* text) {
  if (code < 0x4000) {
    u32 n = code - 0x2000u;
    if (n >= SisLib_CommonGlyphs || sis_state.common_images == nullptr) return nullptr;
    return sis_state.common_images + n * SisLib_GlyphBytes;
  }
  std::uint8_t** bank = text->font_idx < SisLib_BankCount ? sis_state.banks[text->font_idx] : nullptr;
  if (bank == nullptr || bank[0] == nullptr) return nullptr;
  return bank[0] + (code - 0x4000u) * SisLib_GlyphBytes;
}

void put_fixed(u8* p, float v) {
  std::int32_t n = to_int(v * 256.0f);
  p[0] = static_cast<u8>(n >> 8);
  p[1] = static_cast<u8>(n);
}

// Truncates the state stack to `used`, zeroing what lay above.
void truncate_stack(TKV_Text* text, u16 used) {
  if (text->state_stack != nullptr && text->state_stack_used > used) {
    std::memset(text->state_stack + used, 0, text->state_stack_used - used);
  }
  text->state_stack_used = used;
}

}  // namespace

std::uint32_t TKV_SisLib_PositionWord(const std::uint8_t* pos) {
  auto addr = reinterpret_cast<std::uintptr_t>(pos);
  if (addr <= 0xEFFFFFFFu) return static_cast<u32>(addr);
  SisPointerTable& t = sis_pointers;
  for (u32 k = 0; k < t.count; ++k) {
    if (t.entries[k] == pos) return 0xF0000000u + k;
  }
  // More distinct positions than any set of strings has call sites.
  if (t.count == SisLib_PointerMax) sislib_panic();
  t.entries[t.count] = const_cast<u8*>(pos);
  return 0xF0000000u + t.count++;
}

std::uint8_t* TKV_SisLib_ResolveWord(std::uint32_t word) {
  if (word < 0xF0000000u) return reinterpret_cast<u8*>(static_cast<std::uintptr_t>(word));
  u32 k = word - 0xF0000000u;
  return k < sis_pointers.count ? sis_pointers.entries[k] : nullptr;
}

void TKV_SisLib_PushState(TKV_Text* text, const std::uint8_t* pos, std::uint8_t tag) {
  u8 kind = tag & kind_mask;
  u32 size = operand_bytes(kind) + 1;
  if (static_cast<u32>(text->state_stack_capacity - text->state_stack_used) < size) {
    u16 capacity = static_cast<u16>(text->state_stack_capacity + 16);
    auto* block = static_cast<u8*>(TKV_SisLib_MemAlloc(capacity));
    std::memset(block, 0, capacity);
    if (text->state_stack != nullptr) {
      std::memcpy(block, text->state_stack, text->state_stack_used);
      TKV_SisLib_MemFree(text->state_stack);
    }
    text->state_stack = block;
    text->state_stack_capacity = capacity;
  }
  u8* p = text->state_stack + text->state_stack_used;
  switch (kind) {
    case kind_spacing:
      put_fixed(p, text->x78[0]);
      put_fixed(p + 2, text->x78[1]);
      break;
    case kind_colour:
      p[0] = text->active_color.r;
      p[1] = text->active_color.g;
      p[2] = text->active_color.b;
      break;
    case kind_scale:
      put_fixed(p, text->x80[0]);
      put_fixed(p + 2, text->x80[1]);
      break;
    case kind_alignment: p[0] = text->alignment; break;
    default: {
      u32 word = TKV_SisLib_PositionWord(pos);
      p[0] = static_cast<u8>(word >> 24);
      p[1] = static_cast<u8>(word >> 16);
      p[2] = static_cast<u8>(word >> 8);
      p[3] = static_cast<u8>(word);
      break;
    }
  }
  p[size - 1] = tag;
  text->state_stack_used = static_cast<u16>(text->state_stack_used + size);
}

std::uint32_t TKV_SisLib_PopState(TKV_Text* text, std::uint8_t tag) {
  u8 kind = tag & kind_mask;
  u32 top = text->state_stack_used;
  u8* s = text->state_stack;
  while (top > 0) {
    u8 t = s[top - 1];
    u32 size = operand_bytes(t & kind_mask) + 1;
    if (size > top) return 0;
    if ((t & kind_mask) != kind) {
      top -= size;
      continue;
    }
    u8* p = s + top - size;
    u32 value = 0;
    switch (kind) {
      case kind_spacing:
        text->x78[0] = fixed_signed(p);
        text->x78[1] = fixed_signed(p + 2);
        break;
      case kind_colour:
        text->active_color.r = p[0];
        text->active_color.g = p[1];
        text->active_color.b = p[2];
        break;
      case kind_scale:
        text->x80[0] = fixed_unsigned(p);
        text->x80[1] = fixed_unsigned(p + 2);
        break;
      case kind_alignment: text->alignment = p[0]; break;
      default: value = get32(p); break;
    }
    if ((t & measuring) == (tag & measuring)) {
      u32 rest = text->state_stack_used - top;
      std::memmove(p, p + size, rest);
      std::memset(p + rest, 0, size);
      text->state_stack_used = static_cast<u16>(text->state_stack_used - size);
    }
    return value;
  }
  return 0;
}

void TKV_SisLib_MeasureLine(const std::uint8_t* pos, TKV_Text* text, float* width, float* height) {
  float saved_spacing = text->x78[0];
  float saved_scale[2] = {text->x80[0], text->x80[1]};
  u16 saved_used = text->state_stack_used;
  float w = 0.0f;
  float h = text->x80[1] * 32.0f;
  bool kern = text->kerning != 0;
  const u8* p = pos;
  auto taller = [&] { h = std::max(h, text->x80[1] * 32.0f); };
  bool done = false;
  while (!done && p != nullptr) {
    u8 b = *p;
    if (b >= 0x20) {
      float sx = text->x80[0];
      w = fused(text->x78[0] + 32.0f, sx, w);
      const u8* widths = kern ? glyph_widths(get16(p), text) : nullptr;
      if (widths != nullptr) w = -fused(sx, static_cast<float>(widths[0] + widths[1] - 2), -w);
      taller();
      p += 2;
      continue;
    }
    switch (b) {
      case 0x1A:
        w = fused(text->x78[0] + 16.0f, text->x80[0], w);
        taller();
        p += 1;
        break;
      case 0x0A:
        if (!kern || text->alloc_data == nullptr) {
          TKV_SisLib_PushState(text, p, measuring | kind_spacing);
          text->x78[0] = fixed_signed(p + 1);
        }
        p += 5;
        break;
      case 0x0B:
        if (!kern || text->alloc_data == nullptr) TKV_SisLib_PopState(text, measuring | kind_spacing);
        p += 1;
        break;
      case 0x0E:
        TKV_SisLib_PushState(text, p, measuring | kind_scale);
        text->x80[0] = fixed_unsigned(p + 1);
        text->x80[1] = fixed_unsigned(p + 3);
        p += 5;
        break;
      case 0x0F:
        TKV_SisLib_PopState(text, measuring | kind_scale);
        p += 1;
        break;
      case 0x16:
      case 0x17:
        kern = b == 0x16;
        p += 1;
        break;
      case 0x08: p = TKV_SisLib_ResolveWord(get32(p + 1)); break;
      case 0x09:
        TKV_SisLib_PushState(text, p, measuring | kind_return);
        p = TKV_SisLib_ResolveWord(get32(p + 1));
        break;
      case 0x00: {
        u32 word = TKV_SisLib_PopState(text, measuring | kind_return);
        u8* back = word == 0 ? nullptr : TKV_SisLib_ResolveWord(word);
        if (back == nullptr) {
          done = true;
        } else {
          p = back + 5;
        }
        break;
      }
      case 0x01:
      case 0x02:
      case 0x03:
      case 0x07: done = true; break;
      case 0x05: p += 3; break;
      case 0x06: p += 5; break;
      case 0x0C: p += 4; break;
      default: p += 1; break;
    }
  }
  w -= text->x78[0];
  text->x80[0] = saved_scale[0];
  text->x80[1] = saved_scale[1];
  text->x78[0] = saved_spacing;
  truncate_stack(text, saved_used);
  *width = w;
  *height = h;
}

namespace {

struct ClipBox {
  bool on;
  float left, top, right, bottom;
};

void vertex(float x, float y, float z, float s, float t) {
  quorl_runtime::gx::GXPosition3f32(x, -y, z);
  sgx::GXTexCoord2f32(s, t);
}

void quad(float left, float top, float right, float bottom, float z, float s0, float t0, float s1, float t1) {
  quorl_runtime::view::GXBegin(gx_quads, 0, 4);
  vertex(left, top, z, s0, t0);
  vertex(right, top, z, s1, t0);
  vertex(right, bottom, z, s1, t1);
  vertex(left, bottom, z, s0, t1);
}

quorl_runtime::gx::GXColor colour(SisColor c) { return {c.r, c.g, c.b, c.a}; }

void draw_glyph(const TKV_Text* text, u16 code, float left, float top, float width, float height, const ClipBox& clip) {
  const u8* image = glyph_image(code, text);
  if (image == nullptr) return;
  float right = left + width;
  float bottom = top + height;
  float s0 = 0.0f, t0 = 0.0f, s1 = 1.0f, t1 = 1.0f;
  if (clip.on) {
    if (right <= clip.left || left >= clip.right || bottom <= clip.top || top >= clip.bottom) return;
    if (left < clip.left) {
      s0 = (clip.left - left) / width;
      left = clip.left;
    }
    if (right > clip.right) {
      s1 = 1.0f - (right - clip.right) / width;
      right = clip.right;
    }
    if (top < clip.top) {
      t0 = (clip.top - top) / height;
      top = clip.top;
    }
    if (bottom > clip.bottom) {
      t1 = 1.0f - (bottom - clip.bottom) / height;
      bottom = clip.bottom;
    }
  }
  sgx::GXTexObj obj{};
  sgx::GXInitTexObj(&obj, image, 32, 32, gx_tf_i4, gx_clamp, gx_clamp, 0);
  sgx::GXLoadTexObj(&obj, 0);
  sgx::GXSetTevColor(gx_tevreg0, colour(text->active_color));
  quad(left, top, right, bottom, text->pos_z, s0, t0, s1, t1);
}

struct Saved {
  SisColor colour;
  float spacing[2];
  float scale[2];
  u8 alignment, fitting, kerning;
  u16 used;
};

Saved save(const TKV_Text* t) {
  return {t->active_color, {t->x78[0], t->x78[1]}, {t->x80[0], t->x80[1]}, t->alignment, t->fitting,
          t->kerning,      t->state_stack_used};
}

void restore(TKV_Text* t, const Saved& s) {
  t->active_color = s.colour;
  t->x78[0] = s.spacing[0];
  t->x78[1] = s.spacing[1];
  t->x80[0] = s.scale[0];
  t->x80[1] = s.scale[1];
  t->alignment = s.alignment;
  t->fitting = s.fitting;
  t->kerning = s.kerning;
  truncate_stack(t, s.used);
}

void setup_graphics(TKV_Text* text, GObj* gobj) {
  MtxPtr view = nullptr;
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  if (gobj != nullptr) {
    if (text->x4C != 0) {
      sgx::TKV_StateSetZMode(1, gx_lequal, 0);
    } else {
      sgx::TKV_StateSetZMode(0, gx_lequal, 0);
    }
    view = sislib::TKV_CObjGetViewingMtxPtr(sislib::TKV_CObjGetCurrent());
  } else {
    sgx::TKV_StateSetZMode(0, gx_lequal, 0);
    sgx::GXSetZMode(0, 0, 0);
    quorl_runtime::view::GXSetViewport(0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f);
    quorl_runtime::view::GXSetScissor(0, 0, 640, 480);
    float proj[4][4];
    sislib::MTXOrtho(proj, 0.0f, -480.0f, 0.0f, 640.0f, 0.0f, 1.0f);
    quorl_runtime::view::GXSetProjection(proj, gx_orthographic);
  }
  if (view == nullptr) view = identity;
  sgx::GXSetCurrentMtx(0);
  quorl_runtime::gx::GXLoadPosMtxImm(view, 0);
  sgx::GXSetTexCoordGen2(0, gx_tg_mtx2x4, gx_tg_tex0, gx_identity, 0, gx_ptidentity);
  GXSetNumChans(0);
  sgx::GXClearVtxDesc();
  sgx::GXSetCullMode(0);
  GXSetNumTexGens(1);
  GXSetNumTevStages(1);
  sgx::GXSetVtxAttrFmt(0, gx_va_pos, gx_pos_xyz, gx_f32, 0);
  sgx::GXSetVtxAttrFmt(0, gx_va_tex0, gx_tex_st, gx_f32, 0);
  sgx::GXSetVtxDesc(gx_va_pos, gx_direct);
  sgx::GXSetVtxDesc(gx_va_tex0, gx_direct);
  GXSetTevOrder(0, 0, 0, gx_color_null);
  sgx::GXSetBlendMode(gx_bm_blend, gx_bl_srcalpha, gx_bl_invsrcalpha, 0);
  sgx::GXSetAlphaCompare(gx_greater, 0, gx_aop_and, gx_greater, 0);
  sgx::GXSetColorUpdate(1);
  sgx::GXSetAlphaUpdate(0);
  if (gobj != nullptr && text->render_callback != nullptr) text->render_callback(gobj);
  GXSetTevColorIn(0, gx_cc_zero, gx_cc_zero, gx_cc_zero, gx_cc_c0);
  GXSetTevColorOp(0, 0, 0, 0, 1, 0);
  GXSetTevAlphaOp(0, 0, 0, 0, 1, 0);
}

}  // namespace

void TKV_SisLib_803A84BC(GObj* gobj, std::uint64_t word) {
  TKV_Text* text = nullptr;
  if (gobj != nullptr) {
    if (word != 2) return;
    text = static_cast<TKV_Text*>(gobj->user_data);
  } else {
    text = reinterpret_cast<TKV_Text*>(TKV_SisLib_ResolveWord(static_cast<u32>(word)));
  }
  if (text == nullptr || text->hidden != 0 || text->sis_buffer == nullptr) return;
  setup_graphics(text, gobj);

  const float fsx = text->font_size[0];
  const float fsy = text->font_size[1];
  if (text->bg_color.a != 0) {
    GXSetTevAlphaIn(0, gx_ca_zero, gx_ca_zero, gx_ca_zero, gx_ca_a0);
    sgx::GXSetTevColor(gx_tevreg0, colour(text->bg_color));
    quad(text->pos_x, text->pos_y, fused(text->box_size_x, fsx, text->pos_x), fused(text->box_size_y, fsy, text->pos_y),
         text->pos_z, 0.0f, 0.0f, 1.0f, 1.0f);
  }
  GXSetTevAlphaIn(0, gx_ca_zero, gx_ca_texa, gx_ca_a0, gx_ca_zero);

  ClipBox clip{text->x4E != 0, 0, 0, 0, 0};
  if (clip.on) {
    clip.left = fused(text->x14[2], fsx, text->pos_x);
    clip.top = fused(text->x14[0], fsy, text->pos_y);
    clip.right = fused(text->box_size_x - text->x14[3], fsx, text->pos_x);
    clip.bottom = fused(text->box_size_y - text->x14[1], fsy, text->pos_y);
  }

  auto begin_page = [&] {
    if (text->alloc_data != nullptr) {
      text->x78[0] = text->x3C[0];
      text->x78[1] = text->x3C[1];
      text->alignment = text->default_alignment;
      text->fitting = text->default_fitting;
      text->kerning = text->default_kerning;
    }
  };
  begin_page();
  Saved saved = save(text);
  u16 glyph_delay = text->x90;
  u16 line_delay = text->x92;
  u32 skip = text->x98;
  bool kern_at_start = text->kerning != 0;
  text->current_height = 0.0f;
  bool measured = false;
  float line_w = 0.0f;
  float line_h = 0.0f;
  float fit = 1.0f;

  const u8* p = text->sis_buffer;
  auto reveal = [&](u32 delay, bool stop, const u8* next) {
    if (skip != 0) {
      --skip;
      return;
    }
    ++text->x98;
    if (stop) {
      text->x4B = 1;
    } else {
      text->x94 = delay;
    }
    text->x60 = const_cast<u8*>(next);
  };
  // A line started by a glyph or a half space: measured from here and
  // placed by the alignment in the box.
  auto start_line = [&] {
    TKV_SisLib_MeasureLine(p, text, &line_w, &line_h);
    float start = 0.0f;
    if (text->fitting != 0 && text->box_size_x < line_w) {
      fit = text->box_size_x / line_w;
    } else {
      fit = 1.0f;
      if (text->alignment == align_right) {
        start = text->box_size_x - line_w;
      } else if (text->alignment == align_centre) {
        start = (text->box_size_x - line_w) / 2.0f;
      }
    }
    text->current_width = start;
    measured = true;
  };
  bool spacing_acts = !kern_at_start || text->alloc_data == nullptr;

  for (bool done = false; !done && p != nullptr;) {
    if (p == text->x60) {
      if (text->x4B != 0) break;
      if (text->x94 != 0) {
        --text->x94;
        break;
      }
    }
    u8 b = *p;
    if (b >= 0x20) {
      u16 code = get16(p);
      if (!measured) start_line();
      float sx = text->x80[0];
      float sy = text->x80[1];
      const u8* widths = text->kerning != 0 ? glyph_widths(code, text) : nullptr;
      float left = fused(text->current_width, fsx, text->pos_x);
      if (widths != nullptr) left = -fused(fsx, static_cast<float>(widths[0] - 1) * sx, -left);
      float qw = fsx * sx * 32.0f * fit;
      float qh = fsy * sy * 32.0f;
      float top = fused(line_h - sy * 32.0f, fsy, text->pos_y) + text->current_height;
      draw_glyph(text, code, left, top, qw, qh, clip);
      text->current_width = fused((text->x78[0] + 32.0f) * sx, fit, text->current_width);
      if (widths != nullptr) {
        text->current_width = -fused(fit * sx, static_cast<float>(widths[0] + widths[1] - 2), -text->current_width);
      }
      p += 2;
      reveal(glyph_delay, false, p);
      continue;
    }
    const u8* cmd = p;
    switch (b) {
      case 0x1A:
        if (!measured) start_line();
        text->current_width = fused((text->x78[0] + 16.0f) * text->x80[0], fit, text->current_width);
        p += 1;
        reveal(glyph_delay, false, p);
        break;
      case 0x07: {
        float x = static_cast<float>(static_cast<std::int16_t>(get16(p + 1)));
        float y = static_cast<float>(static_cast<std::int16_t>(get16(p + 3)));
        TKV_SisLib_MeasureLine(p + 5, text, &line_w, &line_h);
        fit = text->fitting != 0 && text->box_size_x < line_w ? text->box_size_x / line_w : 1.0f;
        if (text->alignment == align_right) {
          text->current_width = x - fit * line_w;
        } else if (text->alignment == align_centre) {
          text->current_width = x - fit * line_w / 2.0f;
        } else {
          text->current_width = x;
        }
        text->current_height = y * fsy;
        measured = true;
        p += 5;
        break;
      }
      case 0x03: {
        float lh = measured ? line_h : text->x80[1] * 32.0f;
        text->current_height = fused(fused(text->x78[1], text->x80[1], lh), fsy, text->current_height);
        measured = false;
        p += 1;
        reveal(line_delay, false, p);
        break;
      }
      case 0x04:
        p += 1;
        reveal(0, true, p);
        break;
      case 0x05:
        p += 3;
        reveal(get16(cmd + 1), false, p);
        break;
      case 0x06:
        glyph_delay = get16(p + 1);
        line_delay = get16(p + 3);
        p += 5;
        break;
      case 0x01:
      case 0x02:
        if (b == 0x01) {
          text->x60 = nullptr;
          text->active_color = text->text_color;
          text->x78[0] = text->x3C[0];
          text->x78[1] = text->x3C[1];
          text->x80[0] = text->x34[0];
          text->x80[1] = text->x34[1];
          text->x90 = text->x44;
          text->x92 = text->x46;
          text->alignment = text->default_alignment;
          text->fitting = text->default_fitting;
          text->kerning = text->default_kerning;
          text->x94 = 0;
          text->x4B = 0;
          truncate_stack(text, 0);
        }
        text->x98 = 0;
        p += 1;
        text->sis_buffer = const_cast<u8*>(p);
        skip = 0;
        text->current_height = 0.0f;
        measured = false;
        begin_page();
        saved = save(text);
        glyph_delay = text->x90;
        line_delay = text->x92;
        kern_at_start = text->kerning != 0;
        spacing_acts = !kern_at_start || text->alloc_data == nullptr;
        break;
      case 0x08: p = TKV_SisLib_ResolveWord(get32(p + 1)); break;
      case 0x09:
        TKV_SisLib_PushState(text, p, kind_return);
        p = TKV_SisLib_ResolveWord(get32(p + 1));
        break;
      case 0x00: {
        u32 back = TKV_SisLib_PopState(text, kind_return);
        u8* at = back == 0 ? nullptr : TKV_SisLib_ResolveWord(back);
        if (at == nullptr) {
          done = true;
        } else {
          p = at + 5;
        }
        break;
      }
      case 0x0A:
        if (spacing_acts) {
          TKV_SisLib_PushState(text, p, kind_spacing);
          text->x78[0] = fixed_signed(p + 1);
          text->x78[1] = fixed_signed(p + 3);
        }
        p += 5;
        break;
      case 0x0B:
        if (spacing_acts) TKV_SisLib_PopState(text, kind_spacing);
        p += 1;
        break;
      case 0x0C:
        TKV_SisLib_PushState(text, p, kind_colour);
        text->active_color.r = p[1];
        text->active_color.g = p[2];
        text->active_color.b = p[3];
        p += 4;
        break;
      case 0x0D:
        TKV_SisLib_PopState(text, kind_colour);
        p += 1;
        break;
      case 0x0E:
        TKV_SisLib_PushState(text, p, kind_scale);
        text->x80[0] = fixed_unsigned(p + 1);
        text->x80[1] = fixed_unsigned(p + 3);
        p += 5;
        break;
      case 0x0F:
        TKV_SisLib_PopState(text, kind_scale);
        p += 1;
        break;
      case 0x10:
      case 0x12:
      case 0x14:
        TKV_SisLib_PushState(text, p, kind_alignment);
        text->alignment = b == 0x10 ? align_centre : b == 0x12 ? align_left : align_right;
        p += 1;
        break;
      case 0x11:
      case 0x13:
      case 0x15:
        TKV_SisLib_PopState(text, kind_alignment);
        p += 1;
        break;
      case 0x16:
      case 0x17:
        text->kerning = b == 0x16 ? 1 : 0;
        p += 1;
        break;
      case 0x18:
      case 0x19:
        text->fitting = b == 0x18 ? 1 : 0;
        p += 1;
        break;
      default: p += 1; break;
    }
  }
  sgx::TKV_StateInvalidate(-1);
  restore(text, saved);
}

// --- Canvases, banks and text objects ---

namespace {

namespace gen = quorl_types::gen;

const gen::TKV_WObjDesc canvas_eye{nullptr, {0.0f, 0.0f, 1.0f}, nullptr};
const gen::TKV_WObjDesc canvas_interest{nullptr, {0.0f, 0.0f, 0.0f}, nullptr};

TKV_CObjDesc canvas_camera_desc() {
  TKV_CObjDesc d{};
  d.ortho.projection_type = PROJ_ORTHO;
  d.ortho.viewport = {0, 640, 0, 480};
  d.ortho.scissor = {0, 640, 0, 480};
  d.ortho.eyepos = const_cast<gen::TKV_WObjDesc*>(&canvas_eye);
  d.ortho.interest = const_cast<gen::TKV_WObjDesc*>(&canvas_interest);
  d.ortho.nnear = 0.0f;
  d.ortho.ffar = 65535.0f;
  d.ortho.top = 0.0f;
  d.ortho.bottom = -480.0f;
  d.ortho.left = 0.0f;
  d.ortho.right = 640.0f;
  return d;
}

void set_ortho(TKV_CObj* cobj, float left, float right) {
  cobj->projection_type = PROJ_ORTHO;
  cobj->projection_param.ortho.top = 0.0f;
  cobj->projection_param.ortho.bottom = -480.0f;
  cobj->projection_param.ortho.left = left;
  cobj->projection_param.ortho.right = right;
}

[[noreturn]] void bank_index_panic(std::int32_t index) {
  quorl::panicf("index out of bounds: the len is {} but the index is {}", SisLib_BankCount, index);
}

void check_bank(std::int32_t index) {
  if (index < 0 || index >= SisLib_BankCount) bank_index_panic(index);
}

// The canvas game object's destructor: its canvas forgets it.
void canvas_gone(void* data) {
  for (SisCanvas* c = sis_state.canvas_list; c != nullptr; c = c->next) {
    if (c->gobj == data) c->gobj = nullptr;
  }
}

void text_render(GObj* gobj, std::int32_t pass) { TKV_SisLib_803A84BC(gobj, static_cast<std::uint64_t>(pass)); }

void wide_render(GObj* gobj, std::int32_t pass) {
  float a = std::bit_cast<float>(sislib::View_AspectBits());
  float width = a * 480.0f;
  float left = (640.0f - width) / 2.0f;
  auto* cobj = static_cast<TKV_CObj*>(gobj->tkv_obj);
  if (cobj != nullptr) set_ortho(cobj, left, left + width);
  sislib::TKV_GObj_803910D8(gobj, pass);
}

SisCanvas* nth_canvas(std::int32_t id, std::int32_t index) {
  std::int32_t seen = 0;
  for (SisCanvas* c = sis_state.canvas_list; c != nullptr; c = c->next) {
    if (c->canvas_id == id && seen++ == index) return c;
  }
  return nullptr;
}

bool listed(const TKV_Text* text) {
  for (TKV_Text* t = sis_state.text_list; t != nullptr; t = t->next) {
    if (t == text) return true;
  }
  return false;
}

// Element size by the library's command table (glyphs two bytes).
u32 element_size(u8 b) {
  if (b >= 0x20) return 2;
  switch (b) {
    case 0x05: return 3;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0E: return 5;
    case 0x0C: return 4;
    default: return 1;
  }
}

void copy_string(u8* dst, const u8* src) {
  while (*src != 0) {
    u32 n = element_size(*src);
    std::memcpy(dst, src, n);
    dst += n;
    src += n;
  }
  *dst = 0;
}

}  // namespace

std::uint32_t TKV_SisLib_803A611C(std::uint16_t id, const void* no_camera, std::uint16_t kind, std::uint8_t p_link,
                                  std::uint8_t p_priority, std::uint8_t gx_link, std::uint8_t gx_priority,
                                  std::uint32_t camera_priority) {
  u32 count = 0;
  SisCanvas** tail = &sis_state.canvas_list;
  for (; *tail != nullptr; tail = &(*tail)->next) {
    if ((*tail)->canvas_id == id) ++count;
  }
  auto* c = static_cast<SisCanvas*>(TKV_SisLib_MemAlloc(sizeof(SisCanvas)));
  *c = {nullptr, nullptr, kind, id, p_link, p_priority, gx_link, gx_priority};
  *tail = c;
  if (no_camera != nullptr) return count;
  GObj* gobj = sislib::GObj_Create(kind, p_link, p_priority);
  if (gobj == nullptr) return count;
  TKV_CObjDesc desc = canvas_camera_desc();
  TKV_CObj* cobj = sislib::TKV_CObjLoadDesc(&desc);
  if (cobj == nullptr) {
    sislib::TKV_GObjFree(gobj);
    return count;
  }
  set_ortho(cobj, 0.0f, 640.0f);
  sislib::TKV_GObjObject_80390A70(gobj, tkv_gobj_camera_kind(), cobj);
  sislib::GObj_SetupGXLinkMax(gobj, &TKV_GObj_803910D8, static_cast<u8>(camera_priority));
  gobj->gxlink_prios = gx_link < 64 ? std::uint64_t{1} << gx_link : 0;
  sislib::GObj_InitUserData(gobj, static_cast<u8>(kind), &canvas_gone, gobj);
  c->gobj = gobj;
  return count;
}

void TKV_SisLib_SetWideCanvas(std::uint16_t id, std::int32_t index) {
  SisCanvas* c = nth_canvas(id, index);
  if (c != nullptr && c->gobj != nullptr) c->gobj->render_cb = &wide_render;
}

std::uint8_t** TKV_SisLib_803A62A0(std::int32_t index, const char* file, const char* symbol) {
  TKV_Archive* archive = sislib::lbArchive_LoadArchive(file);
  if (archive == nullptr) {
    OSReport("Cannot open archive %s.\n", file);
    sislib_panic();
  }
  check_bank(index);
  sis_state.archives[index] = archive;
  auto* bank = static_cast<u8**>(TKV_ArchiveGetPublicAddress(archive, symbol));
  if (bank == nullptr) {
    OSReport("Cannot find symbol %s.\n", symbol);
    sislib_panic();
  }
  sis_state.banks[index] = bank;
  return bank;
}

void TKV_SisLib_FreeTextBank(std::int32_t index) {
  check_bank(index);
  TKV_SisLib_803A5DA0(index);
  if (sis_state.archives[index] != nullptr) {
    sislib::lbArchive_80016EFC(static_cast<TKV_Archive*>(sis_state.archives[index]));
    sis_state.archives[index] = nullptr;
    sis_state.banks[index] = nullptr;
  }
}

void TKV_SisLib_803A5FBC() {
  TKV_SisLib_803A5E70();
  for (int i = 0; i < SisLib_BankCount; ++i) {
    if (sis_state.archives[i] != nullptr) {
      sislib::lbArchive_80016EFC(static_cast<TKV_Archive*>(sis_state.archives[i]));
    }
    sis_state.archives[i] = nullptr;
    sis_state.banks[i] = nullptr;
  }
  sislib::TKV_Free(sis_state.heap);
  sis_state.heap = nullptr;
  sis_state.free_list = nullptr;
  sis_state.used_list = nullptr;
}

TKV_Text* TKV_SisLib_803A5ACC(std::int32_t id, std::int32_t index, float x, float y, float z, float w, float h) {
  GObj* gobj = nullptr;
  SisCanvas* canvas = nullptr;
  if (index >= 0) {
    canvas = nth_canvas(id, index);
    if (canvas != nullptr) {
      gobj = sislib::GObj_Create(canvas->kind, canvas->p_link, canvas->p_priority);
      if (gobj != nullptr) sislib::GObj_SetupGXLink(gobj, &text_render, canvas->gx_link, canvas->gx_priority);
    }
  }
  auto* t = static_cast<TKV_Text*>(TKV_SisLib_MemAlloc(sizeof(TKV_Text)));
  std::memset(t, 0, sizeof *t);
  t->pos_x = x;
  t->pos_y = y;
  t->pos_z = z;
  t->box_size_x = w;
  t->box_size_y = h;
  t->font_size[0] = t->font_size[1] = 1.0f;
  t->text_color = {255, 255, 255, 255};
  t->x34[0] = t->x34[1] = 1.0f;
  t->font_idx = static_cast<u8>(id);
  t->entity = gobj;
  TKV_Text** tail = &sis_state.text_list;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = t;
  if (gobj != nullptr) {
    auto remove = reinterpret_cast<GObj_UserDataRemoveFunc>(&TKV_SisLib_803A5A2C);
    sislib::GObj_InitUserData(gobj, static_cast<u8>(canvas->kind), remove, t);
  }
  return t;
}

TKV_Text* TKV_SisLib_803A6754(std::int32_t id, std::int32_t index) {
  TKV_Text* t = TKV_SisLib_803A5ACC(id, index, 0.0f, 0.0f, 0.0f, 640.0f, 480.0f);
  auto* buf = static_cast<SisBuffer*>(TKV_SisLib_MemAlloc(sizeof(SisBuffer)));
  auto* data = static_cast<u8*>(TKV_SisLib_MemAlloc(128));
  *buf = {data, data, 128, 0};
  data[0] = 0;
  t->alloc_data = buf;
  TKV_SisLib_803A6368(t, 0);
  t->sis_buffer = buf->data;
  return t;
}

void TKV_SisLib_803A6368(TKV_Text* text, std::int32_t n) {
  if (text->font_idx >= SisLib_BankCount) bank_index_panic(text->font_idx);
  if (std::uint8_t** bank = sis_state.banks[text->font_idx]; bank != nullptr) text->sis_buffer = bank[n];
  text->x60 = nullptr;
  text->current_width = 0.0f;
  text->current_height = 0.0f;
  text->active_color = text->text_color;
  text->x78[0] = text->x3C[0];
  text->x78[1] = text->x3C[1];
  text->x80[0] = text->x34[0];
  text->x80[1] = text->x34[1];
  text->x90 = text->x44;
  text->x92 = text->x46;
  text->fitting = text->default_fitting;
  text->kerning = text->default_kerning;
  text->alignment = text->default_alignment;
  text->state_stack_used = 0;
  text->x94 = 0;
  text->x98 = 0;
  text->x4B = 0;
  if (text->state_stack != nullptr) TKV_SisLib_MemFree(text->state_stack);
  text->state_stack = static_cast<u8*>(TKV_SisLib_MemAlloc(16));
  std::memset(text->state_stack, 0, 16);
  text->state_stack_capacity = 16;
}

void TKV_SisLib_803A6530(std::int32_t row, std::int32_t target, std::int32_t source) {
  check_bank(row);
  u8** bank = sis_state.banks[row];
  copy_string(bank[target], bank[source]);
}

void TKV_SisLib_803A660C(std::int32_t row, std::int32_t target, std::int32_t source) {
  check_bank(row);
  u8** bank = sis_state.banks[row];
  u8* end = bank[target];
  while (*end != 0) end += element_size(*end);
  copy_string(end, bank[source]);
}

void TKV_SisLib_803A5A2C(TKV_Text* text) {
  TKV_Text** link = &sis_state.text_list;
  while (*link != nullptr && *link != text) link = &(*link)->next;
  if (*link != nullptr) *link = text->next;
  if (text->alloc_data != nullptr) {
    TKV_SisLib_MemFree(text->alloc_data->data);
    TKV_SisLib_MemFree(text->alloc_data);
  }
  if (text->state_stack != nullptr) TKV_SisLib_MemFree(text->state_stack);
  TKV_SisLib_MemFree(text);
}

void TKV_SisLib_803A5CC4(TKV_Text* text) {
  if (!listed(text)) return;
  if (text->entity != nullptr) {
    sislib::TKV_GObjFree(text->entity);
  } else {
    TKV_SisLib_803A5A2C(text);
  }
}

void TKV_SisLib_803A5D30() {
  while (sis_state.text_list != nullptr) {
    TKV_Text* t = sis_state.text_list;
    TKV_SisLib_803A5CC4(t);
    // A game object whose freeing is put off keeps its text: drop it here.
    if (sis_state.text_list == t) TKV_SisLib_803A5A2C(t);
  }
}

void TKV_SisLib_803A5DA0(std::int32_t id) {
  for (TKV_Text* t = sis_state.text_list; t != nullptr;) {
    TKV_Text* next = t->next;
    if (t->font_idx == id) {
      TKV_SisLib_803A5CC4(t);
      if (listed(t)) TKV_SisLib_803A5A2C(t);
    }
    t = next;
  }
  SisCanvas** link = &sis_state.canvas_list;
  while (*link != nullptr) {
    SisCanvas* c = *link;
    if (c->canvas_id != id) {
      link = &c->next;
      continue;
    }
    if (c->gobj != nullptr) sislib::TKV_GObjFree(c->gobj);
    *link = c->next;
    TKV_SisLib_MemFree(c);
  }
}

void TKV_SisLib_803A5E70() {
  TKV_SisLib_803A5D30();
  for (SisCanvas* c = sis_state.canvas_list; c != nullptr;) {
    SisCanvas* next = c->next;
    if (c->gobj != nullptr) sislib::TKV_GObjFree(c->gobj);
    TKV_SisLib_MemFree(c);
    c = next;
  }
  sis_state.canvas_list = nullptr;
  SisLibState& s = sis_state;
  auto* first = reinterpret_cast<SisBlock*>(s.heap);
  first->next = nullptr;
  first->data = s.heap + header_size;
  first->size = s.heap_size - header_size;
  s.free_list = first;
  s.used_list = nullptr;
}
