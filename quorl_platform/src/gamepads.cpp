#include "quorl_platform/src/gamepads.hpp"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "quorl_platform/src/log.hpp"

namespace quorl_platform::gamepads {
namespace {

using pad_read::PadButton;

constexpr struct {
  PadButton button;
  SDL_GameControllerButton sdl;
} kButtons[] = {
    {pad_read::kSouth, SDL_CONTROLLER_BUTTON_A},
    {pad_read::kEast, SDL_CONTROLLER_BUTTON_B},
    {pad_read::kWest, SDL_CONTROLLER_BUTTON_X},
    {pad_read::kNorth, SDL_CONTROLLER_BUTTON_Y},
    {pad_read::kStart, SDL_CONTROLLER_BUTTON_START},
    {pad_read::kBack, SDL_CONTROLLER_BUTTON_BACK},
    {pad_read::kGuide, SDL_CONTROLLER_BUTTON_GUIDE},
    {pad_read::kLeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {pad_read::kRightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {pad_read::kLeftStick, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {pad_read::kRightStick, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {pad_read::kDpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {pad_read::kDpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {pad_read::kDpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {pad_read::kDpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

// SDL's axes as -1..1 (triggers 0..1).
double unit(Sint16 raw) { return std::clamp(raw / 32767.0, -1.0, 1.0); }

std::int16_t scaled(double v) {
  return static_cast<std::int16_t>(std::clamp(std::round(v * 32767.0), -32768.0, 32767.0));
}

bool listed_connected(std::int32_t id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return SDL_IsGameController(i) == SDL_TRUE;
  }
  return false;
}

}  // namespace

const char* family_name(std::uint8_t family) {
  static const char* const names[] = {"generic", "xinput", "tavlix_pro", "ds4", "ds5", "phob", "box"};
  return family < 7 ? names[family] : "generic";
}

GamepadContext::GamepadContext(FamilyOf family_of) : family_of_(std::move(family_of)) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    platform_log(fmt::format("jx: input: game pads unavailable: {}", SDL_GetError()));
    return;
  }
  started_ = true;
  assign();
}

GamepadContext::~GamepadContext() {
  if (!started_) return;
  for (Port& port : ports_) release(port);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::uint8_t GamepadContext::family(_SDL_GameController* pad) const {
  if (!family_of_) return kGeneric;
  const char* name = SDL_GameControllerName(pad);
  return family_of_(SDL_GameControllerGetVendor(pad), SDL_GameControllerGetProduct(pad), name ? name : "");
}

void GamepadContext::release(Port& port) {
  if (port.pad == nullptr) return;
  if (port.rumbling) SDL_GameControllerRumble(port.pad, 0, 0, 0);
  SDL_GameControllerClose(port.pad);
  port = Port{};
}

void GamepadContext::assign() {
  if (!started_) return;
  for (Port& port : ports_) {
    if (port.pad != nullptr && !listed_connected(port.id)) {
      platform_log(fmt::format("jx: input: gamepad {} disconnected", port.id));
      release(port);
    }
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    std::int32_t id = SDL_JoystickGetDeviceInstanceID(i);
    if (std::any_of(ports_.begin(), ports_.end(), [&](const Port& p) { return p.id == id; })) continue;
    auto free = std::find_if(ports_.begin(), ports_.end(), [](const Port& p) { return p.pad == nullptr; });
    if (free == ports_.end()) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(i);
    if (pad == nullptr) continue;
    const char* name = SDL_GameControllerName(pad);
    platform_log(fmt::format("jx: input: gamepad \"{}\" ({}) -> port {}", name ? name : "", family_name(family(pad)),
                             free - ports_.begin() + 1));
    free->id = id;
    free->pad = pad;
  }
}

void GamepadContext::poll(pad_read::Slots& slots) {
  slots = {};
  if (!started_) return;
  SDL_PumpEvents();
  // Only the device events are taken; the window's events stay queued.
  SDL_Event events[16];
  bool changed = false;
  int n;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED)) > 0) changed = true;
  while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED)) > 0) {
    changed = true;
  }
  if (changed) assign();

  for (int p = 0; p < 4; ++p) {
    SDL_GameController* pad = ports_[p].pad;
    if (pad == nullptr || !listed_connected(ports_[p].id)) continue;
    pad_read::GamepadSlot slot;
    for (const auto& b : kButtons) {
      if (SDL_GameControllerGetButton(pad, b.sdl)) slot.buttons |= 1u << b.button;
    }
    Sint16 lt = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    Sint16 rt = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // The triggers count as pressed buttons past half travel.
    if (unit(lt) > 0.5) slot.buttons |= 1u << pad_read::kLeftTrigger2;
    if (unit(rt) > 0.5) slot.buttons |= 1u << pad_read::kRightTrigger2;
    // SDL already counts Y downwards.
    slot.left_x = scaled(unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX)));
    slot.left_y = scaled(unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY)));
    slot.right_x = scaled(unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX)));
    slot.right_y = scaled(unit(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY)));
    slot.trigger_left = scaled(std::max(0.0, unit(lt)));
    slot.trigger_right = scaled(std::max(0.0, unit(rt)));
    slot.can_rumble = SDL_GameControllerHasRumble(pad) == SDL_TRUE;
    slot.family = family(pad);
    const char* name = SDL_GameControllerName(pad);
    slot.name = name ? name : "";
    char* mapping = SDL_GameControllerMapping(pad);
    bool layout = mapping != nullptr;
    SDL_free(mapping);
    if ((slot.family == kGeneric || slot.family == kBox) && layout) {
      slot.kind = 1;
      SDL_Joystick* joy = SDL_GameControllerGetJoystick(pad);
      int buttons = std::min(SDL_JoystickNumButtons(joy), 28);
      for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(joy, i)) slot.raw_buttons |= 1u << i;
      }
      if (SDL_JoystickNumHats(joy) > 0) {
        Uint8 hat = SDL_JoystickGetHat(joy, 0);
        if (hat & SDL_HAT_DOWN) slot.raw_buttons |= 1u << 28;
        if (hat & SDL_HAT_RIGHT) slot.raw_buttons |= 1u << 29;
        if (hat & SDL_HAT_UP) slot.raw_buttons |= 1u << 30;
        if (hat & SDL_HAT_LEFT) slot.raw_buttons |= 1u << 31;
      }
    }
    slots[p] = slot;
  }
}

bool GamepadContext::set_rumble(int port, bool start) {
  if (!started_ || port < 0 || port > 3) return false;
  Port& p = ports_[port];
  if (!start) {
    if (!p.rumbling) return false;
    p.rumbling = false;
    if (p.pad != nullptr) SDL_GameControllerRumble(p.pad, 0, 0, 0);
    return true;
  }
  if (p.rumbling) return true;
  if (p.pad == nullptr || !listed_connected(p.id) || !SDL_GameControllerHasRumble(p.pad)) return false;
  // Plays until the game stops it (SDL's longest duration).
  if (SDL_GameControllerRumble(p.pad, kStrongMotor, kWeakMotor, 0xFFFF) != 0) {
    platform_log(fmt::format("jx: input: rumble on port {} failed to start: {}", port + 1, SDL_GetError()));
    return false;
  }
  p.rumbling = true;
  return true;
}

}  // namespace quorl_platform::gamepads
