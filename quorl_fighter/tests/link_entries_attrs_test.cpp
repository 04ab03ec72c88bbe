// The special-attribute loaders, called through their rows' entries on a
// fighter record whose data holds a numbered attribute block.
#include "quorl_fighter/src/link_entries_attrs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace {

using quorl_types::gen::Fighter;
using Entry = void (*)(GObj*);

// Every name of a loader: its byte count, whether it fills the backup buffer
// (which then becomes the working block) and the console offsets of the
// floats it scales.
struct Loader {
  std::string_view name;
  std::uint32_t bytes;
  bool backup;
  std::vector<std::uint32_t> lengths;
};

const std::vector<std::uint32_t> drenzik_box = {0xE0, 0xE4, 0xE8, 0xEC, 0xF0, 0xF4};

const std::vector<Loader> loaders = {
    {"ftQd_Init_LoadSpecialAttrs", 132, false, {}},
    {"ftQf_Init_LoadSpecialAttrs", 140, false, {}},
    {"ftJm_Init_LoadSpecialAttrs", 140, false, {}},
    {"ftJl_Init_LoadSpecialAttrs", 148, false, {}},
    {"ftQz_Init_LoadSpecialAttrs", 152, false, {}},
    {"ftJb_Init_LoadSpecialAttrs", 152, false, {}},
    {"ftQj_Init_LoadSpecialAttrs", 160, false, {}},
    {"ftJd_Init_LoadSpecialAttrs", 168, false, {}},
    {"ftQn_Init_LoadSpecialAttrs", 192, false, {}},
    {"ftQb_Init_LoadSpecialAttrs", 212, false, {}},
    {"ftJh_Init_LoadSpecialAttrs", 212, false, {}},
    {"ftQm_Init_LoadSpecialAttrs", 220, false, {}},
    {"ftQx_Init_LoadSpecialAttrs", 256, false, {}},
    {"ftQw_Init_LoadSpecialAttrs", 312, false, {}},
    {"ftJt_Init_LoadSpecialAttrs", 324, false, {}},
    {"ftQp_Init_LoadSpecialAttrs", 348, false, {}},
    {"ftQc_Init_LoadSpecialAttrs", 348, false, {}},
    {"ftJq_Init_LoadSpecialAttrs", 380, false, {}},
    {"ftQh_Init_LoadSpecialAttrs", 1060, false, {}},
    {"ftJk_Init_LoadSpecialAttrs", 248, false, drenzik_box},
    {"ftQs_Init_LoadSpecialAttrs", 248, false, drenzik_box},
    {"ftQg_Init_LoadSpecialAttrs", 116, false, {}},
    {"ftVk_Init_LoadSpecialAttrs", 116, false, {}},
    {"ftJz_Init_LoadSpecialAttrs", 8, false, {}},
    {"ftQv_Init_LoadSpecialAttrs", 212, false, {0x08, 0x54, 0x58, 0x78, 0x84, 0x88, 0x8C, 0x90, 0x94, 0x98}},
    {"ftJv_Init_LoadSpecialAttrs", 4, false, {}},
    {"ftJw_Init_LoadSpecialAttrs", 4, false, {}},
    {"ftJv_Init_OnLoad", 4, true, {}},
    {"ftJw_Init_OnLoad", 4, true, {}},
    {"ftQk_Init_LoadSpecialAttrs", 220, false, {0x28}},
    {"ftJb_Init_OnLoad", 152, true, {}},
    {"ftQy_Init_LoadSpecialAttrs", 136, false, {0x80, 0x84}},
    {"ftJm_Init_OnLoad", 140, true, {}},
};

template <std::size_t... Row>
constexpr std::array<Entry, sizeof...(Row)> entries_of(std::index_sequence<Row...>) {
  return {&quorl_fighter::load_special_attrs<Row>...};
}

// The entry of each row, as the tables hold it.
constexpr auto row_entries = entries_of(std::make_index_sequence<quorl_fighter::special_attrs_rows.size()>{});

Entry entry(std::string_view name) { return row_entries[quorl_fighter::special_attrs_row(name)]; }

constexpr std::size_t block_bytes = 1100;  // more than any loader copies
constexpr unsigned char untouched = 0xEE;

// Word i of the data's block is the float i + 0.5.
float source_word(std::size_t i) { return static_cast<float>(i) + 0.5f; }

float word_at(const unsigned char* block, std::size_t at) {
  float v;
  std::memcpy(&v, block + at, sizeof v);
  return v;
}

class Loaders : public ::testing::Test {
 protected:
  void SetUp() override {
    fighter_ = std::make_unique<Fighter>();
    ext_ = std::make_unique<quorl_types::gen::ftData_ExtAttr>();
    auto* src = reinterpret_cast<unsigned char*>(ext_.get());
    for (std::size_t i = 0; i < sizeof *ext_ / 4; ++i) {
      float v = source_word(i);
      std::memcpy(src + 4 * i, &v, sizeof v);
    }
    data_.ext_attr = ext_.get();
    gobj_.user_data = fighter_.get();
  }

  // A fresh fighter of the given scale (x and z differ from y).
  void reset(float scale_y) {
    *fighter_ = Fighter{};
    fighter_->ft_data = &data_;
    fighter_->x34_scale = {3.0f, scale_y, 5.0f};
    working_.fill(untouched);
    backup_.fill(untouched);
    fighter_->dat_attrs = working_.data();
    fighter_->dat_attrs_backup = backup_.data();
  }

  // Runs the loader and checks every byte of both blocks; `scaled` gives a
  // length's value from its source value.
  template <class Scaled>
  void run_and_check(const Loader& l, float scale_y, Scaled scaled) {
    SCOPED_TRACE(l.name);
    reset(scale_y);
    Entry e = entry(l.name);
    ASSERT_NE(e, nullptr);
    e(&gobj_);
    auto& filled = l.backup ? backup_ : working_;
    auto& other = l.backup ? working_ : backup_;
    EXPECT_EQ(fighter_->dat_attrs, filled.data());
    EXPECT_EQ(fighter_->dat_attrs_backup, backup_.data());
    for (std::size_t at = 0; at < l.bytes; at += 4) {
      const bool length = std::find(l.lengths.begin(), l.lengths.end(), at) != l.lengths.end();
      const float want = length ? scaled(source_word(at / 4)) : source_word(at / 4);
      const float got = word_at(filled.data(), at);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << "at " << at;
      } else {
        EXPECT_EQ(got, want) << "at " << at;
      }
    }
    EXPECT_TRUE(std::all_of(filled.begin() + l.bytes, filled.end(), [](unsigned char b) { return b == untouched; }))
        << "a byte past the block changed";
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](unsigned char b) { return b == untouched; }));
  }

  std::unique_ptr<Fighter> fighter_;
  std::unique_ptr<quorl_types::gen::ftData_ExtAttr> ext_;
  quorl_types::gen::ftData data_{};
  GObj gobj_{};
  std::array<unsigned char, block_bytes> working_{}, backup_{};
};

TEST_F(Loaders, ScaleOneCopiesTheBlockAsItIs) {
  for (const Loader& l : loaders) run_and_check(l, 1.0f, [](float v) { return v; });
}

TEST_F(Loaders, OtherScalesMultiplyOnlyTheLengths) {
  for (float scale : {2.0f, 0.5f}) {
    for (const Loader& l : loaders) run_and_check(l, scale, [scale](float v) { return v * scale; });
  }
}

TEST_F(Loaders, NaNScaleIsNotOne) {
  const float nan = std::nanf("");
  for (const Loader& l : loaders) run_and_check(l, nan, [](float) { return std::nanf(""); });
}

TEST(LoaderEntries, NamesOfOneBodyShareTheEntry) {
  const std::array<std::array<std::string_view, 2>, 6> same = {{
      {"ftQb_Init_LoadSpecialAttrs", "ftJh_Init_LoadSpecialAttrs"},
      {"ftJk_Init_LoadSpecialAttrs", "ftQs_Init_LoadSpecialAttrs"},
      {"ftQf_Init_LoadSpecialAttrs", "ftJm_Init_LoadSpecialAttrs"},
      {"ftQg_Init_LoadSpecialAttrs", "ftVk_Init_LoadSpecialAttrs"},
      {"ftJv_Init_OnLoad", "ftJw_Init_OnLoad"},
      {"ftQp_Init_LoadSpecialAttrs", "ftQc_Init_LoadSpecialAttrs"},
  }};
  for (const auto& [a, b] : same) EXPECT_EQ(entry(a), entry(b)) << a << " / " << b;
  // Same byte count, different destination.
  EXPECT_NE(entry("ftJb_Init_LoadSpecialAttrs"), entry("ftJb_Init_OnLoad"));
  EXPECT_NE(entry("ftQd_Init_LoadSpecialAttrs"), entry("ftQf_Init_LoadSpecialAttrs"));
}

}  // namespace
