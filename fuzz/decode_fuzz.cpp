// The data decoders on arbitrary bytes: one root record of a chosen type is
// decoded from a data block and its relocation set, then everything the
// decode made is checked: the issue log is consistent, a root past the block
// reads as zeros and says so, every pointer handed out lands in a block the
// registry owns (or, with an in-place base, in the data block), function
// words stay null, and a second decode gives the same issues and blocks.
//
// The custom decoders (tables sized by the distance to the next object,
// fighter and item data) are roots too: their result cell must be its own
// block, and every generated record they reach is checked as above.
//
// Input framing (numbers big-endian):
//   byte 0     root type: index into `roots` followed by the custom tags,
//              modulo their total
//   byte 1     switches: 0x01 in-place base at the block's first byte (as
//              the engine's archive decoding sets it); 0x02 zero tail off;
//              0x04 decode timing on; 0x08 root past the block's end;
//              0x10 every aligned word holding an offset inside the block is
//              relocated as well (dense pointer graphs from random bytes)
//   bytes 2-3  root: offset modulo the block length, or with 0x08 the
//              distance past the block's end
//   bytes 4-5  n, the number of relocation entries; then n u16 slot
//              offsets, each modulo the block length. Slots whose word does
//              not fit in the block are dropped: the archive reader refuses
//              them before any decoder sees them.
//   the rest   the data block
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "quorl_core/src/decode/decoder.hpp"
#include "quorl_core/src/decode/records.hpp"
#include "quorl_types/gen/records.hpp"
#include "quorl_types/src/custom/custom_decoders.hpp"
#include "quorl_types/src/custom/imports.hpp"
#include "quorl_types/src/custom/stage_layouts.hpp"
#include "quorl_types/src/decode_state/decode_state.hpp"

namespace {

namespace td = quorl::tcdecode;
namespace gen = quorl_types::gen;

constexpr std::string_view gen_prefix = "quorl_types::gen::";

struct Root {
  std::string_view family;
  std::string_view type;  // full record name, or the custom product's type
  void* (*get)(td::Decoder&, std::uint32_t);
  std::string_view tag = {};  // a custom decoder's
};

template <class T>
constexpr Root root_of(std::string_view family) {
  return {family, td::Record<T>::name, [](td::Decoder& d, std::uint32_t a) -> void* { return td::record_at<T>(d, a); }};
}

// The three trees asked for by name, then the head of every family: the
// first record of each layout file, listed by scripts/fuzz beside the
// generated records.
constexpr Root roots[] = {
    root_of<gen::TKV_Joint>("model joint tree"),
    root_of<gen::TKV_AnimJoint>("animation tree"),
    root_of<gen::ftData>("fighter data file"),
#define QUORL_FUZZ_ROOT(family, type) root_of<gen::type>(#family),
#include "decode_roots.inc"
#undef QUORL_FUZZ_ROOT
};

// The generated roots, then one per custom tag.
std::vector<Root> all_roots() {
  std::vector<Root> out(std::begin(roots), std::end(roots));
  for (std::string_view tag : quorl_types::custom::custom_tags()) {
    const td::Product* p = quorl_types::custom::find_custom_product(tag);
    out.push_back({"custom", p->type_name, nullptr, tag});
  }
  return out;
}
const std::vector<Root>& root_table() {
  static const std::vector<Root> t = all_roots();
  return t;
}

// The custom decoders' calls upward, answered as an archive decode would:
// side entries are taken and dropped, the fighter is kind 2 with three main
// and two demo motions, or kind 40 (an added fighter) when the input asks;
// the stage follows the root's offset.
bool added_fighter = false;
std::int32_t stage_kind = -1;
void install_custom_slots() {
  namespace cu = quorl_types::custom;
  // Side entries and install commands go to the decode state, whose
  // finishing pass runs after each decode.
  cu::custom_fighter_context.fn = [] { return std::int32_t(added_fighter ? 40 : 2); };
  cu::custom_fighter_consulted.fn = [](std::int32_t) {};
  cu::custom_stage_context.fn = [] { return stage_kind; };
  cu::fighter_main_motion_count.fn = [](std::int32_t) { return std::uint32_t(3); };
  cu::fighter_demo_motion_count.fn = [](std::int32_t) { return std::uint32_t(2); };
  cu::fighter_attributes_by_internal_name.fn = [](std::string_view, td::Decoder&, std::uint32_t) -> void* {
    return nullptr;
  };
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "decode_fuzz: %s\n", what.c_str());
  std::abort();
}

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

struct Input {
  const Root* root = nullptr;
  bool in_place = false;
  bool zero_tail_off = false;
  bool timing = false;
  bool past = false;
  std::uint32_t root_at = 0;
  std::vector<std::uint32_t> relocs;
  std::vector<std::uint32_t> object_starts;
  std::vector<std::uint8_t> block;
};

bool parse(std::span<const std::uint8_t> in, Input& out) {
  if (in.size() < 6) return false;
  const std::size_t n = be16(&in[4]);
  if (in.size() < 6 + 2 * n) return false;
  out.root = &root_table()[in[0] % root_table().size()];
  const std::uint8_t sw = in[1];
  out.in_place = sw & 0x01;
  out.zero_tail_off = sw & 0x02;
  out.timing = sw & 0x04;
  out.past = sw & 0x08;
  const bool dense = sw & 0x10;
  out.block.assign(in.begin() + std::ptrdiff_t(6 + 2 * n), in.end());
  const auto len = std::uint32_t(out.block.size());
  const std::uint32_t at = be16(&in[2]);
  out.root_at = out.past ? len + at : len == 0 ? 0 : at % len;
  for (std::size_t i = 0; i < n && len != 0; ++i) {
    std::uint32_t slot = be16(&in[6 + 2 * i]) % len;
    if (std::uint64_t(slot) + 4 <= len) out.relocs.push_back(slot);
  }
  if (dense)
    for (std::uint32_t slot = 0; std::uint64_t(slot) + 4 <= len; slot += 4)
      if (be32(&out.block[slot]) < len) out.relocs.push_back(slot);
  // As the engine installs them: the roots, the end of the data and every
  // relocated pointer's target.
  out.object_starts = {out.root_at, len};
  for (std::uint32_t slot : out.relocs)
    if (std::uint32_t t = be32(&out.block[slot]); t < len) out.object_starts.push_back(t);
  return true;
}

// Issue texts the hook saw during the current decode.
std::size_t& hooked() {
  static std::size_t n = 0;
  return n;
}
void count_issue(const char* text, std::size_t len) {
  if (text == nullptr || len == 0 || std::strlen(text) != len) fail("issue hook got a bad text");
  ++hooked();
}

std::string_view kind_of(std::string_view decoded_as) { return decoded_as.substr(0, decoded_as.find_first_of(" [")); }
std::string_view type_arg(std::string_view decoded_as) {
  std::string_view t = decoded_as.substr(decoded_as.find(' ') + 1);
  return t.substr(0, t.find_first_of(" ["));
}

const gen::RecordInfo* record_named(std::string_view full) {
  if (!full.starts_with(gen_prefix)) return nullptr;
  return gen::find_record(full.substr(gen_prefix.size()));
}

struct Block {
  std::uint64_t bytes;
  std::string_view type;
};

// What a native pointer field may hold.
enum class Rule {
  start,     // null or the start of a block of `type`
  script,    // in place: inside the data block; else as `start`
  inside,    // null or inside some block (or, in place, the data block)
  in_place,  // in place: inside the data block; else null
  null,      // always null (function words, fields not read)
};

struct Slot {
  Rule rule;
  std::size_t offset;  // native, from the start of the record
  std::string type;
  const gen::RecordInfo* owner;
  const gen::FieldInfo* field;
};

std::string type_text(std::string_view prefix, std::string_view decoded_as) {
  return std::string(prefix) + std::string(gen_prefix) + std::string(type_arg(decoded_as));
}

// The pointer slots of a record, inline records included. Union members
// overlay each other and only the decoded one holds a value of its own
// type, so none of them is checked.
const std::vector<Slot>& slots_of(const gen::RecordInfo& r) {
  static std::map<const gen::RecordInfo*, std::vector<Slot>> plans;
  if (auto it = plans.find(&r); it != plans.end()) return it->second;
  std::vector<Slot> out;
  for (const gen::FieldInfo& f : r.fields) {
    const auto sharing = std::count_if(r.fields.begin(), r.fields.end(),
                                       [&](const gen::FieldInfo& g) { return g.native_offset == f.native_offset; });
    if (sharing > 1) continue;
    const std::string_view kind = kind_of(f.decoded_as);
    const std::uint32_t words = f.console_size / 4;
    auto add = [&](Rule rule, std::uint32_t n, std::string type) {
      for (std::uint32_t i = 0; i < n; ++i) out.push_back({rule, f.native_offset + sizeof(void*) * i, type, &r, &f});
    };
    if (kind == "inline") {
      const gen::RecordInfo* t = gen::find_record(type_arg(f.decoded_as));
      if (t == nullptr)
        fail(std::string(r.name) + "." + std::string(f.name) + ": no record for " + std::string(f.decoded_as));
      const std::vector<Slot>& inner = slots_of(*t);
      for (std::uint32_t i = 0; t->console_size != 0 && i < f.console_size / t->console_size; ++i)
        for (Slot s : inner) {
          s.offset += f.native_offset + i * t->native_size;
          out.push_back(std::move(s));
        }
    } else if (kind == "ref") {
      add(Rule::start, words, type_text("", f.decoded_as));
    } else if (kind == "script") {
      add(Rule::script, 1, type_text("", f.decoded_as));
    } else if (kind == "cell") {
      add(Rule::start, 1, type_text("*mut ", f.decoded_as));
    } else if (kind == "fnword" || kind == "fnsig" || kind == "unread") {
      add(Rule::null, words, {});
    } else if (kind == "inplace") {
      add(Rule::in_place, words, {});
    } else if (kind == "textcell" || kind == "bytes" || kind == "number" || kind == "fixed" || kind == "table" ||
               kind == "rowtable" || kind == "array" || kind == "terminated" || kind == "records" || kind == "arrays" ||
               kind == "runs") {
      add(Rule::inside, 1, {});
    }
  }
  return plans.emplace(&r, std::move(out)).first->second;
}

// Every pointer the decode handed out, checked against the blocks the
// registry owns and the data block.
class PointerCheck {
 public:
  PointerCheck(const td::Registry& r, bool in_place, std::span<const std::uint8_t> image)
      : in_place_(in_place), image_(image) {
    for (const td::DecodedObject& o : r.objects())
      blocks_.emplace(static_cast<const std::uint8_t*>(o.ptr), Block{o.bytes, o.type_name});
  }

  void all_blocks() {
    for (const auto& [start, b] : blocks_) {
      // The sanitizer knows the allocation: its last registered byte must
      // lie inside it.
      if (b.bytes != 0) touched_ = touched_ + start[0] + start[b.bytes - 1];
      if (const gen::RecordInfo* r = record_named(b.type)) {
        const std::vector<Slot>& slots = slots_of(*r);
        for (std::uint64_t i = 0; !slots.empty() && i < b.bytes / r->native_size; ++i)
          for (const Slot& s : slots) slot(s, start + i * r->native_size);
      } else if (b.type.starts_with("*mut ")) {
        pointer_block(start, b);
      }
    }
  }

 private:
  static const void* word(const std::uint8_t* at) {
    const void* p;
    std::memcpy(&p, at, sizeof p);
    return p;
  }

  bool in_image(const void* p) const {
    auto* b = static_cast<const std::uint8_t*>(p);
    return in_place_ && !image_.empty() && b >= image_.data() && b < image_.data() + image_.size();
  }

  bool inside(const void* p) const {
    if (p == nullptr || in_image(p)) return true;
    auto* b = static_cast<const std::uint8_t*>(p);
    auto it = blocks_.upper_bound(b);
    if (it == blocks_.begin()) return false;
    --it;
    return b < it->first + std::max<std::uint64_t>(it->second.bytes, 1);
  }

  bool starts(const void* p, std::string_view type) const {
    if (p == nullptr) return true;
    auto it = blocks_.find(static_cast<const std::uint8_t*>(p));
    return it != blocks_.end() && it->second.type == type;
  }

  // The finishing pass replaces these article fields by blocks of its own.
  static bool replaced_after_decode(const Slot& s) {
    if (std::string_view(s.owner->name) != "Article") return false;
    const std::string_view f(s.field->name);
    return f == "x4_specialAttributes" || f == "x8_hurtbones" || f == "xC_itemStates" || f == "x14_dynamics";
  }

  void slot(const Slot& s, const std::uint8_t* record) const {
    const void* p = word(record + s.offset);
    if (p == nullptr) return;
    if (replaced_after_decode(s) && inside(p)) return;
    const char* broken = nullptr;
    switch (s.rule) {
      case Rule::start:
        if (!starts(p, s.type)) broken = "is not the start of its target's block";
        break;
      case Rule::script:
        if (in_place_ ? !in_image(p) : !starts(p, s.type)) broken = "is neither in place nor its target's block";
        break;
      case Rule::inside:
        if (!inside(p)) broken = "points outside every decoded block";
        break;
      case Rule::in_place:
        if (!in_image(p)) broken = "is not in place";
        break;
      case Rule::null: broken = "is not null"; break;
    }
    if (broken)
      fail(std::string(s.owner->name) + "." + std::string(s.field->name) + " (" + std::string(s.field->decoded_as) +
           ") " + broken);
  }

  // Lists, cells and reference arrays: "*mut T" holds references to T
  // records; texts and tables point into blocks of their own.
  void pointer_block(const std::uint8_t* start, const Block& b) const {
    std::string_view target = b.type;
    while (target.starts_with("*mut ")) target.remove_prefix(5);
    const bool to_record = record_named(target) != nullptr && b.type.substr(5) == target;
    for (std::uint64_t i = 0; i < b.bytes / sizeof(void*); ++i) {
      const void* p = word(start + sizeof(void*) * i);
      if (to_record ? !starts(p, target) : !inside(p)) fail(std::string(b.type) + " block holds a stray pointer");
    }
  }

  bool in_place_;
  std::span<const std::uint8_t> image_;
  std::map<const std::uint8_t*, Block> blocks_;
  volatile unsigned touched_ = 0;
};

// Whether decoding the record reads the image at all.
bool reads_anything(const gen::RecordInfo& r) {
  return std::any_of(r.fields.begin(), r.fields.end(), [](const gen::FieldInfo& f) {
    std::string_view k = kind_of(f.decoded_as);
    return k != "fnsig" && k != "unread";
  });
}

struct Outcome {
  std::vector<std::string> issues;
  std::vector<std::tuple<std::string_view, std::uint64_t, std::uint64_t>> blocks;
};

Outcome decode(const Input& in) {
  // The decoder's own copy, exactly as long as the block: a read before or
  // after it is a sanitizer report.
  std::vector<std::uint8_t> image = in.block;
  td::set_zero_tail(!in.zero_tail_off);
  td::set_decode_timing(in.timing);
  hooked() = 0;

  td::Decoder d(image, in.relocs);
  if (in.in_place) d.set_in_place_base(image.data());
  d.set_object_starts(in.object_starts);
  d.set_root_starts({in.root_at});
  added_fighter = in.timing;  // any switch bit does: both kinds of fighter get their share
  // Every stage layout, stage 31's groups and no stage, by the root's offset.
  const auto layouts = quorl_types::custom::stage_layouts();
  const std::size_t pick = in.root_at % (layouts.size() + 2);
  stage_kind = pick < layouts.size() ? std::int32_t(layouts[pick].stage_kind) : pick == layouts.size() ? 31 : -1;
  void* root = in.root->tag.empty() ? in.root->get(d, in.root_at)
                                    : d.cached(*quorl_types::custom::find_custom_product(in.root->tag), in.root_at);
  // As the archive host does: the fills first, then the finishing pass.
  d.run_pending();
  quorl_types::decode_state::finish_side_lists(&d);
  quorl_types::decode_state::apply_dynamics_fix(&d);
  quorl_types::decode_state::custom_memo_clear();
  td::Finished f = td::finish(std::move(d));
  td::take_timing_table();

  const std::string where =
      std::string(in.root->family) + ": " + std::string(in.root->type) + " @ " + std::to_string(in.root_at);
  if (root == nullptr || f.registry.name_of(root) != in.root->type) fail(where + ": the root is not its own block");

  // The log keeps 256 texts; the rest only counts, in one closing line.
  const std::size_t kept = hooked();
  const bool closing = kept == td::max_issues && f.issues.size() == kept + 1;
  if (kept > td::max_issues || (f.issues.size() != kept && !closing))
    fail(where + ": " + std::to_string(f.issues.size()) + " issues, the hook saw " + std::to_string(kept));
  if (closing && !f.issues.back().starts_with("... and "))
    fail(where + ": the closing line is \"" + f.issues.back() + "\"");

  const gen::RecordInfo* info = in.root->tag.empty() ? record_named(in.root->type) : nullptr;
  if (info == nullptr && in.root->tag.empty()) fail(where + ": no field table");
  if (info != nullptr && in.past) {
    // Past the block every read fails: zeros and nulls, and issues.
    const auto* bytes = static_cast<const std::uint8_t*>(root);
    if (std::any_of(bytes, bytes + info->native_size, [](std::uint8_t b) { return b != 0; }))
      fail(where + ": a root past the block is not all zeros");
    if (f.issues.empty() && reads_anything(*info)) fail(where + ": a root past the block reported nothing");
  }

  PointerCheck check(f.registry, in.in_place, image);
  check.all_blocks();

  Outcome out{std::move(f.issues), {}};
  for (const td::TypeTotal& t : f.registry.type_summary()) out.blocks.emplace_back(t.type_name, t.entries, t.bytes);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool hook_installed = (td::set_issue_hook(&count_issue), install_custom_slots(), true);
  (void)hook_installed;
  Input in;
  if (!parse({data, size}, in)) return 0;
  Outcome first = decode(in);
  Outcome second = decode(in);
  if (first.issues != second.issues || first.blocks != second.blocks) fail("two decodes of one input differ");
  return 0;
}
