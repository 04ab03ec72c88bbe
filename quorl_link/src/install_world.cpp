#include "quorl_link/src/install_world.hpp"

#include <cstdint>

#include "quorl_world/src/imports.hpp"

namespace quorl_link {

namespace {

// Without a scripted-stage layer: 256 joint slots, every joint and line
// takes part, no joint belongs to a layer, no update is taken over.
std::int32_t joint_capacity() { return 256; }
std::int32_t joint_active(std::int32_t) { return 1; }
std::int32_t line_active(std::int32_t) { return 1; }
std::int32_t scripted_joint(std::int32_t) { return 0; }
std::int32_t slot_joint_update(std::int32_t) { return 0; }

// --- Environment collision ---
// Without a scripted-stage layer the ledge search compares the joints.
std::int32_t same_joint(std::int32_t, std::int32_t) { return -1; }

}  // namespace

void install_world() {
  ScriptGame_StageJointCapacity.fn = &joint_capacity;
  ScriptGame_StageJointActive.fn = &joint_active;
  ScriptGame_StageLineActive.fn = &line_active;
  ScriptGame_StageJoint.fn = &scripted_joint;
  ScriptGame_StageSlotJointUpdate.fn = &slot_joint_update;
  // --- Environment collision ---
  ScriptGame_StageSlotSameJoint.fn = &same_joint;
}

}  // namespace quorl_link
