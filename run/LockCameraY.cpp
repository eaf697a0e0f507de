/*
 * Overrides only the height, and only in the body stage; x, z and the other stages pass through.
 * Disabling the component releases the height.
 */
#include "platform/core/FieldReflection.h"
#include "run/LockCameraY.h"

void LockCameraY::PostStageCallback(inv::VirtualCamera&, inv::CameraStage stage, inv::CameraState& state, float) {
    if (stage == inv::CameraStage::Body && enabled()) state.rawPosition.y = m_YPosition;
}

void LockCameraY::describe(inv::ComponentTypeBuilder<LockCameraY>& type) { type.field("m_YPosition", &LockCameraY::m_YPosition); }

