#pragma once
// The boot-time installer of the fighter events' hook points, and the small
// engine services of the same module: interned C strings, the lookahead
// flag, the unlock-all switch and the random-draw trace.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorl_link::seams {

// The hook points by their names in QUORL_QEL_OFF, in installation order.
inline constexpr std::array<std::string_view, 12> hook_point_names = {
    "QEL_ON_KNOCKBACK_ENTER",       "QEL_ON_KNOCKBACK_EXIT",
    "QEL_ON_ITEM_INVISIBLE",        "QEL_ON_ITEM_VISIBLE",
    "QEL_ON_REMOVE_HEAD_ITEM",      "QEL_ON_APPLY_HEAD_ITEM",
    "QEL_ON_ITEM_DROP_EXT",         "QEL_ON_ITEM_DROP",
    "QEL_ON_ITEM_PICKUP2",          "QEL_ON_ACTION_STATE_CHANGE_DISPATCH",
    "QEL_ON_REAPPLY_ATTR_DISPATCH", "QEL_ON_MODEL_RENDER",
};

// Stores the dispatcher of each hook point into its event slot, in the
// order above, unless QUORL_QEL_OFF names the hook point. Answers the names
// of the hook points installed, in order.
std::vector<std::string_view> install_hooks();

// Whether a QUORL_QEL_OFF value (absent: nullptr) names the hook point:
// exact comma-separated items, no blanks trimmed.
bool hook_point_off(const std::string* off, std::string_view name);

// A NUL-terminated copy of the bytes that lives until exit; equal bytes give
// the same address; null for null.
const char* intern_cstr(const char* bytes, std::size_t length);

bool lookahead_active();
void set_lookahead(std::uint32_t value);

// Unlocks are on unless QUORL_UNLOCK_ALL starts with "0".
bool unlock_all_enabled();
bool unlock_all_rule(const std::string* value);

// The random generator's observer while QUORL_RAND_TRACE names a file: one
// line per draw.
void rand_trace(std::uint32_t seed, std::uint32_t source);
void install_rand_trace();
// A trace line: frame, draw count, "s" and the source, the seed in eight hex
// digits, and the kept frames joined by " < ".
std::string rand_trace_line(std::int64_t frame, std::uint64_t draw, std::uint32_t source, std::uint32_t seed,
                            const std::vector<std::string>& frames);
// The stack frames a trace line keeps: those of the program's own code, not
// of the generator or the trace, at most `depth`.
std::vector<std::string> rand_trace_frames(const std::vector<std::string>& symbols, std::size_t depth);
std::uint64_t rand_draw_count();

}  // namespace quorl_link::seams
