#include "quorl_engine/src/console/overrides.hpp"

#include "quorl_engine/src/host/async.hpp"
#include "quorl_runtime/src/tu/tkvrand.hpp"

namespace quorl_engine::console {

void set_alarm(OSAlarm* alarm, std::int64_t, OSAlarmHandler handler) { host::async::arm_oneshot(alarm, handler); }

void render_random_enter(GObj*, std::uint32_t) { rand_override_begin(); }

void render_random_leave(GObj*, std::uint32_t) { rand_override_end(); }

void gx_project(float x, float y, float z, const float mtx[3][4], const float* p, const float* v, float* sx, float* sy,
                float* sz) {
  const float ex = mtx[0][0] * x + mtx[0][1] * y + mtx[0][2] * z + mtx[0][3];
  const float ey = mtx[1][0] * x + mtx[1][1] * y + mtx[1][2] * z + mtx[1][3];
  const float ez = mtx[2][0] * x + mtx[2][1] * y + mtx[2][2] * z + mtx[2][3];
  float xc, yc, wc;
  if (p[0] == 0.0f) {
    xc = ex * p[1] + ez * p[2];
    yc = ey * p[3] + ez * p[4];
    wc = -1.0f / ez;
  } else {
    xc = ex * p[1] + p[2];
    yc = ey * p[3] + p[4];
    wc = 1.0f;
  }
  const float zc = p[6] + ez * p[5];
  const float half_w = v[2] / 2.0f;
  const float half_h = v[3] / 2.0f;
  *sx = v[0] + half_w + xc * wc * half_w;
  *sy = v[1] + half_h - yc * wc * half_h;
  *sz = v[5] + (v[5] - v[4]) * zc * wc;
}

}  // namespace quorl_engine::console
