// A table of pixel cases drawn into 64x64 targets on each backend and read
// back; the expected pictures are computed here. Flat colours must match
// exactly, blends and filtering within 1/255.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "quorl_gpu/tests/gpu_harness.hpp"

namespace quorl_gpu::test {
namespace {

constexpr Rgba kClear{10, 20, 30, 255};
constexpr Color kClearColor{10 / 255.0, 20 / 255.0, 30 / 255.0, 1.0};

struct Expect {
  std::function<Rgba(int, int)> at;  // per target: expected pixel
};

struct Drawn {
  std::vector<Image> images;
  std::vector<Expect> expect;
  int tolerance = 0;
};

struct Ctx {
  Gpu& gpu;
  Device& d;
  std::shared_ptr<PipelineLayout> empty_layout;
  explicit Ctx(Gpu& g) : gpu(g), d(*g.device) {
    empty_layout = d.create_pipeline_layout(PipelineLayoutDesc{"empty", {}, 64});
  }
  std::shared_ptr<RenderPipeline> pipeline(RenderPipelineDesc desc, const char* vs = kVertexShader,
                                           const char* fs = kFragmentShader) {
    if (!desc.layout) desc.layout = empty_layout;
    desc.vertex.module = shader(d, vs);
    if (desc.buffers.empty()) desc.buffers = {standard_vertex_layout()};
    desc.fragment = ShaderStageDesc{shader(d, fs), "main"};
    if (desc.targets.empty()) desc.targets = {ColorTargetState{}};
    return d.create_render_pipeline(desc);
  }
  // One pass on a fresh target cleared to kClear; `body` records the draws.
  Image pass(const std::function<void(RenderPass&)>& body, std::shared_ptr<Texture> depth = nullptr,
             float clear_depth = 1.0f) {
    auto t = make_target(d, 64, 64);
    auto enc = d.create_command_encoder();
    RenderPassDesc rp{
        "case", {ColorAttachment{t->create_view(), nullptr, LoadOp::clear, StoreOp::store, kClearColor}}, std::nullopt};
    if (depth) rp.depth_attachment = DepthAttachment{depth->create_view(), LoadOp::clear, StoreOp::store, clear_depth};
    auto p = enc->begin_render_pass(rp);
    body(p);
    p.end();
    d.queue().submit(enc->finish());
    return read_back(d, t);
  }
  std::shared_ptr<Texture> depth_target(std::uint32_t samples = 1) {
    return d.create_texture(
        TextureDesc{"depth", 64, 64, 1, samples, TextureFormat::depth32float, texture_usage::render_attachment});
  }
};

bool inside(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

// --- the cases ---

Drawn rects_and_borders(Ctx& c) {
  auto p = c.pipeline({});
  std::vector<Vertex> v;
  push_rect(v, 8, 4, 24, 20, {255, 0, 0, 255});
  push_rect(v, 40, 40, 64, 64, {0, 255, 0, 128});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p);
    r.set_vertex_buffer(0, vb);
    r.draw(12);
  });
  return {{img}, {{[](int x, int y) {
            if (inside(x, y, 8, 4, 24, 20)) return Rgba{255, 0, 0, 255};
            if (inside(x, y, 40, 40, 64, 64)) return Rgba{0, 255, 0, 128};
            return kClear;
          }}}};
}

Drawn viewport_and_scissor(Ctx& c) {
  auto p = c.pipeline({});
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 64, 64, {0, 0, 255, 255});
  push_rect(v, 0, 0, 64, 64, {255, 255, 0, 255});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p);
    r.set_vertex_buffer(0, vb);
    r.set_viewport(16, 8, 32, 16, 0, 1);
    r.draw(6);
    r.set_viewport(0, 0, 64, 64, 0, 1);
    r.set_scissor_rect(5, 30, 20, 33);
    r.draw(6, 1, 6);
  });
  return {{img}, {{[](int x, int y) {
            if (inside(x, y, 5, 30, 25, 63)) return Rgba{255, 255, 0, 255};
            if (inside(x, y, 16, 8, 48, 24)) return Rgba{0, 0, 255, 255};
            return kClear;
          }}}};
}

const char* kInstanceVs = R"(
struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) col: vec4f,
}
@vertex fn main(@location(0) pos: vec2f, @location(1) col: vec4f, @location(2) offset: vec2f,
                @location(3) tint: vec4f) -> VOut {
  var o: VOut;
  o.pos = vec4f(pos + offset, 0.5, 1.0);
  o.col = col * tint;
  return o;
}
)";

Drawn vertex_formats_and_instancing(Ctx& c) {
  // Instances move a 8x8 square by whole pixels and tint it.
  RenderPipelineDesc desc;
  desc.buffers = {standard_vertex_layout(), VertexBufferLayout{24,
                                                               StepMode::instance,
                                                               {VertexAttribute{VertexFormat::float32x2, 0, 2},
                                                                VertexAttribute{VertexFormat::float32x4, 8, 3}}}};
  auto p = c.pipeline(desc, kInstanceVs);
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 8, 8, {255, 255, 255, 255});
  struct Inst {
    float ox, oy, r, g, b, a;
  };
  std::vector<Inst> inst;
  for (int i = 0; i < 4; ++i)
    inst.push_back(
        {i * 8 / 32.0f, -i * 6 / 32.0f, i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f, 1.0f});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto ib = make_buffer(c.d, inst, buffer_usage::vertex);
  // A second vertex layout: 16-bit signed normalised positions.
  RenderPipelineDesc d2;
  d2.buffers = {VertexBufferLayout{
      8,
      StepMode::vertex,
      {VertexAttribute{VertexFormat::snorm16x2, 0, 0}, VertexAttribute{VertexFormat::unorm8x4, 4, 1}}}};
  auto p2 = c.pipeline(d2);
  struct V16 {
    std::int16_t x, y;
    Rgba c;
  };
  Rgba col{128, 64, 32, 255};
  std::vector<V16> v16 = {{0, 0, col}, {0, -32767, col},     {32767, -32767, col},
                          {0, 0, col}, {32767, -32767, col}, {32767, 0, col}};
  auto vb16 = make_buffer(c.d, v16, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p2);
    r.set_vertex_buffer(0, vb16);
    r.draw(6);
    r.set_pipeline(p);
    r.set_vertex_buffer(0, vb);
    r.set_vertex_buffer(1, ib);
    r.draw(6, 4);
  });
  return {{img}, {{[col](int x, int y) {
            for (int i = 0; i < 4; ++i)
              if (inside(x, y, i * 8, i * 6, i * 8 + 8, i * 6 + 8))
                return Rgba{std::uint8_t(i == 0 ? 255 : 0), std::uint8_t(i == 1 ? 255 : 0),
                            std::uint8_t(i >= 2 ? 255 : 0), 255};
            if (inside(x, y, 32, 32, 64, 64)) return col;
            return kClear;
          }}}};
}

Drawn indexed_draws(Ctx& c) {
  auto p = c.pipeline({});
  std::vector<Vertex> v;
  auto corner = [](float x, float y, Rgba col) { return Vertex{ndc_x(x), ndc_y(y), col}; };
  Rgba a{200, 10, 10, 255}, b{10, 200, 10, 255};
  v = {corner(4, 4, a),   corner(4, 20, a),  corner(30, 20, a), corner(30, 4, a),
       corner(34, 40, b), corner(34, 60, b), corner(60, 60, b), corner(60, 40, b)};
  std::vector<std::uint16_t> i16 = {0, 1, 2, 0, 2, 3};
  std::vector<std::uint32_t> i32 = {0, 1, 2, 0, 2, 3};
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto ib16 = make_buffer(c.d, i16, buffer_usage::index);
  auto ib32 = make_buffer(c.d, i32, buffer_usage::index);
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p);
    r.set_vertex_buffer(0, vb);
    r.set_index_buffer(ib16, IndexFormat::uint16);
    r.draw_indexed(6);
    r.set_index_buffer(ib32, IndexFormat::uint32);
    r.draw_indexed(6, 1, 0, 4);
  });
  return {{img}, {{[a, b](int x, int y) {
            if (inside(x, y, 4, 4, 30, 20)) return a;
            if (inside(x, y, 34, 40, 60, 60)) return b;
            return kClear;
          }}}};
}

const char* kPushFs = R"(
struct Push {
  pad: vec4f,
  color: vec4f,
}
var<immediate> pc: Push;
@fragment fn main(@location(0) col: vec4f) -> @location(0) vec4f { return pc.color; }
)";

Drawn push_constants(Ctx& c) {
  auto p = c.pipeline({}, kVertexShader, kPushFs);
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 32, 64, {0, 0, 0, 255});
  push_rect(v, 32, 0, 64, 64, {0, 0, 0, 255});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto bytes = [](float r, float g, float b, float a) {
    std::array<float, 8> f{0, 0, 0, 0, r, g, b, a};
    std::array<std::uint8_t, 32> out;
    std::memcpy(out.data(), f.data(), 32);
    return out;
  };
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p);
    r.set_vertex_buffer(0, vb);
    auto b1 = bytes(1, 0, 1, 1);
    r.set_push_constants(shader_stage::vertex | shader_stage::fragment, 0, b1);
    r.draw(6);
    auto b2 = bytes(0, 1, 1, 1);
    r.set_push_constants(shader_stage::vertex | shader_stage::fragment, 0, b2);
    r.draw(6, 1, 6);
  });
  return {{img}, {{[](int x, int) { return x < 32 ? Rgba{255, 0, 255, 255} : Rgba{0, 255, 255, 255}; }}}};
}

const char* kUniformFs = R"(
struct Block {
  color: vec4f,
}
@group(0) @binding(0) var<uniform> ub: Block;
@fragment fn main(@location(0) col: vec4f) -> @location(0) vec4f { return ub.color; }
)";

Drawn dynamic_offsets(Ctx& c) {
  auto bgl = c.d.create_bind_group_layout(
      BindGroupLayoutDesc{"ub", {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::uniform_buffer, true}}});
  auto layout = c.d.create_pipeline_layout(PipelineLayoutDesc{"ub", {bgl}, 64});
  RenderPipelineDesc desc;
  desc.layout = layout;
  auto p = c.pipeline(desc, kVertexShader, kUniformFs);
  std::vector<float> ub(64 * 3, 0.0f);
  const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) ub[i * 64 + k] = colors[i][k];
  auto buf = make_buffer(c.d, ub, buffer_usage::uniform);
  auto group = c.d.create_bind_group(BindGroupDesc{"ub", bgl, {BindGroupEntry{0, buf, 0, 16}}});
  std::vector<Vertex> v;
  for (int i = 0; i < 3; ++i) push_rect(v, 0, i * 20.0f, 64, i * 20.0f + 20, {0, 0, 0, 255});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p);
    r.set_vertex_buffer(0, vb);
    for (std::uint32_t i = 0; i < 3; ++i) {
      std::uint32_t off = (2 - i) * 256;
      r.set_bind_group(0, group, std::span(&off, 1));
      r.draw(6, 1, i * 6);
    }
  });
  return {{img}, {{[](int, int y) {
            if (y >= 60) return kClear;
            int i = 2 - y / 20;
            return Rgba{std::uint8_t(i == 0 ? 255 : 0), std::uint8_t(i == 1 ? 255 : 0), std::uint8_t(i == 2 ? 255 : 0),
                        255};
          }}}};
}

// Blend factors and operations, one 8x8 cell per state, computed here.
struct BlendCell {
  BlendState state;
};

double factor(BlendFactor f, const double* s, const double* d, const double* k, int ch) {
  switch (f) {
    case BlendFactor::zero: return 0;
    case BlendFactor::one: return 1;
    case BlendFactor::src: return s[ch];
    case BlendFactor::one_minus_src: return 1 - s[ch];
    case BlendFactor::src_alpha: return s[3];
    case BlendFactor::one_minus_src_alpha: return 1 - s[3];
    case BlendFactor::dst: return d[ch];
    case BlendFactor::one_minus_dst: return 1 - d[ch];
    case BlendFactor::dst_alpha: return d[3];
    case BlendFactor::one_minus_dst_alpha: return 1 - d[3];
    case BlendFactor::constant: return k[ch];
    case BlendFactor::one_minus_constant: return 1 - k[ch];
  }
  return 0;
}

double blend(const BlendComponent& b, const double* s, const double* d, const double* k, int ch) {
  double a = s[ch] * factor(b.src_factor, s, d, k, ch), z = d[ch] * factor(b.dst_factor, s, d, k, ch);
  switch (b.operation) {
    case BlendOperation::add: return a + z;
    case BlendOperation::subtract: return a - z;
    case BlendOperation::reverse_subtract: return z - a;
    case BlendOperation::min: return std::min(s[ch], d[ch]);
    case BlendOperation::max: return std::max(s[ch], d[ch]);
  }
  return 0;
}

Drawn blends(Ctx& c) {
  std::vector<BlendState> states;
  for (int f = 0; f <= static_cast<int>(BlendFactor::one_minus_constant); ++f) {
    BlendComponent src{static_cast<BlendFactor>(f), BlendFactor::one, BlendOperation::add};
    BlendComponent dst{BlendFactor::one, static_cast<BlendFactor>(f), BlendOperation::reverse_subtract};
    states.push_back({src, src});
    states.push_back({dst, dst});
  }
  for (int o = 0; o <= static_cast<int>(BlendOperation::max); ++o) {
    BlendComponent b{BlendFactor::src_alpha, BlendFactor::one_minus_src_alpha, static_cast<BlendOperation>(o)};
    states.push_back({b, BlendComponent{BlendFactor::one, BlendFactor::zero, BlendOperation::add}});
  }
  const double src[4] = {200 / 255.0, 100 / 255.0, 50 / 255.0, 160 / 255.0};
  const double dst[4] = {kClear[0] / 255.0 * 8, kClear[1] / 255.0 * 4, kClear[2] / 255.0 * 2, 1.0};
  const double dstq[4] = {unorm8(dst[0]) / 255.0, unorm8(dst[1]) / 255.0, unorm8(dst[2]) / 255.0, 1.0};
  const double k[4] = {0.25, 0.5, 0.75, 0.125};
  std::vector<std::shared_ptr<RenderPipeline>> pipes;
  for (const auto& s : states) {
    RenderPipelineDesc desc;
    desc.targets = {ColorTargetState{TextureFormat::rgba8unorm, s, color_write::all}};
    pipes.push_back(c.pipeline(desc));
  }
  auto plain = c.pipeline({});
  std::vector<Vertex> v;
  Rgba under{unorm8(dst[0]), unorm8(dst[1]), unorm8(dst[2]), 255};
  push_rect(v, 0, 0, 64, 64, under);
  Rgba sc{200, 100, 50, 160};
  for (std::size_t i = 0; i < states.size(); ++i) {
    float x = (i % 8) * 8.0f, y = (i / 8) * 8.0f;
    push_rect(v, x, y, x + 8, y + 8, sc);
  }
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_vertex_buffer(0, vb);
    r.set_pipeline(plain);
    r.draw(6);
    r.set_blend_constant(Color{k[0], k[1], k[2], k[3]});
    for (std::size_t i = 0; i < states.size(); ++i) {
      r.set_pipeline(pipes[i]);
      r.draw(6, 1, static_cast<std::uint32_t>(6 + i * 6));
    }
  });
  std::size_t n = states.size();
  return {{img},
          {{[=](int x, int y) {
            std::size_t i = static_cast<std::size_t>((y / 8) * 8 + x / 8);
            if (i >= n) return under;
            Rgba out;
            for (int ch = 0; ch < 4; ++ch)
              out[ch] = unorm8(blend(ch < 3 ? states[i].color : states[i].alpha, src, dstq, k, ch));
            return out;
          }}},
          1};
}

Drawn write_masks(Ctx& c) {
  const std::uint32_t masks[4] = {color_write::red, color_write::green | color_write::alpha, 0, color_write::all};
  std::vector<std::shared_ptr<RenderPipeline>> pipes;
  for (auto m : masks) {
    RenderPipelineDesc desc;
    desc.targets = {ColorTargetState{TextureFormat::rgba8unorm, std::nullopt, m}};
    pipes.push_back(c.pipeline(desc));
  }
  std::vector<Vertex> v;
  for (int i = 0; i < 4; ++i) push_rect(v, i * 16.0f, 0, i * 16.0f + 16, 64, {250, 240, 230, 7});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_vertex_buffer(0, vb);
    for (std::uint32_t i = 0; i < 4; ++i) {
      r.set_pipeline(pipes[i]);
      r.draw(6, 1, i * 6);
    }
  });
  return {{img}, {{[=](int x, int) {
            std::uint32_t m = masks[x / 16];
            Rgba src{250, 240, 230, 7};
            Rgba out = kClear;
            for (int ch = 0; ch < 4; ++ch)
              if (m & (1u << ch)) out[ch] = src[ch];
            return out;
          }}}};
}

const char* kDepthVs = R"(
struct VOut {
  @builtin(position) pos: vec4f,
  @location(0) col: vec4f,
}
@vertex fn main(@location(0) pos: vec2f, @location(1) col: vec4f) -> VOut {
  var o: VOut;
  o.pos = vec4f(pos, col.a, 1.0);
  o.col = vec4f(col.rgb, 1.0);
  return o;
}
)";

Drawn depth_compares(Ctx& c) {
  // Column per compare function; rows at depth 0.25, 0.5 (the cleared value), 0.75.
  std::vector<std::shared_ptr<RenderPipeline>> pipes;
  for (int f = 0; f < 8; ++f) {
    RenderPipelineDesc desc;
    desc.depth_stencil = DepthStencilState{TextureFormat::depth32float, true, static_cast<CompareFunction>(f)};
    pipes.push_back(c.pipeline(desc, kDepthVs));
  }
  // Depth bias: the same depth as the cleared value passes "less" only when
  // pulled nearer.
  std::vector<std::shared_ptr<RenderPipeline>> bias;
  for (int b : {-64, 64}) {
    RenderPipelineDesc desc;
    desc.depth_stencil = DepthStencilState{TextureFormat::depth32float, false, CompareFunction::less, b};
    bias.push_back(c.pipeline(desc, kDepthVs));
  }
  const std::uint8_t zs[3] = {64, 128, 191};  // alpha carries the depth: 64/255, 128/255, 191/255
  std::vector<Vertex> v;
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 3; ++r) push_rect(v, f * 8.0f, r * 16.0f, f * 8.0f + 8, r * 16.0f + 16, {255, 255, 255, zs[r]});
  push_rect(v, 0, 48, 32, 64, {255, 0, 0, 128});
  push_rect(v, 32, 48, 64, 64, {0, 255, 0, 128});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto depth = c.depth_target();
  const float cleared = 128 / 255.0f;
  Image img = c.pass(
      [&](RenderPass& r) {
        r.set_vertex_buffer(0, vb);
        for (std::uint32_t f = 0; f < 8; ++f) {
          r.set_pipeline(pipes[f]);
          r.draw(18, 1, f * 18);
        }
        r.set_pipeline(bias[0]);
        r.draw(6, 1, 8 * 18);
        r.set_pipeline(bias[1]);
        r.draw(6, 1, 8 * 18 + 6);
      },
      depth, cleared);
  return {{img}, {{[=](int x, int y) {
            if (y >= 48) return x < 32 ? Rgba{255, 0, 0, 255} : kClear;
            int f = x / 8, r = y / 16;
            float z = zs[r] / 255.0f;
            bool pass = false;
            switch (static_cast<CompareFunction>(f)) {
              case CompareFunction::never: pass = false; break;
              case CompareFunction::less: pass = z < cleared; break;
              case CompareFunction::equal: pass = z == cleared; break;
              case CompareFunction::less_equal: pass = z <= cleared; break;
              case CompareFunction::greater: pass = z > cleared; break;
              case CompareFunction::not_equal: pass = z != cleared; break;
              case CompareFunction::greater_equal: pass = z >= cleared; break;
              case CompareFunction::always: pass = true; break;
            }
            return pass ? Rgba{255, 255, 255, 255} : kClear;
          }}}};
}

Drawn culling(Ctx& c) {
  // Rows: cull none, front, back; columns: counter-clockwise and clockwise
  // quads, each with front face ccw then cw.
  std::vector<std::shared_ptr<RenderPipeline>> pipes;
  for (int cull = 0; cull < 3; ++cull)
    for (int ff = 0; ff < 2; ++ff) {
      RenderPipelineDesc desc;
      desc.cull_mode = static_cast<CullMode>(cull);
      desc.front_face = static_cast<FrontFace>(ff);
      pipes.push_back(c.pipeline(desc));
    }
  std::vector<Vertex> v;
  for (int cull = 0; cull < 3; ++cull)
    for (int ff = 0; ff < 2; ++ff)
      for (int cw = 0; cw < 2; ++cw) {
        float x = (ff * 2 + cw) * 16.0f, y = cull * 16.0f;
        push_rect(v, x, y, x + 16, y + 16, {std::uint8_t(cw ? 0 : 255), 128, std::uint8_t(cw ? 255 : 0), 255}, cw);
      }
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_vertex_buffer(0, vb);
    for (std::uint32_t i = 0; i < 6; ++i) {
      r.set_pipeline(pipes[i]);
      r.draw(12, 1, i * 12);
    }
  });
  return {{img}, {{[](int x, int y) {
            if (y >= 48) return kClear;
            int cull = y / 16, ff = x / 32, cw = (x / 16) % 2;
            bool front = (cw == 1) == (ff == 1);
            bool culled = (cull == 1 && front) || (cull == 2 && !front);
            return culled ? kClear : Rgba{std::uint8_t(cw ? 0 : 255), 128, std::uint8_t(cw ? 255 : 0), 255};
          }}}};
}

const char* kTwoTargetsFs = R"(
struct FOut {
  @location(0) o0: vec4f,
  @location(1) o1: vec4f,
}
@fragment fn main(@location(0) col: vec4f) -> FOut {
  var o: FOut;
  o.o0 = col;
  o.o1 = vec4f(1.0) - col;
  return o;
}
)";

Drawn two_targets(Ctx& c) {
  RenderPipelineDesc desc;
  desc.targets = {ColorTargetState{}, ColorTargetState{}};
  auto p = c.pipeline(desc, kVertexShader, kTwoTargetsFs);
  std::vector<Vertex> v;
  push_rect(v, 10, 10, 50, 30, {255, 51, 102, 255});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto t0 = make_target(c.d, 64, 64), t1 = make_target(c.d, 64, 64);
  auto enc = c.d.create_command_encoder();
  auto r = enc->begin_render_pass(
      RenderPassDesc{"two",
                     {ColorAttachment{t0->create_view(), nullptr, LoadOp::clear, StoreOp::store, kClearColor},
                      ColorAttachment{t1->create_view(), nullptr, LoadOp::clear, StoreOp::store, Color{0, 0, 0, 0}}},
                     std::nullopt});
  r.set_pipeline(p);
  r.set_vertex_buffer(0, vb);
  r.draw(6);
  r.end();
  c.d.queue().submit(enc->finish());
  return {{read_back(c.d, t0), read_back(c.d, t1)},
          {{[](int x, int y) {
             return inside(x, y, 10, 10, 50, 30) ? Rgba{255, 51, 102, 255} : kClear;
           }},
           {[](int x, int y) {
             return inside(x, y, 10, 10, 50, 30) ? Rgba{0, 204, 153, 0} : Rgba{0, 0, 0, 0};
           }}}};
}

// Texture sampling: uv from the pixel position, lod from push constants.
const char* kSampleFs = R"(
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var smp: sampler;
struct Push {
  uv_scale_bias: vec4f,
  lod: f32,
}
var<immediate> pc: Push;
@fragment fn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {
  let uv = pos.xy / 64.0 * pc.uv_scale_bias.xy + pc.uv_scale_bias.zw;
  return textureSampleLevel(tex, smp, uv, pc.lod);
}
)";

struct Sampling {
  std::shared_ptr<BindGroupLayout> bgl;
  std::shared_ptr<PipelineLayout> layout;
  std::shared_ptr<RenderPipeline> pipeline;
  std::shared_ptr<Buffer> vb;
};

Sampling sampling(Ctx& c) {
  Sampling s;
  s.bgl = c.d.create_bind_group_layout(
      BindGroupLayoutDesc{"tex",
                          {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::texture},
                           BindGroupLayoutEntry{1, shader_stage::fragment, BindingType::sampler}}});
  s.layout = c.d.create_pipeline_layout(PipelineLayoutDesc{"tex", {s.bgl}, 64});
  RenderPipelineDesc desc;
  desc.layout = s.layout;
  s.pipeline = c.pipeline(desc, kVertexShader, kSampleFs);
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 64, 64, {0, 0, 0, 255});
  s.vb = make_buffer(c.d, v, buffer_usage::vertex);
  return s;
}

void draw_sampled(RenderPass& r, const Sampling& s, const std::shared_ptr<BindGroup>& g, float sx, float sy, float bx,
                  float by, float lod, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  r.set_pipeline(s.pipeline);
  r.set_vertex_buffer(0, s.vb);
  r.set_bind_group(0, g);
  std::array<float, 8> pc{sx, sy, bx, by, lod, 0, 0, 0};
  r.set_push_constants(shader_stage::fragment, 0, std::span(reinterpret_cast<const std::uint8_t*>(pc.data()), 32));
  r.set_scissor_rect(x, y, w, h);
  r.draw(6);
}

Rgba level_color(std::uint32_t l) {
  return {std::uint8_t(40 * l), std::uint8_t(255 - 40 * l), std::uint8_t(l * 17 + 3), 255};
}

Drawn mips(Ctx& c) {
  Sampling s = sampling(c);
  auto tex = c.d.create_texture(TextureDesc{"mips", 16, 16, 5, 1, TextureFormat::rgba8unorm,
                                            texture_usage::texture_binding | texture_usage::copy_dst});
  for (std::uint32_t l = 0; l < 5; ++l) {
    std::uint32_t n = 16 >> l;
    std::vector<std::uint8_t> px;
    for (std::uint32_t i = 0; i < n * n; ++i) {
      auto col = level_color(l);
      px.insert(px.end(), col.begin(), col.end());
    }
    c.d.queue().write_texture(TexelCopyTexture{tex, l, 0, 0}, px, TexelCopyBufferLayout{0, n * 4, n}, n, n);
  }
  // A region of level 1: texels (1, 2) and (1, 3) become white.
  std::vector<std::uint8_t> white(2 * 8, 255);
  c.d.queue().write_texture(TexelCopyTexture{tex, 1, 1, 2}, white, TexelCopyBufferLayout{0, 8, 2}, 1, 2);
  auto nearest = c.d.create_sampler(SamplerDesc{"nearest"});
  auto clamped = c.d.create_sampler(SamplerDesc{"clamped", AddressMode::clamp_to_edge, AddressMode::clamp_to_edge,
                                                AddressMode::clamp_to_edge, FilterMode::nearest, FilterMode::nearest,
                                                FilterMode::nearest, 2.0f, 3.0f});
  auto g = c.d.create_bind_group(BindGroupDesc{
      "g",
      s.bgl,
      {BindGroupEntry{0, nullptr, 0, 0, tex->create_view()}, BindGroupEntry{1, nullptr, 0, 0, nullptr, nearest}}});
  auto gc = c.d.create_bind_group(BindGroupDesc{
      "gc",
      s.bgl,
      {BindGroupEntry{0, nullptr, 0, 0, tex->create_view()}, BindGroupEntry{1, nullptr, 0, 0, nullptr, clamped}}});
  // A view of levels 2.. only.
  auto gv = c.d.create_bind_group(BindGroupDesc{"gv",
                                                s.bgl,
                                                {BindGroupEntry{0, nullptr, 0, 0, tex->create_view({2, 0})},
                                                 BindGroupEntry{1, nullptr, 0, 0, nullptr, nearest}}});
  Image img = c.pass([&](RenderPass& r) {
    for (std::uint32_t l = 0; l < 5; ++l) draw_sampled(r, s, g, 1, 1, 0, 0, float(l), l * 8, 0, 8, 32);
    draw_sampled(r, s, gc, 1, 1, 0, 0, 0.0f, 40, 0, 8, 32);  // clamped up to level 2
    draw_sampled(r, s, gc, 1, 1, 0, 0, 4.0f, 48, 0, 8, 32);  // clamped down to level 3
    draw_sampled(r, s, gv, 1, 1, 0, 0, 0.0f, 56, 0, 8, 32);  // the view's first level is level 2
  });
  return {{img}, {{[](int x, int y) {
            if (y >= 32) return kClear;
            int col = x / 8;
            std::uint32_t level = col < 5 ? col : col == 5 ? 2 : col == 6 ? 3 : 2;
            if (col == 1 && y >= 16) return Rgba{255, 255, 255, 255};
            return level_color(level);
          }}}};
}

Drawn address_modes(Ctx& c) {
  Sampling s = sampling(c);
  auto tex = c.d.create_texture(TextureDesc{"2x2", 2, 2, 1, 1, TextureFormat::rgba8unorm,
                                            texture_usage::texture_binding | texture_usage::copy_dst});
  const Rgba texels[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  std::vector<std::uint8_t> px;
  for (auto t : texels) px.insert(px.end(), t.begin(), t.end());
  c.d.queue().write_texture(TexelCopyTexture{tex, 0, 0, 0}, px, TexelCopyBufferLayout{0, 8, 2}, 2, 2);
  const AddressMode modes[3] = {AddressMode::clamp_to_edge, AddressMode::repeat, AddressMode::mirror_repeat};
  std::vector<std::shared_ptr<BindGroup>> groups;
  for (auto m : modes) {
    auto smp = c.d.create_sampler(SamplerDesc{"addr", m, m, m});
    groups.push_back(c.d.create_bind_group(BindGroupDesc{
        "g",
        s.bgl,
        {BindGroupEntry{0, nullptr, 0, 0, tex->create_view()}, BindGroupEntry{1, nullptr, 0, 0, nullptr, smp}}}));
  }
  // Linear filtering across a black-white pair.
  auto lin = c.d.create_texture(TextureDesc{"2x1", 2, 1, 1, 1, TextureFormat::rgba8unorm,
                                            texture_usage::texture_binding | texture_usage::copy_dst});
  std::vector<std::uint8_t> bw = {0, 0, 0, 255, 255, 255, 255, 255};
  c.d.queue().write_texture(TexelCopyTexture{lin, 0, 0, 0}, bw, TexelCopyBufferLayout{0, 8, 1}, 2, 1);
  auto linear = c.d.create_sampler(SamplerDesc{"linear", AddressMode::clamp_to_edge, AddressMode::clamp_to_edge,
                                               AddressMode::clamp_to_edge, FilterMode::linear, FilterMode::linear});
  auto glin = c.d.create_bind_group(BindGroupDesc{
      "gl",
      s.bgl,
      {BindGroupEntry{0, nullptr, 0, 0, lin->create_view()}, BindGroupEntry{1, nullptr, 0, 0, nullptr, linear}}});
  Image img = c.pass([&](RenderPass& r) {
    for (std::uint32_t i = 0; i < 3; ++i) draw_sampled(r, s, groups[i], 4, 4, -1.5f, -1.5f, 0, 0, i * 16, 64, 16);
    draw_sampled(r, s, glin, 1, 1, 0, 0, 0, 0, 48, 64, 16);
  });
  auto wrap = [](int t, AddressMode m) {
    switch (m) {
      case AddressMode::clamp_to_edge: return std::clamp(t, 0, 1);
      case AddressMode::repeat: return ((t % 2) + 2) % 2;
      case AddressMode::mirror_repeat: {
        int p = ((t % 4) + 4) % 4;
        return p < 2 ? p : 3 - p;
      }
    }
    return 0;
  };
  return {{img},
          {{[=](int x, int y) {
            if (y >= 48) {
              // u = (x + 0.5) / 64 over two texels: weight of the white one.
              double u = (x + 0.5) / 64.0 * 2 - 0.5;
              double w = std::clamp(u, 0.0, 1.0);
              std::uint8_t v = unorm8(w);
              return Rgba{v, v, v, 255};
            }
            AddressMode m = modes[y / 16];
            double u = (x + 0.5) / 64.0 * 4 - 1.5, v = (y + 0.5) / 64.0 * 4 - 1.5;
            int tx = wrap(static_cast<int>(std::floor(u * 2)), m), ty = wrap(static_cast<int>(std::floor(v * 2)), m);
            return texels[ty * 2 + tx];
          }}},
          1};
}

Drawn resolve(Ctx& c) {
  if (!(c.gpu.adapter->sample_counts(TextureFormat::rgba8unorm) & 4)) return {};
  RenderPipelineDesc desc;
  desc.sample_count = 4;
  auto p = c.pipeline(desc);
  // A triangle whose long edge x + y = 64 passes no sample position.
  Rgba col{255, 255, 255, 255};
  std::vector<Vertex> v = {{ndc_x(0), ndc_y(0), col}, {ndc_x(0), ndc_y(64), col}, {ndc_x(64), ndc_y(0), col}};
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto ms = make_target(c.d, 64, 64, 4);
  auto t = make_target(c.d, 64, 64);
  auto enc = c.d.create_command_encoder();
  auto r = enc->begin_render_pass(RenderPassDesc{
      "resolve",
      {ColorAttachment{ms->create_view(), t->create_view(), LoadOp::clear, StoreOp::discard, Color{0, 0, 0, 1}}},
      std::nullopt});
  r.set_pipeline(p);
  r.set_vertex_buffer(0, vb);
  r.draw(3);
  r.end();
  c.d.queue().submit(enc->finish());
  static constexpr double sx[4] = {0.375, 0.875, 0.125, 0.625}, sy[4] = {0.125, 0.375, 0.625, 0.875};
  return {{read_back(c.d, t)},
          {{[](int x, int y) {
            int n = 0;
            for (int i = 0; i < 4; ++i) n += (x + sx[i] + y + sy[i] < 64) ? 1 : 0;
            std::uint8_t v = unorm8(n / 4.0);
            return Rgba{v, v, v, 255};
          }}},
          1};
}

const char* kStorageFs = R"(
@group(0) @binding(0) var<storage, read> colors: array<vec4f>;
@fragment fn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {
  return colors[i32(pos.x) / 16 + 4 * (i32(pos.y) / 32)];
}
)";

Drawn storage_reads(Ctx& c) {
  auto bgl = c.d.create_bind_group_layout(
      BindGroupLayoutDesc{"sb", {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::storage_buffer}}});
  RenderPipelineDesc desc;
  desc.layout = c.d.create_pipeline_layout(PipelineLayoutDesc{"sb", {bgl}, 64});
  auto p = c.pipeline(desc, kVertexShader, kStorageFs);
  std::vector<float> colors;
  for (int i = 0; i < 8; ++i) {
    colors.insert(colors.end(), {(i * 32) / 255.0f, (255 - i * 16) / 255.0f, (i % 3) * 100 / 255.0f, 1.0f});
  }
  auto buf = make_buffer(c.d, colors, buffer_usage::storage);
  auto g = c.d.create_bind_group(BindGroupDesc{"sb", bgl, {BindGroupEntry{0, buf}}});
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 64, 64, {0, 0, 0, 255});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  Image img = c.pass([&](RenderPass& r) {
    r.set_pipeline(p);
    r.set_bind_group(0, g);
    r.set_vertex_buffer(0, vb);
    r.draw(6);
  });
  return {{img}, {{[](int x, int y) {
            int i = x / 16 + 4 * (y / 32);
            return Rgba{std::uint8_t(i * 32), std::uint8_t(255 - i * 16), std::uint8_t((i % 3) * 100), 255};
          }}}};
}

// Depth written by position and by the fragment shader, then read back
// through texel loads (also from a multisampled depth texture).
const char* kFragDepthFs = R"(
struct FOut {
  @location(0) col: vec4f,
  @builtin(frag_depth) depth: f32,
}
@fragment fn main(@builtin(position) pos: vec4f, @location(0) col: vec4f) -> FOut {
  var o: FOut;
  o.col = col;
  o.depth = floor(pos.x) / 64.0;
  return o;
}
)";

const char* kLoadDepthFs = R"(
@group(0) @binding(0) var dtex: texture_depth_2d;
@fragment fn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {
  let z = textureLoad(dtex, vec2i(pos.xy), 0);
  return vec4f(z, 0.0, 0.0, 1.0);
}
)";

const char* kLoadDepthMsFs = R"(
@group(0) @binding(0) var dtex: texture_depth_multisampled_2d;
@fragment fn main(@builtin(position) pos: vec4f) -> @location(0) vec4f {
  let z = textureLoad(dtex, vec2i(pos.xy), 3);
  return vec4f(z, 0.0, 0.0, 1.0);
}
)";

Image depth_picture(Ctx& c, std::uint32_t samples) {
  RenderPipelineDesc by_pos, by_frag;
  by_pos.sample_count = by_frag.sample_count = samples;
  by_pos.depth_stencil = DepthStencilState{TextureFormat::depth32float, true, CompareFunction::always};
  by_frag.depth_stencil = by_pos.depth_stencil;
  auto pp = c.pipeline(by_pos, kDepthVs);
  auto pf = c.pipeline(by_frag, kDepthVs, kFragDepthFs);
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 64, 32, {0, 0, 0, 51});  // depth 51/255 = 0.2
  push_rect(v, 0, 32, 64, 64, {0, 0, 0, 0});
  auto vb = make_buffer(c.d, v, buffer_usage::vertex);
  auto depth = c.d.create_texture(TextureDesc{"depth", 64, 64, 1, samples, TextureFormat::depth32float,
                                              texture_usage::render_attachment | texture_usage::texture_binding});
  auto color = make_target(c.d, 64, 64, samples);
  auto enc = c.d.create_command_encoder();
  auto r = enc->begin_render_pass(
      RenderPassDesc{"depth",
                     {ColorAttachment{color->create_view()}},
                     DepthAttachment{depth->create_view(), LoadOp::clear, StoreOp::store, 1.0f}});
  r.set_vertex_buffer(0, vb);
  r.set_pipeline(pp);
  r.draw(6);
  r.set_pipeline(pf);
  r.draw(6, 1, 6);
  r.end();
  c.d.queue().submit(enc->finish());
  auto bgl = c.d.create_bind_group_layout(BindGroupLayoutDesc{
      "depth",
      {BindGroupLayoutEntry{0, shader_stage::fragment, BindingType::texture, false, samples > 1, true},
       BindGroupLayoutEntry{1, shader_stage::fragment, BindingType::sampler}}});
  RenderPipelineDesc load;
  load.layout = c.d.create_pipeline_layout(PipelineLayoutDesc{"depth", {bgl}, 64});
  auto pl = c.pipeline(load, kVertexShader, samples > 1 ? kLoadDepthMsFs : kLoadDepthFs);
  auto smp = c.d.create_sampler(SamplerDesc{"s"});
  auto g = c.d.create_bind_group(BindGroupDesc{
      "depth",
      bgl,
      {BindGroupEntry{0, nullptr, 0, 0, depth->create_view()}, BindGroupEntry{1, nullptr, 0, 0, nullptr, smp}}});
  std::vector<Vertex> full;
  push_rect(full, 0, 0, 64, 64, {0, 0, 0, 255});
  auto fb = make_buffer(c.d, full, buffer_usage::vertex);
  return c.pass([&](RenderPass& rp) {
    rp.set_pipeline(pl);
    rp.set_bind_group(0, g);
    rp.set_vertex_buffer(0, fb);
    rp.draw(6);
  });
}

Drawn depth_loads(Ctx& c) {
  Drawn d;
  auto expect = Expect{[](int x, int y) {
    double z = y < 32 ? 51 / 255.0 : x / 64.0;
    return Rgba{unorm8(z), 0, 0, 255};
  }};
  d.images.push_back(depth_picture(c, 1));
  d.expect.push_back(expect);
  if ((c.gpu.adapter->sample_counts(TextureFormat::depth32float) & 4) &&
      (c.gpu.adapter->sample_counts(TextureFormat::rgba8unorm) & 4)) {
    d.images.push_back(depth_picture(c, 4));
    d.expect.push_back(expect);
  }
  d.tolerance = 1;
  return d;
}

struct Case {
  const char* name;
  Drawn (*draw)(Ctx&);
};
const Case kCases[] = {
    {"RectsAndBorders", rects_and_borders},
    {"ViewportAndScissor", viewport_and_scissor},
    {"VertexFormatsAndInstancing", vertex_formats_and_instancing},
    {"IndexedDraws", indexed_draws},
    {"PushConstants", push_constants},
    {"DynamicOffsets", dynamic_offsets},
    {"BlendFactorsAndOperations", blends},
    {"WriteMasks", write_masks},
    {"DepthComparesAndBias", depth_compares},
    {"Culling", culling},
    {"TwoTargets", two_targets},
    {"MipsByRegionAndLevel", mips},
    {"AddressModesAndFiltering", address_modes},
    {"FourSampleResolve", resolve},
    {"StorageReads", storage_reads},
    {"DepthThroughTexelLoadsAndFragmentDepth", depth_loads},
};

void check(const Drawn& d, const char* name) {
  ASSERT_EQ(d.images.size(), d.expect.size());
  for (std::size_t i = 0; i < d.images.size(); ++i) {
    int bad = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        Rgba got = d.images[i].at(x, y), want = d.expect[i].at(x, y);
        for (int ch = 0; ch < 4; ++ch) {
          if (std::abs(int(got[ch]) - int(want[ch])) > d.tolerance) {
            if (++bad <= 5)
              ADD_FAILURE() << name << " target " << i << " pixel " << x << "," << y << " channel " << ch << ": got "
                            << int(got[ch]) << " want " << int(want[ch]);
            break;
          }
        }
      }
    EXPECT_EQ(bad, 0) << name;
  }
}

class PixelCases : public ::testing::TestWithParam<Backend> {};

TEST_P(PixelCases, EveryCaseMatchesItsComputedPicture) {
  std::string why;
  auto gpu = open_gpu(GetParam(), &why);
  ASSERT_TRUE(gpu) << why;
  Ctx c(*gpu);
  for (const auto& k : kCases) {
    Drawn d = k.draw(c);
    check(d, k.name);
    EXPECT_EQ(gpu->take_errors(), std::vector<std::string>{}) << k.name;
  }
}

TEST_P(PixelCases, RepeatedDrawsGiveIdenticalBytes) {
  std::string why;
  auto gpu = open_gpu(GetParam(), &why);
  ASSERT_TRUE(gpu) << why;
  Ctx c(*gpu);
  for (auto* f : {blends, address_modes, resolve}) {
    Drawn a = f(c), b = f(c);
    ASSERT_EQ(a.images.size(), b.images.size());
    for (std::size_t i = 0; i < a.images.size(); ++i) EXPECT_EQ(a.images[i].bytes, b.images[i].bytes);
  }
  EXPECT_TRUE(gpu->take_errors().empty());
}

TEST(PixelCasesAcrossBackends, BackendsAgreeWithinOneStep) {
  std::string why;
  auto vk = open_gpu(Backend::vulkan, &why);
  ASSERT_TRUE(vk) << why;
  auto gl = open_gpu(Backend::gl, &why);
  ASSERT_TRUE(gl) << why;
  Ctx cv(*vk), cg(*gl);
  for (const auto& k : kCases) {
    Drawn a = k.draw(cv), b = k.draw(cg);
    ASSERT_EQ(a.images.size(), b.images.size()) << k.name;
    for (std::size_t i = 0; i < a.images.size(); ++i) {
      ASSERT_EQ(a.images[i].bytes.size(), b.images[i].bytes.size());
      int worst = 0;
      for (std::size_t j = 0; j < a.images[i].bytes.size(); ++j)
        worst = std::max(worst, std::abs(int(a.images[i].bytes[j]) - int(b.images[i].bytes[j])));
      EXPECT_LE(worst, 1) << k.name;
    }
  }
  EXPECT_TRUE(vk->take_errors().empty());
  EXPECT_TRUE(gl->take_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, PixelCases, ::testing::Values(Backend::vulkan, Backend::gl),
                         [](const auto& i) { return std::string(backend_name(i.param)); });

}  // namespace
}  // namespace quorl_gpu::test
