#include "quorl/src/launcher_compat.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include "quorl/src/card_import.hpp"
#include "quorl/src/env_switches.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/text.hpp"

namespace quorl::launcher_compat {
namespace {

namespace fs = std::filesystem;

enum class Takes { none, value };

constexpr std::array<std::string_view, 11> accepted_with_value = {
    "--sys-dir", "--backend", "--sysgen-data-dir", "--plovit-menus", "--online-delay", "--language",
    "--dlss",    "--ssao",    "--aspect",          "--dlss-mode",    "--frame-mode"};
constexpr std::array<std::string_view, 6> accepted_flags = {
    "--as-experienced", "--quiet", "--vanilla-only", "--vanilla-game", "--no-mod-autodetect", "--threaded-renderer"};
constexpr std::array<std::string_view, 4> refused_with_value = {"--mod-gci", "--mod-dir", "--mod-profile",
                                                                "--local-peer"};
constexpr std::array<std::string_view, 20> value_options = {"--iso",
                                                            "--mod-iso",
                                                            "--mod-base-iso",
                                                            "--fps",
                                                            "--volume",
                                                            "--window",
                                                            "--scale",
                                                            "--log-file",
                                                            "--frames",
                                                            "--card-dir",
                                                            "--replay-dir",
                                                            "--settings-path",
                                                            "--user-dir",
                                                            "--online-mode",
                                                            "--lobby-direct",
                                                            "--lobby-character",
                                                            "--lobby-status-file",
                                                            "--settings-tab",
                                                            "--settings-standby",
                                                            "--music"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool takes_value(std::string_view name) {
  return in(value_options, name) || name == "--frame-times" || in(accepted_with_value, name) ||
         in(refused_with_value, name) || name.starts_with("--p2p-");
}

bool known_flag(std::string_view name) {
  static constexpr std::array<std::string_view, 9> flags = {"--vsync",           "--fullscreen", "--widescreen",
                                                            "--true-widescreen", "--hidden",     "--settings-window",
                                                            "--launcher-compat", "--no-music",   "--as-experienced"};
  return in(flags, name) || in(accepted_flags, name);
}

std::optional<std::int64_t> seconds_since_epoch() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s < 0 ? 0 : s;
}

// Removes the first `word` and the element after it.
void drop_pair(std::vector<std::string>& args, std::string_view word) {
  auto it = std::find(args.begin(), args.end(), word);
  if (it == args.end()) return;
  args.erase(it, std::min(it + 2, args.end()));
}

struct Reader {
  LaunchPlan plan;
  Pairs options;  // display, sound and log options
  Pairs main;     // everything else
  std::optional<std::string> retail, mod, settings_path, login, direct_code;
  std::optional<std::uint32_t> lobby_character;

  void settings_file(const std::string& path) {
    settings_path = path;
    auto text = fileio::read_file(path);
    if (!text || !text::valid_utf8(*text)) {
      plan.notes.push_back(
          fmt::format("settings {}: not there yet (the launcher writes it after its first change); defaults", path));
      return;
    }
    set_env(main, "QUORL_PORT_SETTINGS", path);
    SettingsEnv mapped = port_settings_env(settings_pairs(*text));
    for (std::string& line : mapped.log) plan.notes.push_back(std::move(line));
    std::vector<std::string> names;
    for (const auto& p : mapped.env) names.push_back(p.first);
    plan.notes.push_back(fmt::format("settings {} -> {}", path, text::join(names, " ")));
    for (const auto& [name, value] : mapped.env) set_env(main, name, value);
  }

  void option(std::string_view name, const std::optional<std::string>& value, const std::string& cwd) {
    const std::string v = value.value_or("");
    if (name == "--iso") {
      retail = value;
    } else if (name == "--mod-iso") {
      mod = value;
    } else if (name == "--mod-base-iso") {
      if (value) {
        mod = retail;
        retail = value;
      }
    } else if (name == "--fps") {
      FpsCap cap = fps_cap(v);
      if (cap.cap) {
        plan.notes.push_back(fmt::format("--fps {} -> fps cap {}", v, *cap.cap));
        set_env(options, "QUORL_FPS_CAP", *cap.cap);
      } else {
        plan.notes.push_back(fmt::format("--fps {}: {}", v, cap.reason));
      }
    } else if (name == "--vsync") {
      set_env(options, "QUORL_VSYNC", "on");
    } else if (name == "--volume") {
      if (auto n = value ? text::parse_i32(*value) : std::nullopt) {
        set_env(options, "QUORL_VOLUME", std::to_string(std::clamp(*n, 0, 100)));
      }
    } else if (name == "--window") {
      if (value) set_env(options, "QUORL_WINDOW", *value);
    } else if (name == "--scale") {
      set_env(options, "QUORL_RENDER_SCALE", v);
    } else if (name == "--log-file") {
      set_env(options, "QUORL_LOG_FILE", v);
    } else if (name == "--fullscreen") {
      set_env(options, "QUORL_FULLSCREEN", "borderless");
    } else if (name == "--widescreen" || name == "--true-widescreen") {
      set_env(options, "QUORL_WIDESCREEN", "1");
    } else if (name == "--hidden") {
      plan.play_args.push_back("--headless");
    } else if (name == "--frames") {
      if (value) plan.play_args.insert(plan.play_args.end(), {"--max-frames", *value});
    } else if (name == "--card-dir") {
      if (!value) return;
      const fs::path x(*value);
      const fs::path card = (x.has_parent_path() ? x.parent_path() : x) / "VeskPort";
      plan.notes.push_back(fmt::format("card {} -> {}", *value, card.string()));
      set_env(main, "QUORL_CARD_PATH", card.string());
      plan.notes.push_back(card_import::launcher_card_import(*value, card.string()));
    } else if (name == "--replay-dir") {
      if (!value) return;
      const fs::path record = fs::path(*value) / "VeskPort" / fmt::format("quorl-{}.qrpl", *seconds_since_epoch());
      plan.play_args.insert(plan.play_args.end(), {"--record", record.string(), "--plv", "auto"});
      plan.notes.push_back(fmt::format("replays -> {} (.plv)", *value));
      set_env(main, "QUORL_PLV_DIR", *value);
    } else if (name == "--settings-path") {
      if (value) settings_file(*value);
    } else if (name == "--user-dir") {
      login = value;
      plan.notes.push_back("--user-dir: the Plovit login's folder (lobby Direct only)");
    } else if (name == "--online-mode") {
      const std::string mode = value && (*value == "direct" || *value == "ranked") ? *value : "unranked";
      plan.notes.push_back(fmt::format("--online-mode {}: QUORL_ONLINE_MODE", mode));
      set_env(main, "QUORL_ONLINE_MODE", mode);
      set_env(main, "QUORL_PLOVIT_MENUS", "on");
      set_env(main, "QUORL_BOOT_MENU", "1");
    } else if (name == "--lobby-direct") {
      if (value && valid_direct_code(*value)) {
        direct_code = value;
      } else {
        plan.unsupported.push_back("--lobby-direct (invalid code)");
      }
    } else if (name == "--lobby-character") {
      std::optional<std::uint32_t> n = value ? text::parse_u32(*value) : std::nullopt;
      if (n && *n <= 255) {
        lobby_character = *n;
      } else {
        plan.unsupported.push_back("--lobby-character (invalid, 0..255)");
      }
    } else if (name == "--lobby-status-file") {
      if (!value) return;
      plan.notes.push_back(fmt::format("--lobby-status-file {}: status written there", *value));
      set_env(main, "QUORL_LOBBY_STATUS_FILE", *value);
    } else if (name == "--settings-window") {
      plan.play_args[0] = "launcher-settings-window";
    } else if (name == "--settings-tab" || name == "--settings-standby") {
      plan.play_args.insert(plan.play_args.end(), {std::string(name), v});
    } else if (name == "--launcher-compat") {
    } else if (name == "--music" || name == "--frame-times") {
      plan.notes.push_back(fmt::format("{} {}: no Vesk counterpart, ignored", name, v));
    } else if (in(accepted_with_value, name)) {
      plan.notes.push_back(fmt::format("{} {}: accepted, nothing to do", name, v));
    } else if (in(accepted_flags, name)) {
      plan.notes.push_back(fmt::format("{}: accepted, nothing to do", name));
    } else if (name == "--no-music") {
      plan.notes.push_back("--no-music: no separate music volume, ignored");
    } else if (in(refused_with_value, name)) {
      plan.unsupported.push_back(fmt::format("{} {}", name, v));
    } else if (name.starts_with("--p2p-")) {
      plan.play_args.push_back(std::string(name));
      if (value) plan.play_args.push_back(*value);
    }
    (void)cwd;
  }
};

}  // namespace

LaunchPlan launcher_compat_main(const std::vector<std::string>& args, const std::string& cwd) {
  Reader r;
  r.plan.play_args = {"play"};
  std::size_t i = !args.empty() && args[0] == "play" ? 1 : 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> inline_value;
    if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos && eq >= 2) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    if (takes_value(name)) {
      std::optional<std::string> value = inline_value;
      if (!inline_value && i + 1 < args.size()) value = args[++i];
      r.option(name, value, cwd);
    } else if (known_flag(name)) {
      r.option(name, std::nullopt, cwd);
    } else {
      r.plan.play_args.push_back(arg);
    }
  }
  LaunchPlan& plan = r.plan;

  decide_disc(plan, r.retail, r.mod);
  if (r.direct_code) {
    DirectArgs direct = lobby_direct_args(*r.direct_code, r.lobby_character.value_or(2), r.login);
    if (direct.refusal.empty()) {
      plan.play_args.insert(plan.play_args.end(), direct.args.begin(), direct.args.end());
      plan.notes.push_back(direct.log);
      set_env(r.main, "QUORL_LOBBY_DIRECT", "1");
    } else {
      plan.unsupported.push_back(fmt::format("--lobby-direct ({})", direct.refusal));
    }
  } else if (r.lobby_character) {
    plan.notes.push_back("--lobby-character without --lobby-direct: ignored");
  }
  auto has = [&](std::string_view word) {
    return std::find(plan.play_args.begin(), plan.play_args.end(), word) != plan.play_args.end();
  };
  if (has("--headless")) drop_pair(plan.play_args, "--record");
  if (has("--replay")) {
    drop_pair(plan.play_args, "--record");
    drop_pair(plan.play_args, "--plv");
  }
  if (plan.play_args[0] == "launcher-settings-window") {
    std::vector<std::string> kept = {plan.play_args[0]};
    for (std::size_t k = 1; k < plan.play_args.size(); ++k) {
      const std::string& a = plan.play_args[k];
      if ((a == "--settings-tab" || a == "--settings-standby") && k + 1 < plan.play_args.size()) {
        kept.push_back(a);
        kept.push_back(plan.play_args[++k]);
      }
    }
    if (r.settings_path) kept.insert(kept.end(), {"--settings-path", *r.settings_path});
    plan.play_args = std::move(kept);
    std::erase_if(r.main, [](const auto& p) { return p.first != "QUORL_CARD_PATH"; });
    if (std::none_of(r.options.begin(), r.options.end(), [](const auto& p) { return p.first == "QUORL_LOG_FILE"; })) {
      set_env(r.options, "QUORL_LOG_FILE", "quorl_settings.log");
    }
    std::erase_if(r.options, [](const auto& p) { return p.first != "QUORL_LOG_FILE"; });
  }
  for (const auto& [name, value] : r.options) set_env(r.main, name, value);
  auto log = std::find_if(r.main.begin(), r.main.end(), [](const auto& p) { return p.first == "QUORL_LOG_FILE"; });
  if (log != r.main.end()) {
    if (!fs::path(log->second).is_absolute()) log->second = (fs::path(cwd) / log->second).string();
  } else {
    set_env(r.main, "QUORL_LOG_FILE", (fs::path(cwd) / "quorl_port.log").string());
  }
  set_env(r.main, "QUORL_CRASH_COPY", (fs::path(cwd) / "quorl_port_crash.txt").string());
  if (std::optional<std::string> v = env_switches::no_tc_adapter(); v && !v->empty()) {
    set_env(r.main, "QUORL_PAD_IGNORE_ADAPTER", "1");
  }
  plan.env = std::move(r.main);
  return plan;
}

}  // namespace quorl::launcher_compat
