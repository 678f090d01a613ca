/*
 * Holds the one shared creation spot, which starts as not set.
 */
#include "society/triggerpoint.h"

int32_t triggerPlaceX = 0;
int32_t triggerPlaceY = 0;
int8_t triggerPlaceZ = 0;
