#include "quorl_items/src/link_entries.hpp"

void it_802756D0_fp(GObj* gobj) { quorl_items::item_of(gobj)->xD0C = 2; }
