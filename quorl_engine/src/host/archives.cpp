#include "quorl_engine/src/host/archives.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "quorl_core/src/alloc/routing.hpp"
#include "quorl_core/src/bytes.hpp"
#include "quorl_core/src/guarded.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_engine/src/arena/arena.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/host/hwwatch.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_os/src/process.hpp"
#include "quorl_os/src/thread.hpp"
#include "quorl_types/src/custom/custom_decoders.hpp"
#include "quorl_types/src/decode_state/decode_state.hpp"

namespace quorl_engine::host {

namespace {

using quorl::bytes::be32;
using quorl::bytes::put_be32;

namespace archive = disc::archive;
namespace dat_types = disc::dat_types;
using quorl::alloc::routing::SuspendScope;

constexpr std::uint8_t poison_byte = 0xDD;

void log(const std::string& line) { quorl::streams::to_stderr(line + "\n"); }

std::uintptr_t key_of(const TKV_Archive* record) { return reinterpret_cast<std::uintptr_t>(record); }

// The names already logged as untyped, for the whole process.
struct UntypedNames {
  std::set<std::string, std::less<>> names;
};

void log_untyped_once(std::string_view name) {
  bool fresh = quorl::process_guarded<UntypedNames>().with([&](UntypedNames& u) {
    SuspendScope outside_arena;
    return u.names.emplace(name).second;
  });
  if (!fresh) return;
  log(
      fmt::format("quorl_engine: archive symbol `{}` has no type in data/archive/dat_symbols.tsv (add the C type its "
                  "call site casts it to, then run gen_dat_types.py); treated as absent",
                  name));
}

// The index of the first public of that name; size() when none.
std::size_t public_index(const archive::Archive& a, std::string_view name) {
  for (std::size_t i = 0; i < a.publics.size(); ++i) {
    if (a.publics[i].name == name) return i;
  }
  return a.publics.size();
}

void read_tables(NativeImage& img, const std::uint8_t* raw) {
  const archive::Archive& a = img.archive;
  img.reloc_info.reserve(a.relocs.size());
  for (std::uint32_t r : a.relocs) img.reloc_info.push_back({r});
  const std::uint8_t* publics = raw + archive::header_bytes + a.data_size + 4 * std::size_t{a.nb_reloc};
  const std::uint8_t* externs = publics + 8 * std::size_t{a.nb_public};
  img.public_info.reserve(a.nb_public);
  for (std::uint32_t i = 0; i < a.nb_public; ++i)
    img.public_info.push_back({be32(publics + 8 * i), be32(publics + 8 * i + 4)});
  img.extern_info.reserve(a.nb_extern);
  for (std::uint32_t i = 0; i < a.nb_extern; ++i)
    img.extern_info.push_back({be32(externs + 8 * i), be32(externs + 8 * i + 4)});
}

// The data size, every relocation target below it, and `more`: sorted,
// distinct.
std::vector<std::uint32_t> bounds_of(const archive::Archive& a, std::span<const std::uint32_t> more) {
  std::vector<std::uint32_t> out{a.data_size};
  for (std::uint32_t o : a.relocs) {
    if (std::uint64_t{o} + 4 > a.data_size) continue;
    std::uint32_t target = be32(a.data.data() + o);
    if (target < a.data_size) out.push_back(target);
  }
  out.insert(out.end(), more.begin(), more.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Drops a reclaimed image as the reclaim switches say.
void drop_reclaimed(Host& h, std::shared_ptr<NativeImage> img) {
  if (!img) return;
  if (reclaim_poison()) {
    for (const quorl::tcdecode::DecodedObject& o : img->objects.objects()) {
      if (o.ptr == nullptr || o.bytes == 0) continue;
      std::memset(o.ptr, poison_byte, o.bytes);
      h.poison_watch.push_back({reinterpret_cast<std::uintptr_t>(o.ptr), o.bytes, std::string(o.type_name)});
    }
    // The poisoned blocks stay allocated, so nothing else can take them.
    new quorl::tcdecode::Registry(std::move(img->objects));
    return;
  }
  if (reclaim_leak()) new std::shared_ptr<NativeImage>(std::move(img));
}

bool overlaps(const HostArchive& e, std::uintptr_t raw, std::uint32_t length) {
  return e.image < raw + length && raw < e.image + e.length;
}

void reclaim_overlapping(Host& h, std::uintptr_t raw, std::uint32_t length) {
  std::vector<std::uintptr_t> keys;
  for (const auto& [key, entry] : h.archives) {
    if (overlaps(entry, raw, length)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::shared_ptr<NativeImage>> reclaimed;
  for (std::uintptr_t key : keys) {
    auto it = h.archives.find(key);
    reclaimed.push_back(std::move(it->second.native));
    h.archives.erase(it);
  }
  auto retired_end = std::stable_partition(h.retired_archives.begin(), h.retired_archives.end(),
                                           [&](const HostArchive& e) { return !overlaps(e, raw, length); });
  for (auto it = retired_end; it != h.retired_archives.end(); ++it) reclaimed.push_back(std::move(it->native));
  h.retired_archives.erase(retired_end, h.retired_archives.end());
  for (std::shared_ptr<NativeImage>& img : reclaimed) drop_reclaimed(h, std::move(img));
  if (reclaim_log() && !reclaimed.empty()) {
    log(fmt::format("engine: reclaimed {} archive image(s) under {:#x}+{:#x}", reclaimed.size(), raw, length));
  }
}

const HostArchive* find_registered(const TKV_Archive* record) {
  Host& h = Host::get();
  auto it = h.archives.find(key_of(record));
  return it == h.archives.end() ? nullptr : &it->second;
}

// The decode pass's profile (QUORL_DECODE_PROF): phase times, the slowest
// publics, the process's page faults. Only time stamps while it is off.
class DecodeProfile {
 public:
  using Clock = std::chrono::steady_clock;
  enum Phase { parse, fix, bounds, decoder_new, roots, finish, phase_count };

  explicit DecodeProfile(bool on) : on_(on) {
    if (!on_) return;
    start_ = last_ = Clock::now();
    zeroed_ = arena::zeroed_timing();
    faults_ = quorl_os::process::page_faults().value_or(0);
  }
  Clock::time_point now() const { return on_ ? Clock::now() : Clock::time_point{}; }
  void mark(Phase p) {
    if (!on_) return;
    Clock::time_point t = Clock::now();
    ms_[p] = ms(last_, t);
    last_ = t;
  }
  void root(std::string_view name, Clock::time_point start) {
    if (on_) roots_.emplace_back(ms(start, Clock::now()), std::string(name));
  }
  void report(const NativeImage& img, const quorl::tcdecode::DecodeStats& stats) {
    if (!on_) return;
    const std::string name = quorl_os::thread::current_name();
    const std::string_view thread = name.empty() ? std::string_view("?") : std::string_view(name);
    const archive::ParseTimings pt = archive::last_parse_timings();
    std::stable_sort(roots_.begin(), roots_.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::string top;
    for (std::size_t i = 0; i < roots_.size() && i < top_count; ++i) {
      top += fmt::format("{}{} {:.2f} ms", i ? ", " : "", roots_[i].second, roots_[i].first);
    }
    log(fmt::format(
        "decode prof [{}]: {} KB ({} relocs): total {:.2f} ms = parse {:.2f} [copy {:.2f} relocs {:.2f} syms "
        "{:.2f} set {:.2f}] bounds {:.2f} decoder-new {:.2f} roots {:.2f} finish/drop {:.2f} fix {:.2f}; {} "
        "blocks {} KB, {} shared arrays {} KB-elems, {} memo; top roots: {}",
        thread, img.raw_length / 1024, img.archive.nb_reloc, ms(start_, last_), ms_[parse], pt.copy, pt.relocs,
        pt.symbols, pt.set, ms_[bounds], ms_[decoder_new], ms_[roots], ms_[finish], ms_[fix], stats.objects,
        stats.object_bytes / 1024, stats.shared_tables, stats.shared_slots / 1024, stats.cached, top));
    const arena::ZeroedTiming z = arena::zeroed_timing();
    std::string types;
    std::vector<quorl::tcdecode::TypeTotal> totals = img.objects.type_summary();
    for (std::size_t i = 0; i < totals.size() && i < top_count; ++i) {
      types +=
          fmt::format("{}{} x{} {} KB", i ? ", " : "", totals[i].type_name, totals[i].entries, totals[i].bytes / 1024);
    }
    log(fmt::format("decode prof alloc: {:.2f} ms in {} zeroed allocs ({} KB); top types: {}",
                    double(z.nanoseconds - zeroed_.nanoseconds) / 1e6, z.count - zeroed_.count,
                    (z.bytes - zeroed_.bytes) / 1024, types));
    std::string loops;
    for (const quorl::tcdecode::TimingRow& r : quorl::tcdecode::take_timing_table()) {
      loops += fmt::format("{}{} {} x{} {:.2f} ms", loops.empty() ? "" : ", ", r.type_name, r.label, r.count,
                           double(r.nanos) / 1e6);
    }
    log(fmt::format("decode prof loops: {} [page faults {}]", loops,
                    quorl_os::process::page_faults().value_or(0) - faults_));
  }

 private:
  static constexpr std::size_t top_count = 5;
  static double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  }
  bool on_;
  Clock::time_point start_{}, last_{};
  double ms_[phase_count] = {};
  std::vector<std::pair<double, std::string>> roots_;
  arena::ZeroedTiming zeroed_{};
  std::uint64_t faults_ = 0;
};

}  // namespace

std::shared_ptr<NativeImage> archive_decode(const std::uint8_t* raw, std::uint32_t length) {
  auto parsed = archive::parse({raw, length});
  if (!parsed) quorl::panicf("host_parse: {}", archive::debug_text(parsed.error()));
  return archive_decode(raw, length, std::move(parsed).value());
}

void* decoded_public(const NativeImage& image, std::string_view name) {
  const std::size_t i = public_index(image.archive, name);
  if (i == image.archive.publics.size()) return nullptr;
  const TypedSymbol& t = image.typed[i];
  return t.raw ? nullptr : t.address;
}

std::shared_ptr<NativeImage> archive_decode(const std::uint8_t* raw, std::uint32_t length, archive::Archive parsed) {
  DecodeProfile prof(decode_prof());
  prof.mark(prof.parse);
  auto img = std::make_shared<NativeImage>();
  img->archive = std::move(parsed);
  const archive::Archive& a = img->archive;
  read_tables(*img, raw);
  img->raw_length = length;
  img->copied_bytes = a.data.size();
  prof.mark(prof.fix);

  std::vector<std::uint32_t> roots;
  roots.reserve(a.publics.size());
  for (const archive::Symbol& s : a.publics) roots.push_back(s.offset);
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  img->extents = bounds_of(a, roots);
  prof.mark(prof.bounds);

  quorl_types::decode_state::custom_memo_clear();
  quorl::tcdecode::Decoder d(a.data, a.relocs);
  // Byte data (curves, pictures) stays in the game's own copy of the image.
  d.set_in_place_base(const_cast<std::uint8_t*>(raw) + archive::header_bytes);
  d.set_object_starts(img->extents);
  d.set_root_starts(roots);
  img->typed.resize(a.publics.size());
  prof.mark(prof.decoder_new);
  for (std::size_t i = 0; i < a.publics.size(); ++i) {
    const archive::Symbol& s = a.publics[i];
    dat_types::TypeRef type = dat_types::type_of(s.name);
    if (type.kind == dat_types::Kind::unknown) continue;
    TypedSymbol& t = img->typed[i];
    t.type = type;
    if (type.kind == dat_types::Kind::none) {
      t.raw = true;
      t.address = const_cast<std::uint8_t*>(raw) + archive::header_bytes + s.offset;
      continue;
    }
    // The fighter data decoder reads the fighter's name from its public.
    if (type.kind == dat_types::Kind::custom) quorl_types::custom::note_custom_symbol(d, s.offset, s.name);
    auto above = std::upper_bound(roots.begin(), roots.end(), s.offset);
    std::uint32_t end = above == roots.end() ? a.data_size : *above;
    quorl_types::decode_state::PublicScope naming(s.name);
    DecodeProfile::Clock::time_point root_start = prof.now();
    t.address = dat_types::decode(d, type, s.offset, end - s.offset);
    prof.root(s.name, root_start);
  }
  d.run_pending();
  quorl_types::decode_state::finish_side_lists(&d);
  quorl_types::decode_state::apply_dynamics_fix(&d);
  const quorl::tcdecode::DecodeStats stats = d.stats();
  prof.mark(prof.roots);
  quorl::tcdecode::Finished done = quorl::tcdecode::finish(std::move(d));
  quorl_types::decode_state::custom_memo_clear();
  img->objects = std::move(done.registry);
  img->problems = std::move(done.issues);
  prof.mark(prof.finish);
  prof.report(*img, stats);
  hwwatch::report_hits("decode end");
  hwwatch::audit_issues(img->problems);
  return img;
}

void archive_register(const TKV_Archive* record, std::shared_ptr<NativeImage> image, std::uintptr_t raw,
                      std::uint32_t length) {
  Host& h = Host::get();
  SuspendScope outside_arena;
  if (!no_reclaim()) reclaim_overlapping(h, raw, length);
  const std::uintptr_t key = key_of(record);
  if (auto it = h.archives.find(key); it != h.archives.end()) {
    h.retired_archives.push_back(std::move(it->second));
    h.archives.erase(it);
    if (std::find(h.reparse_reported.begin(), h.reparse_reported.end(), key) == h.reparse_reported.end()) {
      h.reparse_reported.push_back(key);
      if (reclaim_log()) {
        log(fmt::format(
            "engine: archive record {:#x} re-parsed; keeping the previous native image alive (logged once per record)",
            key));
      }
    }
  }
  h.archives[key] = HostArchive{raw, length, std::move(image)};
}

std::pair<bool, void*> archive_symbol_typed(const TKV_Archive* record, std::string_view name) {
  const HostArchive* entry = find_registered(record);
  if (entry == nullptr) return {false, nullptr};
  const NativeImage& img = *entry->native;
  std::size_t i = public_index(img.archive, name);
  if (i == img.archive.publics.size()) return {true, nullptr};
  const TypedSymbol& t = img.typed[i];
  switch (t.type.kind) {
    case dat_types::Kind::unknown: log_untyped_once(name); return {true, nullptr};
    case dat_types::Kind::none: return {true, nullptr};
    default: return {true, t.address};
  }
}

bool archive_set_extern(const TKV_Archive* record, std::string_view name, std::uint32_t value) {
  const HostArchive* entry = find_registered(record);
  if (entry == nullptr) return false;
  const archive::Archive& a = entry->native->archive;
  const archive::Symbol* ext = nullptr;
  for (const archive::Symbol& s : a.externs) {
    if (s.name == name) {
      ext = &s;
      break;
    }
  }
  if (ext == nullptr) return true;
  auto* data = reinterpret_cast<std::uint8_t*>(entry->image) + archive::header_bytes;
  std::uint32_t slot = ext->offset;
  // A chain that loops would never end: no chain visits more slots than the
  // block has words.
  for (std::uint32_t steps = a.data_size / 4 + 1;
       slot != archive::chain_end && std::uint64_t{slot} + 4 <= a.data_size && steps > 0; --steps) {
    std::uint32_t next = be32(data + slot);
    put_be32(data + slot, value);
    slot = next;
  }
  return true;
}

const NativeImage* registered_image(const TKV_Archive* record) {
  const HostArchive* entry = find_registered(record);
  return entry ? entry->native.get() : nullptr;
}

std::optional<std::pair<std::uintptr_t, std::uint64_t>> archive_image_containing(std::uintptr_t address) {
  if (!booted()) return std::nullopt;
  Host& h = Host::get();
  auto holds = [&](const HostArchive& e) { return address >= e.image && address - e.image < e.length; };
  for (const auto& [key, entry] : h.archives) {
    if (holds(entry)) return std::make_pair(entry.image, std::uint64_t(entry.length));
  }
  for (const HostArchive& e : h.retired_archives) {
    if (holds(e)) return std::make_pair(e.image, std::uint64_t(e.length));
  }
  return std::nullopt;
}

ArchiveStats archive_stats() {
  Host& h = Host::get();
  ArchiveStats s;
  s.registered = h.archives.size();
  s.retired = h.retired_archives.size();
  auto add = [&](const HostArchive& e) {
    s.raw_bytes += e.length;
    if (e.native) s.arena_bytes += e.native->arena_bytes;
  };
  for (const auto& [key, entry] : h.archives) add(entry);
  for (const HostArchive& e : h.retired_archives) add(e);
  return s;
}

void poison_check(std::int32_t frame) {
  if (!booted()) return;
  Host& h = Host::get();
  if (h.poison_watch.empty()) return;
  SuspendScope outside_arena;
  auto changed = std::remove_if(h.poison_watch.begin(), h.poison_watch.end(), [&](const PoisonRegion& r) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(r.address);
    const std::uint8_t* first = std::find_if(p, p + r.length, [](std::uint8_t b) { return b != poison_byte; });
    if (first == p + r.length) return false;
    std::uint64_t at = std::uint64_t(first - p);
    std::string bytes;
    for (std::uint64_t i = at; i < r.length && i < at + 16; ++i)
      bytes += fmt::format("{}{:02x}", i == at ? "" : ", ", p[i]);
    log(fmt::format("engine: POISON WRITTEN at frame {}: {} at {:#x} (+{:#x} of {} bytes) now [{}]", frame, r.label,
                    r.address, at, r.length, bytes));
    return true;
  });
  h.poison_watch.erase(changed, h.poison_watch.end());
}

std::size_t poison_watch_count() { return booted() ? Host::get().poison_watch.size() : 0; }

}  // namespace quorl_engine::host
