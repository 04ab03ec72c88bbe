#pragma once
// Small console services the engine answers itself: the one-shot alarm, the
// random-seed nesting around render passes (drawing never changes the game's
// random sequence) and the graphics library's point projection.
#include <cstdint>

#include "quorl_runtime/src/types.hpp"

struct GObj;

namespace quorl_engine::console {

// OSSetAlarm: arms the one pending alarm (replacing an earlier one); the time
// is ignored, the next frame step fires it.
void set_alarm(OSAlarm* alarm, std::int64_t time, OSAlarmHandler handler);

// Hooks before and after a camera's render passes: while inside, random
// draws advance the render seed only.
void render_random_enter(GObj* camera, std::uint32_t pass_mask);
void render_random_leave(GObj* camera, std::uint32_t pass_mask);

// GXProject: the screen position of (x, y, z) under the 3 × 4 model-view
// matrix, the projection parameters p[0..6] (p[0] 0: perspective, else
// orthographic) and the viewport v[0..5] (x, y, width, height, near, far),
// in single precision.
void gx_project(float x, float y, float z, const float mtx[3][4], const float* p, const float* v, float* sx, float* sy,
                float* sz);

}  // namespace quorl_engine::console
