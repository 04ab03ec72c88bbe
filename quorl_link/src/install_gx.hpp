#pragma once
// The graphics bridge's entries in the runtime's graphics slots.
namespace quorl_link {

// Engine init calls it when frames go through the bridge and the run is not
// headless; the seam defaults answer the slots otherwise.
void install_gx_bridge();

}  // namespace quorl_link
