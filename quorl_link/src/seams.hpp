#pragma once
// The seam layer: the dispatcher that answers calls by name, the name
// dispatch it asks first, the stub answers and the seam installer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorl_link_abi/src/by_name.hpp"

namespace quorl_link::seams {

using quorl_link_abi::ByNameDispatch;
using quorl_link_abi::DispatchAnswer;

// The dispatchers of other parts of the program that the name dispatch asks,
// in its order; each is empty (not handled) until its owner installs it.
enum class SubDispatch : std::uint8_t { audio, custom_fighter, mod_host, costume_texture, native };
void set_sub_dispatch(SubDispatch which, ByNameDispatch fn);

// The engine's echo and hit-rules input tables; absent entries answer 0.
enum class InputTable : std::uint8_t { echo, hit_rules };
using InputTableReader = std::optional<std::uint32_t> (*)(InputTable table, std::uint64_t index);
void set_input_table_reader(InputTableReader reader);
// The computer idle default of a port (0..5) from the loaded scenario.
using CpuIdleReader = std::uint64_t (*)(std::uint32_t port);
void set_cpu_idle_reader(CpuIdleReader reader);

DispatchAnswer generated_dispatch(const char* name, std::uint64_t length, const std::uint64_t* words,
                                  std::uint64_t count);

// The fixed answers of the dispatch's last stage (the words are not read).
DispatchAnswer stub_defaults(const char* name, std::uint64_t length);

// The small printf of the text handlers: %d %i %u %x %X %c %s %%, a width
// padded on the left with blanks or zeros; other conversions print themselves.
std::string format_printf(const char* format, const std::uint64_t* words, std::uint64_t count);

// The stub log line: "engine: stub <name> -> 0x<value>".
std::string stub_line(std::string_view name, std::uint64_t value);

}  // namespace quorl_link::seams

namespace quorl_link::seams_gen {

// The resolver the primary and the fallback slot hold after boot.
std::uint64_t dispatch(const char* name, std::uint64_t length, const std::uint64_t* words, std::uint64_t count);

// Boot: the dispatcher into the fallback slot, then every still-empty seam
// slot its default body. Answers the number of slots filled.
std::size_t install_defaults();
// Boot, after the installers: the primary slot receives the dispatcher when empty.
void install_primary();

}  // namespace quorl_link::seams_gen
