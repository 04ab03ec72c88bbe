#pragma once
// C printf formats over tagged arguments: the console's report texts keep
// their printf directives, and the values arrive with their kinds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorl_runtime::cformat {

enum ArgKind : std::uint32_t {
  kind_s32 = 0,
  kind_u32 = 1,   // also "%x", "%X", "%u" and "%p"
  kind_text = 2,  // a zero-terminated text (null prints "(null)")
  kind_f64 = 3,   // the value holds the double's bits
};

struct Arg {
  std::uint32_t kind;
  std::uint64_t value;
};

// The text of `format` with each directive replaced by the next argument;
// missing arguments read as 0.
std::string format(std::string_view format, std::span<const Arg> args);

// One directive: the index just past its conversion letter, its conversion
// letter (0 for "%%" and for a format that ends inside the directive) and the
// directive with its flags, width and precision but no length letters.
struct Directive {
  std::size_t end;
  char conversion;
  std::string directive;
};
Directive read_directive(std::string_view format, std::size_t percent);

}  // namespace quorl_runtime::cformat
