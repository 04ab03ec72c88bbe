#include "quorl_items/src/link_entries.hpp"

#include "quorl_types/gen/records_item_image.hpp"

void it_802756D0_fp(GObj* gobj) { quorl_items::item_of(gobj)->xD0C = 2; }
