#include "quorl_engine/src/audio/fx.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorl_engine::audio {

namespace {

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

float bef(std::span<const std::uint8_t> b, std::size_t at) {
  const std::uint32_t v = be32(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The slot the owner keeps, else the first free one; null when none.
FxSlot* choose_slot(FxSlots& slots, std::uint32_t owner) {
  if (owner == 0) return nullptr;
  for (auto& s : slots)
    if (s.owner == owner) return &s;
  for (auto& s : slots)
    if (s.owner == 0) return &s;
  return nullptr;
}

ReverbLine make_line(std::uint32_t length) {
  ReverbLine line;
  line.inputs.assign(length, 0.0f);
  line.length = length;
  line.in_point = 0;
  line.out_point = 2;
  return line;
}

void line_write(ReverbLine& line, float v) {
  line.inputs[line.in_point] = v;
  if (++line.in_point >= line.length) line.in_point = 0;
}

float line_read(ReverbLine& line) {
  const float v = line.inputs[line.out_point];
  if (++line.out_point >= line.length) line.out_point = 0;
  return v;
}

std::int32_t to_s32(float y) {
  if (!(y < 2147483648.0f) || !(y >= -2147483648.0f)) return std::int32_t(-2147483647 - 1);
  return std::int32_t(y);
}

}  // namespace

DelayState delay_state_new(const std::array<std::uint32_t, 3>& delay_ms, const std::array<std::uint32_t, 3>& feedback,
                           const std::array<std::uint32_t, 3>& output) {
  DelayState st;
  for (int k = 0; k < 3; ++k) {
    const std::uint32_t d = delay_ms[k];
    const std::uint32_t v = d >= 5 ? (d - 5) * 32 + 128 : 128;
    auto& ch = st.ch[k];
    ch.frames = v < 160 ? 1 : v / 160;
    ch.line.assign(std::size_t(ch.frames) * frame_samples, 0);
    ch.pos = 0;
    ch.feedback = feedback[k] * 128 / 100;
    ch.output = output[k] * 128 / 100;
  }
  return st;
}

std::variant<std::monostate, ReverbState> reverb_state_new(float coloration, float time, float mix, float damping,
                                                           float pre_delay) {
  if (pre_delay > 0.1f || pre_delay < 0.0f || damping > 1.0f || damping < 0.0f || mix > 1.0f || mix < 0.0f ||
      time > 10.0f || time < 0.01f || coloration < 0.0f || coloration > 1.0f)
    return std::monostate{};
  ReverbState st;
  for (int k = 0; k < 3; ++k) {
    st.c[2 * k] = make_line(1791);
    st.c[2 * k + 1] = make_line(2001);
    st.ap[2 * k] = make_line(435);
    st.ap[2 * k + 1] = make_line(151);
    st.comb_coef[2 * k] = std::pow(10.0f, -5367.0f / (time * 32000.0f));
    st.comb_coef[2 * k + 1] = std::pow(10.0f, -5997.0f / (time * 32000.0f));
  }
  st.all_pass_coeff = coloration;
  st.level = mix;
  st.damping = 1.0f - (std::max(damping, 0.05f) * 0.8f + 0.05f);
  st.lp_lastout = {};
  if (pre_delay != 0.0f) {
    const auto t = std::int32_t(pre_delay * 32000.0f);
    st.pre_delay_time = t < 2 ? 0 : std::uint32_t(t);
  }
  if (st.pre_delay_time != 0)
    for (auto& line : st.pre_delay_line) line.assign(st.pre_delay_time, 0.0f);
  return st;
}

int AXFXDelayInit(FxSlots& slots, std::uint32_t owner, std::span<const std::uint8_t> block) {
  if (block.size() < delay_block_size) return 0;
  FxSlot* slot = choose_slot(slots, owner);
  if (slot == nullptr) return 0;
  std::array<std::uint32_t, 3> d, f, o;
  for (int k = 0; k < 3; ++k) {
    d[k] = be32(block, 60 + 4 * k);
    f[k] = be32(block, 72 + 4 * k);
    o[k] = be32(block, 84 + 4 * k);
  }
  slot->state = std::monostate{};
  slot->owner = owner;
  slot->state = delay_state_new(d, f, o);
  return 1;
}

int AXFXReverbStdInit(FxSlots& slots, std::uint32_t owner, std::span<const std::uint8_t> block) {
  if (block.size() < reverb_block_size) return 0;
  FxSlot* slot = choose_slot(slots, owner);
  if (slot == nullptr) return 0;
  slot->state = std::monostate{};
  slot->owner = owner;
  auto made = reverb_state_new(bef(block, 320), bef(block, 328), bef(block, 324), bef(block, 332), bef(block, 336));
  if (std::holds_alternative<std::monostate>(made)) {
    slot->owner = 0;
    return 0;
  }
  slot->state = std::move(std::get<ReverbState>(made));
  return 1;
}

void AXFXDelayCallback(DelayState& state, BusBuffers& bus) {
  std::array<std::int32_t, frame_samples>* chans[3] = {&bus.l, &bus.r, &bus.s};
  for (int k = 0; k < 3; ++k) {
    auto& ch = state.ch[k];
    auto& in = *chans[k];
    std::int32_t* line = ch.line.data() + std::size_t(ch.pos) * frame_samples;
    for (int j = 0; j < frame_samples; ++j) {
      const std::int64_t old = line[j];
      line[j] = std::int32_t(in[j] + ((old * ch.feedback) >> 7));
      in[j] = std::int32_t((old * ch.output) >> 7);
    }
    ch.pos = (ch.pos + 1) % ch.frames;
  }
}

void AXFXReverbStdCallback(ReverbState& st, BusBuffers& bus) {
  std::array<std::int32_t, frame_samples>* chans[3] = {&bus.l, &bus.r, &bus.s};
  const float apc = st.all_pass_coeff;
  for (int k = 0; k < 3; ++k) {
    auto& in = *chans[k];
    float lp = st.lp_lastout[k];
    std::uint32_t ptr = st.pre_delay_ptr[k];
    ReverbLine& c0 = st.c[2 * k];
    ReverbLine& c1l = st.c[2 * k + 1];
    ReverbLine& ap0 = st.ap[2 * k];
    ReverbLine& ap1 = st.ap[2 * k + 1];
    for (int j = 0; j < frame_samples; ++j) {
      const float x = float(in[j]);
      float t = x;
      if (st.pre_delay_time != 0) {
        t = st.pre_delay_line[k][ptr];
        st.pre_delay_line[k][ptr] = x;
        ptr = ptr + 1 >= st.pre_delay_time - 1 ? 0 : ptr + 1;
      }
      line_write(c0, c0.last_output * st.comb_coef[2 * k] + t);
      line_write(c1l, t + c1l.last_output * st.comb_coef[2 * k + 1]);
      const float c1 = line_read(c0);
      const float c2 = line_read(c1l);
      c0.last_output = c1;
      c1l.last_output = c2;
      const float a0 = ap0.last_output;
      const float v = a0 * apc + (c1 + c2);
      line_write(ap0, v);
      ap0.last_output = line_read(ap0);
      lp = lp * st.damping + (a0 - v * apc) * 0.3f;
      const float b0 = ap1.last_output;
      const float b = b0 * apc + lp;
      line_write(ap1, b);
      ap1.last_output = line_read(ap1);
      const float y = x * (0.6f - st.level * 0.6f) + (b0 - b * apc) * (st.level * 0.6f);
      in[j] = to_s32(y);
    }
    st.lp_lastout[k] = lp;
    st.pre_delay_ptr[k] = ptr;
  }
}

}  // namespace quorl_engine::audio
