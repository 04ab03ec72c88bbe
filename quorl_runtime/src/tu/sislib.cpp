#include "quorl_runtime/src/tu/sislib.hpp"

#include <cmath>
#include <cstring>

#include "quorl_core/src/fmath.hpp"
#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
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
