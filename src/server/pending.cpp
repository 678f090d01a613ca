/*
 * Reports the spell load as done without reading or changing anything.
 */
#include "server/pending.h"

namespace pending {




bool LoadSpells() { return true; }




}  // namespace pending
