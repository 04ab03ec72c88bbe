#pragma once
// The mode layer's calls with a variable argument list: the list arrives as
// 8-byte words (or, in the result-screen unit, as typed cells) and goes on
// by name, to the oracle, to the unit hook or to the native function.
#include <cstdint>
#include <memory>
#include <span>

#include "quorl_link_abi/src/game_link.hpp"
#include "quorl_modes/src/tu/ext_hook.hpp"
#include "quorl_runtime/src/tu/jobj.hpp"
#include "quorl_runtime/src/tu/lb_00F9.hpp"
#include "quorl_runtime/src/tu/lbarchive.hpp"

namespace ext_hook {

// The caller's variable words.
struct WordList {
  const std::uint64_t* words;
  std::uint64_t count;
};

// A call's built argument list: nothing is allocated until the first word,
// which makes room for four; released with the list.
class ArgList {
 public:
  void push(std::uint64_t word);
  void append(std::span<const std::uint64_t> words);
  std::uint64_t size() const { return size_; }
  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t back() const { return words_[size_ - 1]; }
  // Never null, also for an empty list.
  const std::uint64_t* data() const;

 private:
  std::unique_ptr<std::uint64_t[]> words_;
  std::uint64_t size_ = 0;
  std::uint64_t capacity_ = 0;
};

}  // namespace ext_hook

namespace ext_hook::varargs {

// Own override slot (fixed arguments and a copy of the word list), else the
// fallback resolver with the fixed arguments' words then the caller's, else
// the stop naming the function.
void lbArchive_LoadSections(TKV_Archive* archive, void* first, WordList list);
QUORL_OVERRIDE_SLOT(lbArchive_LoadSections);
std::uint64_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, WordList list);
QUORL_OVERRIDE_SLOT(lb_80011E24);
std::uint64_t TKV_SisLib_803A6B98(void* text, float x, float y, const char* format, WordList list);
QUORL_OVERRIDE_SLOT(TKV_SisLib_803A6B98);
void OSReport(const char* format, WordList list);
QUORL_OVERRIDE_SLOT(OSReport);

// The fixed arguments' words, then the caller's, to the fallback resolver.
template <class... A>
std::uint64_t forward_listed(std::string_view name, WordList list, A... fixed);

// The symbol pair list: the first output pointer, the caller's words, and a
// null word unless the last word is one already.
ArgList symbol_pairs(void* first, WordList list);

namespace native {
QUORL_IMPORT_SLOT(lbArchive_LoadSymbols, TKV_Archive*(const char*, const std::uintptr_t*, std::int32_t), nullptr,
                  &::lbArchive_LoadSymbols);
QUORL_IMPORT_SLOT(lbArchive_LoadSections, void(TKV_Archive*, const std::uintptr_t*, std::int32_t), nullptr,
                  &::lbArchive_LoadSections);
QUORL_IMPORT_SLOT(lbArchive_LoadSymbolsHooked, TKV_Archive*(const char*, const std::uintptr_t*, std::int32_t), nullptr,
                  &::lbArchive_80016DBC);
QUORL_IMPORT_SLOT(lb_80011E24, std::int32_t(TKV_JObj*, TKV_JObj**, const std::int32_t*, std::int32_t), nullptr,
                  &::lb_80011E24);
// (text object, x, y, formatted text, its length): the text object's printing.
QUORL_IMPORT_SLOT(TKV_SisLib_803A6B98, std::int32_t(void*, float, float, const char*, std::uint64_t),
                  ::quorl::link::Missing{});
inline const ::quorl::link::Unbuilt TKV_SisLib_803A6B98_unbuilt_{TKV_SisLib_803A6B98, __FILE__};
}  // namespace native

// Offered to the oracle first (the variable words are not offered), else
// the native loader with the symbol pair list.
TKV_Archive* lbArchive_LoadSymbols(const char* file, void* first, WordList list);
void lbArchive_LoadSectionsOffered(TKV_Archive* archive, void* first, WordList list);

}  // namespace ext_hook::varargs

// The item-switch menu's copies.
namespace item_switch {
std::uint64_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, ext_hook::WordList list);
QUORL_OVERRIDE_SLOT(lb_80011E24);
std::uint32_t OSReport(const char* format, ext_hook::WordList list);
QUORL_OVERRIDE_SLOT(OSReport);
}  // namespace item_switch

namespace gmresult {

// The result-screen unit's forms: its unit hook with typed cells, else the
// native function.
TKV_Archive* lbArchive_80016DBC(const char* file, void* first, const ext_hook::TypedCell* cells, std::uint64_t count);
std::uint64_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, const std::uint32_t* indices, std::uint64_t count);
std::int32_t TKV_SisLib_803A6B98(void* text, float x, float y, const char* format, const ext_hook::TypedCell* cells,
                                 std::uint64_t count);

}  // namespace gmresult
