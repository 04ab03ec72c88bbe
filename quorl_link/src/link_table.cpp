#include "quorl_link/src/link_table.hpp"

#include <algorithm>
#include <cstring>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/link/stub_log.hpp"
#include "quorl_core/src/link/switches.hpp"
#include "quorl_link_abi/src/entries.hpp"

namespace quorl_link {
namespace {

std::string_view name_of(const LinkEntry& e) { return {e.name, e.length}; }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::span<const LinkEntry> link_table() { return LINK_TABLE; }
std::span<const LinkEntry> link_table_two_object() { return LINK_TABLE_TWO_OBJECT; }
std::span<const LinkName> link_names() { return LINK_NAMES; }

int compare_names(std::string_view a, std::string_view b) {
  // string_view compares bytes as unsigned through char_traits<char>.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

LinkFn find_exact(std::span<const LinkEntry> table, std::string_view name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const LinkEntry& e, std::string_view n) { return compare_names(name_of(e), n) < 0; });
  if (it != table.end() && name_of(*it) == name) return it->entry;
  return nullptr;
}

LinkFn find_folded(std::span<const LinkEntry> table, std::string_view name) {
  for (const LinkEntry& e : table) {
    if (e.length != name.size()) continue;
    if (std::equal(name.begin(), name.end(), e.name, [](char a, char b) { return fold(a) == fold(b); })) return e.entry;
  }
  return nullptr;
}

LinkFn lookup(std::span<const LinkEntry> table, std::string_view name) {
  if (LinkFn f = find_exact(table, name)) return f;
  return find_folded(table, name);
}

void do_nothing_entry() noexcept {}

std::uint64_t unbuilt_entry(const LinkEntry& entry) noexcept {
  return quorl_link_abi::run_guarded<quorl_link_abi::Guard::abort_on_unwind>([&]() -> std::uint64_t {
    std::string text = quorl::link::missing_text({}, name_of(entry));
    if (!quorl::link::lenient()) quorl::link::stop(std::move(text));
    quorl::link::log_stub_once(text);
    return 0;
  });
}

}  // namespace quorl_link
