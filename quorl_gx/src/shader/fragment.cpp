#include "quorl_gx/src/shader/fragment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace quorl_gx::shader {

namespace {

using u32 = std::uint32_t;

constexpr u32 kUnbound = 255;

bool has(u32 mask, u32 n) { return n < 32 && (mask >> n & 1) != 0; }

template <class... Args>
void put(std::string& out, fmt::format_string<Args...> f, Args&&... args) {
  fmt::format_to(std::back_inserter(out), f, std::forward<Args>(args)...);
}

const char* reg_name(u32 r) {
  static constexpr const char* kNames[] = {"prev", "tevreg0", "tevreg1", "tevreg2"};
  return kNames[r & 3];
}

// A term of the alpha test: a constant or a condition.
struct Term {
  std::optional<bool> constant;
  std::string text;
};

Term konst(bool v) { return {v, {}}; }
Term cond(std::string t) { return {std::nullopt, std::move(t)}; }
Term negated(const Term& t) { return cond("!" + t.text); }

class FragmentGen {
 public:
  FragmentGen(const PipelineConfig& c, const UniformLayout& l) : c_(c), l_(l) {
    n_ = std::min<u32>(c.stage_count, 16);
    ind_count_ = std::min<u32>(c.ind_stage_count, 4);
  }

  quorl::Result<void> run(std::string& out);

 private:
  bool bound_ind(u32 s) const { return s < c_.ind_stage_count && s < ind_count_; }
  bool samples(u32 j) const {
    const TevStage& s = c_.stages[j];
    if (j + 1 == n_ && (c_.ztex & 3) != 0) return true;
    if (s.tex_map_id == kUnbound) return false;
    const TevPass& cp = s.color_pass;
    const TevPass& ap = s.alpha_pass;
    for (u32 in : {cp.a, cp.b, cp.c, cp.d})
      if (in == 8 || in == 9) return true;
    for (u32 in : {ap.a, ap.b, ap.c, ap.d})
      if (in == 4) return true;
    return false;
  }
  static bool indirect_work(const TevStage& s) {
    return s.ind_tex_mtx_id != 0 || s.ind_tex_wrap_s != 0 || s.ind_tex_wrap_t != 0 || s.ind_tex_add_prev;
  }

  quorl::Result<void> indirect_stages(std::string& b);
  quorl::Result<void> stage_sampling(std::string& b, u32 j);
  quorl::Result<std::string> swizzle(u32 j, bool tex, bool alpha) const;
  quorl::Result<std::string> bump_alpha(const TevStage& s) const;
  quorl::Result<std::string> raster(u32 j, bool alpha) const;
  quorl::Result<std::string> color_input(u32 j, u32 sel) const;
  quorl::Result<std::string> alpha_input(u32 j, u32 sel) const;
  quorl::Result<std::string> stage_arith(std::string& b, u32 j);
  quorl::Result<void> fog(std::string& b);
  quorl::Result<Term> alpha_term(u32 comp, u32 ref) const;
  quorl::Result<void> alpha_test(std::string& b);

  const PipelineConfig& c_;
  const UniformLayout& l_;
  u32 n_ = 0, ind_count_ = 0;
  std::array<bool, 4> clamp_rgb_{}, clamp_a_{};
};

quorl::Result<void> FragmentGen::indirect_stages(std::string& b) {
  static constexpr const char* kScale[] = {"1.0",          "(1.0 / 2.0)",   "(1.0 / 4.0)",
                                           "(1.0 / 8.0)",  "(1.0 / 16.0)",  "(1.0 / 32.0)",
                                           "(1.0 / 64.0)", "(1.0 / 128.0)", "(1.0 / 256.0)"};
  for (u32 s = 0; s < 4; ++s) {
    if (!has(l_.ind_stage_mask, s)) continue;
    const IndStage& is = c_.ind_stages[s];
    if (is.scale_s > 8) return quorl::err(fmt::format("unhandled indirect scale {}", is.scale_s));
    if (is.scale_t > 8) return quorl::err(fmt::format("unhandled indirect scale {}", is.scale_t));
    if (is.tex_map > 7) return quorl::err(fmt::format("invalid texture {} for stage {}", is.tex_map, s));
    if (is.tex_coord > 7) return quorl::err(fmt::format("unmapped texcoord for stage {}", s));
    const u32 c = is.tex_coord, m = is.tex_map;
    put(b, "    // Indirect stage {}\n", s);
    put(b,
        "    let t_IndTexCoord{0} = 255.0 * textureSampleBias(tex{1}, tex{1}_samp, tex{2}_uv * "
        "ubuf.texcoord_scale[{2}].xy * vec2f({3}, {4}) / ubuf.tex{1}_size_bias.xy, ubuf.tex{1}_size_bias.z).abg;\n",
        s, m, c, kScale[is.scale_s], kScale[is.scale_t]);
  }
  if (l_.ind_stage_mask != 0) b += "    var t_TexCoord = vec2f(0.0);\n";
  return {};
}

quorl::Result<void> FragmentGen::stage_sampling(std::string& b, u32 j) {
  const TevStage& st = c_.stages[j];
  const bool smp = samples(j), work = indirect_work(st);
  if (!smp && !work) return {};
  const u32 c = st.tex_coord_id, m = st.tex_map_id;
  // A coordinate the uniform analysis left out has no varying: the stage
  // treats it as unbound.
  const bool c_ok = c <= 7 && has(l_.texcoord_mask, c), m_ok = m <= 7;
  if (m != kUnbound && m > 7) return quorl::err(fmt::format("invalid texture {} for stage {}", m, j));
  std::string offset;
  if (work) {
    put(b, "    // TEV stage {} indirect\n", j);
    const u32 s = st.ind_tex_stage, mtx = st.ind_tex_mtx_id;
    if (mtx != 0 && bound_ind(s) && has(l_.ind_stage_mask, s)) {
      static constexpr const char* kDiv[] = {"", "8.0", "16.0", "32.0"};
      if (st.ind_tex_format > 3) return quorl::err(fmt::format("unhandled indirect format {}", st.ind_tex_format));
      if (st.ind_tex_format == 0)
        put(b, "    var ind{}_coord = t_IndTexCoord{};\n", j, s);
      else
        put(b, "    var ind{}_coord = floor(t_IndTexCoord{} / {});\n", j, s, kDiv[st.ind_tex_format]);
      const u32 bias = st.ind_tex_bias_sel;
      if (bias != 0)
        put(b, "    ind{0}_coord += vec3f({1}, {2}, {3}) * {4};\n", j, bias & 1 ? "1.0" : "0.0",
            bias & 2 ? "1.0" : "0.0", bias & 4 ? "1.0" : "0.0", st.ind_tex_format == 0 ? "(-128.0)" : "1.0");
      if (mtx >= 1 && mtx <= 3) {
        const u32 q = mtx - 1;
        put(b, "    let ind{0}_c0 = ubuf.ind_mtx[{1}][0];\n    let ind{0}_c1 = ubuf.ind_mtx[{1}][1];\n", j, q);
        offset = fmt::format(
            "vec2f(dot(vec3f(ind{0}_c0.xz, ind{0}_c1.x), ind{0}_coord), dot(vec3f(ind{0}_c0.yw, ind{0}_c1.y), "
            "ind{0}_coord)) * ind{0}_c1.z",
            j);
      } else if (((mtx >= 5 && mtx <= 7) || (mtx >= 9 && mtx <= 11)) && c_ok && m_ok) {
        const u32 q = mtx <= 7 ? mtx - 5 : mtx - 9;
        offset =
            fmt::format("tex{0}_uv * ubuf.texcoord_scale[{0}].xy * ind{1}_coord.{2} * ubuf.ind_mtx[{3}][1][2] / 256.0",
                        c, j, mtx <= 7 ? "x" : "y", q);
      }
    }
  }
  std::string base;
  if (c_ok && m_ok) {
    if (!work) {
      base = fmt::format("tex{}_uv", c);
    } else {
      put(b, "    var ind{0}_texel = tex{1}_uv * ubuf.texcoord_scale[{1}].xy;\n", j, c);
      base = fmt::format("ind{}_texel", j);
    }
    if (work && (st.ind_tex_wrap_s != 0 || st.ind_tex_wrap_t != 0)) {
      auto wrap = [](const std::string& x, u32 code) -> quorl::Result<std::string> {
        static constexpr const char* kMod[] = {"", "256.0", "128.0", "64.0", "32.0", "16.0"};
        if (code == 0) return x;
        if (code <= 5) return fmt::format("({} % {})", x, kMod[code]);
        if (code == 6) return std::string("0.0");
        return quorl::err(fmt::format("unhandled indirect wrap {}", code));
      };
      auto ws = wrap(base + ".x", st.ind_tex_wrap_s);
      if (!ws) return std::move(ws).take_error();
      auto wt = wrap(base + ".y", st.ind_tex_wrap_t);
      if (!wt) return std::move(wt).take_error();
      base = fmt::format("vec2f({}, {})", *ws, *wt);
    }
  }
  std::string coord;
  if (!base.empty() && !offset.empty())
    coord = fmt::format("{} + ({})", base, offset);
  else
    coord = !base.empty() ? base : offset;
  std::string uv;
  if (l_.ind_stage_mask != 0 && !coord.empty()) {
    put(b, "    t_TexCoord {}= {};\n", st.ind_tex_add_prev ? "+" : "", coord);
    if (smp && m_ok) {
      if (!work)
        put(b, "    var ind{}_uv = t_TexCoord;\n", j);
      else
        put(b, "    var ind{}_uv = t_TexCoord / ubuf.tex{}_size_bias.xy;\n", j, m);
      uv = fmt::format("ind{}_uv", j);
    }
  }
  if (smp) {
    if (!m_ok) return quorl::err(fmt::format("unmapped texture for stage {}", j));
    if (!c_ok) return quorl::err(fmt::format("unmapped texcoord for stage {}", j));
    if (uv.empty()) uv = fmt::format("tex{}_uv", c);
    put(b, "    var sampled{0} = textureSampleBias(tex{1}, tex{1}_samp, {2}, ubuf.tex{1}_size_bias.z);\n", j, m, uv);
  }
  return {};
}

quorl::Result<std::string> FragmentGen::swizzle(u32 j, bool tex, bool alpha) const {
  const TevStage& st = c_.stages[j];
  const u32 swap = tex ? st.tev_swap_tex : st.tev_swap_ras;
  if (swap > 3) return quorl::err(fmt::format("invalid swap table {} for stage {}", swap, j));
  const SwapRow& row = c_.swap[swap];
  std::string s;
  if (alpha) {
    s += "rgba"[row[3] & 3];
  } else {
    for (u32 i = 0; i < 3; ++i) s += "rgba"[row[i] & 3];
  }
  return s;
}

quorl::Result<std::string> FragmentGen::bump_alpha(const TevStage& st) const {
  const u32 s = st.ind_tex_stage, sel = st.ind_tex_alpha_sel;
  if (!bound_ind(s) || sel == 0) return std::string("0.0");
  if (sel > 3) return quorl::err(fmt::format("invalid indTexAlphaSel {}", sel));
  const char* mask;
  switch (st.ind_tex_format) {
    case 0:
    case 3: mask = "0xF8u"; break;
    case 1: mask = "0xE0u"; break;
    case 2: mask = "0xF0u"; break;
    default: return quorl::err(fmt::format("invalid indirect format {}", st.ind_tex_format));
  }
  std::string v = fmt::format("(f32(u32(t_IndTexCoord{}.{}) & {}) / 255.0)", s, "xyz"[sel - 1], mask);
  if (st.channel_id == 8) v += " * (255.0 / 248.0)";
  return v;
}

quorl::Result<std::string> FragmentGen::raster(u32 j, bool alpha) const {
  const TevStage& st = c_.stages[j];
  const u32 ch = st.channel_id;
  if (ch <= 5) {
    auto sw = swizzle(j, false, alpha);
    if (!sw) return sw;
    return fmt::format("rast{}.{}", ch % 2, *sw);
  }
  if (ch == 6 || ch == kUnbound) return std::string(alpha ? "0.0" : "vec3f(0.0)");
  if (ch == 7 || ch == 8) {
    // The stage needs the bump alpha only if its indirect stage was sampled.
    if (bound_ind(st.ind_tex_stage) && !has(l_.ind_stage_mask, st.ind_tex_stage))
      return std::string(alpha ? "0.0" : "vec3f(0.0)");
    auto v = bump_alpha(st);
    if (!v) return v;
    return alpha ? *v : fmt::format("vec3f({})", *v);
  }
  return quorl::err(fmt::format("unimplemented color channel {}", ch));
}

quorl::Result<std::string> FragmentGen::color_input(u32 j, u32 sel) const {
  static constexpr const char* kReg[] = {"prev.rgb",    "vec3f(prev.a)",    "tevreg0.rgb", "vec3f(tevreg0.a)",
                                         "tevreg1.rgb", "vec3f(tevreg1.a)", "tevreg2.rgb", "vec3f(tevreg2.a)"};
  const TevStage& st = c_.stages[j];
  if (sel <= 7) return std::string(kReg[sel]);
  switch (sel) {
    case 8:
    case 9: {
      if (st.tex_map_id == kUnbound) return std::string("vec3f(1.0)");
      auto sw = swizzle(j, true, sel == 9);
      if (!sw) return sw;
      return sel == 8 ? fmt::format("sampled{}.{}", j, *sw) : fmt::format("vec3f(sampled{}.{})", j, *sw);
    }
    case 10: return raster(j, false);
    case 11: {
      auto r = raster(j, true);
      if (!r) return r;
      return fmt::format("vec3f({})", *r);
    }
    case 12: return std::string("vec3f(1.0)");
    case 13: return std::string("vec3f(0.5)");
    case 14: {
      const u32 k = st.kc_sel;
      if (k == 0) return std::string("vec3f(1.0)");
      if (k <= 7) return fmt::format("vec3f({}.0/8.0)", 8 - k);
      if (k >= 12 && k <= 15) return fmt::format("ubuf.kcolor{}.rgb", k - 12);
      if (k >= 16 && k <= 31) return fmt::format("vec3f(ubuf.kcolor{}.{})", k % 4, "rgba"[(k - 16) / 4]);
      return quorl::err(fmt::format("invalid kcSel {}", k));
    }
    case 15: return std::string("vec3f(0.0)");
    default: return quorl::err(fmt::format("invalid color arg {}", sel));
  }
}

quorl::Result<std::string> FragmentGen::alpha_input(u32 j, u32 sel) const {
  static constexpr const char* kReg[] = {"prev.a", "tevreg0.a", "tevreg1.a", "tevreg2.a"};
  const TevStage& st = c_.stages[j];
  if (sel <= 3) return std::string(kReg[sel]);
  switch (sel) {
    case 4: {
      if (st.tex_map_id == kUnbound) return std::string("1.0");
      auto sw = swizzle(j, true, true);
      if (!sw) return sw;
      return fmt::format("sampled{}.{}", j, *sw);
    }
    case 5: return raster(j, true);
    case 6: {
      const u32 k = st.ka_sel;
      if (k == 0) return std::string("1.0");
      if (k <= 7) return fmt::format("({}.0/8.0)", 8 - k);
      if (k >= 16 && k <= 31) return fmt::format("ubuf.kcolor{}.{}", k % 4, "rgba"[(k - 16) / 4]);
      return quorl::err(fmt::format("invalid kaSel {}", k));
    }
    case 7: return std::string("0.0");
    default: return quorl::err(fmt::format("invalid alpha arg {}", sel));
  }
}

quorl::Result<std::string> FragmentGen::stage_arith(std::string& b, u32 j) {
  const TevStage& st = c_.stages[j];
  if (st.tex_map_id != kUnbound && st.tex_map_id > 7)
    return quorl::err(fmt::format("invalid texture {} for stage {}", st.tex_map_id, j));
  std::array<std::string, 4> col, alp;
  const std::array<u32, 4> cs{st.color_pass.a, st.color_pass.b, st.color_pass.c, st.color_pass.d};
  const std::array<u32, 4> as{st.alpha_pass.a, st.alpha_pass.b, st.alpha_pass.c, st.alpha_pass.d};
  for (u32 i = 0; i < 4; ++i) {
    auto v = color_input(j, cs[i]);
    if (!v) return v;
    if (i == 3)
      col[i] = *v;
    else if (cs[i] <= 7 && !(cs[i] % 2 == 0 ? clamp_rgb_[cs[i] / 2] : clamp_a_[cs[i] / 2]))
      col[i] = fmt::format("tev_overflow_vec3f({})", *v);
    else
      col[i] = fmt::format("vec3f({})", *v);
  }
  for (u32 i = 0; i < 4; ++i) {
    auto v = alpha_input(j, as[i]);
    if (!v) return v;
    if (i < 3 && as[i] <= 3 && !clamp_a_[as[i]])
      alp[i] = fmt::format("tev_overflow_f32({})", *v);
    else
      alp[i] = *v;
  }
  // Compare operations of the alpha part compare the colour inputs a and b,
  // as the combiner does.
  auto expr = [&](const TevOp& op, const std::array<std::string, 4>& in, bool alpha) -> quorl::Result<std::string> {
    const char* zero = alpha ? "0.0" : "vec3(0)";
    const std::string& A = in[0];
    const std::string& B = in[1];
    const std::string& C = in[2];
    const std::string& D = in[3];
    if (op.op <= 1) {
      static constexpr const char* kBias[] = {"", " + 0.5", " - 0.5"};
      static constexpr const char* kScale[] = {"", " * 2.0", " * 4.0", " / 2.0"};
      if (op.bias > 2) return quorl::err(fmt::format("invalid tev bias {}", op.bias));
      if (op.scale > 3) return quorl::err(fmt::format("invalid tev scale {}", op.scale));
      return fmt::format("(({}mix({}, {}, {}) + {}){}){}", op.op == 1 ? "-" : "", A, B, C, D, kBias[op.bias],
                         kScale[op.scale]);
    }
    if (op.op < 8 || op.op > 15) return quorl::err(fmt::format("unimplemented tev op {}", op.op));
    const char* cmp = op.op % 2 == 0 ? ">" : "==";
    const std::string& CA = alpha ? col[0] : A;
    const std::string& CB = alpha ? col[1] : B;
    std::string x, y;
    if (op.op <= 9) {
      x = fmt::format("round({}.r * 255.0)", CA), y = fmt::format("round({}.r * 255.0)", CB);
    } else if (op.op <= 11) {
      x = fmt::format("round(dot({}.rg * 255.0, vec2(1.0, 256.0)))", CA);
      y = fmt::format("round(dot({}.rg * 255.0, vec2(1.0, 256.0)))", CB);
    } else if (op.op <= 13) {
      x = fmt::format("round(dot({}.rgb * 255.0, vec3(1.0, 256.0, 65536.0)))", CA);
      y = fmt::format("round(dot({}.rgb * 255.0, vec3(1.0, 256.0, 65536.0)))", CB);
    } else {
      x = fmt::format("round({} * 255.0)", A), y = fmt::format("round({} * 255.0)", B);
    }
    return fmt::format("select({}, {}, {} {} {}) + {}", zero, C, x, cmp, y, D);
  };
  auto ce = expr(st.color_op, col, false);
  if (!ce) return ce;
  auto ae = expr(st.alpha_op, alp, true);
  if (!ae) return ae;
  const std::string colour = st.color_op.clamp ? fmt::format("clamp({}, vec3f(0.0), vec3f(1.0))", *ce)
                                               : fmt::format("clamp({}, vec3f(-4.0), vec3f(4.0))", *ce);
  const std::string alpha =
      st.alpha_op.clamp ? fmt::format("clamp({}, 0.0, 1.0)", *ae) : fmt::format("clamp({}, -4.0, 4.0)", *ae);
  const char* r = reg_name(st.color_op.out_reg);
  const char* ra = reg_name(st.alpha_op.out_reg);
  put(b, "    // TEV stage {}\n", j);
  put(b, "    {0} = vec4f({1}, {0}.a);\n", r, colour);
  put(b, "    {}.a = {};\n", ra, alpha);
  clamp_rgb_[st.color_op.out_reg & 3] = st.color_op.clamp;
  clamp_a_[st.alpha_op.out_reg & 3] = st.alpha_op.clamp;
  return std::string();
}

quorl::Result<void> FragmentGen::fog(std::string& b) {
  const u32 t = c_.fog_type;
  if (t == 0) return {};
  const char* z = "(1.0 - in.pos.z)";
  std::string fog_z;
  switch (t & 7) {
    case 2: fog_z = "fogF"; break;
    case 4: fog_z = "1.0 - exp2(-8.0 * fogF)"; break;
    case 5: fog_z = "1.0 - exp2(-8.0 * fogF * fogF)"; break;
    case 6: fog_z = "exp2(-8.0 * (1.0 - fogF))"; break;
    case 7: fog_z = "exp2(-8.0 * fogF * fogF)"; break;
    default: return quorl::err(fmt::format("invalid fog type {}", t));
  }
  if (t > 15) return quorl::err(fmt::format("invalid fog type {}", t));
  if ((t & 8) == 0)
    put(b, "    // Perspective fog\n    var fogBase = ubuf.fog.a / (ubuf.fog.b - {});\n", z);
  else
    put(b, "    // Orthographic fog\n    var fogBase = ubuf.fog.a * {};\n", z);
  if (c_.range_fog) b += "    fogBase *= bitcast<f32>(abuf[imm.fog_range_base + u32(in.pos.x)]);\n";
  b += "    var fogF = clamp(fogBase - ubuf.fog.c, 0.0, 1.0);\n";
  if ((t & 7) == 7) b += "    fogF = 1.0 - fogF;\n";
  put(b, "    let fogZ = {};\n", fog_z);
  b += "    prev = vec4f(mix(prev.rgb, ubuf.fog.color.rgb, clamp(fogZ, 0.0, 1.0)), prev.a);\n";
  return {};
}

quorl::Result<Term> FragmentGen::alpha_term(u32 comp, u32 ref) const {
  switch (comp) {
    case 0: return konst(false);
    case 1: return ref == 0 ? konst(false) : cond(fmt::format("(alphaCompare < {}u)", ref));
    case 2: return cond(fmt::format("(alphaCompare == {}u)", ref));
    case 3: return ref == 255 ? konst(true) : cond(fmt::format("(alphaCompare <= {}u)", ref));
    case 4: return ref == 255 ? konst(false) : cond(fmt::format("(alphaCompare > {}u)", ref));
    case 5: return cond(fmt::format("(alphaCompare != {}u)", ref));
    case 6: return ref == 0 ? konst(true) : cond(fmt::format("(alphaCompare >= {}u)", ref));
    case 7: return konst(true);
    default: return quorl::err(fmt::format("invalid alpha comp {}", comp));
  }
}

quorl::Result<void> FragmentGen::alpha_test(std::string& b) {
  const AlphaCompare& ac = c_.alpha_compare;
  if (ac.comp0 == 7 && ac.comp1 == 7) return {};
  auto t0r = alpha_term(ac.comp0, ac.ref0);
  if (!t0r) return std::move(t0r).take_error();
  auto t1r = alpha_term(ac.comp1, ac.ref1);
  if (!t1r) return std::move(t1r).take_error();
  const Term t0 = *t0r, t1 = *t1r;
  Term r;
  switch (ac.op) {
    case 0:  // and
      if (t0.constant == false || t1.constant == false)
        r = konst(false);
      else if (t0.constant)
        r = t1;
      else if (t1.constant)
        r = t0;
      else
        r = cond(fmt::format("({} && {})", t0.text, t1.text));
      break;
    case 1:  // or
      if (t0.constant == true || t1.constant == true)
        r = konst(true);
      else if (t0.constant)
        r = t1;
      else if (t1.constant)
        r = t0;
      else
        r = cond(fmt::format("({} || {})", t0.text, t1.text));
      break;
    case 2:  // xor
      if (t0.constant && t1.constant)
        r = konst(*t0.constant != *t1.constant);
      else if (t0.constant)
        r = *t0.constant ? negated(t1) : t1;
      else if (t1.constant)
        r = *t1.constant ? negated(t0) : t0;
      else
        r = cond(fmt::format("({} != {})", t0.text, t1.text));
      break;
    case 3:  // xnor
      if (t0.constant && t1.constant)
        r = konst(*t0.constant == *t1.constant);
      else if (t0.constant)
        r = *t0.constant ? t1 : negated(t1);
      else if (t1.constant)
        r = *t1.constant ? t0 : negated(t0);
      else
        r = cond(fmt::format("({} == {})", t0.text, t1.text));
      break;
    default: return quorl::err(fmt::format("invalid alpha compare op {}", ac.op));
  }
  if (r.constant == true) return {};
  b += "    // Alpha compare\n";
  if (r.constant == false) {
    b += "    discard;\n";
    return {};
  }
  b += "    let alphaCompare = u32(round(clamp(prev.a, 0.0, 1.0) * 255.0));\n";
  put(b, "    if (!{}) {{ discard; }}\n", r.text);
  return {};
}

quorl::Result<void> FragmentGen::run(std::string& out) {
  std::string b;
  b.reserve(8192);
  b += has(l_.tev_read_mask, 0) ? "    var prev = ubuf.tevprev;\n" : "    var prev: vec4f;\n";
  for (u32 n = 0; n < 3; ++n) {
    if (has(l_.tev_read_mask, n + 1))
      put(b, "    var tevreg{0} = ubuf.tevreg{0};\n", n);
    else if (has(l_.tev_written_mask, n + 1))
      put(b, "    var tevreg{}: vec4f;\n", n);
  }
  for (u32 i = 0; i < 2; ++i)
    if (has(l_.channel_mask, i)) put(b, "    var rast{0} = in.cc{0};\n", i);
  for (u32 k = 0; k < 8; ++k) {
    if (!has(l_.texcoord_mask, k)) continue;
    if (c_.texgens[k].ty == 0)
      put(b, "    let tex{0}_uv = in.tex{0}_uvw.xy / in.tex{0}_uvw.z;\n", k);
    else
      put(b, "    let tex{0}_uv = in.tex{0}_uv.xy;\n", k);
  }
  if (auto r = indirect_stages(b); !r) return r;
  for (u32 j = 0; j < n_; ++j)
    if (auto r = stage_sampling(b, j); !r) return r;
  for (u32 j = 0; j < n_; ++j)
    if (auto r = stage_arith(b, j); !r) return std::move(r).take_error();
  if (n_ > 0) {
    const TevStage& last = c_.stages[n_ - 1];
    if (last.color_op.out_reg != 0) put(b, "    prev = vec4f({}.rgb, prev.a);\n", reg_name(last.color_op.out_reg));
    if (last.alpha_op.out_reg != 0) put(b, "    prev.a = {}.a;\n", reg_name(last.alpha_op.out_reg));
  }
  if (auto r = fog(b); !r) return r;
  // Without stages nothing was combined, so nothing wraps.
  if (n_ > 0) {
    const TevStage& last = c_.stages[n_ - 1];
    const bool cc = last.color_op.clamp, ca = last.alpha_op.clamp;
    if (cc && !ca)
      b += "    prev.a = tev_overflow_f32(prev.a);\n";
    else if (!cc && ca)
      b += "    prev = vec4f(tev_overflow_vec3f(prev.rgb), prev.a);\n";
    else if (!cc && !ca)
      b += "    prev = tev_overflow_vec4f(prev);\n";
  }
  if (auto r = alpha_test(b); !r) return r;
  const bool ztex = (c_.ztex & 3) != 0 && n_ > 0;
  if (ztex) {
    const u32 op = c_.ztex & 3, format = (c_.ztex >> 2) & 3, bias = c_.ztex >> 8;
    static constexpr const char* kWeights[] = {"vec4u(0u, 0u, 0u, 1u)", "vec4u(1u, 0u, 0u, 256u)",
                                               "vec4u(65536u, 256u, 1u, 0u)", "vec4u(65536u, 256u, 1u, 0u)"};
    out += "struct FragmentOutput {\n    @location(0) color: vec4f,\n    @builtin(frag_depth) depth: f32,\n}\n";
    b += "    var out: FragmentOutput;\n    out.color = prev;\n    // Z texture\n";
    b += "    let zRaster = u32(clamp(round((1.0 - in.pos.z) * 16777215.0), 0.0, 16777215.0));\n";
    put(b, "    let zTexel = vec4u(round(clamp(sampled{}, vec4f(0.0), vec4f(1.0)) * 255.0));\n", n_ - 1);
    put(b, "    let zw = {};\n", kWeights[format]);
    put(b,
        "    let zCoord = (zTexel.x * zw.x + zTexel.y * zw.y + zTexel.z * zw.z + zTexel.w * zw.w + {}u{}) & "
        "0xFFFFFFu;\n",
        bias, op == 1 ? " + zRaster" : "");
    b += "    out.depth = 1.0 - f32(zCoord) / 16777215.0;\n    return out;\n";
    out += "@fragment\nfn fs_main(in: VertexOutput) -> FragmentOutput {\n";
  } else {
    b += "    return prev;\n";
    out += "@fragment\nfn fs_main(in: VertexOutput) -> @location(0) vec4f {\n";
  }
  out += b;
  out += "}\n";
  return {};
}

}  // namespace

quorl::Result<void> append_fragment_stage(const PipelineConfig& config, const UniformLayout& layout, std::string& out) {
  FragmentGen gen(config, layout);
  return gen.run(out);
}

}  // namespace quorl_gx::shader
