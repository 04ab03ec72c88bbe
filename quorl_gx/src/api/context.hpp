#pragma once
// The graphics-command context: the one object the console-style graphics
// calls act on. Each call updates shadow registers kept here and appends
// the console's big-endian graphics commands (plus a few extension
// commands for host data) to the command buffer, which the decoder replays.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorl_gx/src/state/decode.hpp"
#include "quorl_gx/src/state/resources.hpp"
#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx::api {

using state::SharedBytes;

inline constexpr std::uint16_t gx_auto = 0xFFFF;

// Dirty bits of the state the next draw sends.
inline constexpr std::uint32_t dirty_su_scale = 0x01;
inline constexpr std::uint32_t dirty_ind_mask = 0x02;
inline constexpr std::uint32_t dirty_gen_mode = 0x04;
inline constexpr std::uint32_t dirty_vcd = 0x08;
inline constexpr std::uint32_t dirty_vat = 0x10;

struct GxContext {
  GxContext();
  GxContext(const GxContext&) = delete;
  GxContext& operator=(const GxContext&) = delete;

  std::vector<std::uint8_t> buf;
  state::GxState decoder;
  state::ResourceTable resources;

  // Shadow registers (BP words carry their register id in bits 24-31).
  std::array<std::uint32_t, 8> vat_a{}, vat_b{}, vat_c{};
  std::uint32_t vcd_lo = 0, vcd_hi = 0;
  bool has_nrm = false, has_nbt = false;
  std::uint32_t nrm_type = 0;
  std::uint32_t mtx_idx_a = 0, mtx_idx_b = 0;
  std::array<std::uint32_t, 16> tev_color{}, tev_alpha{};
  std::array<std::uint32_t, 8> tref{};
  std::array<std::uint32_t, 8> tev_ksel{};
  std::uint32_t iref = 0;
  std::array<std::uint32_t, 2> ind_scale{};
  std::array<std::uint32_t, 8> tex_image0{}, tex_mode0{};
  std::array<std::uint32_t, 8> su_ssize{}, su_tsize{};
  std::uint32_t gen_mode = 0;
  std::uint32_t cmode0 = 0, cmode1 = 0;
  std::uint32_t zmode = 0;
  std::uint32_t pe_ctrl = 0;
  std::uint32_t line_pt_size = 0;
  std::uint32_t ind_mask = 0;
  std::array<std::uint32_t, 2> scissor{};
  std::array<std::uint32_t, 2> amb_color{}, mat_color{};
  std::uint32_t proj_type = 0;
  std::array<float, 6> proj{};
  std::array<float, 6> viewport{};
  std::array<std::uint8_t, 16> tev_tex_map{};

  // Bookkeeping of the indirect-stage check.
  std::array<std::uint8_t, 16> tev_tex_coord{};
  std::array<std::uint8_t, 16> tev_ind_stage{};
  std::array<std::uint8_t, 16> tev_ind_enabled{};
  std::array<std::uint8_t, 16> tev_ind_mtx_used{};
  std::array<std::uint8_t, 4> ind_tex_coord{};
  std::uint8_t num_tex_gens = 0, num_tev_stages = 0, num_ind_stages = 0;
  std::uint8_t texgens_set = 0;

  std::uint32_t dirty = 0;
  std::uint8_t vat_dirty = 0;

  // The open draw packet.
  std::uint64_t packet_slot = 0;
  bool in_begin = false;
  bool sized_packet = false;

  // Texture-copy parameters.
  std::array<std::uint16_t, 4> copy_src{0, 0, 640, 480};
  std::array<std::uint16_t, 2> copy_dst{640, 480};
  std::uint32_t copy_format = 6;
  bool copy_mipmap = false;

  // Frame bookkeeping.
  std::optional<std::vector<state::DrawRecord>> pending_frame;
  std::uint32_t frame = 0;
  bool skip_display_lists = false;

  std::uint32_t tex_serial = 0, tlut_serial = 0;
  std::uint64_t draws_counted = 0, lists_counted = 0, copies_counted = 0;
};

// A context after the console's start-up sequence (its commands already
// decoded). The process keeps one (the engine's bridge owns it); tests make
// their own.
std::unique_ptr<GxContext> make_context();

// Ends an open draw: a sized draw gets its byte length.
void close_pending_packet(GxContext& c);
// Decodes the commands written so far into the context's state.
void flush(GxContext& c);
// Ends the frame: sends pending state, the draw-done marker, decodes, and
// keeps the frame's draw list for take_frame.
void finish_frame(GxContext& c);
// The draw list of the newest finished frame, once.
std::optional<std::vector<state::DrawRecord>> take_frame(GxContext& c);

// Sends what the dirty bits name.
void flush_dirty(GxContext& c);

// Low-level writers, used by the entry points and by tests.
void put_bp(GxContext& c, std::uint32_t word);
void put_cp(GxContext& c, std::uint8_t reg, std::uint32_t value);
void put_xf(GxContext& c, std::uint16_t address, std::span<const std::uint32_t> words);
void put_xf_reg(GxContext& c, std::uint16_t address, std::uint32_t value);

}  // namespace quorl_gx::api
