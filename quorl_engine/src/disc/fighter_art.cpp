#include "quorl_engine/src/disc/fighter_art.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

#include "quorl_engine/src/disc/archive.hpp"
#include "quorl_engine/src/host/archives.hpp"
#include "quorl_engine/src/host/host.hpp"
#include "quorl_engine/src/imports.hpp"

namespace quorl_engine::disc::fighter_art {
namespace {

using quorl_types::gen::_TKV_FObjDesc;
using quorl_types::gen::_TKV_MatAnim;
using quorl_types::gen::_TKV_TexAnim;
using quorl_types::gen::_TKV_TObjDesc;
using quorl_types::gen::MnSelectChrDataTable;
using quorl_types::gen::TKV_DObjDesc;

constexpr std::uint32_t hidden_joint = 0x4000 | 0x20;
constexpr int max_dobjs = 256;
constexpr int max_textures = 16;
constexpr int max_curves = 64;
constexpr std::uint32_t max_steps = 199999;
constexpr std::uint8_t curve_image = 1;
constexpr std::uint8_t curve_palette = 10;

// Curve operations: the kind of the interval that ends at a key.
constexpr std::uint8_t op_constant = 1;
constexpr std::uint8_t op_linear = 2;
constexpr std::uint8_t op_spline0 = 3;
constexpr std::uint8_t op_spline = 4;
constexpr std::uint8_t op_slope = 5;
constexpr std::uint8_t op_key = 6;

// The byte stream of one curve; reads past its end give 0.
struct CurveReader {
  const std::uint8_t* bytes;
  std::uint32_t length;
  std::uint32_t pos = 0;

  bool done() const { return pos >= length; }
  std::uint8_t byte() { return pos < length ? bytes[pos++] : 0; }

  // Little-endian, by format: 0 a float, else (type << 5) | fraction bits
  // with type 1 s16, 2 u16, 3 s8, 4 u8.
  float value(std::uint8_t format) {
    if (format == 0) {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits |= std::uint32_t{byte()} << (8 * i);
      return std::bit_cast<float>(bits);
    }
    float n = 0;
    switch (format >> 5) {
      case 1: {
        std::uint16_t lo = byte();
        n = static_cast<float>(static_cast<std::int16_t>(lo | std::uint16_t(byte() << 8)));
        break;
      }
      case 2: {
        std::uint16_t lo = byte();
        n = static_cast<float>(static_cast<std::uint16_t>(lo | std::uint16_t(byte() << 8)));
        break;
      }
      case 3: n = static_cast<float>(static_cast<std::int8_t>(byte())); break;
      case 4: n = static_cast<float>(byte()); break;
      default: return 0.0f;
    }
    return n / static_cast<float>(1u << (format & 31));
  }

  // Seven bits a byte, low group first.
  std::uint32_t wait() {
    std::uint32_t value = 0;
    std::uint32_t shift = 0;
    std::uint8_t b;
    do {
      b = byte();
      if (shift < 32) value |= std::uint32_t(b & 0x7F) << shift;
      shift += 7;
    } while ((b & 0x80) != 0);
    return value;
  }

  // A pack header: its operation and the number of keys in it.
  std::pair<std::uint8_t, std::uint32_t> pack() {
    std::uint8_t b = byte();
    std::uint32_t count = ((b >> 4) & 7) + 1;
    std::uint32_t shift = 3;
    std::uint8_t op = b & 0x0F;
    while ((b & 0x80) != 0) {
      b = byte();
      if (shift < 32) count += std::uint32_t(b & 0x7F) << shift;
      shift += 7;
    }
    return {op, count};
  }
};

void add_joints(std::vector<JointEntry>& out, const TKV_Joint* joint, const TKV_MatAnimJoint* anim, std::size_t depth) {
  for (; joint != nullptr && out.size() < max_joints;
       joint = joint->next, anim = anim != nullptr ? anim->next : nullptr) {
    std::size_t at = out.size();
    out.push_back({joint, anim, 1});
    if (depth + 1 < max_depth) add_joints(out, joint->child, anim != nullptr ? anim->child : nullptr, depth + 1);
    out[at].subtree = static_cast<std::uint32_t>(out.size() - at);
  }
}

// The table entry a curve value picks: rounded towards zero, negatives and
// entries past the table ignored.
template <class T>
T* pick(T** table, std::uint16_t count, float value) {
  if (table == nullptr || !(value >= 0.0f)) return nullptr;
  float whole = std::trunc(value);
  if (whole >= static_cast<float>(count)) return nullptr;
  return table[static_cast<std::uint32_t>(whole)];
}

// The image and palette an animation selects at the frame, over the
// texture's own.
Image animated(const _TKV_TexAnim& anim, float frame, Image own) {
  if (anim.aobjdesc == nullptr) return own;
  int n = 0;
  for (const _TKV_FObjDesc* c = anim.aobjdesc->fobjdesc; c != nullptr && n < max_curves; c = c->next, ++n) {
    if (c->type != curve_image && c->type != curve_palette) continue;
    std::optional<float> v = curve_value(*c, frame);
    if (!v) continue;
    if (c->type == curve_image) {
      if (auto* image = pick(anim.imagetbl, anim.n_imagetbl, *v)) own.image = image;
    } else if (auto* palette = pick(anim.tluttbl, anim.n_tluttbl, *v)) {
      own.palette = palette;
    }
  }
  return own;
}

const _TKV_TexAnim* texture_anim(const _TKV_MatAnim* mat, std::uint32_t id) {
  if (mat == nullptr) return nullptr;
  int n = 0;
  for (const _TKV_TexAnim* t = mat->texanim; t != nullptr && n < max_curves; t = t->next, ++n) {
    if (t->id == id) return t;
  }
  return nullptr;
}

std::uint64_t size_of(const TKV_ImageDesc& image) {
  std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  return image.format < 4 ? pixels : pixels * 4;
}

std::uint32_t be32(std::span<const std::uint8_t> b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The file's bytes (pixels, palettes and curve bytes stay in them) and its
// native image, kept while entries point in.
struct Decoded {
  std::vector<std::uint8_t> file;
  std::shared_ptr<host::NativeImage> image;
};

}  // namespace

std::vector<JointEntry> joint_list(const TKV_Joint* root, const TKV_MatAnimJoint* anim) {
  std::vector<JointEntry> out;
  add_joints(out, root, anim, 0);
  return out;
}

std::optional<float> curve_value(const _TKV_FObjDesc& curve, float frame) {
  if (curve.ad == nullptr) return std::nullopt;
  CurveReader r{curve.ad, curve.length};
  const float at = frame + curve.startframe;
  std::optional<float> reached;
  float reached_time = 0.0f;
  float key_time = 0.0f;
  std::uint8_t op = 0;
  std::uint32_t left = 0;
  for (std::uint32_t step = 0; step < max_steps && !r.done(); ++step) {
    if (left == 0) std::tie(op, left) = r.pack();
    --left;
    float value = 0.0f;
    switch (op) {
      case op_constant:
      case op_linear:
      case op_spline0:
      case op_key: value = r.value(curve.frac_value); break;
      case op_spline:
        value = r.value(curve.frac_value);
        r.value(curve.frac_slope);
        break;
      case op_slope: r.value(curve.frac_slope); continue;
      default: return reached;
    }
    if (key_time > at) {
      // The frame lies in the interval that ends at this key; a linear one
      // runs from the previous key's value to this one's.
      if (!reached) return std::nullopt;
      if (op != op_linear) return reached;
      return *reached + (value - *reached) * ((at - reached_time) / (key_time - reached_time));
    }
    reached = value;
    reached_time = key_time;
    if (r.done()) break;
    key_time += static_cast<float>(r.wait());
  }
  return reached;
}

Image image_at(std::span<const JointEntry> joints, std::uint32_t index, std::optional<float> frame) {
  Image best;
  std::uint64_t best_size = 0;
  if (index >= joints.size()) return best;
  std::size_t end = std::min<std::size_t>(joints.size(), std::size_t{index} + joints[index].subtree);
  for (std::size_t k = index; k < end; ++k) {
    const JointEntry& e = joints[k];
    if ((e.joint->flags & hidden_joint) != 0) continue;
    const _TKV_MatAnim* mat = e.anim != nullptr ? e.anim->matanim : nullptr;
    int d = 0;
    for (const TKV_DObjDesc* dobj = e.joint->u.dobjdesc; dobj != nullptr && d < max_dobjs;
         dobj = dobj->next, ++d, mat = mat != nullptr ? mat->next : nullptr) {
      if (dobj->mobjdesc == nullptr) continue;
      int t = 0;
      for (const _TKV_TObjDesc* tex = dobj->mobjdesc->texdesc; tex != nullptr && t < max_textures;
           tex = tex->next, ++t) {
        Image candidate{tex->imagedesc, tex->tlutdesc};
        if (frame) {
          if (const _TKV_TexAnim* anim = texture_anim(mat, tex->id)) candidate = animated(*anim, *frame, candidate);
        }
        if (candidate.image == nullptr) continue;
        std::uint64_t size = size_of(*candidate.image);
        if (best.image == nullptr || size > best_size) {
          best = candidate;
          best_size = size;
        }
      }
    }
  }
  return best;
}

FighterArt extract_from(std::span<const std::uint8_t> file) {
  auto started = std::chrono::steady_clock::now();
  if (file.size() <= 63 || be32(file) != file.size()) {
    fmt::print(stderr, "fighter art: MnSlChr has an inconsistent header\n");
    return {};
  }
  auto parsed = archive::parse(file);
  if (!parsed) {
    fmt::print(stderr, "fighter art: MnSlChr has an inconsistent header\n");
    return {};
  }
  // The native image as the archive host makes it, not registered.
  auto decoded = std::make_shared<Decoded>();
  decoded->file.assign(file.begin(), file.end());
  decoded->image = host::archive_decode(decoded->file.data(), static_cast<std::uint32_t>(decoded->file.size()),
                                        std::move(parsed).value());
  const auto* table =
      static_cast<const MnSelectChrDataTable*>(host::decoded_public(*decoded->image, "MnSelectChrDataTable"));
  if (table == nullptr) {
    fmt::print(stderr, "fighter art: MnSlChr has no MnSelectChrDataTable\n");
    return {};
  }

  // The icons and portraits hang from the select screen's menu model.
  const quorl_types::gen::StaticModelDesc& menu = table->models.menu;
  std::vector<JointEntry> joints = joint_list(menu.joint, menu.matanim_joint);
  SelectIcons icons = imports::select_icon_list(*table);

  FighterArt art;
  std::uint32_t with_icon = 0;
  std::uint32_t with_portrait = 0;
  for (const SelectIcon& icon : icons.icons) {
    bool listed = false;
    for (const Entry& e : art.entries) listed = listed || e.kind == icon.kind;
    if (listed) continue;
    Entry e;
    e.kind = icon.kind;
    e.icon = image_at(joints, icon.icon_joint, 0.0f);
    e.portrait = image_at(joints, icons.portrait_joint, icon.portrait_frame);
    with_icon += e.icon.image != nullptr ? 1 : 0;
    with_portrait += e.portrait.image != nullptr ? 1 : 0;
    art.entries.push_back(e);
  }
  art.records = std::move(decoded);
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  fmt::print(stderr, "fighter art: {} fighters, {} icons, {} portraits from MnSlChr in {:.1f} ms\n", art.entries.size(),
             with_icon, with_portrait, took.count());
  return art;
}

FighterArt extract() {
  if (!host::booted()) return {};
  tcm::Disc& disc = host::Host::get().disc;
  auto file = disc.read_file("MnSlChr.usd");
  if (!file) file = disc.read_file("MnSlChr.dat");
  if (!file) {
    fmt::print(stderr, "fighter art: no MnSlChr on the disc\n");
    return {};
  }
  return extract_from(*file);
}

void publish() { imports::store_fighter_art(extract()); }

}  // namespace quorl_engine::disc::fighter_art
