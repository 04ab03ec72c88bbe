#include "quorl_gx/src/api/context.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdio>

#include "quorl_core/src/panic.hpp"
#include "quorl_gx/src/api/diag.hpp"
#include "quorl_gx/src/api/gx.hpp"

namespace quorl_gx::api {

namespace {

void put(GxContext& c, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) c.buf.push_back(std::uint8_t(v >> (8 * i)));
}

constexpr float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// The console library's start-up sequence.
void gx_init(GxContext& c) {
  for (int i = 0; i < 16; ++i) {
    c.tev_color[i] = (0xC0u + 2 * i) << 24;
    c.tev_alpha[i] = (0xC1u + 2 * i) << 24;
  }
  for (int i = 0; i < 8; ++i) {
    c.tref[i] = (0x28u + i) << 24;
    c.tev_ksel[i] = (0xF6u + i) << 24;
    c.su_ssize[i] = (0x30u + 2 * i) << 24;
    c.su_tsize[i] = (0x31u + 2 * i) << 24;
  }
  c.iref = 0x27u << 24;
  c.ind_scale = {0x25u << 24, 0x26u << 24};
  c.gen_mode = 0;
  c.cmode0 = 0x41u << 24;
  c.cmode1 = 0x42u << 24;
  c.zmode = 0x40u << 24;
  c.pe_ctrl = 0x43u << 24;
  c.line_pt_size = 0x22u << 24;
  c.ind_mask = 0x0Fu << 24;
  c.scissor = {0x20u << 24, 0x21u << 24};
  c.tev_tex_map.fill(0xFF);

  for (std::uint32_t f = 0; f < 8; ++f) {
    c.vat_a[f] |= 1u << 30;
    c.vat_b[f] |= 1u << 31;
    put_cp(c, std::uint8_t(0x80 + f), c.vat_b[f]);
  }
  put_xf_reg(c, 0x1000, 0x3F);
  put_xf_reg(c, 0x1012, 1);
  put_bp(c, 0x5800000F);
  GXSetCopyClear(c, {64, 64, 64, 255}, 0xFFFFFF);
  for (std::uint32_t i = 0; i < 8; ++i) {
    put_xf_reg(c, std::uint16_t(0x1040 + i), 0x280 + 0x80 * i);
    put_xf_reg(c, std::uint16_t(0x1050 + i), 0x3D);
    if (i < 4) {
      c.mtx_idx_a = (c.mtx_idx_a & ~(0x3Fu << (6 + 6 * i))) | (60u << (6 + 6 * i));
    } else {
      c.mtx_idx_b = (c.mtx_idx_b & ~(0x3Fu << (6 * (i - 4)))) | (60u << (6 * (i - 4)));
    }
  }
  put_cp(c, 0x30, c.mtx_idx_a);
  put_xf_reg(c, 0x1018, c.mtx_idx_a);
  put_cp(c, 0x31, c.mtx_idx_b);
  put_xf_reg(c, 0x1019, c.mtx_idx_b);
  GXSetNumTexGens(c, 1);
  GXClearVtxDesc(c);
  c.dirty |= dirty_gen_mode | dirty_vcd;
  GXInvalidateVtxCache(c);
  GXSetLineWidth(c, 6, 0);
  GXSetPointSize(c, 6, 0);
  for (std::uint32_t i = 0; i < 8; ++i) GXEnableTexOffsets(c, i, false, false);
  GXLoadPosMtxImm(c, identity, 0);
  GXLoadNrmMtxImm(c, identity, 0);
  GXSetCurrentMtx(c, 0);
  GXLoadTexMtxImm(c, identity, 60, 0);
  GXLoadTexMtxImm(c, identity, 125, 0);
  GXSetViewport(c, 0, 0, 640, 480, 0, 1);
  GXSetCoPlanar(c, false);
  GXSetCullMode(c, 2);
  put_xf_reg(c, 0x1005, 0);
  GXSetScissor(c, 0, 0, 640, 480);
  GXSetNumChans(c, 0);
  GXSetChanCtrl(c, 4, false, 0, 1, 0, 0, 2);
  GXSetChanCtrl(c, 5, false, 0, 1, 0, 0, 2);
  GXSetChanAmbColor(c, 4, {0, 0, 0, 0});
  GXSetChanAmbColor(c, 5, {0, 0, 0, 0});
  GXSetChanMatColor(c, 4, {255, 255, 255, 255});
  GXSetChanMatColor(c, 5, {255, 255, 255, 255});
  for (std::uint32_t i = 0; i < 16; ++i) {
    if (i < 8) {
      GXSetTevOrder(c, i, i, i, 4);
    } else {
      GXSetTevOrder(c, i, 0xFF, 0xFF, 0xFF);
    }
  }
  GXSetNumTevStages(c, 1);
  GXSetTevOp(c, 0, 3);
  GXSetAlphaCompare(c, 7, 0, 0, 7, 0);
  for (std::uint32_t i = 0; i < 16; ++i) {
    GXSetTevKColorSel(c, i, 6);
    GXSetTevKAlphaSel(c, i, 0);
    GXSetTevSwapMode(c, i, 0, 0);
  }
  GXSetTevSwapModeTable(c, 0, 0, 1, 2, 3);
  GXSetTevSwapModeTable(c, 1, 0, 0, 0, 3);
  GXSetTevSwapModeTable(c, 2, 1, 1, 1, 3);
  GXSetTevSwapModeTable(c, 3, 2, 2, 2, 3);
  for (std::uint32_t i = 0; i < 16; ++i) GXSetTevDirect(c, i);
  GXSetNumIndStages(c, 0);
  for (std::uint32_t i = 0; i < 4; ++i) GXSetIndTexCoordScale(c, i, 0, 0);
  GXSetFog(c, 0, 0, 1, 0.1f, 1, {0, 0, 0, 0});
  GXSetFogRangeAdj(c, false, 0, nullptr);
  GXSetBlendMode(c, 0, 4, 5, 0);
  GXSetColorUpdate(c, true);
  GXSetAlphaUpdate(c, true);
  GXSetZMode(c, true, 3, true);
  GXSetZCompLoc(c, true);
  GXSetDither(c, true);
  GXSetDstAlpha(c, false, 0);
  GXSetPixelFmt(c, 0, 0);
  put_bp(c, 0x44000003);
  GXSetFieldMode(c, false, false);
  flush(c);
}

}  // namespace

GxContext::GxContext() { buf.reserve(65536); }

std::unique_ptr<GxContext> make_context() {
  auto c = std::make_unique<GxContext>();
  gx_init(*c);
  return c;
}

void put_bp(GxContext& c, std::uint32_t word) {
  c.buf.push_back(0x61);
  put(c, word, 4);
}

void put_cp(GxContext& c, std::uint8_t reg, std::uint32_t value) {
  c.buf.push_back(0x08);
  c.buf.push_back(reg);
  put(c, value, 4);
}

void put_xf(GxContext& c, std::uint16_t address, std::span<const std::uint32_t> words) {
  c.buf.push_back(0x10);
  put(c, (std::uint32_t(words.size() - 1) << 16) | address, 4);
  for (std::uint32_t w : words) put(c, w, 4);
}

void put_xf_reg(GxContext& c, std::uint16_t address, std::uint32_t value) { put_xf(c, address, {&value, 1}); }

void close_pending_packet(GxContext& c) {
  if (!c.in_begin) return;
  if (c.sized_packet) {
    std::uint32_t length = std::uint32_t(c.buf.size() - c.packet_slot - 4);
    for (int i = 0; i < 4; ++i) c.buf[c.packet_slot + i] = std::uint8_t(length >> (24 - 8 * i));
    c.sized_packet = false;
  }
  c.in_begin = false;
}

void flush(GxContext& c) {
  std::vector<std::uint8_t> bytes;
  bytes.swap(c.buf);
  state::command_processor(c.decoder, bytes, c.resources);
  c.resources.release();
  bytes.clear();
  c.buf.swap(bytes);
}

void finish_frame(GxContext& c) {
  close_pending_packet(c);
  flush_dirty(c);
  put_bp(c, 0x45000002);
  flush(c);
  std::vector<state::DrawRecord> draws;
  draws.reserve(c.decoder.draws.capacity());
  draws.swap(c.decoder.draws);
  c.decoder.reset_frame_fields();
  print_warnings(c.decoder);
  write_draw_log(c.frame, c.decoder, draws);
  c.pending_frame = std::move(draws);
  ++c.frame;
}

std::optional<std::vector<state::DrawRecord>> take_frame(GxContext& c) { return std::exchange(c.pending_frame, {}); }

}  // namespace quorl_gx::api
