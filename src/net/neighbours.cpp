/*
 * Defines the one shared table of hooks; its pointers start null.
 */
#include "net/neighbours.h"

cPacketNeighbours packetNeighbours;
