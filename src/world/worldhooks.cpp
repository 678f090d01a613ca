/*
 * Defines the one shared hook table; every pointer starts null.
 */
#include "world/worldhooks.h"

cWorldHooks worldHooks;
