#include "core/SrvParms.h"

// The six small records need no construction; srvParms and clientsAllowed
// live in globals.cpp for their build order.
cSpeedParms speedParms;
cResourceParms resourceParms;
cTrackingParms trackingParms;
cBeggingParms beggingParms;
cFishingParms fishingParms;
cTimeLightParms timeLightParms;
