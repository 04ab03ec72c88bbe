#include "quorl_gx/src/api/diag.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quorl_gx::api {

namespace {

std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += fmt::format("{:02x}", p[i]);
  return s;
}

const char* env(const char* name) { return std::getenv(name); }

}  // namespace

std::optional<std::uint32_t> parse_frame_number(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(ch - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return std::uint32_t(v);
}

void print_warnings(state::GxState& s) {
  if (env("QUORL_GX_WARN") != nullptr) {
    for (const std::string& m : s.messages) fmt::print(stderr, "gx warn: {}\n", m);
  }
  s.messages.clear();
}

void write_draw_log(std::uint32_t frame, const state::GxState& s, const std::vector<state::DrawRecord>& draws) {
  const char* want = env("QUORL_GX_DRAWLOG");
  if (want == nullptr) return;
  auto n = parse_frame_number(want);
  if (!n || *n != frame) return;
  std::optional<std::uint32_t> detail;
  if (const char* d = env("QUORL_GX_DRAWLOG_TEV")) detail = parse_frame_number(d);
  for (const std::string& line : draw_log_lines(s, draws, detail)) fmt::print(stderr, "{}\n", line);
}

std::vector<std::string> draw_log_lines(const state::GxState& s, const std::vector<state::DrawRecord>& draws,
                                        std::optional<std::uint32_t> detail) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    const state::DrawRecord& d = draws[i];
    std::uint32_t tex = 0;
    for (std::uint32_t m = 0; m < 8; ++m) {
      if (d.tex_maps[m].data) tex |= 1u << m;
    }
    out.push_back(fmt::format(
        "DRAW {} prim {:#x} verts {} blend {} {} {} op {} depth fn {} cmp {} upd {} alpha_upd {} color_upd {} cull {} "
        "tex {:#x} stages {}",
        i, d.primitive, d.count, s.blend_type, s.blend_src, s.blend_dst, s.logic_op, s.z_func, s.z_test, s.z_update,
        s.alpha_update, s.color_update, s.cull, tex, s.num_tev_stages));
    if (!detail || *detail != i) continue;
    for (std::uint32_t k = 0; k < std::min<std::uint32_t>(s.num_tev_stages, 16); ++k)
      out.push_back(fmt::format("   TEV {}: {}", k, debug_text(s.tev_stages[k])));
    out.push_back(fmt::format("   ALPHACMP {}", debug_text(s.alpha_compare)));
    out.push_back(fmt::format("   CHAN {} {}", debug_text(s.channels[0]), debug_text(s.channels[1])));
    std::string tcg = "   TCG";
    for (const auto& t : s.texgens) tcg += " " + debug_text(t);
    out.push_back(tcg);
    std::string attr = "   ATTR";
    for (std::uint32_t a = 9; a <= 20; ++a) {
      const auto& f = s.vtx_fmt[d.vtx_fmt & 7][a];
      attr += fmt::format(" {}:{}/{}/{}/{}", a, s.vtx_desc[a], f.cnt, f.comp_type, f.frac);
    }
    attr += fmt::format(" fmt {} verts {}", d.vtx_fmt,
                        hex_bytes(d.vertices.data(), std::min<std::size_t>(d.vertices.size(), 96)));
    out.push_back(attr);
    for (std::size_t t = 0; t < d.tluts.size(); ++t) {
      const state::TlutBinding& b = d.tluts[t];
      if (!b.data) continue;
      out.push_back(fmt::format("   TLUT{} tlut {} load {:#x} n {} fmt {} data {}", t, t, b.load_src, b.count, b.format,
                                hex_bytes(b.data.data.get(), std::min<std::size_t>(b.data.size, 64))));
    }
    for (int t = 0; t < 2; ++t) {
      const state::TexMapBinding& m = d.tex_maps[t];
      out.push_back(fmt::format("   TEX{} {}x{} fmt {} tlut {} mode0 {:#x} mode1 {:#x}", t, m.width, m.height, m.format,
                                m.tlut_name, m.mode0, m.mode1));
    }
    out.push_back(
        fmt::format("   UBUF {}", hex_bytes(d.uniforms.data(), std::min<std::size_t>(d.uniforms.size(), 512))));
  }
  return out;
}

}  // namespace quorl_gx::api
