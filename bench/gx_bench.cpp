// Encoding and decoding a synthetic frame of 2,000 draws (a matrix load, a
// colour, a quad of position and colour each), beside a plain copy of the
// same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "quorl_gx/src/api/gx.hpp"

namespace {

using namespace quorl_gx::api;

constexpr int draws = 2000;

void encode_frame(GxContext& c) {
  float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int i = 0; i < draws; ++i) {
    m[0][3] = float(i);
    GXLoadPosMtxImm(c, m, 0);
    GXSetTevColor(c, 1, {std::uint8_t(i), 2, 3, 255});
    GXSetBlendMode(c, i & 1, 4, 5, 0);
    GXBegin(c, 0x80, 0, 4);
    for (int v = 0; v < 4; ++v) {
      GXPosition3f32(c, float(v), float(i), 0);
      GXColor4u8(c, 255, 255, 255, 255);
    }
    close_pending_packet(c);
  }
}

std::unique_ptr<GxContext> frame_context() {
  auto c = make_context();
  GXClearVtxDesc(*c);
  GXSetVtxDesc(*c, 11, 1);
  GXSetVtxAttrFmt(*c, 0, 9, 1, 4, 0);
  GXSetVtxAttrFmt(*c, 0, 11, 1, 5, 0);
  return c;
}

void BM_GxEncodeFrame(benchmark::State& st) {
  auto c = frame_context();
  for (auto _ : st) {
    c->buf.clear();
    encode_frame(*c);
    benchmark::DoNotOptimize(c->buf.data());
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(c->buf.size()));
}
BENCHMARK(BM_GxEncodeFrame);

void BM_GxDecodeFrame(benchmark::State& st) {
  auto c = frame_context();
  flush_dirty(*c);
  encode_frame(*c);
  std::vector<std::uint8_t> bytes = c->buf;
  c->buf.clear();
  for (auto _ : st) {
    c->decoder.draws.clear();
    quorl_gx::state::command_processor(c->decoder, bytes, c->resources);
    benchmark::DoNotOptimize(c->decoder.draws.data());
  }
  if (c->decoder.draws.size() != draws) st.SkipWithError("not every draw was decoded");
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_GxDecodeFrame);

// The reference: copying the frame's bytes once.
void BM_GxFrameMemcpy(benchmark::State& st) {
  auto c = frame_context();
  encode_frame(*c);
  std::vector<std::uint8_t> src = c->buf, dst(src.size());
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(src.size()));
}
BENCHMARK(BM_GxFrameMemcpy);

}  // namespace
