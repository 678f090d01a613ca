/*
 * Takes a character through death, from ending its running effects to deleting a dead NPC.
 * HandleDeath calls the helpers in a fixed order: appearance saved, fights settled, mount and
 * trades undone, ghost made, corpse made, belongings moved, shroud given. BecomeGhost overwrites
 * skin and body, so MakeCorpse works from trueSkin and trueBody, which must be saved before it.
 * The shroud follows the belongings, or it would be moved to the corpse with them. Making the
 * corpse can fail, and the later steps that use it test for null.
 */
#include "server/death.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/SrvParms.h"
#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "net/client.h"
#include "net/drawing.h"
#include "net/itempackets.h"
#include "net/soundpackets.h"
#include "net/statuspackets.h"
#include "net/tradewindows.h"
#include "server/TmpEff.h"
#include "server/mounts.h"
#include "server/notoriety.h"
#include "server/range.h"
#include "server/serverlog.h"
#include "society/guildstones.h"
#include "world/chars.h"
#include "world/itemids.h"
#include "world/items.h"
#include "world/itemstuff.h"
#include "world/npcs.h"
#include "world/pointer.h"
#include "world/worldhooks.h"

namespace {

constexpr uint16_t kCorpseId = 0x2006;
constexpr uint16_t kShroudId = 0x204E;
constexpr uint16_t kTradeBoxId = 0x1E5E;
constexpr uint8_t kLayerHair = 11;
constexpr uint8_t kLayerBeard = 16;
constexpr uint8_t kLayerPack = 21;
constexpr uint8_t kLayerShroud = 22;
constexpr uint8_t kLayerStock = 26;
constexpr uint8_t kLayerBank = 29;
constexpr uint32_t kGuardStandDownMs = 20000;
constexpr int32_t kEscortQuest = 255;


// Bit 0x02 of priv keeps an item out of the corpse: a priv of 3 has it, a priv of 1 does not.
bool Newbie(const cWorldItem* item) { return (item->priv & 0x02) != 0; }

void Tell(const cCharacter* c, const char* text) {
    const int32_t slot = c->GetSocket();
    if (slot >= 0) SysMessage(slot, text);
}

// Everyone who fought the dead character stands down; players outside the
// guards' reach pay or gain for the kill. True when a guard made the kill
// of a monster.
bool SettleFights(cCharacter* dead) {
    bool guardKill = false;
    cAllCharsIterator all;
    for (cCharacter* c = all.GetChar(); c != nullptr; all.Next(), c = all.GetChar()) {
        if (c->GetCombatTarget() != dead) continue;
        if (c->npcAiType == 4) {
            // The deadline lies 20 seconds ahead: at servertime 100000 it is 120000.
            c->lifetime = servertime + kGuardStandDownMs;
            c->wanderMode = 2;
            c->SetSwingTimer(1);
            NpcTalkAllInRange(c, "Thou have suffered thy punishment, scoundrel.", false);
        }
        // The murder test reads who struck first, before the fight is undone.
        const bool aggressor = c->defender != 0;
        c->ClearCombatTarget();
        c->swingTime = 0;
        // The link is cut on both sides. The partner has to be fetched before c's own attacker is
        // cleared below, or it could no longer be found and would go on naming an attacker.
        if (cCharacter* partner = c->GetAttacker()) {
            partner->defender = 0;
            partner->SetAttacker(nullptr);
        }
        c->SetAttacker(nullptr);
        c->defender = 0;
        // Asks for the living body, which works because BecomeGhost has not run yet. A true result
        // makes HandleDeath delete the corpse at the end.
        if ((c->npcAiType == 4 || c->npcAiType == 9) && dead->npc && !IsHumanBody(dead)) guardKill = true;
        if (!c->npc && !c->InGuardedRegion()) {
            // The killer's karma moves against the victim's: a victim at 5000 passes in -5000, one
            // at -3000 passes in 3000. Widening to 64 bits comes before the minus, so even the
            // lowest 32-bit value can be negated without overflow.
            AdjustKarma(c, dead, -static_cast<int64_t>(dead->karma));
            AdjustFame(c, dead->fame);
            if (!dead->npc) {
                const int32_t relation = guildManager != nullptr ? guildManager->GuildRelation(c, dead) : 0;
                // A kill counts as murder when the victim has the innocent bit, no guild relation
                // links the two, and c had its defender field set when the fight ended. The count
                // stops at INT32_MAX instead of overflowing.
                if ((dead->notoriety & kNotoInnocent) != 0 && relation == 0 && aggressor) {
                    dead->murdererSerial = c->serial;
                    if (c->kills < INT32_MAX) ++c->kills;
                    char text[64];
                    snprintf(text, sizeof text, "You have killed %i innocent people.", c->kills);
                    Tell(c, text);
                    // Tested for equality so that the message comes once: with a limit of 5 the
                    // fifth murder brings it and the sixth does not.
                    if (c->kills == srvParms.MAXKILLS) Tell(c, "You are now a murderer!");
                    UpdateNotoriety(c);
                }
                if (srvParms.PVP_LOG) {
                    char line[2 * kCharNameSize + 32];
                    snprintf(line, sizeof line, "%s was killed by %s!\n", dead->name, c->name);
                    LogToFile(line, "PvP.log");
                }
            }
        }
        // The call toggles, so war is tested first; without that a peaceful NPC would be switched
        // into war mode. Players keep the mode they are in.
        if (c->npc && c->war) ToggleWarMode(c);
    }
    return guardKill;
}

void BecomeGhost(cCharacter* c) {
    // Relies on trueBody having been saved already. A player with body 401 ends up as 0x0193 and
    // any other player as 0x0192; an NPC keeps its body1 and changes the low byte alone.
    const uint8_t low = c->trueBody == 401 ? 0x93 : 0x92;
    if (c->npc == 0) c->body1 = 0x01;
    c->body2 = low;
    c->dead = 1;
    c->skin = 0;
    c->hp = 0;
    c->poison = 0;
}

// Compares the whole value, not single bits as SettleFights does: a notoriety with a further bit
// set beside the innocent one gives 0.
uint8_t CorpseStanding(const cCharacter* c) {
    if (c->notoriety == kNotoInnocent) return 1;
    if (c->notoriety == kNotoCriminal) return 2;
    if (c->notoriety == kNotoMurderer) return 3;
    return 0;
}

cWorldItem* MakeCorpse(cCharacter* c, const char* killerName) {
    if (itemManager == nullptr) return nullptr;
    // The item keeps what fits of the name.
    char name[kCharNameSize + 16];
    snprintf(name, sizeof name, "corpse of %s", c->name);
    cWorldItem* corpse = itemManager->SpawnItem(c, 1, name, false, kCorpseId, c->trueSkin, false);
    if (corpse == nullptr) return nullptr;
    snprintf(corpse->name2, sizeof corpse->name2, "%s", c->name);
    corpse->SetId(kCorpseId);
    corpse->SetColor(c->trueSkin);
    // On a corpse the amount carries the body of the dead, not a count: body 401 is stored as
    // amount 401. Code that splits or sums amounts must leave corpses out.
    corpse->amount = c->trueBody;
    corpse->type = 1;
    corpse->corpse = 1;
    corpse->movable = 2;
    corpse->dir = c->dir;
    corpse->more1 = 0;
    if (c->npc == 0) {
        corpse->more2 = CorpseStanding(c);
        corpse->more4 = static_cast<uint8_t>(srvParms.PLAYERCORPSEDECAYMULTIPLIER);
        corpse->SetOwnSerial(c->serial);
    }
    corpse->morey = IsHumanBody(c) ? 1 : 0;
    corpse->carve = c->carve;
    corpse->SetDecayTime();
    snprintf(corpse->killerName, sizeof corpse->killerName, "%s", killerName);
    corpse->timeOfDeath = servertime;
    // MoveTo takes no plane, so the plane is set before the corpse is placed.
    corpse->pos.plane = c->pos.plane;
    corpse->MoveTo(c->pos.x, c->pos.y, c->pos.z);
    return corpse;
}

// A worn item that moved or changed shows at its new place.
void ShowAgain(cWorldItem* item) {
    item->pos.x = static_cast<uint16_t>(RandomInt(20, 70));
    item->pos.y = static_cast<uint16_t>(RandomInt(85, 160));
    item->pos.z = 9;
    // Taken out of view first, so that clients drop the item at its old place before Refresh shows
    // it at the new one.
    RemoveItemFromView(item, true);
    item->Refresh();
}

void EmptyContainer(cCharacter* c, cWorldItem* container, cWorldItem* corpse) {
    for (cWorldItem* inside : ItemsInContainer(container->serial)) {
        // These stay where they are. Only direct contents are visited: a bag inside goes to the
        // corpse as a whole, since the things in it still name the bag as their container.
        if (Newbie(inside) || inside->type == 9) continue;
        if (IsGuildShieldId(inside->GetId())) {
            if (guildManager != nullptr) guildManager->DestroyShield(c, inside);
            continue;
        }
        inside->SetContSerial(corpse->serial);
        inside->layer = 0;
        inside->SetRandPosInCont(corpse);
    }
}

void MoveBelongings(cCharacter* c, cWorldItem* corpse) {
    // Runs before the belongings are listed, so that whatever it adds to c is shared out with the
    // rest.
    if (c->npc && c->account == -1) cCharStuff::AddDeathLoot(c);
    const int32_t slot = c->GetSocket();
    cWorldItem* pack = c->GetBackpack();
    for (cWorldItem* item : ItemsInContainer(c->serial)) {
        if (item->deleted) continue;
        c->RemoveItemStatBonus(item);
        if (item->trigOn == 1 && item->layer >= 1 && item->layer <= 18 && item->layer != 15 &&
            worldHooks.triggerwitem != nullptr)
            worldHooks.triggerwitem(slot, item, 1);
        // Tested a second time because the trigger just called may have deleted the item.
        if (item->deleted) continue;
        // Hair and beard stay on the character; they get a fixed position and skip the move and
        // the redraw.
        if (item->layer == kLayerHair || item->layer == kLayerBeard) {
            snprintf(item->name, sizeof item->name, "Hair/Beard");
            item->pos.x = 0x47;
            item->pos.y = 0x93;
            item->pos.z = 0;
            continue;
        }
        if (IsGuildShieldId(item->GetId())) {
            if (guildManager != nullptr) guildManager->DestroyShield(c, item);
            continue;
        }
        // The container itself stays and its contents go. A backpack on layer 21 is emptied here,
        // while a bank box on layer 29 fails this test and the ones below and is left untouched.
        if (item->type == 1 && (item->layer < 26 || item->layer > 29)) {
            EmptyContainer(c, item, corpse);
        } else if (item->layer == kLayerStock) {
            cAllClients all;
            for (cCharacter* viewer = all.First(); viewer != nullptr; viewer = all.Next())
                if (CharsInVisualRange(viewer, c)) CloseBuyWindow(all.GetSlot(), c->serial);
        } else if (!Newbie(item) && item->layer != kLayerBank && item != pack) {
            // The layer is kept, unlike that of things taken out of a container, which is set to
            // 0.
            item->SetContSerial(corpse->serial);
        } else if (Newbie(item) && item != pack && item->layer != kLayerBank && pack != nullptr) {
            // A newbie item that was worn goes into the pack. EmptyContainer passes over newbie
            // items, so it stays there whichever of the two the loop reaches first.
            item->SetContSerial(pack->serial);
            item->layer = 0;
        } else {
            continue;
        }
        ShowAgain(item);
        if (item == pack && !c->shop) item->layer = kLayerStock;
    }
}

bool GiveShroud(cCharacter* c) {
    if (itemManager == nullptr) return false;
    cWorldItem* shroud = itemManager->SpawnItem(c, 1, "a Death Shroud", false, kShroudId, 0, false);
    if (shroud == nullptr) return false;
    shroud->SetContSerial(c->serial);
    shroud->layer = kLayerShroud;
    shroud->def = 1;
    // Set only once the shroud exists, so a failed spawn leaves the old value in place.
    c->robeSerial = shroud->serial;
    return true;
}

}  // namespace

void HandleDeath(cCharacter* c) {
    // The dead test keeps a repeated call from making a second corpse; BecomeGhost sets the flag
    // for players and NPCs alike.
    if (c == nullptr || c->dead || c->IsPlayerVendor() || (c->priv & 0x04) != 0) return;
    // Effects end before skin and body are saved below, so whatever appearance they give back is
    // the one the corpse gets.
    tmpEffects.ExpireForChar(c);
    c->poisoned = 0;
    const cRegion& where = region[FindRegion(c->pos.x, c->pos.y)];
    // Leaves before anything is saved, settled or dropped, though effects and poison are already
    // gone. A character with a lifetime set dies in an arena as anywhere else.
    if (where.arena && c->lifetime == 0) {
        where.ArenaExit(c);
        return;
    }

    c->trueSkin = c->skin;
    c->trueBody = c->GetBody();
    c->murdererSerial = 0;
    PlayDeathSound(c);
    const bool guarded = c->InGuardedRegion();
    // The name is copied now because SettleFights clears attacker links, and the corpse is made
    // after it. Without an attacker the name stays empty.
    const cCharacter* partner = c->GetAttacker();
    char killerName[kCharNameSize] = "";
    if (partner != nullptr) snprintf(killerName, sizeof killerName, "%s", partner->name);

    const bool guardKill = SettleFights(c);
    // A rider falls off whether or not a connection plays it.
    if (c->onHorse) UnmountHorse(c);
    // An open trade box is a type 1 item, which MoveBelongings would empty into the corpse like a
    // bag, so trades are cancelled first.
    for (cWorldItem* worn : ItemsInContainer(c->serial))
        if (worn->type == 1 && worn->pos.x == 26 && worn->pos.y == 0 && worn->pos.z == 0 &&
            worn->GetId() == kTradeBoxId)
            CancelTrade(worn->serial);
    BecomeGhost(c);

    // Without a corpse the belongings stay worn; the ghost is still made,
    // told and redrawn, and a dead NPC still goes.
    cWorldItem* corpse = MakeCorpse(c, killerName);
    // A player's things move wherever he dies. An NPC's move only if it dies outside a guarded
    // region and has account -1; otherwise its corpse stays empty.
    if (corpse != nullptr && !(c->npc && (guarded || c->account != -1))) MoveBelongings(c, corpse);
    if (c->npc == 0) GiveShroud(c);
    if (corpse != nullptr && srvParms.SHOWDEATHANIM) SendDeathAnimation(c, corpse);
    if (c->account != -1) {
        TeleportRedraw(c, c->pos, false);
        const int32_t slot = c->GetSocket();
        if (slot >= 0) SendResurrectMenu(slot);
    }
    if (corpse != nullptr) {
        corpse->Refresh();
        // A creature that lives on borrowed time leaves none; an escort's
        // deadline is only how long he waits or travels, he leaves his.
        const bool borrowed = c->lifetime != 0 && c->questType != kEscortQuest;
        if (borrowed || guardKill) itemManager->DeleteItem(corpse);
    }
    // What it still wears (the emptied pack, hair, all of it in a guarded
    // region) goes with it.
    if (c->npc && charManager != nullptr) charManager->DeleteChar(c);
}

void InstallDeathHooks() { worldHooks.handleDeath = HandleDeath; }
