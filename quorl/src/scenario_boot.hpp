#pragma once
// The named scenario boot of the headless tools: a scenario name becomes a
// scenario text (a built-in preset or a row of the coverage scenario table)
// with its scripted pad input and pre-draw count, and the engine boots on it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorl/src/pads.hpp"
#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/host/engine_state.hpp"
#include "quorl_engine/src/host/frame.hpp"

namespace quorl::scenario_boot {

struct Preset {
  std::string_view name;
  std::string_view text;
};
extern const std::array<Preset, 4> presets;

inline constexpr std::uint64_t host_block_bytes = 67108864;
inline constexpr std::string_view default_scenario_tsv = "docs/vesk-port/golden/coverage/scenarios.tsv";
inline constexpr std::string_view pre_draw_table = "tools/vesk-port/engine/pre_draws.tsv";
inline constexpr std::string_view pad_dir = "tools/vesk-port/golden/coverage/pads/";

// Ports 1 and 2 read their lists from engine frame 2 on (entry f - 2 at frame
// f; neutral before and past the end); ports 3 and 4 are unplugged.
class ScriptedPads : public quorl_engine::host::PadReader {
 public:
  explicit ScriptedPads(pads::PortTables tables) : tables_(std::move(tables)) {}
  std::uint32_t poll(PADStatus* statuses) override;
  void rumble(std::int32_t, std::uint32_t, bool) override {}

 private:
  pads::PortTables tables_;
};

// The preset text with QUORL_ENGINE_MINUTES applied, and the pre-draw value
// for a preset name from the pre-draw table's text (none: no table).
std::string preset_text(std::string_view text);
std::string preset_pre_draws(std::string_view name, const std::optional<std::string>& table);

// A usable (5-column) row of the coverage scenario table.
struct ScenarioRow {
  std::string name, kind, pad, text;
};
std::optional<ScenarioRow> find_row(std::string_view table, std::string_view name);

// Boots the engine on the named scenario. `replace_content` runs where the
// composition root lets a caller put its own content (tests' scenes).
Result<quorl_engine::host::Engine> golden_scenario_boot(const std::string& disc, std::string_view name,
                                                        void (*replace_content)() = nullptr);

}  // namespace quorl::scenario_boot
