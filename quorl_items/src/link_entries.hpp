#pragma once
// Small item steps that live only in their link entry.
#include "quorl_runtime/src/tu/gobj.hpp"

// Pointers only: users that reach into an item include its family header.
namespace quorl_types::gen {
struct Item;
}  // namespace quorl_types::gen

namespace quorl_items {

inline quorl_types::gen::Item* item_of(GObj* gobj) { return static_cast<quorl_types::gen::Item*>(gobj->user_data); }

}  // namespace quorl_items

// The item's state word becomes 2.
void it_802756D0_fp(GObj* gobj);
