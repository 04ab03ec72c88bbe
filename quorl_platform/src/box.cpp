#include "quorl_platform/src/box.hpp"

namespace quorl_platform::box {
namespace {

std::int8_t resolve_axis(AxisState& st, Socd mode, bool neg, bool pos) {
  bool neg_new = neg && !st.neg_held;
  bool pos_new = pos && !st.pos_held;
  // Pressed on the same poll: the positive direction counts as the later one.
  if (neg_new) st.pos_last = 0;
  if (pos_new) st.pos_last = 1;

  std::int8_t dir = 0;
  if (!neg && !pos) {
    st.neg_locked = 0;
    st.pos_locked = 0;
  } else if (neg && !pos) {
    st.pos_locked = 0;
    dir = st.neg_locked ? 0 : -1;
  } else if (pos && !neg) {
    st.neg_locked = 0;
    dir = st.pos_locked ? 0 : 1;
  } else {
    switch (mode) {
      case Socd::Neutral: dir = 0; break;
      case Socd::LastWins: dir = st.pos_last ? 1 : -1; break;
      case Socd::FirstWins: dir = st.pos_last ? -1 : 1; break;
      case Socd::LastWinsNoReactivation:
        dir = st.pos_last ? 1 : -1;
        if (st.pos_last) {
          st.neg_locked = 1;
        } else {
          st.pos_locked = 1;
        }
        break;
    }
  }
  st.neg_held = neg;
  st.pos_held = pos;
  return dir;
}

}  // namespace

void resolve(Result& out, Socd mode, const std::array<bool, kInputCount>& in, State& state) {
  out.dirs[0] = resolve_axis(state[0], mode, in[kLeft], in[kRight]);
  out.dirs[1] = resolve_axis(state[1], mode, in[kDown], in[kUp]);
  out.dirs[2] = resolve_axis(state[2], mode, in[kCLeft], in[kCRight]);
  out.dirs[3] = resolve_axis(state[3], mode, in[kCDown], in[kCUp]);

  int dx = out.dirs[0];
  int dy = out.dirs[1];
  bool mod_x = in[kModX];
  bool mod_y = in[kModY];
  int mx = 80;
  int my = 80;
  if (dx != 0 && dy != 0) {
    if (mod_x && !mod_y) {
      mx = 59;
      my = 25;
    } else if (mod_y && !mod_x) {
      mx = 25;
      my = 59;
    } else {
      mx = 56;
      my = 56;
    }
  } else if (mod_x != mod_y) {
    if (mod_x) mx = 53;
    if (mod_y) my = 43;
  }
  out.stick_x = static_cast<std::int8_t>(dx * mx);
  out.stick_y = static_cast<std::int8_t>(dy * my);
  out.cstick_x = static_cast<std::int8_t>(80 * out.dirs[2]);
  out.cstick_y = static_cast<std::int8_t>(80 * out.dirs[3]);
  out.shield = in[kMidShield] ? 94 : (in[kLightShield] ? 49 : 0);
  out.stick_active = in[kLeft] || in[kRight] || in[kUp] || in[kDown];
  out.c_active = in[kCLeft] || in[kCRight] || in[kCUp] || in[kCDown];
}

}  // namespace quorl_platform::box
