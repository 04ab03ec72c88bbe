#include "quorl/src/launcher_compat.hpp"

namespace quorl::launcher_compat {

LaunchPlan launcher_compat_main(const std::vector<std::string>&, const std::string&) {
  LaunchPlan plan;
  plan.play_args = {"play"};
  plan.unsupported = {"the launcher command line"};
  return plan;
}

}  // namespace quorl::launcher_compat
