#pragma once
// The system game pads through SDL's game controllers: each connected pad
// takes the lowest free port and keeps it until it disconnects; the
// assigned pads are read once per poll into device-neutral slots.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "quorl_platform/src/pad_read.hpp"

struct _SDL_GameController;

namespace quorl_platform::gamepads {

// Controller families; the profiles decide them from the pad's identity.
enum Family : std::uint8_t { kGeneric, kXinput, kTavlixPro, kDs4, kDs5, kPhob, kBox };
const char* family_name(std::uint8_t family);

using FamilyOf = std::function<std::uint8_t(std::uint16_t vendor, std::uint16_t product, const std::string& name)>;

inline constexpr std::uint16_t kStrongMotor = 42000;
inline constexpr std::uint16_t kWeakMotor = 24000;

class GamepadContext final : public pad_read::GamepadSource {
 public:
  // Starts SDL's game-controller subsystem and assigns the pads already
  // connected. Without a family function every pad is generic.
  explicit GamepadContext(FamilyOf family_of = {});
  ~GamepadContext() override;
  GamepadContext(const GamepadContext&) = delete;
  GamepadContext& operator=(const GamepadContext&) = delete;

  void poll(pad_read::Slots& slots) override;
  void rumble(int port, bool on) override { set_rumble(port, on); }
  bool set_rumble(int port, bool start);
  void assign();

  // The pad's instance number on a port, -1 when empty.
  std::int32_t assigned(int port) const { return ports_[port].id; }
  bool started() const { return started_; }

 private:
  struct Port {
    std::int32_t id = -1;
    _SDL_GameController* pad = nullptr;
    bool rumbling = false;
  };
  std::uint8_t family(_SDL_GameController* pad) const;
  void release(Port& port);

  bool started_ = false;
  FamilyOf family_of_;
  std::array<Port, 4> ports_{};
};

}  // namespace quorl_platform::gamepads
