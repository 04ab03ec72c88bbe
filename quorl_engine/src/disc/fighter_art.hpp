#pragma once
// Fighter art: each selectable fighter's select-screen icon and portrait,
// taken from the character-select archive "MnSlChr" on the disc. The
// textures hang from the select table's joint tree and are chosen by its
// texture animations, which are evaluated here natively, without building
// game objects.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_material.hpp"
#include "quorl_types/gen/records_menu.hpp"
#include "quorl_types/gen/records_model.hpp"

namespace quorl_engine::disc::fighter_art {

using quorl_types::gen::TKV_ImageDesc;
using quorl_types::gen::TKV_Joint;
using quorl_types::gen::TKV_MatAnimJoint;

// The texture image to show and its palette; no image when `image` is null.
struct Image {
  const TKV_ImageDesc* image = nullptr;
  const quorl_types::gen::_TKV_TlutDesc* palette = nullptr;
  bool operator==(const Image&) const = default;
};

struct Entry {
  Image icon;
  Image portrait;
  std::uint32_t kind = 0;  // a character kind; 34 and up: fighters a machine-code mod adds
};

// The entries and the decoded records they point into.
struct FighterArt {
  std::vector<Entry> entries;
  std::shared_ptr<const void> records;
};

// One icon of the select screen's icon list.
struct SelectIcon {
  std::uint32_t kind = 0;
  float portrait_frame = 0;
  std::uint32_t icon_joint = 0;  // index into the joint list
};
struct SelectIcons {
  std::vector<SelectIcon> icons;
  std::uint32_t portrait_joint = 0;
};

// The joints of a tree in depth-first order (first child before the next
// sibling), each with its parallel material-animation joint and the number
// of entries in its subtree, itself included. At most 4096 entries and 64
// levels are taken.
struct JointEntry {
  const TKV_Joint* joint = nullptr;
  const TKV_MatAnimJoint* anim = nullptr;
  std::uint32_t subtree = 1;
};
inline constexpr std::size_t max_joints = 4096;
inline constexpr std::size_t max_depth = 64;
std::vector<JointEntry> joint_list(const TKV_Joint* root, const TKV_MatAnimJoint* anim);

// The value one texture-animation curve reaches at `frame` (none when it
// reaches none): the curve's byte stream read from the start.
std::optional<float> curve_value(const quorl_types::gen::_TKV_FObjDesc& curve, float frame);

// The largest texture of the subtree of joint `index` (hidden joints left
// out), with the texture animations applied at `frame` when one is given.
Image image_at(std::span<const JointEntry> joints, std::uint32_t index, std::optional<float> frame);

// The entries from an MnSlChr file's bytes; empty, with a log line, when
// the file is not a usable select archive.
FighterArt extract_from(std::span<const std::uint8_t> file);
// The same from the booted host's disc ("MnSlChr.usd", else
// "MnSlChr.dat"); empty before a boot.
FighterArt extract();
// What a game launch does: extracts and hands the list to the mod
// interface's presentation store.
void publish();

}  // namespace quorl_engine::disc::fighter_art
