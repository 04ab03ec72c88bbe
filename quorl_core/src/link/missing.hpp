#pragma once
// What a call does when its slot is empty and it has no body to fall back to:
// the text that names the missing function, and whether the call may be
// tolerated (logged once and answered with zero inside the render pass),
// always stops, or, for a subsystem that is not built yet, is noted once and
// answered with zero.
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace quorl::link {

enum class MissingForm : std::uint8_t {
  not_ported,        // "TODO: <name> is not ported"
  not_ported_short,  // "TODO: <name> not ported"
  not_ported_ext,    // "TODO: <name> is not ported (<unit> ext)"
  todo_stub,         // "TODO stub: <name>"
  // The forms below always stop.
  todo_tagged,        // "TODO(<tag>) <name>", e.g. tag "group5 it" or "pc qel"
  todo_tagged_colon,  // "TODO(<tag>): <name> is not ported"
  binding,            // "TODO binding: <name>"
  install_hook,       // "<name> is not ported; install its hook (quorl_fighter::hooks)"
  port,               // "not yet implemented: TODO(port) <name> (<origin>)"
  installed_by_link,  // "not yet implemented: <name>: installed by quorl_link"
  cross_tu,           // "TODO cross-TU: <name>"
  // Always answered (zero), after noting "engine: <what> not built yet" once
  // per subsystem; <what> is the extra.
  not_built,
};

struct Missing {
  MissingForm form = MissingForm::not_ported;
  // The unit, tag or origin of the forms that name one.
  const char* extra = nullptr;
};

constexpr Missing not_ported_short() { return {MissingForm::not_ported_short}; }
constexpr Missing not_ported_ext(const char* unit) { return {MissingForm::not_ported_ext, unit}; }
constexpr Missing todo_stub() { return {MissingForm::todo_stub}; }
constexpr Missing todo_tagged(const char* tag) { return {MissingForm::todo_tagged, tag}; }
constexpr Missing todo_tagged_colon(const char* tag) { return {MissingForm::todo_tagged_colon, tag}; }
constexpr Missing binding() { return {MissingForm::binding}; }
constexpr Missing install_hook() { return {MissingForm::install_hook}; }
constexpr Missing port(const char* origin) { return {MissingForm::port, origin}; }
constexpr Missing installed_by_link() { return {MissingForm::installed_by_link}; }
constexpr Missing cross_tu() { return {MissingForm::cross_tu}; }
constexpr Missing not_built(const char* what) { return {MissingForm::not_built, what}; }

// The forms that may be tolerated inside the render pass.
constexpr bool may_tolerate(MissingForm form) { return form <= MissingForm::todo_stub; }

std::string missing_text(Missing missing, std::string_view name);

// Stops with a panic whose message is the text itself.
[[noreturn]] void stop(std::string text, std::source_location where = std::source_location::current());

// Writes "engine: <what> not built yet" the first time a subsystem is noted,
// so a run shows what it went without.
void note_not_built(std::string_view what);

// The missing-function rule: returns (the caller then answers zero) when the
// result has a zero value and either the form is not_built (noted once) or
// the form may be tolerated and both unported-call switches are on (logged
// once); otherwise stops with the text.
void on_missing(Missing missing, const char* name, bool has_zero, std::source_location where);

// The placeholder stops of callees that exist only as hooks.
[[noreturn]] void stop_port(const char* name, const char* origin,
                            std::source_location where = std::source_location::current());
[[noreturn]] void stop_installed_by_link(const char* name,
                                         std::source_location where = std::source_location::current());

}  // namespace quorl::link
