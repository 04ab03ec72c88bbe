#include "quorl_core/src/decode/decoder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>

#include "quorl_core/src/decode/records.hpp"

namespace quorl::tcdecode {

namespace {

constexpr std::uint64_t hash_k = 0x517cc1b727220a95ull;

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (((h << 5) | (h >> 59)) ^ v) * hash_k; }

constinit std::atomic<IssueHook> issue_hook{nullptr};
constinit std::atomic<bool> timing_switch{false};
constinit std::atomic<bool> zero_tail_switch{true};

struct TimingTable {
  std::array<TimingRow, 32> rows{};
  std::size_t used = 0;
};
thread_local TimingTable timing_table;

const TypeIdentity text_identity = identity_of("text", "u8");

}  // namespace

void set_issue_hook(IssueHook hook) { issue_hook.store(hook, std::memory_order_relaxed); }

void set_decode_timing(bool on) { timing_switch.store(on, std::memory_order_relaxed); }
bool decode_timing() { return timing_switch.load(std::memory_order_relaxed); }
void set_zero_tail(bool on) { zero_tail_switch.store(on, std::memory_order_relaxed); }
bool zero_tail() { return zero_tail_switch.load(std::memory_order_relaxed); }
bool read_decode_zero_tail(const char* value) { return value == nullptr || std::string_view(value) != "off"; }

void trace_timing(std::string_view type_name, std::string_view label, std::uint64_t count, Clock::time_point start) {
  auto nanos = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  TimingTable& t = timing_table;
  for (std::size_t i = 0; i < t.used; ++i) {
    TimingRow& r = t.rows[i];
    if (r.type_name == type_name && r.label == label) {
      r.count += count;
      r.nanos += nanos;
      return;
    }
  }
  if (t.used < t.rows.size()) t.rows[t.used++] = {type_name, label, count, nanos};
}

std::vector<TimingRow> take_timing_table() {
  TimingTable& t = timing_table;
  std::vector<TimingRow> out(t.rows.begin(), t.rows.begin() + std::ptrdiff_t(t.used));
  t.used = 0;
  return out;
}

std::vector<std::string> hex_words(std::span<const std::uint32_t> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (std::uint32_t w : words) out.push_back(fmt::format("{:08X}", w));
  return out;
}

void* alloc_zeroed(std::size_t bytes, std::size_t align) {
  void* p = ::operator new(bytes == 0 ? 1 : bytes, std::align_val_t(align));
  std::memset(p, 0, bytes);
  return p;
}

void dealloc(void* p, std::size_t bytes, std::size_t align) {
  ::operator delete(p, bytes == 0 ? 1 : bytes, std::align_val_t(align));
}

// --- Registry ------------------------------------------------------------

Registry& Registry::operator=(Registry&& o) noexcept {
  if (this != &o) {
    drop_all();
    objects_ = std::exchange(o.objects_, {});
  }
  return *this;
}

void Registry::drop_all() {
  std::vector<DecodedObject> objects = std::exchange(objects_, {});
  for (const DecodedObject& o : objects) o.drop(o.ptr, o.count);
}

std::vector<PoisonedBlock> Registry::release_poisoned(std::uint8_t byte) {
  std::vector<PoisonedBlock> out;
  out.reserve(objects_.size());
  for (const DecodedObject& o : objects_) {
    std::memset(o.ptr, byte, o.bytes);
    out.push_back({o.ptr, o.bytes, o.type_name});
  }
  drop_all();
  return out;
}

std::string_view Registry::name_of(const void* ptr) const {
  for (const DecodedObject& o : objects_)
    if (o.ptr == ptr) return o.type_name;
  return {};
}

std::vector<TypeTotal> Registry::type_summary() const {
  std::map<std::string_view, TypeTotal> by_type;
  for (const DecodedObject& o : objects_) {
    TypeTotal& t = by_type.try_emplace(o.type_name, TypeTotal{o.type_name, 0, 0}).first->second;
    ++t.entries;
    t.bytes += o.bytes;
  }
  std::vector<TypeTotal> out;
  for (auto& [name, t] : by_type) out.push_back(t);
  std::stable_sort(out.begin(), out.end(), [](const TypeTotal& a, const TypeTotal& b) { return a.bytes > b.bytes; });
  return out;
}

// --- Decoder -------------------------------------------------------------

std::size_t Decoder::KeyHash::operator()(const Key& k) const {
  return std::size_t(mix(mix(std::uint64_t(k.address) * hash_k, k.id.second), k.count));
}

std::size_t Decoder::SpanKeyHash::operator()(const SpanKey& k) const {
  return std::size_t(mix(mix(std::uint64_t(k.cls) * hash_k, k.terminator), k.id.second));
}

Decoder::Decoder(std::span<const std::uint8_t> image, std::span<const std::uint32_t> relocated) : image_(image) {
  if (!relocated.empty()) {
    std::uint32_t top = *std::max_element(relocated.begin(), relocated.end());
    reloc_bits_.assign(top / 64 + 1, 0);
    for (std::uint32_t o : relocated) reloc_bits_[o / 64] |= std::uint64_t(1) << (o % 64);
  }
}

Decoder::~Decoder() {
  // Queued fills are dropped unrun; the registry releases every block.
  pending_.clear();
}

void Decoder::read_issue(unsigned width, std::uint32_t offset) {
  if (issues_full()) {
    ++dropped_;
    return;
  }
  push_issue(fmt::format("read of {} bytes at {:#x} past the data block", width, offset));
}

std::uint8_t Decoder::read_u8(std::uint32_t offset) {
  if (std::uint64_t(offset) + 1 > len()) return read_issue(1, offset), 0;
  return image_[offset];
}

std::uint16_t Decoder::read_u16(std::uint32_t offset) {
  if (std::uint64_t(offset) + 2 > len()) return read_issue(2, offset), 0;
  return std::uint16_t(image_[offset] << 8 | image_[offset + 1]);
}

std::uint32_t Decoder::read_u32(std::uint32_t offset) {
  if (std::uint64_t(offset) + 4 > len()) return read_issue(4, offset), 0;
  const std::uint8_t* b = image_.data() + offset;
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uint64_t Decoder::read_u64(std::uint32_t offset) {
  if (std::uint64_t(offset) + 8 > len()) return read_issue(8, offset), 0;
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | image_[offset + i];
  return v;
}

float Decoder::read_f32(std::uint32_t offset) {
  std::uint32_t w = read_u32(offset);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

PtrRead Decoder::read_ptr(std::uint32_t offset) {
  std::uint32_t w = read_u32(offset);
  if (is_relocated(offset)) {
    if (w < len()) return {true, w};
    if (issues_full())
      ++dropped_;
    else
      push_issue(fmt::format("pointer at {:#x} targets {:#x}, past the data block", offset, w));
    return {false, w};
  }
  if (w != 0) {
    if (issues_full())
      ++dropped_;
    else
      push_issue(fmt::format("non-zero word {:#x} at {:#x} is not relocated; read as null", w, offset));
  }
  return {false, w};
}

void Decoder::push_issue(std::string_view text) {
  if (issues_full()) {
    ++dropped_;
    return;
  }
  std::string_view short_type = cur_type_;
  if (auto at = short_type.rfind("::"); at != std::string_view::npos) short_type.remove_prefix(at + 2);
  issues_.push_back(fmt::format("{} (in {} @ {:#x})", text, short_type, cur_offset_));
  if (IssueHook hook = issue_hook.load(std::memory_order_relaxed)) hook(issues_.back().data(), issues_.back().size());
}

namespace {
std::vector<std::uint32_t> sorted_unique(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
}  // namespace

void Decoder::set_object_starts(std::vector<std::uint32_t> starts) {
  object_starts_ = sorted_unique(std::move(starts));
}
void Decoder::set_root_starts(std::vector<std::uint32_t> starts) { root_starts_ = sorted_unique(std::move(starts)); }

std::uint32_t Decoder::object_extent(std::uint32_t offset) const {
  auto it = std::upper_bound(object_starts_.begin(), object_starts_.end(), offset);
  if (it == object_starts_.end()) return 1;
  return std::max<std::uint32_t>(*it - offset, 1);
}

std::uint32_t Decoder::root_extent(std::uint32_t offset) const {
  std::uint64_t limit = len();
  auto it = std::upper_bound(root_starts_.begin(), root_starts_.end(), offset);
  if (it != root_starts_.end() && *it < limit) limit = *it;
  std::uint64_t r = offset > limit ? 0 : limit - offset;
  return std::uint32_t(std::clamp<std::uint64_t>(r, 1, 0xFFFFFFFF));
}

bool Decoder::admit_array(std::string_view type_name, std::uint32_t address, std::uint64_t count, std::uint32_t stride,
                          std::size_t native_size) {
  std::uint64_t inside = 0;
  if (address < len() && stride != 0) inside = (len() - address + stride - 1) / stride;
  const std::uint64_t past = count > inside ? count - inside : 0;
  if (past == 0) return true;
  if (native_size == 0 || past <= tail_left_ / native_size) {
    tail_left_ -= past * native_size;
    return true;
  }
  push_issue(fmt::format("array of {} {} at {:#x} runs {} elements past the data block; read as null", count, type_name,
                         address, past));
  return false;
}

void* Decoder::cached(const Product& p, std::uint32_t address) {
  if (void* hit = find(address, p.id)) return hit;
  void* block = alloc_zeroed(p.size, p.align);
  register_block(p.drop, p.type_name, block, 1, p.size);
  remember(address, p.id, block);
  pending_.push_back({p.fill, block, address});
  return block;
}

void* Decoder::find(std::uint32_t address, const TypeIdentity& id) const {
  auto it = object_cache_.find(Key{address, id, 0});
  return it == object_cache_.end() ? nullptr : it->second;
}

void Decoder::remember(std::uint32_t address, const TypeIdentity& id, void* ptr) {
  object_cache_.emplace(Key{address, id, 0}, ptr);
}

void* Decoder::find_array(std::uint32_t address, const TypeIdentity& id, std::uint64_t count) const {
  auto it = array_cache_.find(Key{address, id, count});
  return it == array_cache_.end() ? nullptr : it->second;
}

void Decoder::remember_array(std::uint32_t address, const TypeIdentity& id, std::uint64_t count, void* ptr) {
  array_cache_.emplace(Key{address, id, count}, ptr);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>>& Decoder::spans(std::uint32_t cls, std::uint32_t terminator,
                                                                     const TypeIdentity& id) {
  return spans_[SpanKey{cls, terminator, id}];
}

Mirror* Decoder::find_mirror(std::uint32_t cls, const TypeIdentity& id) {
  auto it = mirrors_.find(SpanKey{cls, 0, id});
  return it == mirrors_.end() ? nullptr : &it->second;
}

Mirror& Decoder::add_mirror(std::uint32_t cls, const TypeIdentity& id, Mirror m) {
  return mirrors_.emplace(SpanKey{cls, 0, id}, std::move(m)).first->second;
}

DecodeStats Decoder::stats() const {
  DecodeStats s;
  s.objects = registry_.size();
  for (const DecodedObject& o : registry_.objects()) s.object_bytes += o.bytes;
  s.shared_tables = mirrors_.size();
  for (const auto& [key, m] : mirrors_) s.shared_slots += m.length;
  s.cached = object_cache_.size() + array_cache_.size();
  return s;
}

void Decoder::run_pending() {
  while (!pending_.empty()) {
    PendingFill f = pending_.back();
    pending_.pop_back();
    f.fill(*this, f.offset, f.dest);
  }
}

Finished finish(Decoder&& d) {
  d.run_pending();
  Finished out{std::move(d.registry_), std::move(d.issues_)};
  if (d.dropped_ != 0) out.issues.push_back(fmt::format("... and {} more issues (not kept)", d.dropped_));
  d.issues_.clear();
  d.dropped_ = 0;
  return out;
}

// --- Field rules ---------------------------------------------------------

std::uint8_t* text_at(Decoder& d, std::uint32_t target) {
  if (void* hit = d.find(target, text_identity)) return static_cast<std::uint8_t*>(hit);
  auto image = d.image();
  std::size_t start = std::min<std::size_t>(target, image.size());
  auto nul = std::find(image.begin() + start, image.end(), 0);
  bool terminated = nul != image.end();
  std::size_t n = std::size_t(nul - image.begin()) - start + 1;  // with the terminator
  auto* copy = static_cast<std::uint8_t*>(alloc_zeroed(n, 1));
  std::memcpy(copy, image.data() + start, n - 1);
  if (!terminated) d.push_issue(fmt::format("string at {:#x} has no NUL before the end of data", target));
  d.register_block(&drop_many<1, 1>, "u8", copy, n, n);
  d.remember(target, text_identity, copy);
  return copy;
}

std::uint8_t* byte_pointer_at(Decoder& d, std::uint32_t target) {
  if (d.in_place_base()) return d.in_place_base() + target;
  return text_at(d, target);
}

void* void_pointer_at(Decoder& d, std::uint32_t target) {
  if (d.in_place_base()) return d.in_place_base() + target;
  d.push_issue(fmt::format("void* to {:#x}: untyped, read as null", target));
  return nullptr;
}

std::uint8_t* byte_ref_at(Decoder& d, std::uint32_t field) {
  PtrRead p = d.read_ptr(field);
  return p.valid ? byte_pointer_at(d, p.word) : nullptr;
}

void* void_ref_at(Decoder& d, std::uint32_t field) {
  PtrRead p = d.read_ptr(field);
  return p.valid ? void_pointer_at(d, p.word) : nullptr;
}

void* function_word_at(Decoder& d, std::uint32_t field) {
  std::uint32_t w = d.read_u32(field);
  if (w != 0) d.push_issue(fmt::format("function pointer word {:#x} at {:#x}: read as None", w, field));
  return nullptr;
}

namespace {
void fill_text_cell(Decoder& d, std::uint32_t address, void* dest) {
  d.set_current("*mut *mut u8", address);
  std::uint8_t* text = byte_ref_at(d, address);
  std::memcpy(dest, &text, sizeof text);
}
}  // namespace

std::uint8_t** cached_text_cell(Decoder& d, std::uint32_t field) {
  static const Product p{"*mut *mut u8",        identity_of("text-cell", "u8"),
                         sizeof(std::uint8_t*), alignof(std::uint8_t*),
                         &fill_text_cell,       &drop_one<sizeof(std::uint8_t*), alignof(std::uint8_t*)>};
  PtrRead r = d.read_ptr(field);
  return r.valid ? static_cast<std::uint8_t**>(d.cached(p, r.word)) : nullptr;
}

// --- Lists ---------------------------------------------------------------

std::uint32_t relocated_run(const Decoder& d, std::uint32_t start, std::uint32_t stride) {
  std::uint32_t n = 0;
  for (std::uint64_t a = start; a <= 0xFFFFFFFF && d.is_relocated(std::uint32_t(a)); a += stride) ++n;
  return n;
}

std::uint64_t terminated_count(Decoder& d, std::uint32_t target, std::uint32_t stride, std::uint32_t terminator,
                               const TypeIdentity& id) {
  std::uint32_t cls = target % stride;
  auto& known = d.spans(cls, terminator, id);
  for (auto [start, end] : known)
    if (start <= target && target <= end) return (end - target) / stride + 1;
  if (std::uint64_t(target) + 4 > d.len()) return 1;
  std::uint64_t m = 0;
  std::uint64_t a = target;
  auto word = [&](std::uint64_t at) {
    auto b = d.image().data() + at;
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  };
  while (word(a) != terminator) {
    ++m;
    a += stride;
    if (a + 4 > d.len()) break;
  }
  if (m >= 64) known.emplace_back(target, std::uint32_t(a));
  return m + 1;
}

}  // namespace quorl::tcdecode
