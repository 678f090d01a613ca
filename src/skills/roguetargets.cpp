// The target numbers of the stealing, begging, poisoning and lockpicking
// cursors.
#include "gm/targeting.h"
#include "skills/skills.h"

// Callbacks receive a whole context while these skills take just the slot, so each lambda passes
// that on. 156 and 181 share one handler: both cursors end in PoisoningTarget, which reads the
// clicked item from the slot's buffer.
void InstallRogueTargets() {
    SetTargetCallback(152, [](const TargetContext& t) { cSkills::BeggingTarget(t.slot); });
    SetTargetCallback(156, [](const TargetContext& t) { cSkills::PoisoningTarget(t.slot); });
    SetTargetCallback(181, [](const TargetContext& t) { cSkills::PoisoningTarget(t.slot); });
    SetTargetCallback(162, [](const TargetContext& t) { cSkills::LockpickingTarget(t.slot); });
    SetTargetCallback(205, [](const TargetContext& t) { cSkills::StealingTarget(t.slot); });
    SetTargetCallback(213, [](const TargetContext& t) { cSkills::PickpocketDip(t.slot); });
}
