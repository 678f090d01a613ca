#include "net/particles.h"

cParticleEffects particleEffects;
