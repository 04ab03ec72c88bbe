#pragma once
// Content imported from the later game of the series: adventure maps and
// bosses. Neither is built yet; both installers find nothing to install.

namespace quorl::adventure {

// Installs the adventure-map hooks and starts the map preloader when the
// later game's map archives are present.
void init();

}  // namespace quorl::adventure

namespace quorl::boss {

// Installs the boss hooks when the imported-boss list has entries.
void init_hooks();

}  // namespace quorl::boss
