#pragma once
// The end of every action that asks a player to point at something: the
// target reply 0x6C is decoded once, the checks common to all targets run,
// the targeted object is resolved, and the callback of the target number the
// connection was sent finishes the action.
#include <cstdint>

#include "core/coord.h"

class cCharacter;
class cWorldItem;

constexpr int32_t kTargetNumbers = 352;

// The decoded reply. x or y of 0xFFFF means the reply carries no location.
struct TargetReply {
    int16_t number;
    int32_t serial;
    uint16_t x;
    uint16_t y;
    int8_t z;
    uint16_t model;
};

// Everything a callback may need of one reply.
struct TargetContext {
    int32_t slot;
    TargetReply reply;
    cCharacter* replier;
    cCharacter* character;  // the targeted character, or null
    cWorldItem* item;       // the targeted item, or null
    cCoord location;        // x, y, z of the reply on the replier's plane
    int32_t trigger;        // the trigger number a trigger cursor (204) waited with
};

using TargetCallback = void (*)(const TargetContext& target);

class cTargets {
public:
    // Handles the reply in the slot's receive buffer.
    void multitarget(int32_t slot);
    // The vendor's buy window to the slot (vendortargets.cpp): 1 when sent,
    // 0 when the vendor has no stock containers or nothing to sell.
    static int32_t OpenBuyWindow(int32_t slot, cCharacter* vendor);
    // Item use targets (itemtargets.cpp).
    static void DyeTarget(const TargetContext& t);
    static void DyeTubTarget(const TargetContext& t);
    static void IdentifyTarget(const TargetContext& t);
    static void BladeTarget(const TargetContext& t);
    static void CannonTarget(const TargetContext& t);
    static void TriggerItemTarget(const TargetContext& t);
    static void UnglowTarget(const TargetContext& t);
    static void GlowTarget(const TargetContext& t);
    // Placing and moving by target (placetargets.cpp).
    static void XgoTarget(const TargetContext& t);
    static void AddScriptItemTarget(const TargetContext& t);
    static void AddNpcTarget(const TargetContext& t);
    static void DupeTarget(const TargetContext& t);
    // Brings the object of the reply (mode 0) to the replier.
    static void BringTarget(const TargetContext& t);
    // The same for the typed forms: mode 2 the connection slot in token 1,
    // mode 5 a serial in four hex tokens, most significant first.
    static void BringTarget(int32_t slot, int32_t mode);
    static void NewXTarget(const TargetContext& t);
    static void NewYTarget(const TargetContext& t);
    static void IncXTarget(const TargetContext& t);
    static void IncYTarget(const TargetContext& t);
    // The wiping box (areatargets.cpp); also called at once by the typed
    // four-number form with the corners in clickx, clicky and the reply.
    static void WipeTarget(const TargetContext& t);
};

extern cTargets* targetManager;

// The callback of a target number; every number that has a case holds one.
// Later work replaces the stand-ins with its own callbacks.
void SetTargetCallback(int32_t number, TargetCallback callback);
// A number whose callback also hears a cancelled cursor (an action paid for
// before the player points, such as a dig's stamina).
void SetCancelledTargetCallback(int32_t number, bool sees);
bool HasTargetCase(int32_t number);
// Runs the number's callback on a reply made by the server itself.
void RunTargetCallback(int32_t number, const TargetContext& target);
// Every case back to what is built here (stand-ins elsewhere).
void ResetTargetCallbacks();

// Points the packet dispatcher's target-reply entry here (start-up).
void InstallTargetHandlers();
