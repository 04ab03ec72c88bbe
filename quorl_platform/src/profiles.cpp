#include "quorl_platform/src/profiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace quorl_platform::profiles {
namespace {

using pad_read::PadButton;

constexpr const char* kButtonNames[pad_read::kPadButtonCount] = {
    "south",        "east",          "west",          "north",      "start",  "back",     "guide",
    "leftshoulder", "rightshoulder", "leftstick",     "rightstick", "dpadup", "dpaddown", "dpadleft",
    "dpadright",    "lefttrigger2",  "righttrigger2", "c",          "z"};
constexpr const char* kFamilyNames[] = {"generic", "xinput", "tavlix_pro", "ds4", "ds5", "phob", "box"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<int> port_number(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int n = std::atoi(std::string(s).c_str());
  if (n < 1 || n > 4) return std::nullopt;
  return n;
}

std::optional<float> unit_number(std::string_view s) {
  std::string text(s);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(v >= 0.0f && v <= 1.0f)) return std::nullopt;
  return v;
}

std::optional<Remap> target(std::uint8_t button, std::string_view name) {
  static constexpr std::pair<const char*, std::uint16_t> kButtons[] = {
      {"a", PAD_BUTTON_A},    {"b", PAD_BUTTON_B},        {"x", PAD_BUTTON_X},        {"y", PAD_BUTTON_Y},
      {"z", PAD_TRIGGER_Z},   {"l", PAD_TRIGGER_L},       {"r", PAD_TRIGGER_R},       {"start", PAD_BUTTON_START},
      {"dup", PAD_BUTTON_UP}, {"ddown", PAD_BUTTON_DOWN}, {"dleft", PAD_BUTTON_LEFT}, {"dright", PAD_BUTTON_RIGHT}};
  static constexpr const char* kBox[] = {"left", "right", "up",   "down", "cleft",       "cright",
                                         "cup",  "cdown", "modx", "mody", "lightshield", "midshield"};
  Remap r;
  r.button = button;
  if (name == "-" || name == "none") return r;
  for (const auto& [n, mask] : kButtons) {
    if (name == n) {
      r.kind = 1;
      r.mask = mask;
      return r;
    }
  }
  for (std::uint8_t i = 0; i < 12; ++i) {
    if (name == kBox[i]) {
      r.kind = 2;
      r.box_input = i;
      return r;
    }
  }
  return std::nullopt;
}

// Items appended one by one; false at the first bad one.
bool remap_items(std::string_view value, Profile& p) {
  while (true) {
    std::size_t comma = value.find(',');
    std::string_view item = trim(value.substr(0, comma));
    if (!item.empty()) {
      std::size_t colon = item.find(':');
      if (colon == std::string_view::npos) return false;
      std::string source = lower(trim(item.substr(0, colon)));
      std::string to = lower(trim(item.substr(colon + 1)));
      auto b =
          std::find_if(std::begin(kButtonNames), std::end(kButtonNames), [&](const char* n) { return source == n; });
      if (b == std::end(kButtonNames)) return false;
      std::optional<Remap> r = target(static_cast<std::uint8_t>(b - std::begin(kButtonNames)), to);
      if (!r) return false;
      p.remap.push_back(*r);
    }
    if (comma == std::string_view::npos) return true;
    value = value.substr(comma + 1);
  }
}

bool profile_key(const std::string& key, std::string_view value, Profile& p) {
  if (key == "mode") {
    std::string v = lower(value);
    if (v != "pad" && v != "box") return false;
    p.mode = v == "box" ? 1 : 0;
    return true;
  }
  if (key == "socd") {
    std::optional<std::uint8_t> m = socd_mode(value);
    if (!m) return false;
    p.socd = *m;
    return true;
  }
  if (key == "match") {
    std::string v = lower(value);
    for (std::uint8_t i = 0; i < 7; ++i) {
      if (v == kFamilyNames[i]) {
        p.match = i;
        return true;
      }
    }
    return false;
  }
  if (key == "match_name") {
    p.match_name = std::string(value);
    return true;
  }
  float* field = key == "stick_deadzone"      ? &p.stick_deadzone
                 : key == "cstick_deadzone"   ? &p.cstick_deadzone
                 : key == "trigger_deadzone"  ? &p.trigger_deadzone
                 : key == "trigger_threshold" ? &p.trigger_threshold
                                              : nullptr;
  if (field != nullptr) {
    std::optional<float> v = unit_number(value);
    if (!v) return false;
    *field = *v;
    return true;
  }
  if (key == "box" || key == "remap") return remap_items(value, p);
  return false;
}

int round_clamp(double v, int lo, int hi) { return std::clamp(static_cast<int>(std::round(v)), lo, hi); }

void stick(std::int16_t raw_x, std::int16_t raw_y, float deadzone, std::int8_t& out_x, std::int8_t& out_y) {
  double x = std::clamp(raw_x / 32767.0, -1.0, 1.0);
  double y = std::clamp(-raw_y / 32767.0, -1.0, 1.0);
  double d = std::sqrt(x * x + y * y);
  if (d == 0.0 || d <= deadzone) {
    out_x = 0;
    out_y = 0;
    return;
  }
  double s = deadzone >= 1.0f ? 0.0 : (std::min(d, 1.0) - deadzone) / (1.0 - deadzone);
  out_x = static_cast<std::int8_t>(round_clamp(x / d * s * 127.0, -127, 127));
  out_y = static_cast<std::int8_t>(round_clamp(y / d * s * 127.0, -127, 127));
}

}  // namespace

std::uint8_t detect_family(std::optional<std::uint16_t> vendor, std::optional<std::uint16_t> product,
                           std::string_view name) {
  std::string n = lower(name);
  auto has = [&](const char* s) { return n.find(s) != std::string::npos; };
  if (has("phob")) return 5;
  for (const char* s : {"b0xx", "frame1", "gp2040", "haybox", "hitbox", "box controller"}) {
    if (has(s)) return 6;
  }
  if (vendor == 0x045E) return 1;
  if (vendor == 0x054C && product) {
    if (*product == 0x05C4 || *product == 0x09CC || *product == 0x0BA0) return 3;
    if (*product == 0x0CE6 || *product == 0x0DF2) return 4;
  }
  if (has("xbox") || has("xinput")) return 1;
  if (has("pro controller")) return 2;
  if (has("dualsense")) return 4;
  if (has("dualshock") || has("ps4")) return 3;
  return 0;
}

std::vector<Profile> builtin_profiles() {
  auto make = [](const char* name, float stick, float cstick, std::uint8_t mode, std::uint8_t match) {
    Profile p;
    p.name = name;
    p.stick_deadzone = stick;
    p.cstick_deadzone = cstick;
    p.mode = mode;
    p.match = match;
    return p;
  };
  return {make("xinput", 0.08f, 0.1f, 0, 1), make("tavlix_pro", 0.12f, 0.12f, 0, 2), make("ds4", 0.06f, 0.1f, 0, 3),
          make("ds5", 0.06f, 0.1f, 0, 4),    make("phob", 0.0f, 0.0f, 0, 5),         make("box", 0.1f, 0.1f, 1, 6)};
}

std::optional<std::uint8_t> socd_mode(std::string_view name) {
  std::string v = lower(trim(name));
  std::replace(v.begin(), v.end(), '-', '_');
  if (v == "none" || v == "neutral") return 0;
  if (v == "last" || v == "last_wins" || v == "2ip") return 1;
  if (v == "2ip_no_reactivation" || v == "2ip_noreact" || v == "last_no_reactivation") return 2;
  if (v == "first" || v == "first_wins") return 3;
  return std::nullopt;
}

void parse_controls(std::string_view text, Config& config) {
  enum class Section { None, Port, Profile } section = Section::None;
  int port = 0;
  std::size_t profile = 0;
  int line_no = 0;
  auto error = [&](const std::string& message) {
    config.errors.push_back("line " + std::to_string(line_no) + ": " + message);
  };
  while (!text.empty()) {
    ++line_no;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line.substr(0, line.find_first_of(";#")));
    if (line.empty()) continue;
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      std::istringstream words{std::string(line.substr(1, line.size() - 2))};
      std::string kind, arg;
      words >> kind >> arg;
      kind = lower(kind);
      section = Section::None;
      if (kind == "port" && !arg.empty()) {
        if (std::optional<int> n = port_number(arg)) {
          section = Section::Port;
          port = *n - 1;
        } else {
          error("port must be 1..4");
        }
      } else if (kind == "profile" && !arg.empty()) {
        std::erase_if(config.profiles, [&](const Profile& p) { return p.name == arg; });
        Profile p;
        p.name = arg;
        config.profiles.push_back(std::move(p));
        profile = config.profiles.size() - 1;
        section = Section::Profile;
      } else {
        error("unknown section");
      }
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error("expected key = value");
      continue;
    }
    std::string key = lower(trim(line.substr(0, eq)));
    std::string_view value = trim(line.substr(eq + 1));
    if (section == Section::None) {
      error("key outside a section");
    } else if (section == Section::Port) {
      if (key == "profile") {
        config.ports[port] = std::string(value);
      } else {
        error("unknown port key");
      }
    } else if (!profile_key(key, value, config.profiles[profile])) {
      error("bad value for '" + key + "'");
    }
  }
  for (Profile& p : builtin_profiles()) config.profiles.push_back(std::move(p));
  for (const std::optional<std::string>& name : config.ports) {
    if (name && std::none_of(config.profiles.begin(), config.profiles.end(),
                             [&](const Profile& p) { return p.name == *name; })) {
      config.errors.push_back("port profile '" + *name + "' is not defined");
    }
  }
}

Loaded load(const std::vector<std::string>& args) {
  std::optional<std::string> path;
  std::vector<std::string> assignments;
  std::optional<std::string> socd;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--controllers") path = args[i + 1];
    if (args[i] == "--pad-profile") assignments.push_back(args[i + 1]);
    if (args[i] == "--socd") socd = args[i + 1];
  }
  if (!path) {
    const char* env = std::getenv("QUORL_CONTROLLERS");
    if (env != nullptr && env[0] != '\0') path = env;
  }
  if (!path && assignments.empty() && !socd) return {};
  Config config;
  if (!path || *path == "default") {
    config.profiles = builtin_profiles();
  } else {
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {std::nullopt, *path + ": " + std::strerror(errno)};
    std::ostringstream body;
    body << in.rdbuf();
    parse_controls(body.str(), config);
  }
  for (const std::string& a : assignments) {
    std::size_t eq = a.find('=');
    if (eq == std::string::npos) return {std::nullopt, "expected <port>=<profile>"};
    std::optional<int> port = port_number(trim(std::string_view(a).substr(0, eq)));
    if (!port) return {std::nullopt, "port must be 1..4"};
    std::string name(trim(std::string_view(a).substr(eq + 1)));
    if (std::none_of(config.profiles.begin(), config.profiles.end(),
                     [&](const Profile& p) { return p.name == name; })) {
      return {std::nullopt, "no profile '" + name + "'"};
    }
    config.ports[*port - 1] = name;
  }
  if (socd) {
    std::optional<std::uint8_t> mode = socd_mode(*socd);
    if (!mode) return {std::nullopt, "unknown SOCD mode '" + *socd + "'"};
    config.socd_override = *mode;
  }
  return {std::move(config), std::nullopt};
}

const Profile* choose(const Config& config, int port, const pad_read::GamepadSlot& slot, const std::string& pad_name) {
  if (config.ports[port]) {
    for (const Profile& p : config.profiles) {
      if (p.name == *config.ports[port]) return &p;
    }
    return nullptr;
  }
  std::string name = lower(pad_name);
  for (const Profile& p : config.profiles) {
    if (p.match == slot.family) return &p;
    if (p.match_name && name.find(lower(*p.match_name)) != std::string::npos) return &p;
  }
  return nullptr;
}

void apply_profile(const Profile& profile, std::uint8_t socd, const pad_read::GamepadSlot& slot, box::State& state,
                   PADStatus& s) {
  using namespace pad_read;
  constexpr std::pair<PadButton, std::uint16_t> kCommon[] = {{kSouth, PAD_BUTTON_A},
                                                             {kEast, PAD_BUTTON_B},
                                                             {kWest, PAD_BUTTON_X},
                                                             {kNorth, PAD_BUTTON_Y},
                                                             {pad_read::kStart, PAD_BUTTON_START},
                                                             {kRightShoulder, PAD_TRIGGER_Z}};
  constexpr std::pair<PadButton, std::uint16_t> kPadDpad[] = {{kDpadUp, PAD_BUTTON_UP},
                                                              {kDpadDown, PAD_BUTTON_DOWN},
                                                              {kDpadLeft, PAD_BUTTON_LEFT},
                                                              {kDpadRight, PAD_BUTTON_RIGHT}};
  constexpr std::pair<PadButton, int> kBoxDefaults[] = {{kDpadLeft, box::kLeft},     {kDpadRight, box::kRight},
                                                        {kDpadUp, box::kUp},         {kDpadDown, box::kDown},
                                                        {kLeftShoulder, box::kModX}, {kBack, box::kModY}};
  std::uint16_t button = 0;
  std::array<bool, box::kInputCount> inputs{};
  for (int b = 0; b < kPadButtonCount; ++b) {
    if (!(slot.buttons & (1u << b))) continue;
    auto entry =
        std::find_if(profile.remap.begin(), profile.remap.end(), [&](const Remap& r) { return r.button == b; });
    if (entry != profile.remap.end()) {
      if (entry->kind == 1) button |= entry->mask;
      if (entry->kind == 2) inputs[entry->box_input] = true;
      continue;
    }
    for (const auto& [from, to] : kCommon) {
      if (from == b) button |= to;
    }
    if (profile.mode == 0) {
      for (const auto& [from, to] : kPadDpad) {
        if (from == b) button |= to;
      }
    } else {
      for (const auto& [from, to] : kBoxDefaults) {
        if (from == b) inputs[to] = true;
      }
    }
  }
  double fl = std::min(std::max<int>(slot.trigger_left, 0) / 32767.0, 1.0);
  double fr = std::min(std::max<int>(slot.trigger_right, 0) / 32767.0, 1.0);
  int left = (button & PAD_TRIGGER_L) ? 255 : 0;
  int right = (button & PAD_TRIGGER_R) ? 255 : 0;
  if (fl > profile.trigger_deadzone) left = std::max(left, round_clamp(fl * 255.0, 0, 255));
  if (fr > profile.trigger_deadzone) right = std::max(right, round_clamp(fr * 255.0, 0, 255));
  if (profile.trigger_threshold > 0.0f) {
    if (fl >= profile.trigger_threshold) button |= PAD_TRIGGER_L;
    if (fr >= profile.trigger_threshold) button |= PAD_TRIGGER_R;
  }
  if (profile.mode == 0) {
    stick(slot.left_x, slot.left_y, profile.stick_deadzone, s.stickX, s.stickY);
    stick(slot.right_x, slot.right_y, profile.cstick_deadzone, s.substickX, s.substickY);
  } else {
    box::Result r;
    box::resolve(r, static_cast<box::Socd>(socd), inputs, state);
    s.stickX = r.stick_x;
    s.stickY = r.stick_y;
    s.substickX = r.cstick_x;
    s.substickY = r.cstick_y;
    right = std::max<int>(right, r.shield);
  }
  s.button = button;
  s.triggerLeft = static_cast<std::uint8_t>(left);
  s.triggerRight = static_cast<std::uint8_t>(right);
  s.analogA = 0;
  s.analogB = 0;
  s.err = PAD_ERR_NONE;
}

void install(Config config, pad_read::Reader& reader) {
  struct State {
    Config config;
    std::array<box::State, 4> boxes{};
  };
  auto st = std::make_shared<State>();
  st->config = std::move(config);
  reader.layers().profiles = [st](const pad_read::Slots& slots, PADStatus* samples) {
    for (int port = 0; port < 4; ++port) {
      if (!slots[port]) {
        st->boxes[port] = box::State{};
        continue;
      }
      const Profile* p = choose(st->config, port, *slots[port], slots[port]->name);
      if (p == nullptr) continue;
      std::uint8_t socd = st->config.socd_override != 255 ? st->config.socd_override : p->socd;
      apply_profile(*p, socd, *slots[port], st->boxes[port], samples[port]);
    }
  };
}

}  // namespace quorl_platform::profiles
