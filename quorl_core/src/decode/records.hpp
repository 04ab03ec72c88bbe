#pragma once
// Typed getters over the decoder: records, references, arrays, terminated
// lists and pointer lists. A record type T takes part by specialising
// `Record<T>` (the record generator does that for every layout):
//   static constexpr std::string_view name;         // "quorl_types::gen::T"
//   static constexpr std::uint32_t console_size;
//   static void decode(Decoder&, std::uint32_t address, T& out);
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"

namespace quorl::tcdecode {

template <class T>
struct Record;

template <class T>
concept DecodedRecord = requires {
  Record<T>::console_size;
};

// Fill protocol: name the record in issues, decode into a local, copy once.
template <DecodedRecord T>
void fill_record(Decoder& d, std::uint32_t address, void* dest) {
  d.set_current(Record<T>::name, address);
  T local;
  std::memset(static_cast<void*>(&local), 0, sizeof(T));  // unions too: all of it, not the first member
  Record<T>::decode(d, address, local);
  std::memcpy(dest, &local, sizeof(T));
}

template <class N>
constexpr std::string_view number_name() {
  if constexpr (std::is_same_v<N, float>)
    return "f32";
  else if constexpr (std::is_same_v<N, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<N, std::int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<N, std::uint32_t>)
    return "u32";
  else {
    static_assert(std::is_same_v<N, std::int32_t>, "no number cell of this type");
    return "i32";
  }
}

template <DecodedRecord T>
const Product& product_of() {
  static const Product p{Record<T>::name, identity_of("record", Record<T>::name), sizeof(T), alignof(T),
                         &fill_record<T>, &drop_one<sizeof(T), alignof(T)>};
  return p;
}

// The one native T at `address`; zero until the pending fills have run.
template <DecodedRecord T>
T* cached_record(Decoder& d, std::uint32_t address) {
  return static_cast<T*>(d.cached(product_of<T>(), address));
}

// The public per-type getter: exactly the record cache's answer.
template <DecodedRecord T>
T* record_at(Decoder& d, std::uint32_t address) {
  return cached_record<T>(d, address);
}

// Pointer-field rule.
template <DecodedRecord T>
T* record_ref_at(Decoder& d, std::uint32_t field) {
  PtrRead p = d.read_ptr(field);
  return p.valid ? cached_record<T>(d, p.word) : nullptr;
}

// A command script pointer: in place when the decoder has a base (the
// script is a run of words read as they stand), else its first word as a
// record.
template <DecodedRecord T>
T* script_ref_at(Decoder& d, std::uint32_t field) {
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  if (d.in_place_base()) return reinterpret_cast<T*>(d.in_place_base() + p.word);
  return cached_record<T>(d, p.word);
}

// Pointer cell: one native pointer, filled from the pointer word at its own
// address (console pointers to pointers).
template <DecodedRecord T>
void fill_cell(Decoder& d, std::uint32_t address, void* dest) {
  static const std::string name = "*mut " + std::string(Record<T>::name);
  d.set_current(name, address);
  T* target = record_ref_at<T>(d, address);
  std::memcpy(dest, &target, sizeof(T*));
}

template <DecodedRecord T>
T** cached_pointer_cell(Decoder& d, std::uint32_t address) {
  static const std::string name = "*mut " + std::string(Record<T>::name);
  static const Product p{name,          identity_of("cell", Record<T>::name), sizeof(T*), alignof(T*),
                         &fill_cell<T>, &drop_one<sizeof(T*), alignof(T*)>};
  return static_cast<T**>(d.cached(p, address));
}

// One native number per address and number type ("f32", "u16", "u32",
// "i16", "i32"), for console fields that point at a single number.
template <class N>
void fill_number(Decoder& d, std::uint32_t address, void* dest);

template <class N>
N* cached_number(Decoder& d, std::uint32_t address) {
  static const std::string_view name = number_name<N>();
  static const Product p{
      name, identity_of("number", name), sizeof(N), alignof(N), &fill_number<N>, &drop_one<sizeof(N), alignof(N)>};
  return static_cast<N*>(d.cached(p, address));
}

// A pointer field to one number.
template <class N>
N* number_ref_at(Decoder& d, std::uint32_t field) {
  PtrRead p = d.read_ptr(field);
  return p.valid ? cached_number<N>(d, p.word) : nullptr;
}

// --- Array elements ------------------------------------------------------

// Element<E>: console stride, type text and one element's decoder.
template <class E>
struct Element;

template <DecodedRecord T>
struct Element<T> {
  static constexpr std::uint32_t stride = Record<T>::console_size;
  static std::string_view name() { return Record<T>::name; }
  static void decode(Decoder& d, std::uint32_t a, T& out) { Record<T>::decode(d, a, out); }
};

#define QUORL_TCDECODE_SCALAR(TYPE, TEXT, READ)                                           \
  template <>                                                                             \
  struct Element<TYPE> {                                                                  \
    static constexpr std::uint32_t stride = sizeof(TYPE);                                 \
    static std::string_view name() { return TEXT; }                                       \
    static void decode(Decoder& d, std::uint32_t a, TYPE& out) { out = TYPE(d.READ(a)); } \
  };
QUORL_TCDECODE_SCALAR(std::uint8_t, "u8", read_u8)
QUORL_TCDECODE_SCALAR(std::int8_t, "i8", read_u8)
QUORL_TCDECODE_SCALAR(std::uint16_t, "u16", read_u16)
QUORL_TCDECODE_SCALAR(std::int16_t, "i16", read_u16)
QUORL_TCDECODE_SCALAR(std::uint32_t, "u32", read_u32)
QUORL_TCDECODE_SCALAR(std::int32_t, "i32", read_u32)
QUORL_TCDECODE_SCALAR(float, "f32", read_f32)
#undef QUORL_TCDECODE_SCALAR

template <class N>
void fill_number(Decoder& d, std::uint32_t address, void* dest) {
  d.set_current(number_name<N>(), address);
  N v{};
  Element<N>::decode(d, address, v);
  std::memcpy(dest, &v, sizeof(N));
}

// Rows of floats ("[f32; 4]", "[f32; 5]") and byte pairs ("[u8; 2]").
template <class S, std::size_t N>
struct Element<std::array<S, N>> {
  static constexpr std::uint32_t stride = Element<S>::stride * N;
  static std::string_view name() {
    static const std::string s = "[" + std::string(Element<S>::name()) + "; " + std::to_string(N) + "]";
    return s;
  }
  static void decode(Decoder& d, std::uint32_t a, std::array<S, N>& out) {
    for (std::size_t i = 0; i < N; ++i) Element<S>::decode(d, a + std::uint32_t(i) * Element<S>::stride, out[i]);
  }
};

// References to records, by the pointer-field rule.
template <DecodedRecord T>
struct Element<T*> {
  static constexpr std::uint32_t stride = 4;
  static std::string_view name() {
    static const std::string s = "*mut " + std::string(Record<T>::name);
    return s;
  }
  static void decode(Decoder& d, std::uint32_t a, T*& out) { out = record_ref_at<T>(d, a); }
};

// References to text, by the byte-pointer rule.
template <>
struct Element<std::uint8_t*> {
  static constexpr std::uint32_t stride = 4;
  static std::string_view name() { return "*mut u8"; }
  static void decode(Decoder& d, std::uint32_t a, std::uint8_t*& out) { out = byte_ref_at(d, a); }
};

// Element types whose long runs (1024 and more) share one mirror of the
// image per alignment class: overlapping tables are decoded once.
constexpr bool mirrored_name(std::string_view name) {
  constexpr std::string_view names[] = {"quorl_types::gen::Vec",
                                        "quorl_types::gen::Vec2",
                                        "quorl_types::gen::FtPartsVisLookup",
                                        "quorl_types::gen::Fighter_804D6540_x0_t",
                                        "quorl_types::gen::TempS",
                                        "quorl_types::gen::GroundJointPair",
                                        "quorl_types::gen::GroundShadowEntry",
                                        "quorl_types::gen::LightOverrideEntry",
                                        "quorl_types::gen::GrJoint",
                                        "quorl_types::gen::MapLine",
                                        "*mut quorl_types::gen::TKV_Spline",
                                        "*mut quorl_types::gen::TKV_AnimJoint",
                                        "*mut quorl_types::gen::TKV_ImageDesc",
                                        "*mut quorl_types::gen::_TKV_MObjDesc",
                                        "*mut quorl_types::gen::_TKV_TlutDesc",
                                        "u8",
                                        "[u8; 2]",
                                        "i32",
                                        "f32",
                                        "[f32; 4]",
                                        "*mut u8"};
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}
template <class E>
bool mirrored() {
  static const bool yes = mirrored_name(Element<E>::name());
  return yes;
}

template <class E>
TypeIdentity array_identity() {
  static const TypeIdentity id = identity_of("array", Element<E>::name());
  return id;
}

template <class E>
TypeIdentity mirror_identity() {
  static const TypeIdentity id = identity_of("mirror", Element<E>::name());
  return id;
}

// Decodes `count` elements from `address` into `out`. Once a long run is
// past the image end and the issue log is full, every further element reads
// as the same zeros and only raises the dropped count: two equal elements
// that changed nothing else prove it, and the rest is copied.
template <class E>
void decode_zero_tail(Decoder& d, std::uint32_t address, std::uint64_t count, E* out) {
  constexpr std::uint64_t s = Element<E>::stride;
  const bool wraps = std::uint64_t(address) + count * s > 0xFFFFFFFFull;
  for (std::uint64_t j = 0; j < count;) {
    auto a = std::uint32_t(address + j * s);
    if (a < d.len() || wraps || j + 2 >= count || !d.issues_full()) {
      Element<E>::decode(d, a, out[j]);
      ++j;
      continue;
    }
    const auto before = d.footprint();
    const std::uint64_t d0 = d.dropped_issues();
    Element<E>::decode(d, a, out[j]);
    const std::uint64_t d1 = d.dropped_issues();
    Element<E>::decode(d, std::uint32_t(a + s), out[j + 1]);
    const std::uint64_t d2 = d.dropped_issues();
    if (before == d.footprint() && d2 - d1 == d1 - d0 && d.issues_full() &&
        std::memcmp(&out[j], &out[j + 1], sizeof(E)) == 0) {
      const std::uint64_t total = count - j;
      for (std::uint64_t filled = 2; filled < total;) {
        std::uint64_t n = std::min(filled, total - filled);
        std::memcpy(static_cast<void*>(&out[j + filled]), &out[j], n * sizeof(E));
        filled += n;
      }
      d.add_dropped((total - 2) * (d1 - d0));
      return;
    }
    j += 2;
  }
}

// A new native array of `count` elements decoded from `address`, registered
// under the element's type text. Count 0 gives a block that holds nothing.
// Null, with an issue, when the elements past the image end would overdraw
// the decoder's allowance.
template <class E>
E* array_at(Decoder& d, std::uint32_t address, std::uint64_t count) {
  if (!d.admit_array(Element<E>::name(), address, count, Element<E>::stride, sizeof(E))) return nullptr;
  const bool timed = count >= 64 && decode_timing();
  const Clock::time_point start = timed ? Clock::now() : Clock::time_point{};
  E* out = static_cast<E*>(alloc_zeroed(sizeof(E) * std::max<std::uint64_t>(count, 1), alignof(E)));
  if (count >= 4096 && zero_tail()) {
    decode_zero_tail<E>(d, address, count, out);
  } else {
    for (std::uint64_t j = 0; j < count; ++j)
      Element<E>::decode(d, std::uint32_t(address + j * Element<E>::stride), out[j]);
  }
  // Count 0 still owns a one-element block: drop it as one.
  d.register_block(count == 0 ? &drop_one<sizeof(E), alignof(E)> : &drop_many<sizeof(E), alignof(E)>,
                   Element<E>::name(), out, count, sizeof(E) * count);
  if (timed) trace_timing(Element<E>::name(), "array", count, start);
  return out;
}

// `count` elements from `address` as a window into the mirror of E for the
// address's alignment class; null when the mirror (image length / stride +
// `extra` elements) does not reach that far.
template <class E>
E* mirror_window(Decoder& d, std::uint32_t address, std::uint64_t count, std::uint64_t extra) {
  constexpr std::uint32_t s = Element<E>::stride;
  const std::uint32_t cls = address % s;
  const std::uint64_t first = address / s;
  Mirror* m = d.find_mirror(cls, mirror_identity<E>());
  if (!m) {
    Mirror fresh;
    fresh.length = d.len() / s + extra;
    fresh.values = alloc_zeroed(sizeof(E) * fresh.length, alignof(E));
    d.register_block(&drop_many<sizeof(E), alignof(E)>, Element<E>::name(), fresh.values, fresh.length,
                     sizeof(E) * fresh.length);
    fresh.decoded.assign(fresh.length, 0);
    m = &d.add_mirror(cls, mirror_identity<E>(), std::move(fresh));
  }
  if (m->length < first + count) return nullptr;
  const bool timed = decode_timing();
  const Clock::time_point start = timed ? Clock::now() : Clock::time_point{};
  E* values = static_cast<E*>(m->values);
  std::uint8_t* done = m->decoded.data();
  std::uint64_t fresh_count = 0;
  const std::uint64_t end = first + count;
  for (std::uint64_t i = first; i < end;) {
    if (done[i] == 0) {
      done[i] = 1;
      Element<E>::decode(d, std::uint32_t(i * s + cls), values[i]);
      ++fresh_count;
      ++i;
      continue;
    }
    ++i;
    for (std::uint64_t w; i + 8 <= end; i += 8) {
      std::memcpy(&w, done + i, 8);
      if (w != 0x0101010101010101ull) break;
    }
  }
  if (timed) trace_timing(Element<E>::name(), "shared", fresh_count, start);
  return values + first;
}

// Array at a pointer field with a count from the record (0 counts as 1);
// cached per (target, element type, count).
template <class E>
E* array_ref_at(Decoder& d, std::uint32_t field, std::uint64_t count) {
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  std::uint64_t c = count == 0 ? 1 : count;
  if (void* hit = d.find_array(p.word, array_identity<E>(), c)) return static_cast<E*>(hit);
  E* out = nullptr;
  if (count >= 1024 && mirrored<E>()) out = mirror_window<E>(d, p.word, count, 65536);
  if (!out) out = array_at<E>(d, p.word, c);
  if (out) d.remember_array(p.word, array_identity<E>(), c, out);
  return out;
}

// Array at a known address, cached per (address, element type) whatever
// the count; null, not cached, when `array_at` refuses it.
template <class E>
E* cached_array_at(Decoder& d, std::uint32_t address, std::uint64_t count) {
  if (void* hit = d.find(address, array_identity<E>())) return static_cast<E*>(hit);
  E* out = array_at<E>(d, address, count);
  if (out) d.remember(address, array_identity<E>(), out);
  return out;
}

// Array at a pointer field whose count is implied: the whole elements up to
// the next object start, at least one.
template <class E>
E* span_array_ref_at(Decoder& d, std::uint32_t field) {
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  std::uint64_t n = std::max<std::uint64_t>(d.object_extent(p.word) / Element<E>::stride, 1);
  return cached_array_at<E>(d, p.word, n);
}

// Element count of a terminated list at `target`: up to and including the
// first element whose leading word is `terminator`. Long runs are remembered
// so lists starting inside them are not scanned again.
std::uint64_t terminated_count(Decoder& d, std::uint32_t target, std::uint32_t stride, std::uint32_t terminator,
                               const TypeIdentity& id);

template <class E>
TypeIdentity list_identity() {
  static const TypeIdentity id = identity_of("terminated", Element<E>::name());
  return id;
}

template <class E>
E* terminated_list_ref_at(Decoder& d, std::uint32_t field, std::uint32_t terminator) {
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  if (void* hit = d.find(p.word, list_identity<E>())) return static_cast<E*>(hit);
  std::uint64_t n = terminated_count(d, p.word, Element<E>::stride, terminator, list_identity<E>());
  E* out = n >= 1024 ? mirror_window<E>(d, p.word, n, 2) : nullptr;
  if (!out) out = array_at<E>(d, p.word, n);
  if (out) d.remember(p.word, list_identity<E>(), out);
  return out;
}

// Number of consecutive words from `start`, `stride` apart, that the
// relocation bitmap marks.
std::uint32_t relocated_run(const Decoder& d, std::uint32_t start, std::uint32_t stride);

// A list of pointer slots ending after its run of relocated words: c + 1
// native elements, each made by `resolve` from its slot address.
template <class P, class Resolve>
P* pointer_list_ref_at(Decoder& d, std::uint32_t field, std::string_view type_name, const TypeIdentity& id,
                       Resolve resolve) {
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  if (void* hit = d.find(p.word, id)) return static_cast<P*>(hit);
  std::uint32_t c = relocated_run(d, p.word, 4);
  // Elements are resolved before the list is registered, as their arrays are.
  std::vector<P> elems;
  elems.reserve(c + 1);
  for (std::uint32_t i = 0; i <= c; ++i) elems.push_back(resolve(p.word + 4 * i));
  P* out = static_cast<P*>(alloc_zeroed(sizeof(P) * (c + 1), alignof(P)));
  std::copy(elems.begin(), elems.end(), out);
  d.register_block(&drop_many<sizeof(P), alignof(P)>, type_name, out, c + 1, sizeof(P) * (c + 1));
  d.remember(p.word, id, out);
  return out;
}

// Pointer list whose elements are single records.
template <DecodedRecord T>
T** record_list_ref_at(Decoder& d, std::uint32_t field) {
  static const TypeIdentity id = identity_of("record-list", Record<T>::name);
  return pointer_list_ref_at<T*>(d, field, Element<T*>::name(), id,
                                 [&d](std::uint32_t slot) { return record_ref_at<T>(d, slot); });
}

// Pointer list whose elements are arrays of T whose length is guessed from
// the span to the next root (at least 1, at most 256).
template <DecodedRecord T>
T** array_list_ref_at(Decoder& d, std::uint32_t field) {
  static const TypeIdentity id = identity_of("array-list", Record<T>::name);
  return pointer_list_ref_at<T*>(d, field, Element<T*>::name(), id, [&d](std::uint32_t slot) -> T* {
    PtrRead q = d.read_ptr(slot);
    if (!q.valid) return nullptr;
    std::uint64_t n = std::clamp<std::uint64_t>(d.root_extent(q.word) / Record<T>::console_size, 1, 256);
    return cached_array_at<T>(d, q.word, n);
  });
}

// A run of records at `target` whose leading word is relocated, plus the
// element after it (the envelope lists of skinned polygons).
template <DecodedRecord T>
T* relocated_run_list_at(Decoder& d, std::uint32_t target) {
  static const TypeIdentity id = identity_of("relocated-run", Record<T>::name);
  if (void* hit = d.find(target, id)) return static_cast<T*>(hit);
  T* out = array_at<T>(d, target, relocated_run(d, target, Record<T>::console_size) + 1);
  if (out) d.remember(target, id, out);
  return out;
}

// Pointer list whose elements are such runs.
template <DecodedRecord T>
T** run_list_ref_at(Decoder& d, std::uint32_t field) {
  static const TypeIdentity id = identity_of("run-list", Record<T>::name);
  return pointer_list_ref_at<T*>(d, field, Element<T*>::name(), id, [&d](std::uint32_t slot) -> T* {
    PtrRead q = d.read_ptr(slot);
    return q.valid ? relocated_run_list_at<T>(d, q.word) : nullptr;
  });
}

// --- Fixed arrays, pointer tables, row tables ------------------------------

template <class A>
void fill_fixed(Decoder& d, std::uint32_t address, void* dest) {
  d.set_current(Element<A>::name(), address);
  A v{};
  Element<A>::decode(d, address, v);
  std::memcpy(dest, &v, sizeof(A));
}

// A pointer field to a fixed-size array ([u8; 2], [f32; 4], [[f32; 4]; 3]),
// one per target, filled later.
template <class A>
A* cached_fixed_array(Decoder& d, std::uint32_t field) {
  static const Product p{Element<A>::name(), identity_of("fixed", Element<A>::name()), sizeof(A), alignof(A),
                         &fill_fixed<A>,     &drop_one<sizeof(A), alignof(A)>};
  PtrRead r = d.read_ptr(field);
  return r.valid ? static_cast<A*>(d.cached(p, r.word)) : nullptr;
}

// A table of pointers to arrays of `count` numbers (0 counts as 1); its
// length is the span to the next object start in words, at least 1. The
// count is not part of the key.
template <class E>
E** cached_pointer_table(Decoder& d, std::uint32_t field, std::uint64_t count) {
  static const std::string name = "*mut *mut " + std::string(Element<E>::name());
  static const TypeIdentity id = identity_of("pointer-table", Element<E>::name());
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  if (void* hit = d.find(p.word, id)) return static_cast<E**>(hit);
  const std::uint32_t n = std::max<std::uint32_t>(d.object_extent(p.word) / 4, 1);
  std::vector<E*> elems(n, nullptr);
  for (std::uint32_t i = 0; i < n; ++i) {
    PtrRead q = d.read_ptr(std::uint32_t(p.word + 4ull * i));
    if (q.valid) elems[i] = cached_array_at<E>(d, q.word, count == 0 ? 1 : count);
  }
  auto* out = static_cast<E**>(alloc_zeroed(sizeof(E*) * n, alignof(E*)));
  std::copy(elems.begin(), elems.end(), out);
  d.register_block(&drop_many<sizeof(E*), alignof(E*)>, name, out, n, sizeof(E*) * n);
  d.remember(p.word, id, out);
  return out;
}

// Rows of four pointer slots whose number is not stored: the span to the
// next object start in rows, at least one. Each relocated slot gives the
// shared array of `count` T at its target; other slots stay null unread.
// Not cached: every field that points at a table gets its own.
template <DecodedRecord T>
std::array<T*, 4>* row_table_ref_at(Decoder& d, std::uint32_t field, std::uint64_t count) {
  using Row = std::array<T*, 4>;
  PtrRead p = d.read_ptr(field);
  if (!p.valid) return nullptr;
  const std::uint32_t span = d.object_extent(p.word);
  const std::uint32_t rows = span / 16 + (span < 16 ? 1 : 0);
  std::vector<Row> local(rows, Row{});
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t k = 0; k < 4; ++k) {
      const std::uint64_t slot = std::uint64_t(p.word) + 16ull * r + 4 * k;
      if (slot <= 0xFFFFFFFF && d.is_relocated(std::uint32_t(slot)))
        local[r][k] = array_ref_at<T>(d, std::uint32_t(slot), count);
    }
  auto* out = static_cast<Row*>(alloc_zeroed(sizeof(Row) * rows, alignof(Row)));
  std::copy(local.begin(), local.end(), out);
  d.register_block(&drop_many<sizeof(Row), alignof(Row)>, Element<Row>::name(), out, rows, sizeof(Row) * rows);
  return out;
}

}  // namespace quorl::tcdecode
