#include "quorl_gx/src/state/decode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorl_gx::state {

namespace {

// Big-endian fields; bytes past the end read as zero and the position still
// moves by the whole field.
struct Reader {
  std::span<const std::uint8_t> b;
  std::size_t pos = 0;

  bool done() const { return pos >= b.size(); }
  std::size_t left() const { return pos >= b.size() ? 0 : b.size() - pos; }
  std::uint64_t field(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | (pos + i < b.size() ? b[pos + i] : 0);
    pos += n;
    return v;
  }
  std::uint8_t u8() { return std::uint8_t(field(1)); }
  std::uint16_t u16() { return std::uint16_t(field(2)); }
  std::uint32_t u32() { return std::uint32_t(field(4)); }
  std::uint64_t u64() { return field(8); }
  void skip(std::uint64_t n) { pos = n > b.size() - std::min(pos, b.size()) ? b.size() + 1 : pos + n; }
  void end() { pos = std::max(pos, b.size()); }
};

std::uint32_t bits(std::uint32_t v, int lo, int n) { return (v >> lo) & ((1u << n) - 1); }
float as_float(std::uint32_t v) { return std::bit_cast<float>(v); }
std::int32_t sext(std::uint32_t v, int n) { return std::int32_t(v << (32 - n)) >> (32 - n); }

std::int32_t sat_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}

class Decoder {
 public:
  Decoder(GxState& s, std::span<const std::uint8_t> bytes, const ResourceTable& res) : s_(s), r_{bytes}, res_(res) {}

  void run() {
    while (!r_.done()) {
      std::size_t at = r_.pos;
      std::uint8_t op = r_.u8();
      switch (op & 0xF8) {
        case 0x00:
        case 0x48: break;
        case 0x08: {
          std::uint8_t reg = r_.u8();
          cp_load(reg, r_.u32());
          break;
        }
        case 0x10: {
          std::uint32_t header = r_.u32();
          std::uint32_t count = (header >> 16) + 1;
          std::size_t present = std::min<std::size_t>(count, r_.left() / 4);
          xf_load(s_, header & 0xFFFF, r_.b.subspan(r_.pos, present * 4), std::uint32_t(present));
          r_.skip(std::uint64_t(count) * 4);
          break;
        }
        case 0x20:
        case 0x28:
        case 0x30:
        case 0x38: {
          std::uint16_t index = r_.u16();
          std::uint16_t word = r_.u16();
          xf_indexed_load(s_, 21 + ((op & 0xF8) - 0x20) / 8, index, word);
          break;
        }
        case 0x40:
          s_.messages.emplace_back("Ignoring nested GX_CMD_CALL_DL");
          r_.skip(8);
          break;
        case 0x50: extension(); break;
        case 0x60: bp_load(r_.u32()); break;
        default:
          if (op >= 0x80) {
            draw(op & 0xF8, op & 7, r_.u16(), nullptr);
          } else {
            // Without the command's length nothing after it can be found.
            s_.messages.push_back(fmt::format("command_processor: unknown opcode 0x{:02X} at pos {}", op, at));
            r_.end();
          }
      }
    }
  }

 private:
  void draw(std::uint32_t prim, std::uint32_t fmt, std::uint32_t n, const std::vector<std::uint16_t>* indices) {
    VertexSize vs = vertex_size(s_, fmt);
    if (!vs.error.empty()) return stop_buffer(vs.error);
    std::uint64_t need = std::uint64_t(n) * vs.bytes;
    if (r_.left() < need) {
      s_.messages.push_back(
          fmt::format("gx: draw vertex data overrun (prim {:#x} fmt {} count {}: need {} bytes, have {})", prim, fmt, n,
                      need, r_.left()));
      r_.end();
      return;
    }
    std::vector<std::uint8_t> bytes(r_.b.begin() + r_.pos, r_.b.begin() + r_.pos + need);
    r_.pos += need;
    // The slot always has its body: no missing-function rule applies here.
    auto* prepare = prepare_draw.fn ? prepare_draw.fn : &basic_draw_record;
    auto rec = prepare(s_, prim, fmt, n, std::move(bytes), indices);
    if (rec) s_.draws.push_back(std::move(*rec));
  }

  // Input the console would not survive: reported, and the rest of the
  // buffer is left undecoded.
  void stop_buffer(std::string text) {
    s_.messages.push_back(std::move(text));
    r_.end();
  }

  void cp_load(std::uint8_t reg, std::uint32_t v) {
    if (reg >= 0xA0 && reg <= 0xAF) {
      s_.messages.emplace_back("CP_REG_ARRAYBASE_ID is not supported");
      return;
    }
    if (s_.cp_valid[reg] && s_.cp_regs[reg] == v) return;
    s_.cp_regs[reg] = v;
    s_.cp_valid[reg] = true;
    if (reg == 0x30) {
      s_.cur_mtx = bits(v, 0, 6) / 3;
      s_.xf_valid[0x18] = false;
    } else if (reg == 0x50) {
      s_.vtx_desc[0] = bits(v, 0, 1);
      for (int a = 1; a <= 8; ++a) s_.vtx_desc[a] = bits(v, a, 1);
      s_.vtx_desc[9] = bits(v, 9, 2);
      s_.vtx_desc[10] = bits(v, 11, 2);
      s_.vtx_desc[11] = bits(v, 13, 2);
      s_.vtx_desc[12] = bits(v, 15, 2);
    } else if (reg == 0x60) {
      for (int t = 0; t < 8; ++t) s_.vtx_desc[13 + t] = bits(v, 2 * t, 2);
    } else if (reg >= 0x70 && reg <= 0x77) {
      auto& f = s_.vtx_fmt[reg - 0x70];
      f[9] = {bits(v, 0, 1), bits(v, 1, 3), std::uint8_t(bits(v, 4, 5))};
      std::uint32_t nt = bits(v, 10, 3);
      f[10] = {(v >> 31) ? 2u : bits(v, 9, 1), nt, std::uint8_t(nt <= 1 ? 6 : nt <= 3 ? 14 : 0)};
      f[11] = {bits(v, 13, 1), bits(v, 14, 3), 0};
      f[12] = {bits(v, 17, 1), bits(v, 18, 3), 0};
      f[13] = {bits(v, 21, 1), bits(v, 22, 3), std::uint8_t(bits(v, 25, 5))};
    } else if (reg >= 0x80 && reg <= 0x87) {
      auto& f = s_.vtx_fmt[reg - 0x80];
      f[14] = {bits(v, 0, 1), bits(v, 1, 3), std::uint8_t(bits(v, 4, 5))};
      f[15] = {bits(v, 9, 1), bits(v, 10, 3), std::uint8_t(bits(v, 13, 5))};
      f[16] = {bits(v, 18, 1), bits(v, 19, 3), std::uint8_t(bits(v, 22, 5))};
      f[17].cnt = bits(v, 27, 1);
      f[17].comp_type = bits(v, 28, 3);
    } else if (reg >= 0x90 && reg <= 0x97) {
      auto& f = s_.vtx_fmt[reg - 0x90];
      f[17].frac = std::uint8_t(bits(v, 0, 5));
      f[18] = {bits(v, 5, 1), bits(v, 6, 3), std::uint8_t(bits(v, 9, 5))};
      f[19] = {bits(v, 14, 1), bits(v, 15, 3), std::uint8_t(bits(v, 18, 5))};
      f[20] = {bits(v, 23, 1), bits(v, 24, 3), std::uint8_t(bits(v, 27, 5))};
    } else if (reg >= 0xB0 && reg <= 0xBF) {
      s_.arrays[9 + (reg - 0xB0)].stride = std::uint8_t(v);
    }
  }

  void bp_load(std::uint32_t word) {
    std::uint32_t reg = word >> 24;
    std::uint32_t value = word & 0xFFFFFF;
    if (reg == 0xFE) {
      s_.bp_mask = value;
      return;
    }
    value = (value & s_.bp_mask) | (s_.bp_regs[reg] & ~s_.bp_mask & 0xFFFFFF);
    s_.bp_mask = 0xFFFFFF;
    std::uint32_t w = (reg << 24) | value;
    if (s_.bp_valid[reg] && s_.bp_regs[reg] == w && reg != 0x52 && reg != 0x65) return;
    s_.bp_regs[reg] = w;
    s_.bp_valid[reg] = true;
    bp_apply(reg, value);
  }

  void bp_apply(std::uint32_t r, std::uint32_t v) {
    if (r == 0x00) {
      s_.num_tex_gens = std::uint8_t(bits(v, 0, 4));
      s_.num_chans = std::uint8_t(bits(v, 4, 3));
      s_.num_tev_stages = std::uint8_t(bits(v, 10, 4) + 1);
      std::uint32_t cull = bits(v, 14, 2);
      s_.cull = cull == 1 ? 2 : cull == 2 ? 1 : cull;
      s_.num_ind_stages = std::uint8_t(bits(v, 16, 3));
      s_.xf_valid[0x09] = false;
      s_.xf_valid[0x3F] = false;
    } else if (r >= 0x06 && r <= 0x0E) {
      IndMtx& m = s_.ind_mtx[(r - 6) / 3];
      std::uint32_t k = (r - 6) % 3;
      m.m[2 * k] = float(sext(bits(v, 0, 11), 11)) / 1024.0f;
      m.m[2 * k + 1] = float(sext(bits(v, 11, 11), 11)) / 1024.0f;
      if (k < 2) {
        m.scale_bits = std::uint8_t((m.scale_bits & ~(3u << (2 * k))) | (bits(v, 22, 2) << (2 * k)));
      } else {
        m.scale_bits = std::uint8_t((m.scale_bits & ~(1u << 4)) | (bits(v, 22, 1) << 4));
      }
      m.scale_exp = std::int8_t(int(m.scale_bits) - 17);
    } else if (r >= 0x10 && r <= 0x1F) {
      TevStage& t = s_.tev_stages[r - 0x10];
      t.ind_tex_stage = bits(v, 0, 2);
      t.ind_tex_format = bits(v, 2, 2);
      t.ind_tex_bias_sel = bits(v, 4, 3);
      t.ind_tex_alpha_sel = bits(v, 7, 2);
      t.ind_tex_mtx_id = bits(v, 9, 4);
      t.ind_tex_wrap_s = bits(v, 13, 3);
      t.ind_tex_wrap_t = bits(v, 16, 3);
      t.ind_tex_use_orig_lod = bits(v, 19, 1);
      t.ind_tex_add_prev = bits(v, 20, 1);
    } else if (r == 0x20 || r == 0x21) {
      scissor();
    } else if (r == 0x22) {
      s_.line_width = std::uint8_t(bits(v, 0, 8));
      s_.point_size = std::uint8_t(bits(v, 8, 8));
      s_.line_tex_offset = bits(v, 16, 3);
      s_.point_tex_offset = bits(v, 19, 3);
      s_.line_half_aspect = bits(v, 22, 1);
    } else if (r == 0x25 || r == 0x26) {
      std::uint32_t k = r - 0x25;
      s_.ind_stages[2 * k].scale_s = bits(v, 0, 4);
      s_.ind_stages[2 * k].scale_t = bits(v, 4, 4);
      s_.ind_stages[2 * k + 1].scale_s = bits(v, 8, 4);
      s_.ind_stages[2 * k + 1].scale_t = bits(v, 12, 4);
    } else if (r == 0x27) {
      for (int i = 0; i < 4; ++i) {
        s_.ind_stages[i].tex_map = bits(v, 6 * i, 3);
        s_.ind_stages[i].tex_coord = bits(v, 6 * i + 3, 3);
      }
    } else if (r >= 0x28 && r <= 0x2F) {
      static constexpr std::uint32_t channel[8] = {4, 5, 4, 5, 4, 7, 8, 6};
      for (int half = 0; half < 2; ++half) {
        TevStage& t = s_.tev_stages[2 * (r - 0x28) + half];
        int o = 12 * half;
        t.tex_map_id = bits(v, 6 + o, 1) ? bits(v, o, 3) : 255;
        t.tex_coord_id = bits(v, 3 + o, 3);
        t.channel_id = channel[bits(v, 7 + o, 3)];
      }
    } else if (r >= 0x30 && r <= 0x3F) {
      TexCoordScale& t = s_.tc_scale[(r - 0x30) / 2];
      if ((r & 1) == 0) {
        t.s_size = std::uint16_t(bits(v, 0, 16));
        t.s_bias = bits(v, 16, 1);
        t.s_cyl = bits(v, 17, 1);
        t.line_offset = bits(v, 18, 1);
        t.point_offset = bits(v, 19, 1);
      } else {
        t.t_size = std::uint16_t(bits(v, 0, 16));
        t.t_bias = bits(v, 16, 1);
        t.t_cyl = bits(v, 17, 1);
      }
    } else if (r == 0x40) {
      s_.z_test = bits(v, 0, 1);
      s_.z_func = bits(v, 1, 3);
      s_.z_update = bits(v, 4, 1);
    } else if (r == 0x41) {
      s_.blend_type = bits(v, 11, 1) ? 3 : bits(v, 0, 1) ? 1 : bits(v, 1, 1) ? 2 : 0;
      s_.color_update = bits(v, 3, 1);
      s_.alpha_update = bits(v, 4, 1);
      s_.blend_dst = bits(v, 5, 3);
      s_.blend_src = bits(v, 8, 3);
      s_.logic_op = bits(v, 12, 4);
    } else if (r == 0x42) {
      s_.dst_alpha = bits(v, 8, 1) ? bits(v, 0, 8) : 0xFFFFFFFF;
      s_.pixel_format = pixel_format(bits(s_.bp_regs[0x43], 0, 3), bits(v, 9, 2));
    } else if (r == 0x43) {
      s_.pixel_format = pixel_format(bits(v, 0, 3), bits(s_.bp_regs[0x42], 9, 2));
      s_.z_format = bits(v, 3, 3);
      s_.z_comp_early = bits(v, 6, 1);
    } else if (r == 0x4F) {
      s_.clear_color[0] = float(bits(v, 0, 8)) / 255.0f;
      s_.clear_color[3] = float(bits(v, 8, 8)) / 255.0f;
    } else if (r == 0x50) {
      s_.clear_color[2] = float(bits(v, 0, 8)) / 255.0f;
      s_.clear_color[1] = float(bits(v, 8, 8)) / 255.0f;
    } else if (r == 0x51) {
      s_.clear_z = v;
    } else if (r == 0x52) {
      s_.messages.emplace_back("EFB copy (GXCopyTex/GXCopyDisp) not implemented");
    } else if (r == 0x65) {
      std::uint32_t slot = bits(v, 0, 10);
      if (slot < 20) {
        s_.tluts[slot].load_src = s_.bp_regs[0x64];
        s_.tluts[slot].count = std::uint16_t(bits(v, 10, 10) + 1);
      }
    } else if (r >= 0x80 && r <= 0xBF) {
      std::uint32_t m = (r & 3) + ((r & 0x20) ? 4 : 0);
      TexMapBinding& t = s_.tex_maps[m];
      std::uint32_t w = (r << 24) | v;
      switch ((r >> 2) & 7) {
        case 0: t.mode0 = w; break;
        case 1: t.mode1 = w; break;
        case 2:
          t.image0 = w;
          t.width = 0;
          t.height = 0;
          t.format = 0xFFFFFFFF;
          break;
        case 5: t.image3 = w; break;
        default: break;
      }
    } else if (r >= 0xC0 && r <= 0xDF) {
      TevStage& t = s_.tev_stages[(r - 0xC0) / 2];
      if ((r & 1) == 0) {
        t.color_pass = {bits(v, 12, 4), bits(v, 8, 4), bits(v, 4, 4), bits(v, 0, 4)};
        t.color_op = tev_op(v);
      } else {
        t.tev_swap_ras = bits(v, 0, 2);
        t.tev_swap_tex = bits(v, 2, 2);
        t.alpha_pass = {bits(v, 13, 3), bits(v, 10, 3), bits(v, 7, 3), bits(v, 4, 3)};
        t.alpha_op = tev_op(v);
      }
    } else if (r >= 0xE0 && r <= 0xE7) {
      std::uint32_t k = (r - 0xE0) / 2;
      bool konst = bits(v, 23, 1);
      Vec4& c = konst ? s_.konst[k] : s_.tev_regs[k];
      auto comp = [&](int lo) {
        return konst ? float(bits(v, lo, 8)) / 255.0f : float(sext(bits(v, lo, 11), 11)) / 255.0f;
      };
      if ((r & 1) == 0) {
        c[0] = comp(0);
        c[3] = comp(12);
      } else {
        c[2] = comp(0);
        c[1] = comp(12);
      }
    } else if (r == 0xE8) {
      s_.fog_range_center = std::int16_t(int(bits(v, 0, 10)) - 342);
      s_.fog_range_enabled = bits(v, 10, 1);
    } else if (r >= 0xE9 && r <= 0xED) {
      s_.fog_range_k[2 * (r - 0xE9)] = std::uint16_t(bits(v, 0, 12));
      s_.fog_range_k[2 * (r - 0xE9) + 1] = std::uint16_t(bits(v, 12, 12));
    } else if (r == 0xEE) {
      s_.fog_a_raw = v;
      fog_a();
    } else if (r == 0xEF) {
      s_.fog_b_mag_raw = v;
      fog_b();
    } else if (r == 0xF0) {
      s_.fog_b_shift_raw = v;
      fog_a();
      fog_b();
    } else if (r == 0xF1) {
      s_.fog_type = bits(v, 21, 3) + (bits(v, 20, 1) ? 8 : 0);
      fog_a();
      s_.fog_c = as_float(v << 12);
    } else if (r == 0xF2) {
      s_.fog_color = {float(bits(v, 16, 8)) / 255.0f, float(bits(v, 8, 8)) / 255.0f, float(bits(v, 0, 8)) / 255.0f,
                      1.0f};
    } else if (r == 0xF3) {
      s_.alpha_compare = {bits(v, 16, 3), bits(v, 0, 8), bits(v, 22, 2), bits(v, 19, 3), bits(v, 8, 8)};
    } else if (r == 0xF4) {
      s_.ztex_bias = v;
    } else if (r == 0xF5) {
      s_.ztex_type = bits(v, 0, 2);
      s_.ztex_op = bits(v, 2, 2);
    } else if (r >= 0xF6 && r <= 0xFD) {
      std::uint32_t k = r - 0xF6;
      SwapRow& row = s_.swap_table[k / 2];
      if ((k & 1) == 0) {
        row[0] = bits(v, 0, 2);
        row[1] = bits(v, 2, 2);
      } else {
        row[2] = bits(v, 0, 2);
        row[3] = bits(v, 2, 2);
      }
      s_.tev_stages[2 * k].kc_sel = bits(v, 4, 5);
      s_.tev_stages[2 * k].ka_sel = bits(v, 9, 5);
      s_.tev_stages[2 * k + 1].kc_sel = bits(v, 14, 5);
      s_.tev_stages[2 * k + 1].ka_sel = bits(v, 19, 5);
    }
  }

  static std::uint32_t pixel_format(std::uint32_t code, std::uint32_t yuv) {
    if (code >= 1 && code <= 3) return code;
    if (code == 4) return yuv == 1 ? 5 : yuv == 2 ? 6 : 4;
    if (code == 5) return 7;
    return 0;
  }

  static TevOp tev_op(std::uint32_t v) {
    TevOp o;
    std::uint32_t bias = bits(v, 16, 2);
    if (bias == 3) {
      o.op = 8 + bits(v, 18, 1) + 2 * bits(v, 20, 2);
      o.bias = 0;
      o.scale = 0;
    } else {
      o.op = bits(v, 18, 1);
      o.bias = bias;
      o.scale = bits(v, 20, 2);
    }
    o.clamp = bits(v, 19, 1);
    o.out_reg = bits(v, 22, 2);
    return o;
  }

  void fog_a() {
    std::uint32_t shift = s_.fog_b_shift_raw & 0x1F;
    double a = as_float(s_.fog_a_raw << 12);
    if ((s_.fog_type & 8) == 0) a *= std::ldexp(1.0, int(shift));
    s_.fog_a = float(a);
  }
  void fog_b() {
    std::uint32_t shift = s_.fog_b_shift_raw & 0x1F;
    s_.fog_b = float(double(s_.fog_b_mag_raw & 0xFFFFFF) / 8388638.0 * std::ldexp(1.0, int(shift) - 1));
  }

  void scissor() {
    std::uint32_t w0 = s_.bp_regs[0x20], w1 = s_.bp_regs[0x21];
    std::int32_t top = bits(w0, 0, 11), left = bits(w0, 12, 11);
    std::int32_t bottom = bits(w1, 0, 11), right = bits(w1, 12, 11);
    s_.scissor_raw = {left - 342, top - 342, right < left ? 0 : right - left + 1, bottom < top ? 0 : bottom - top + 1};
    const auto& e = s_.efb_size;
    const auto& t = s_.target_size;
    if (!(s_.scale_to_target && e[0] && e[1] && t[0] && t[1])) {
      s_.scissor = s_.scissor_raw;
      return;
    }
    float sx = float(t[0]) / float(e[0]), sy = float(t[1]) / float(e[1]);
    auto [x, y, w, h] = s_.scissor_raw;
    std::int32_t x0 = sat_i32(std::floor(float(x) * sx)), y0 = sat_i32(std::floor(float(y) * sy));
    std::int32_t x1 = sat_i32(std::ceil(float(x + w) * sx)), y1 = sat_i32(std::ceil(float(y + h) * sy));
    std::int32_t tw = std::int32_t(t[0]), th = std::int32_t(t[1]);
    x0 = std::clamp(x0, 0, tw);
    y0 = std::clamp(y0, 0, th);
    s_.scissor = {x0, y0, x1 < x0 ? 0 : std::min(x1, tw) - x0, y1 < y0 ? 0 : std::min(y1, th) - y0};
  }

  void extension() {
    std::uint16_t sub = r_.u16();
    if (sub >= 0x0010 && sub <= 0x001F) {
      ArrayBinding& a = s_.arrays[9 + (sub - 0x10)];
      std::uint64_t id = r_.u64();
      std::uint32_t length = r_.u32();
      std::uint8_t flag = r_.u8();
      std::uint32_t offset = r_.u32();
      a.data = res_.lookup(id);
      a.size = length;
      a.le = flag == 1;
      a.offset = offset;
      return;
    }
    switch (sub) {
      case 0x0001: {
        float v[6];
        for (float& f : v) f = as_float(r_.u32());
        s_.viewport = {v[0], v[1], v[2], v[3], v[4], v[5]};
        break;
      }
      case 0x0002:
        for (std::int32_t& v : s_.scissor) v = std::int32_t(r_.u32());
        break;
      case 0x0003:
        for (float& f : s_.proj) f = as_float(r_.u32());
        for (int i = 0x20; i <= 0x26; ++i) s_.xf_valid[i] = false;
        break;
      case 0x0030: {
        std::uint8_t map = r_.u8();
        if (map > 7) return stop_buffer(fmt::format("invalid texture map id {}", map));
        TexMapBinding& t = s_.tex_maps[map];
        t.data = res_.lookup(r_.u64());
        t.width = r_.u32();
        t.height = r_.u32();
        t.format = r_.u32();
        t.tlut_name = r_.u32();
        t.mipmap = r_.u8() != 0;
        t.serial = r_.u32();
        t.state_word = r_.u32();
        t.user_value = r_.u64();
        break;
      }
      case 0x0031: {
        std::uint8_t slot = r_.u8();
        if (slot > 19) return stop_buffer(fmt::format("invalid tlut slot {}", slot));
        TlutBinding& t = s_.tluts[slot];
        t.data = res_.lookup(r_.u64());
        t.format = r_.u32();
        t.count = r_.u16();
        t.serial = r_.u32();
        t.state_word = r_.u32();
        t.flags &= 0x7F;
        break;
      }
      case 0x0040: {
        std::uint8_t pf = r_.u8();
        std::uint32_t length = r_.u32();
        if (length == 0) break;
        VertexSize vs = vertex_size(s_, pf & 7);
        if (!vs.error.empty()) return stop_buffer(vs.error);
        if (vs.bytes == 0 || length % vs.bytes != 0)
          return stop_buffer(fmt::format("GX_AURORA_DRAW_SIZED: {} bytes, vertex size {}", length, vs.bytes));
        if (length / vs.bytes > 0xFFFF) return stop_buffer("assertion failed: n <= 0xFFFF");
        draw(pf & 0xF8, pf & 7, length / vs.bytes, nullptr);
        break;
      }
      case 0x0041: {
        std::uint32_t fmt = r_.u8() & 7;
        std::uint16_t n = r_.u16();
        std::uint32_t k = r_.u32();
        if (k == 0) {
          VertexSize vs = vertex_size(s_, fmt);
          if (!vs.error.empty()) return stop_buffer(vs.error);
          r_.skip(std::uint64_t(n) * vs.bytes);
          break;
        }
        if (r_.left() < std::uint64_t(k) * 2) {
          s_.messages.push_back(
              fmt::format("gx: draw vertex data overrun (prim 0x90 fmt {} count {}: need {} bytes, have {})", fmt, n,
                          std::uint64_t(k) * 2, r_.left()));
          r_.end();
          break;
        }
        std::vector<std::uint16_t> indices(k);
        for (std::uint16_t& i : indices) i = r_.u16();
        draw(0x90, fmt, n, &indices);
        break;
      }
      case 0x0044: {
        std::uint16_t c = r_.u16();
        r_.u32();
        if (c < 1 || c > 64) {
          s_.messages.push_back(fmt::format("LOAD_PALETTE: {} entries (1..64) - ignored", c));
          break;
        }
        std::vector<std::uint32_t> words(std::size_t(c) * 24);
        for (std::uint32_t& w : words) w = r_.u32();
        s_.palette = std::make_shared<const std::vector<std::uint32_t>>(std::move(words));
        break;
      }
      case 0x0045: s_.palette.reset(); break;
      case 0x1000:
        for (float& f : s_.depth_bias) f = as_float(r_.u32());
        break;
      case 0x1100: {
        CopyRequest q;
        q.dest = r_.u64();
        q.src_left = r_.u32();
        q.src_top = r_.u32();
        q.src_width = r_.u32();
        q.src_height = r_.u32();
        q.dst_width = r_.u32();
        q.dst_height = r_.u32();
        q.format = r_.u32();
        q.mipmap = r_.u8() != 0;
        q.clear = r_.u8() != 0;
        q.clear_color = s_.clear_color;
        q.clear_depth = 1.0f - float(s_.clear_z) / 16777215.0f;
        q.rgba6 = s_.pixel_format == 1;
        if (s_.config_cache) s_.draws.push_back(copy_entry(s_.config_cache->config, q));
        break;
      }
      case 0x2000: {
        std::uint8_t slot = r_.u8();
        std::uint32_t tag = r_.u32();
        if (slot < 10) s_.mtx_tags[slot] = tag;
        break;
      }
      case 0x2001: s_.pose = r_.u32(); break;
      default: s_.messages.push_back(fmt::format("Unknown/unsupported Aurora subcommand: {:04X}", sub));
    }
  }

  GxState& s_;
  Reader r_;
  const ResourceTable& res_;
};

}  // namespace

void command_processor(GxState& state, std::span<const std::uint8_t> bytes, const ResourceTable& resources) {
  Decoder(state, bytes, resources).run();
}

std::uint32_t comp_cnt_count(std::uint32_t attr, std::uint32_t cnt) {
  if (attr <= 8 || attr == 11 || attr == 12) return 1;
  if (attr == 9) return cnt == 0 ? 2 : cnt == 1 ? 3 : 0;
  if (attr == 10) return cnt == 0 ? 3 : cnt <= 2 ? 9 : 0;
  if (attr >= 13 && attr <= 20) return cnt == 0 ? 1 : cnt == 1 ? 2 : 0;
  return 0;
}

std::uint32_t comp_type_size(std::uint32_t t) {
  static constexpr std::uint32_t size[5] = {1, 1, 2, 2, 4};
  return t < 5 ? size[t] : 0;
}

std::uint32_t color_size(std::uint32_t f) {
  static constexpr std::uint32_t size[6] = {2, 3, 4, 2, 3, 4};
  return f < 6 ? size[f] : 0;
}

VertexSize vertex_size(const GxState& s, std::uint32_t format) {
  VertexSize out;
  const auto& fmt = s.vtx_fmt[format & 7];
  for (std::uint32_t a = 0; a <= 20; ++a) {
    std::uint32_t type = s.vtx_desc[a];
    bool nbt3 = a == 10 && fmt[a].cnt == 2;
    if (type == 0) continue;
    if (type == 2) {
      out.bytes += nbt3 ? 3 : 1;
    } else if (type == 3) {
      out.bytes += nbt3 ? 6 : 2;
    } else if (a <= 8) {
      out.bytes += 1;
    } else if (a == 11 || a == 12) {
      std::uint32_t size = color_size(fmt[a].comp_type);
      if (size == 0) return {0, fmt::format("comp_type_size: bad color type {}", fmt[a].comp_type)};
      out.bytes += size;
    } else {
      std::uint32_t count = comp_cnt_count(a, fmt[a].cnt);
      if (count == 0) return {0, fmt::format("comp_cnt_count: Unsupported attr/cnt {} {}", a, fmt[a].cnt)};
      std::uint32_t size = comp_type_size(fmt[a].comp_type);
      if (size == 0) return {0, fmt::format("comp_type_size: Unsupported component type {}", fmt[a].comp_type)};
      out.bytes += count * size;
    }
  }
  return out;
}

DrawRecord copy_entry(std::shared_ptr<const shader::PipelineConfig> config, CopyRequest request) {
  DrawRecord d;
  d.config = std::move(config);
  d.viewport = Viewport{0, 0, 0, 0, 0, 0};
  d.copy = request;
  return d;
}

std::optional<DrawRecord> basic_draw_record(GxState& s, std::uint32_t primitive, std::uint32_t format,
                                            std::uint32_t count, std::vector<std::uint8_t> vertices,
                                            const std::vector<std::uint16_t>* indices) {
  if (count == 0) return std::nullopt;
  for (std::uint32_t a = 9; a <= 20; ++a) {
    if (s.vtx_desc[a] >= 2 && !s.arrays[a].data) {
      s.messages.push_back(fmt::format("indexed attr {} has no array", a));
      return std::nullopt;
    }
  }
  // A prepared draw: copies that follow have a draw to follow (its slot
  // holds no shader configuration here).
  if (!s.config_cache) s.config_cache.emplace();
  DrawRecord d;
  d.vertices = std::move(vertices);
  if (indices) d.indices = *indices;
  d.tluts.assign(s.tluts.begin(), s.tluts.end());
  for (std::uint32_t a = 9; a <= 20; ++a) {
    if (s.vtx_desc[a] >= 2) d.arrays[a - 9] = {s.arrays[a].data, s.arrays[a].offset, s.arrays[a].size};
  }
  d.tex_maps = s.tex_maps;
  d.viewport = s.viewport;
  d.scissor = s.scissor;
  d.mtx_tags = s.mtx_tags;
  d.primitive = primitive;
  d.vtx_fmt = format;
  d.count = count;
  d.instances = primitive == 0xA8 ? count / 2 : primitive == 0xB0 ? count - 1 : primitive == 0xB8 ? count : 1;
  d.cur_mtx = s.cur_mtx;
  d.pose = s.pose;
  return d;
}

}  // namespace quorl_gx::state
