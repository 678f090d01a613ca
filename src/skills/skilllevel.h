#pragma once
// The skills object lives in skills/skills.h; this name stays for the code
// that only recomputes effective values.
#include "skills/skills.h"
