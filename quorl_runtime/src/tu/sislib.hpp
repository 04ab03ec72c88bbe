#pragma once
// The text library: its own small heap, the text objects and their command
// strings (one-byte commands with big-endian operands, two-byte glyph codes),
// and the line editing that menus and the match interface use to build a
// text's string at run time.
#include <cstdint>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_runtime/src/tu/cobj.hpp"
#include "quorl_runtime/src/tu/gobjgxlink.hpp"
#include "quorl_runtime/src/tu/gobjobject.hpp"
#include "quorl_runtime/src/tu/gobjplink.hpp"
#include "quorl_runtime/src/tu/gobjrun.hpp"
#include "quorl_runtime/src/tu/gobjuserdata.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"
#include "quorl_runtime/src/tu/memory.hpp"
#include "quorl_runtime/src/tu/mtxvec.hpp"

struct GObj;

// Header in front of every block of the text heap.
struct SisBlock {
  SisBlock* next;
  std::uint8_t* data;
  std::uint32_t size;
  std::uint32_t pad;
};

// A text's own growable command buffer.
struct SisBuffer {
  std::uint8_t* end;
  std::uint8_t* data;
  std::uint32_t size;
  std::uint32_t count;
};

struct SisColor {
  std::uint8_t r, g, b, a;
};

struct TKV_Text {
  float pos_x, pos_y, pos_z;
  float box_size_x, box_size_y;
  float x14[4];
  float font_size[2];
  SisColor bg_color;
  SisColor text_color;
  float x34[2];
  float x3C[2];
  std::uint16_t x44, x46;
  std::uint8_t default_fitting, default_kerning, default_alignment, x4B, x4C, hidden, x4E;
  std::uint8_t font_idx;
  TKV_Text* next;
  GObj* entity;
  void (*render_callback)(GObj*);
  std::uint8_t* sis_buffer;
  std::uint8_t* x60;
  SisBuffer* alloc_data;
  std::uint8_t* state_stack;
  std::uint16_t state_stack_used, state_stack_capacity;
  float current_width, current_height;
  float x78[2];
  float x80[2];
  float x88;
  SisColor active_color;
  std::uint16_t x90, x92;
  std::uint32_t x94, x98;
  std::uint8_t fitting, kerning, alignment, x9F;
};

struct SisCanvas {
  SisCanvas* next;
  GObj* gobj;
  std::uint16_t kind;
  std::uint16_t canvas_id;
  std::uint8_t p_link, p_priority, gx_link, gx_priority;
};

inline constexpr int SisLib_BankCount = 5;

// The library's state in game memory.
struct SisLibState {
  std::uint8_t* heap;
  std::uint32_t heap_size;
  SisBlock* free_list;
  SisBlock* used_list;
  TKV_Text* text_list;
  SisCanvas* canvas_list;
  void* archives[SisLib_BankCount];
  std::uint8_t** banks[SisLib_BankCount];
  // The common font (codes 0x2000 to 0x211F): its glyph images and its
  // width table, set by whoever loads it.
  const std::uint8_t* common_images;
  const std::uint8_t* common_widths;
};

// Positions named in 32-bit words as 0xF0000000 + k: the native positions
// do not fit in 32 bits.
inline constexpr std::uint32_t SisLib_PointerMax = 256;
struct SisPointerTable {
  std::uint32_t count;
  std::uint8_t* entries[SisLib_PointerMax];
};
extern SisPointerTable sis_pointers;

// Glyphs of the common font, and the font's glyph image size.
inline constexpr std::uint32_t SisLib_CommonGlyphs = 288;
inline constexpr std::uint32_t SisLib_GlyphBytes = 512;

extern SisLibState sis_state;

// Largest encoded text: 127 input bytes give at most 638 bytes.
inline constexpr std::uint32_t SisLib_EncodedMax = 898;
inline constexpr std::uint32_t SisLib_InputMax = 128;

// --- Text heap ---
void TKV_SisLib_803A6048(std::uint32_t size);
void* TKV_SisLib_Alloc(std::int32_t size);
void TKV_SisLib_Free(void* data);
inline void* TKV_SisLib_MemAlloc(std::int32_t size) { return TKV_SisLib_Alloc(size); }
inline void TKV_SisLib_MemFree(void* data) { TKV_SisLib_Free(data); }

// --- Command strings and line editing ---
std::uint32_t TKV_SisLib_EncodeString(std::uint8_t* out, const std::uint8_t* in);
// The glyph code of a Shift-JIS code, or 0 when the table has none.
std::uint16_t TKV_SisLib_GlyphOf(std::uint16_t sjis);
std::uint32_t TKV_SisLib_803A6B98(TKV_Text* text, float x, float y, const char* str, std::uint32_t length);
std::int32_t TKV_SisLib_803A70A0(TKV_Text* text, std::int32_t n, const char* str, std::uint32_t length);
void TKV_SisLib_ClearLine(TKV_Text* text, std::int32_t n);
void TKV_SisLib_803A746C(TKV_Text* text, std::int32_t n, float x, float y);
void TKV_SisLib_803A74F0(TKV_Text* text, std::int32_t n, const SisColor* color);
void TKV_SisLib_803A7548(TKV_Text* text, std::int32_t n, float x, float y);

// --- Drawing ---
// Codes of 0x4000 and above take their images and widths from entries 0 and
// 1 of the text bank `font_idx`.
void TKV_SisLib_803A84BC(GObj* gobj, std::uint64_t word);
void TKV_SisLib_MeasureLine(const std::uint8_t* pos, TKV_Text* text, float* width, float* height);
void TKV_SisLib_PushState(TKV_Text* text, const std::uint8_t* pos, std::uint8_t tag);
std::uint32_t TKV_SisLib_PopState(TKV_Text* text, std::uint8_t tag);
// A 32-bit position word for a native position, and back (null: none).
std::uint32_t TKV_SisLib_PositionWord(const std::uint8_t* pos);
std::uint8_t* TKV_SisLib_ResolveWord(std::uint32_t word);

// --- Canvases, banks and text objects ---
std::uint32_t TKV_SisLib_803A611C(std::uint16_t id, const void* no_camera, std::uint16_t kind, std::uint8_t p_link,
                                  std::uint8_t p_priority, std::uint8_t gx_link, std::uint8_t gx_priority,
                                  std::uint32_t camera_priority);
void TKV_SisLib_SetWideCanvas(std::uint16_t id, std::int32_t index);
std::uint8_t** TKV_SisLib_803A62A0(std::int32_t index, const char* file, const char* symbol);
void TKV_SisLib_FreeTextBank(std::int32_t index);
void TKV_SisLib_803A5FBC();
TKV_Text* TKV_SisLib_803A5ACC(std::int32_t id, std::int32_t index, float x, float y, float z, float w, float h);
TKV_Text* TKV_SisLib_803A6754(std::int32_t id, std::int32_t index);
void TKV_SisLib_803A6368(TKV_Text* text, std::int32_t n);
void TKV_SisLib_803A6530(std::int32_t row, std::int32_t target, std::int32_t source);
void TKV_SisLib_803A660C(std::int32_t row, std::int32_t target, std::int32_t source);
void TKV_SisLib_803A5CC4(TKV_Text* text);
void TKV_SisLib_803A5A2C(TKV_Text* text);
void TKV_SisLib_803A5D30();
void TKV_SisLib_803A5DA0(std::int32_t id);
void TKV_SisLib_803A5E70();

namespace sislib {
QUORL_IMPORT(TKV_MemAlloc);
QUORL_IMPORT(TKV_Free);
QUORL_IMPORT(TKV_CObjGetCurrent);
QUORL_IMPORT(TKV_CObjGetViewingMtxPtr);
QUORL_IMPORT(MTXOrtho);
QUORL_IMPORT(GObj_Create);
QUORL_IMPORT(TKV_GObjFree);
QUORL_IMPORT(GObj_SetupGXLink);
QUORL_IMPORT(GObj_SetupGXLinkMax);
QUORL_IMPORT(GObj_InitUserData);
QUORL_IMPORT(TKV_GObjObject_80390A70);
QUORL_IMPORT(TKV_GObj_803910D8);
QUORL_IMPORT(TKV_CObjLoadDesc);
QUORL_IMPORT(lbArchive_LoadArchive);
QUORL_IMPORT(lbArchive_80016EFC);
// The display aspect as the bits of a float (the engine's display state).
QUORL_IMPORT_SLOT(View_AspectBits, std::uint32_t(), ::quorl::link::Missing{});
}  // namespace sislib
