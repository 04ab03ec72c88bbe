// Placeholder until the library's first unit lands.
namespace quorl_modes {}
