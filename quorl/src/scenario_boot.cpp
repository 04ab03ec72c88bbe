#include "quorl/src/scenario_boot.hpp"

#include <fmt/format.h>

#include "quorl/src/env_switches.hpp"
#include "quorl_core/src/fileio.hpp"
#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/text.hpp"
#include "quorl_engine/src/disc/tcm.hpp"
#include "quorl_engine/src/host/boot.hpp"
#include "quorl_engine/src/host/switches.hpp"
#include "quorl_engine/src/scenario/names.hpp"
#include "quorl_engine/src/scenario/parse.hpp"
#include "quorl_link/src/boot_game.hpp"
#include "quorl_link/src/install_engine.hpp"
#include "quorl_link/src/install_runtime.hpp"
#include "quorl_link/src/install_world.hpp"
#include "quorl_runtime/src/imports.hpp"

namespace quorl::scenario_boot {

const std::array<Preset, 4> presets = {{
    {"cpu_jusk_skarvo_wt",
     "p1=jusk/cpu9;p2=skarvo/cpu9;p3=none;p4=none;stage=drimbalooland;match=time;minutes=0;items=off"},
    {"pad_dremmit_jusk_wr", "p1=dremmit/human;p2=jusk/human;p3=none;p4=none;stage=wr;match=time;minutes=0;items=off"},
    {"pad_ilvane_ovrane_wp", "p1=ilvane/human;p2=ovrane/human;p3=none;p4=none;stage=wp;match=time;minutes=0;items=off"},
    {"cpu_lirnet_ortelle_qw_items",
     "p1=lirnet/cpu9;p2=ortelle/cpu9;p3=none;p4=none;stage=qw;match=time;minutes=0;items=4"},
}};

namespace {

using quorl_engine::host::Engine;
constexpr std::uint8_t one_player_major = 40;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The disc opened as the boot takes it; its error as it stands.
Result<void> check_disc(const std::string& path) {
  auto disc = quorl_engine::disc::tcm::open(path);
  if (!disc) return err(disc.error());
  return {};
}

Result<Engine> boot_versus(const std::string& disc, const quorl_engine::host::LaunchRecord& record,
                           std::unique_ptr<quorl_engine::host::PadReader> pads, void (*replace_content)()) {
  if (auto opened = check_disc(disc); !opened) return err(opened.error());
  quorl_link::BootOptions options;
  options.image = disc;
  options.block_bytes = host_block_bytes;
  options.pads = std::move(pads);
  options.launch = record;
  options.replace_content = replace_content;
  auto engine = quorl_link::boot_game(std::move(options));
  if (!engine) return err(fmt::format("engine boot: {}", engine.error()));
  return std::move(*engine);
}

Result<Engine> boot_preset(const std::string& disc, const Preset& preset, void (*replace_content)()) {
  const std::string text = preset_text(preset.text);
  if (!quorl_engine::host::pre_draws_present()) {
    auto table = fileio::read_file(std::string(pre_draw_table));
    quorl_engine::host::default_pre_draws(
        preset_pre_draws(preset.name, table ? std::optional<std::string>(*table) : std::nullopt));
  }
  auto record = quorl_engine::scenario::parse("mode=vs;at=match;" + text);
  if (!record) {
    if (auto opened = check_disc(disc); !opened) return err(opened.error());
    return err(record.error());
  }
  auto engine = boot_versus(disc, *record, nullptr, replace_content);
  if (!engine) return engine;
  if (!env_switches::lab_cmds().empty()) {
    link::note_not_built("lab pad source");
  } else if (preset.name.starts_with("pad_")) {
    link::note_not_built("built-in test input patterns");
  }
  return engine;
}

Result<Engine> boot_one_player(const std::string& disc, const ScenarioRow& row, void (*replace_content)()) {
  const std::string path = std::string(pad_dir) + row.pad;
  std::optional<pads::OnePlayerPad> pad = pads::read_coverage_1p_pad(path);
  if (!pad) {
    return err(
        fmt::format("scenario {} not wired: 1P pad script {} (only the randabs pads run natively)", row.name, row.pad));
  }
  quorl_engine::host::default_pre_draws("0");
  auto opened = quorl_engine::disc::tcm::open(disc);
  if (!opened) return err(opened.error());
  auto record = quorl_engine::scenario::parse(row.text);
  if (!record) return err(record.error());
  namespace host = quorl_engine::host;
  host::set_launch_scene(record->solo_mode >= 0 ? record->solo_mode : record->boot_scene >= 0 ? record->boot_scene : 2);
  const std::int32_t skip = quorl_engine::scenario::skip_memcard(row.text);
  host::set_card_probe(skip == 0);
  host::set_launch_record(*record);
  link::note_not_built("single-player start");
  quorl_link::install_runtime();
  quorl_link::install_engine();
  quorl_link::install_world();
  if (replace_content) replace_content();
  auto engine = host::boot_direct(std::move(*opened), host_block_bytes, nullptr, one_player_major);
  if (!engine) return err(fmt::format("engine boot: {}", engine.error()));
  link::note_not_built("one-player coverage pad source");
  return std::move(*engine);
}

Result<Engine> boot_row(const std::string& disc, const ScenarioRow& row, void (*replace_content)()) {
  std::unique_ptr<quorl_engine::host::PadReader> reader;
  if (!row.pad.starts_with("idle_")) {
    const std::string path = std::string(pad_dir) + row.pad;
    auto tables = [&]() -> Result<pads::PortTables> {
      auto script = fileio::read_file(path);
      if (!script) return err(fmt::format("{}: {}", path, script.error()));
      return pads::versus_pad_tables(*script, path);
    }();
    if (!tables) return err(fmt::format("scenario {} not wired: pad script {}: {}", row.name, row.pad, tables.error()));
    reader = std::make_unique<ScriptedPads>(std::move(*tables));
  }
  quorl_engine::host::default_pre_draws("0");
  if (auto opened = check_disc(disc); !opened) return err(opened.error());
  auto record = quorl_engine::scenario::parse(row.text);
  if (!record) return err(record.error());
  return boot_versus(disc, *record, std::move(reader), replace_content);
}

}  // namespace

std::uint32_t ScriptedPads::poll(PADStatus* statuses) {
  const std::int32_t f = quorl_engine::host::published_frame();
  for (int port = 0; port < 4; ++port) {
    PADStatus& s = statuses[port];
    s = PADStatus{};
    if (port >= 2) {
      s.err = PAD_ERR_NO_CONTROLLER;
      continue;
    }
    const std::vector<pads::PadEntry>& list = port == 0 ? tables_.port1 : tables_.port2;
    if (f < 2 || static_cast<std::size_t>(f - 2) >= list.size()) continue;
    const pads::PadEntry& e = list[static_cast<std::size_t>(f - 2)];
    s.button = e.buttons;
    s.stickX = e.stick_x;
    s.stickY = e.stick_y;
  }
  return 0;
}

std::string preset_text(std::string_view text) {
  std::string out(text);
  if (std::optional<std::string> minutes = env_switches::engine_minutes()) {
    const std::string from = "minutes=0", to = "minutes=" + *minutes;
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
  }
  return out;
}

std::string preset_pre_draws(std::string_view name, const std::optional<std::string>& table) {
  if (table) {
    for (std::string_view line : lines_of(*table)) {
      if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '\t') {
        return std::string(line.substr(name.size() + 1));
      }
    }
  }
  return name.starts_with("pad_") ? "1" : "0";
}

std::optional<ScenarioRow> find_row(std::string_view table, std::string_view name) {
  for (std::string_view line : lines_of(table)) {
    std::vector<std::string_view> cols;
    std::size_t from = 0;
    while (true) {
      std::size_t tab = line.find('\t', from);
      cols.push_back(line.substr(from, tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    if (cols.size() == 5 && cols[0] == name) {
      return ScenarioRow{std::string(cols[0]), std::string(cols[1]), std::string(cols[3]), std::string(cols[4])};
    }
  }
  return std::nullopt;
}

Result<Engine> golden_scenario_boot(const std::string& disc, std::string_view name, void (*replace_content)()) {
  for (const Preset& p : presets) {
    if (p.name == name) return boot_preset(disc, p, replace_content);
  }
  const std::string tsv = env_switches::scenario_tsv().value_or(std::string(default_scenario_tsv));
  auto table = fileio::read_file(tsv);
  std::optional<ScenarioRow> row = table ? find_row(*table, name) : std::nullopt;
  if (!row) return err(fmt::format("scenario {} not wired", name));
  if (row->kind == "1p") return boot_one_player(disc, *row, replace_content);
  if (row->kind != "vs") {
    return err(fmt::format("scenario {} not wired: {} mode (the engine boots VS matches only)", name, row->kind));
  }
  return boot_row(disc, *row, replace_content);
}

}  // namespace quorl::scenario_boot
