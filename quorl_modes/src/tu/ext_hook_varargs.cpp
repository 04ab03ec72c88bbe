#include "quorl_modes/src/tu/ext_hook_varargs.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_link_abi/src/oracle.hpp"
#include "quorl_runtime/src/cformat.hpp"

namespace ext_hook {

void ArgList::push(std::uint64_t word) {
  if (size_ == capacity_) {
    std::uint64_t grown = capacity_ == 0 ? 4 : capacity_ * 2;
    auto words = std::make_unique<std::uint64_t[]>(grown);
    if (size_ != 0) std::memcpy(words.get(), words_.get(), size_ * sizeof(std::uint64_t));
    words_ = std::move(words);
    capacity_ = grown;
  }
  words_[size_++] = word;
}

void ArgList::append(std::span<const std::uint64_t> words) {
  for (std::uint64_t w : words) push(w);
}

const std::uint64_t* ArgList::data() const {
  static constexpr std::uint64_t dummy = 0;
  return words_ ? words_.get() : &dummy;
}

}  // namespace ext_hook

namespace ext_hook::varargs {
namespace {

std::span<const std::uint64_t> span_of(WordList list) { return {list.words, static_cast<std::size_t>(list.count)}; }

}  // namespace

template <class... A>
std::uint64_t forward_listed(std::string_view name, WordList list, A... fixed) {
  ArgList words;
  (words.push(quorl_link_abi::to_word(fixed)), ...);
  words.append(span_of(list));
  return quorl_link_abi::call_by_name(quorl_link_abi::CallSite::one_slot, name, words.data(), words.size());
}

namespace {

const std::uintptr_t* as_addresses(const ArgList& list) { return list.data(); }

}  // namespace

void lbArchive_LoadSections(TKV_Archive* archive, void* first, WordList list) {
  if (auto f = lbArchive_LoadSections_override.fn) return f(archive, first, list);
  forward_listed("lbArchive_LoadSections", list, archive, first);
}

std::uint64_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, WordList list) {
  if (auto f = lb_80011E24_override.fn) return f(root, out, list);
  return forward_listed("lb_80011E24", list, root, out);
}

std::uint64_t TKV_SisLib_803A6B98(void* text, float x, float y, const char* format, WordList list) {
  if (auto f = TKV_SisLib_803A6B98_override.fn) return f(text, x, y, format, list);
  return forward_listed("TKV_SisLib_803A6B98", list, text, x, y, format);
}

void OSReport(const char* format, WordList list) {
  if (auto f = OSReport_override.fn) return f(format, list);
  forward_listed("OSReport", list, format);
}

ArgList symbol_pairs(void* first, WordList list) {
  ArgList pairs;
  pairs.push(quorl_link_abi::to_word(first));
  pairs.append(span_of(list));
  if (pairs.back() != 0) pairs.push(0);
  return pairs;
}

TKV_Archive* lbArchive_LoadSymbols(const char* file, void* first, WordList list) {
  const quorl_link_abi::OracleArg cells[2] = {quorl_link_abi::oracle_arg(static_cast<const void*>(file)),
                                              quorl_link_abi::oracle_arg(first)};
  quorl_link_abi::OracleAnswer a =
      quorl_link_abi::OracleCall("lbArchive_LoadSymbols", cells, {}, quorl_link_abi::oracle_result<TKV_Archive*>());
  if (a.handled) return quorl_link_abi::from_word<TKV_Archive*>(a.value);
  ArgList pairs = symbol_pairs(first, list);
  return native::lbArchive_LoadSymbols(file, as_addresses(pairs), static_cast<std::int32_t>(pairs.size()));
}

void lbArchive_LoadSectionsOffered(TKV_Archive* archive, void* first, WordList list) {
  if (offer<void>("lbArchive_LoadSections", archive, first)) return;
  ArgList pairs = symbol_pairs(first, list);
  native::lbArchive_LoadSections(archive, as_addresses(pairs), static_cast<std::int32_t>(pairs.size()));
}

}  // namespace ext_hook::varargs

namespace item_switch {

std::uint64_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, ext_hook::WordList list) {
  if (auto f = lb_80011E24_override.fn) return f(root, out, list);
  return ext_hook::varargs::forward_listed("lb_80011E24", list, root, out);
}

std::uint32_t OSReport(const char* format, ext_hook::WordList list) {
  if (auto f = OSReport_override.fn) return f(format, list);
  return static_cast<std::uint32_t>(ext_hook::varargs::forward_listed("OSReport", list, format));
}

}  // namespace item_switch

namespace gmresult {
namespace {

using ext_hook::CellTag;
using ext_hook::TypedCell;

std::uint64_t call_hook(ext_hook::UnitHook hook, std::string_view name, const std::vector<TypedCell>& cells) {
  return hook(name.data(), name.size(), cells.data(), cells.size());
}

}  // namespace

TKV_Archive* lbArchive_80016DBC(const char* file, void* first, const TypedCell* cells, std::uint64_t count) {
  if (ext_hook::UnitHook hook = ext_hook::gmresult_hook.get()) {
    std::vector<TypedCell> all{ext_hook::typed_cell(file), ext_hook::typed_cell(first)};
    all.insert(all.end(), cells, cells + count);
    return quorl_link_abi::from_word<TKV_Archive*>(call_hook(hook, "lbArchive_80016DBC", all));
  }
  ext_hook::ArgList words;
  words.push(quorl_link_abi::to_word(first));
  for (std::uint64_t i = 0; i < count; ++i) {
    bool address = cells[i].tag == static_cast<std::uint32_t>(CellTag::pointer) ||
                   cells[i].tag == static_cast<std::uint32_t>(CellTag::text);
    words.push(address ? cells[i].value : 0);
  }
  return ext_hook::varargs::native::lbArchive_LoadSymbolsHooked(file, words.data(),
                                                                static_cast<std::int32_t>(words.size()));
}

std::uint64_t lb_80011E24(TKV_JObj* root, TKV_JObj** out, const std::uint32_t* indices, std::uint64_t count) {
  if (ext_hook::UnitHook hook = ext_hook::gmresult_hook.get()) {
    std::vector<TypedCell> all{ext_hook::typed_cell(root), ext_hook::typed_cell(ext_hook::Out<TKV_JObj*>{out})};
    for (std::uint64_t i = 0; i < count; ++i) all.push_back(ext_hook::typed_cell(indices[i]));
    return call_hook(hook, "lb_80011E24", all);
  }
  std::int32_t found = ext_hook::varargs::native::lb_80011E24(root, out, reinterpret_cast<const std::int32_t*>(indices),
                                                              static_cast<std::int32_t>(count));
  return quorl_link_abi::to_word(found);
}

std::int32_t TKV_SisLib_803A6B98(void* text, float x, float y, const char* format, const TypedCell* cells,
                                 std::uint64_t count) {
  if (ext_hook::UnitHook hook = ext_hook::gmresult_hook.get()) {
    std::vector<TypedCell> all{ext_hook::typed_cell(text), ext_hook::typed_cell(x), ext_hook::typed_cell(y),
                               ext_hook::typed_cell(format)};
    all.insert(all.end(), cells, cells + count);
    return static_cast<std::int32_t>(call_hook(hook, "TKV_SisLib_803A6B98", all));
  }
  namespace cformat = quorl_runtime::cformat;
  std::vector<cformat::Arg> args;
  for (std::uint64_t i = 0; i < count; ++i) {
    const TypedCell& c = cells[i];
    switch (static_cast<CellTag>(c.tag)) {
      case CellTag::integer:
      case CellTag::pointer: args.push_back({cformat::kind_s32, static_cast<std::uint32_t>(c.value)}); break;
      case CellTag::f32:
        args.push_back(
            {cformat::kind_f64, std::bit_cast<std::uint64_t>(static_cast<double>(std::bit_cast<float>(c.f32_bits)))});
        break;
      case CellTag::f64: args.push_back({cformat::kind_f64, c.value}); break;
      case CellTag::text: args.push_back({cformat::kind_text, c.value}); break;
      default: args.push_back({cformat::kind_u32, 0}); break;
    }
  }
  if (format == nullptr) return ext_hook::varargs::native::TKV_SisLib_803A6B98(text, x, y, nullptr, 0);
  std::string out = cformat::format(format, args);
  return ext_hook::varargs::native::TKV_SisLib_803A6B98(text, x, y, out.c_str(), out.size());
}

}  // namespace gmresult
