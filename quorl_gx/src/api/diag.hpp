#pragma once
// Frame diagnostics on standard error: the decoder's warnings
// (QUORL_GX_WARN) and the draw log of one frame (QUORL_GX_DRAWLOG, with
// detail for one draw from QUORL_GX_DRAWLOG_TEV).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorl_gx/src/state/state.hpp"

namespace quorl_gx::api {

// An unsigned decimal with an optional leading "+", within u32.
std::optional<std::uint32_t> parse_frame_number(std::string_view text);

// Prints the warnings when asked and always clears them.
void print_warnings(state::GxState& state);

void write_draw_log(std::uint32_t frame, const state::GxState& state, const std::vector<state::DrawRecord>& draws);

// The log's lines (without the check of the switches).
std::vector<std::string> draw_log_lines(const state::GxState& state, const std::vector<state::DrawRecord>& draws,
                                        std::optional<std::uint32_t> detail);

}  // namespace quorl_gx::api
