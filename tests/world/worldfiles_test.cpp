// World files: what a save writes, what a load makes of it, the save timer
// and the backups.
#include <sys/stat.h>

#include <functional>

#include "support/riders.h"
#include "core/version.h"
#include "skills/skills.h"
#include "world/archive.h"
#include "world/charkeys.h"
#include "world/worldfiles_fixture.h"

namespace {

cCharacter* NewCharAt(int x, int y) {
    cCharacter* ch = charManager->NewChar(true);
    ch->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 0);
    mapRegions->AddChar(ch);
    return ch;
}

cWorldItem* NewGroundItem(int x, int y, int8_t z = 0) {
    cWorldItem* item = itemManager->NewItem(true);
    item->pos = cCoord(static_cast<uint16_t>(x), static_cast<uint16_t>(y), z, 0);
    mapRegions->AddItem(item);
    return item;
}

// ---- a world with every kind of object -------------------------------------

struct FixtureWorld {
    int32_t player, npc, pet, spawned;      // character serials
    int32_t pack, bag, gem, held, decaying;  // item serials
};

FixtureWorld BuildFixtureWorld() {
    FixtureWorld w{};
    cCharacter* p = NewCharAt(120, 130);
    strcpy(p->name, "Aldous");
    strcpy(p->title, "the Keeper");
    p->account = 3;
    p->creationDay = GetDayNumber() - 10;
    p->priv = 0x01;
    p->gmRegion = 4;
    for (int i = 0; i < 7; ++i) p->priv3[i] = 0x100 + i;
    p->baseSkill[5] = 512;
    p->skill[5] = 512;
    p->baseSkill[51] = 1000;
    p->skill[51] = 1000;
    p->skillLock[7] = 2;
    p->jailCell = 2;
    jails[2].formerPosition = cCoord(1000, 1001, 5, 0);
    jails[2].occupied = 1;
    p->jailTimer.SetSeconds(600);
    p->guildNumber = 1;
    strcpy(p->guildTitle, "Warden");
    p->karma = -40;
    p->fame = 700;
    p->SetBaseStrength(90);
    p->SetHp(88);
    p->pos.z = -5;
    p->dispZ = -5;
    p->dir = 3;
    p->guildType = 1;
    p->guildTraitor = 1;
    p->canTrain = 0;
    p->dead = 1;
    p->cloned = 1;
    strcpy(p->trigWord, "open sesame");
    strcpy(p->disableMsg, "not now");
    p->emoteColor = 0xFFF0;
    p->lifetime = servertime + 120000;
    p->food = 0x05;
    w.player = p->serial;

    cCharacter* n = NewCharAt(140, 150);
    strcpy(n->name, "a guard");
    n->npc = 1;
    n->npcAiType = 4;
    n->SetBody(0x03E2);
    n->trueBody = 0x03E2;
    n->skin = 0x83EA;
    n->trueSkin = 0x83EA;
    n->wanderMode = 2;
    n->fx1 = 130;
    n->fy1 = 140;
    n->fz1 = -3;
    n->followTarget = p->serial;
    n->SetOwnSerial(p->serial);
    n->fleeAt = 20;
    n->guildNumber = 1;
    w.npc = n->serial;

    cCharacter* pet = NewCharAt(100, 100);
    mapRegions->RemoveChar(pet);  // stabled animals stay out of the grid
    strcpy(pet->name, "a horse");
    pet->npc = 1;
    pet->stableMaster = n->serial;
    pet->stablingTime = 77;
    stabledpets.Add(n->serial, pet->serial);
    w.pet = pet->serial;

    // Every other key of the character file away from its default.
    cCharacter* e = NewCharAt(10, 20);
    strcpy(e->name, "Every");
    e->account = 9;
    e->gmMoveEffect = 3; e->qsfId = 12; e->race = 2; e->priv4 = 4; e->npcType = 1; e->priv2 = 2; e->font = 1;
    e->sayColor = 0x0035; e->strengthGain = 5; e->dexterity = 33; e->dexterityGain = 6; e->intelligence = 44;
    e->intelligenceGain = 7; e->stamina = 31; e->mana = 32; e->holdGold = 1000; e->scriptNumber = 77;
    e->shop = 1; e->robeSerial = 0x40000300; e->kills = 4; e->deaths = 2; e->fixedLight = 10; e->speech = 5;
    e->trigger = 300; e->timesTamed = 2; e->att = 15; e->def = 16; e->loDamage = 3; e->hiDamage = 9;
    e->prevWanderMode = 1; e->carve = 8; e->fx2 = 7; e->fy2 = 8; e->hunger = 3; e->spAttack = 2; e->spaDelay = 4;
    e->toTame = 500; e->advObj = 6; e->poison = 2; e->poisoned = 1; e->reattackAt = 30; e->split = 2;
    e->splitChance = 10; e->guildToggle = 1; e->guildFealty = 0x12; e->questType = 255; e->questDestRegion = 3;
    e->questOrigRegion = 4; e->questBountyPostSerial = 0x40000400; e->questBountyReward = 800; e->doppelganger = 5;
    e->incognito = 1;
    strcpy(e->trueName, "Every True");
    e->trueSkin = 0x0455;
    e->skin = 0x0456;
    e->trueBody = 0x0191;
    e->priv = 0x80;
    for (int i = 0; i < 7; ++i) e->priv3[i] = 0x30 + i;

    cCharacter* s = NewCharAt(60, 70);
    strcpy(s->name, "a rat");
    s->npc = 1;
    s->spawnRegion = 2;
    w.spawned = s->serial;

    cWorldItem* pack = itemManager->NewItem(true);
    strcpy(pack->name, "backpack");
    pack->SetId(0x0E75);
    pack->type = 1;
    pack->layer = 21;
    pack->weight = 300;
    pack->SetContSerial(p->serial);
    w.pack = pack->serial;

    cWorldItem* bag = itemManager->NewItem(true);
    strcpy(bag->name, "bag");
    bag->SetId(0x0E76);
    bag->type = 1;
    bag->pos = cCoord(60, 70, 0, 0);
    bag->weight = 100;
    bag->SetContSerial(pack->serial);
    w.bag = bag->serial;

    cWorldItem* gem = itemManager->NewItem(true);
    strcpy(gem->name, "ruby");
    strcpy(gem->name2, "#ruby");
    strcpy(gem->desc, "a deep red stone");
    strcpy(gem->creator, "Aldous");
    gem->SetId(0x0F13);
    gem->SetColor(0x0021);
    gem->amount = 12;
    gem->pileable = 1;
    gem->SetMore(0x01020304);
    gem->SetMoreB(0xF0000001);
    gem->morex = -7;
    gem->value = 150;
    gem->rank = 5;
    gem->poisoned = 2;
    gem->movable = 1;
    gem->weight = 10;
    gem->madeWithSkill = 730;
    gem->pos = cCoord(70, 80, 2, 0);
    gem->disabledUntil = servertime + 30000;
    gem->SetContSerial(bag->serial);
    gem->SetOwnSerial(p->serial);
    w.gem = gem->serial;

    cWorldItem* held = itemManager->NewItem(true);
    strcpy(held->name, "dagger");
    held->SetId(0x0F51);
    held->weight = 100;
    held->state |= 1;
    held->prevContSerial = pack->serial;
    held->prevPos = cCoord(90, 91, 0, 0);
    held->prevLayer = 0;
    held->pos = cCoord(125, 135, 0, 0);  // where the cursor is
    mapRegions->AddItem(held);
    w.held = held->serial;

    cWorldItem* decaying = NewGroundItem(200, 210, 7);
    strcpy(decaying->name, "apple");
    decaying->SetId(0x09D0);
    decaying->priv = 1;
    decaying->weight = 10;
    decaying->decayTime = servertime + 90000;
    w.decaying = decaying->serial;

    cWorldItem* spawnedItem = NewGroundItem(30, 40);
    strcpy(spawnedItem->name, "mushroom");
    spawnedItem->spawnRegion = 3;
    spawnedItem->weight = 5;

    cWorldItem* worn = itemManager->NewItem(true);
    strcpy(worn->name, "helm");
    worn->SetId(0x1412);
    worn->layer = 6;
    worn->weight = 500;
    worn->hp = 30;
    worn->maxHp = 40;
    worn->SetContSerial(n->serial);
    worn->SetSpawnSerial(gem->serial);

    cGuild& g = guildManager->guilds[1];
    g.free = 0;
    strcpy(g.name, "Wardens");
    strcpy(g.abbreviation, "WAR");
    g.type = 1;
    strcpy(g.charter, "Keep watch");
    g.stone = 0x40000100;
    g.master = p->serial;
    g.memberCount = 2;
    g.members[1] = p->serial;
    g.members[2] = n->serial;
    g.warCount = 1;
    g.wars[1] = 4;
    cGuild& g4 = guildManager->guilds[4];
    g4.free = 0;
    strcpy(g4.name, "Reavers");
    g4.type = 2;
    g4.warCount = 1;
    g4.wars[1] = 1;
    return w;
}

#define SAME(field) EXPECT_EQ(a.field, b.field) << #field << " of serial " << a.serial
#define SAME_TEXT(field) EXPECT_STREQ(a.field, b.field) << #field << " of serial " << a.serial

// Fields the character file carries; times as what is left of them.
void ExpectSameChar(const cCharacter& a, uint32_t ta, const cCharacter& b, uint32_t tb) {
    SAME(serial); SAME_TEXT(name); SAME_TEXT(title); SAME(account); SAME(creationDay); SAME(gmMoveEffect);
    SAME(guildType); SAME(guildTraitor); SAME(qsfId); SAME(pos); SAME(dispZ); SAME(jailCell); SAME(dir);
    SAME(race); SAME(GetBody()); SAME(trueBody); SAME(skin); SAME(trueSkin); SAME(priv); SAME(priv4);
    for (int i = 0; i < 7; ++i) SAME(priv3[i]);
    SAME(stableMaster); SAME(npcType); SAME(stablingTime); SAME(priv2); SAME(font); SAME(sayColor);
    SAME(emoteColor); SAME(strength); SAME(strengthGain); SAME(dexterity); SAME(dexterityGain);
    SAME(intelligence); SAME(intelligenceGain); SAME(hp); SAME(spawnRegion); SAME(stamina); SAME(mana);
    SAME(npc); SAME(holdGold); SAME(scriptNumber); SAME(shop); SAME(ownSerial); SAME(robeSerial); SAME(karma);
    SAME(fame); SAME(kills); SAME(deaths); SAME(dead); SAME(fixedLight); SAME(speech); SAME(trigger);
    SAME_TEXT(trigWord); SAME_TEXT(disableMsg); SAME(cloned);
    for (int s = 0; s < 52; ++s) {
        SAME(baseSkill[s]);
        SAME(skillLock[s]);
    }
    SAME(canTrain); SAME(timesTamed); SAME(att); SAME(def); SAME(loDamage); SAME(hiDamage); SAME(war);
    SAME(wanderMode); SAME(prevWanderMode); SAME(carve); SAME(fx1); SAME(fy1); SAME(fz1); SAME(fx2);
    SAME(fy2); SAME(spawnSerial); SAME(hidden); SAME(hunger); SAME(npcAiType); SAME(spAttack); SAME(spaDelay);
    SAME(toTame); SAME(advObj); SAME(poison); SAME(poisoned); SAME(fleeAt); SAME(reattackAt); SAME(split);
    SAME(splitChance); SAME(guildToggle); SAME(guildNumber); SAME_TEXT(guildTitle); SAME(guildFealty);
    SAME(questType); SAME(questDestRegion); SAME(questOrigRegion); SAME(questBountyPostSerial);
    SAME(questBountyReward); SAME(gmRegion); SAME(doppelganger); SAME(food); SAME(followTarget);
    if (a.lifetime != 0) {
        EXPECT_EQ(a.lifetime - ta, b.lifetime - tb) << "lifetime";
    }
    if (a.jailTimer.deadline != 0) {
        EXPECT_EQ(a.jailTimer.deadline - ta, b.jailTimer.deadline - tb) << "jail timer";
    }
}

void ExpectSameItem(const cWorldItem& a, uint32_t ta, const cWorldItem& b, uint32_t tb) {
    SAME(serial); SAME_TEXT(name); SAME(GetId()); SAME_TEXT(name2); SAME(pos.x); SAME(pos.y); SAME(pos.z);
    SAME(GetColor()); SAME(layer); SAME(hand); SAME(type); SAME(type2); SAME(offSpell); SAME(GetMore());
    SAME(GetMoreB()); SAME(morex); SAME(morey); SAME(morez); SAME(amount); SAME(pileable); SAME(doorFlag);
    SAME(dyeable); SAME(corpse); SAME(att); SAME(def); SAME(hiDamage); SAME(loDamage); SAME(raceHate); SAME(st);
    SAME(timeUnused); SAME(weight); SAME(hp); SAME(maxHp); SAME(rank); SAME(st2); SAME(dx); SAME(dx2); SAME(in);
    SAME(in2); SAME(trigOn); SAME(spd); SAME(poisoned); SAME(wipe); SAME(movable); SAME(visible); SAME(dir);
    SAME(priv); SAME(value); SAME(restock); SAME(trigger); SAME(trigType); SAME(uses); SAME(good);
    SAME(secureIt); SAME(glow); SAME(glowColor); SAME(glowType); SAME_TEXT(desc); SAME(lockDownMax);
    SAME(secureMax); SAME_TEXT(creator); SAME(madeWithSkill); SAME(qsfId); SAME(ownSerial); SAME(spawnSerial);
    SAME(spawnRegion);
    if (a.decayTime != 0) {
        EXPECT_EQ(a.decayTime - ta, b.decayTime - tb) << "decay deadline";
    }
    if (a.disabledUntil != 0) {
        EXPECT_EQ(a.disabledUntil - ta, b.disabledUntil - tb) << "disable deadline";
    }
}

#undef SAME
#undef SAME_TEXT

TEST_F(WorldFilesTest, SavedWorldLoadsBackFieldForFieldAndSavesByteIdentical) {
    const FixtureWorld w = BuildFixtureWorld();
    ASSERT_TRUE(Save());
    const std::string chars = Chars();
    const std::string items = Items();
    std::vector<cCharacter> oldChars;
    std::vector<cWorldItem> oldItems;
    for (cAllCharsIterator it; cCharacter* c = it.GetChar(); it.Next()) oldChars.push_back(*c);
    for (cAllItemsIterator it; cWorldItem* i = it.Current(); it.Next()) oldItems.push_back(*i);
    const cWorldItem heldBefore = *FindItemBySerial(w.held);
    EXPECT_EQ(heldBefore.contSerial, -1) << "the held item stays on the cursor";
    EXPECT_EQ(heldBefore.pos, cCoord(125, 135, 0, 0));

    Restart();
    SetTime(0);  // the clock as at start-up
    Load();
    ASSERT_TRUE(Save());
    EXPECT_EQ(Chars(), chars);
    EXPECT_EQ(Items(), items);

    for (cCharacter a : oldChars) {
        const cCharacter* b = FindCharBySerial(a.serial);
        ASSERT_NE(b, nullptr) << a.serial;
        if (a.incognito) {
            // Written as who the character really is.
            strcpy(a.name, a.trueName);
            a.skin = a.trueSkin;
            a.SetBody(a.trueBody);
            a.incognito = 0;
        }
        ExpectSameChar(a, 5000, *b, 0);
    }
    for (cWorldItem a : oldItems) {
        if (a.serial == w.held) {
            // Written where it was picked up from.
            a.contSerial = a.prevContSerial;
            a.pos = a.prevPos;
            a.layer = a.prevLayer;
        }
        const cWorldItem* b = FindItemBySerial(a.serial);
        ASSERT_NE(b, nullptr) << a.serial;
        ExpectSameItem(a, 5000, *b, 0);
        EXPECT_EQ(b->contSerial, a.contSerial) << a.serial;
    }
    // The read-side effects.
    EXPECT_EQ(jails[2].occupied, 1);
    EXPECT_EQ(jails[2].formerPosition, cCoord(1000, 1001, 5, 0));
    EXPECT_TRUE(stabledpets.Find(w.npc, w.pet));
    EXPECT_EQ(worldFileLog.spawnAdds[2], 1);
    EXPECT_EQ(worldFileLog.spawnAdds[3], 1);
    EXPECT_EQ(charManager->PeekNextSerial(), w.spawned + 1);
    EXPECT_GT(itemManager->PeekNextSerial(), w.decaying);
    int32_t cursor = 0;
    EXPECT_EQ(NextItemInContainer(w.bag, cursor)->serial, w.gem) << "containment through the container table";
    // The grid holds what stands on the ground, not the stabled animal.
    auto inCell = [](const cCharacter* c) {
        const int32_t cell = cMapRegions::GetCell(c->pos.x, c->pos.y);
        for (int32_t at = mapRegions->NextCharSlot(cell, -1); at >= 0; at = mapRegions->NextCharSlot(cell, at))
            if (mapRegions->GetCharEntry(cell, at) == c->index + kGridCharOffset) return true;
        return false;
    };
    EXPECT_TRUE(inCell(FindCharBySerial(w.player)));
    EXPECT_FALSE(inCell(FindCharBySerial(w.pet)));
    EXPECT_EQ(guildManager->guilds[1].members[1], w.player);
    EXPECT_EQ(guildManager->GuildRelation(FindCharBySerial(w.player), FindCharBySerial(w.npc)), 1);
}

TEST_F(WorldFilesTest, UntouchedCharacterAndItemWriteOnlyTheirIdentity) {
    cCharacter* npc = charManager->NewChar(true);
    cCharacter* player = charManager->NewChar(true);
    player->account = 7;
    player->creationDay = 9100;
    cWorldItem* item = itemManager->NewItem(true);
    (void)npc;
    (void)item;
    ASSERT_TRUE(Save());
    const std::string header =
        "// Orvalde World Script (WSC)[TEXT]\n// Generated by " + serverVersion.buildKind + " Version " +
        serverVersion.versionText + "\n";
    EXPECT_EQ(Chars(), header +
                           "// This file replaces the function of the *.ZEX files in pre-0.50 versions[TEXT]\n"
                           "// Orvalde CHARACTERS.\nINITMEM 2 //Do NOT edit this line!\n\n\n"
                           "SECTION CHARACTER 0\n{\nSERIAL 1\nNAME Mr. noname\nTITLE \nGUILDTYPE -1\n"
                           "GUILDTRAITOR NO\nXBODY 400\nCANTRAIN\n}\n\n"
                           "SECTION CHARACTER 1\n{\nSERIAL 2\nNAME Mr. noname\nTITLE \nACCOUNT 7\n"
                           "CREATIONDAY 9100\nGUILDTYPE -1\nGUILDTRAITOR NO\nXBODY 400\nCANTRAIN\n}\n\n"
                           "\nEOF\n\n");
    EXPECT_EQ(Items(), header +
                           "// This file replaces the function of the *.ZEX files in pre-0.27 versions[TEXT]\n"
                           "// Orvalde items and Guild information.\nINITMEM 1 //Do NOT edit this line!\n\n\n"
                           "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nNAME #\nID 1\n}\n\nEOF\n\n");
}

TEST_F(WorldFilesTest, ControlCharactersInTextsAreWrittenAsBlanks) {
    cCharacter* c = charManager->NewChar(true);
    strcpy(c->name, "Bob\nPRIV 255");
    strcpy(c->guildTitle, "x\r\nSHOP 1");
    cWorldItem* i = NewGroundItem(10, 10);
    strcpy(i->name, "box\nTYPE 9");
    i->weight = 1;
    guildManager->guilds[2].free = 0;
    strcpy(guildManager->guilds[2].name, "G\nMASTER 99");
    ASSERT_TRUE(Save());
    EXPECT_NE(Chars().find("NAME Bob PRIV 255\n"), std::string::npos);
    EXPECT_NE(Chars().find("GUILDTITLE x  SHOP 1\n"), std::string::npos);
    EXPECT_NE(Items().find("NAME box TYPE 9\n"), std::string::npos);
    EXPECT_NE(Items().find("NAME G MASTER 99\n"), std::string::npos);
    Restart();
    Load();
    const cCharacter* back = FindCharBySerial(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->priv, 0) << "no forged key line";
    EXPECT_EQ(back->shop, 0);
    EXPECT_EQ(FindItemBySerial(kFirstItemSerial)->type, 0);
    EXPECT_EQ(guildManager->guilds[2].master, 0);
}

// ---- reading ------------------------------------------------------------------

struct CharCase {
    const char* name;
    std::string blocks;
    std::function<void(const std::string& console, const LogCapture& log)> check;
};

TEST_F(WorldFilesTest, CharacterBlocksReadAsTheirKeysSay) {
    const std::string today = std::to_string(GetDayNumber());
    const std::string tomorrow = std::to_string(GetDayNumber() + 1);
    const CharCase cases[] = {
        {"a key joined by =", "SECTION CHARACTER 0\n{\nSERIAL 5\nKARMA=-25\nFAME=7\n}\n",
         [](const std::string&, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5)->karma, -25);
             EXPECT_EQ(FindCharBySerial(5)->fame, 7);
         }},
        {"creation day 3000 is a day number", "SECTION CHARACTER 0\n{\nSERIAL 5\nACCOUNT 1\nCREATIONDAY 3000\nCARVE 4\n}\n",
         [](const std::string& console, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5)->creationDay, 3000);
             EXPECT_EQ(console.find("Converted old"), std::string::npos);
         }},
        {"creation day after today is an old form",
         "SECTION CHARACTER 0\n{\nSERIAL 5\nNAME Ann\nACCOUNT 1\nCREATIONDAY " + tomorrow + "\nCARVE 4\n}\n",
         [today](const std::string& console, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5)->creationDay, std::stoi(today));
             EXPECT_NE(console.find("Ann: Converted old (invalid) CREATEDAY value to new one (today)\n"),
                       std::string::npos);
             EXPECT_EQ(FindCharBySerial(5)->carve, 4) << "the next line is still read";
         }},
        {"guild type out of range", "SECTION CHARACTER 0\n{\nSERIAL 5\nGUILDTYPE 7\n}\n",
         [](const std::string&, const LogCapture&) { EXPECT_EQ(FindCharBySerial(5)->guildType, -1); }},
        {"skills, an unknown skill number and a bad lock",
         "SECTION CHARACTER 0\n{\nSERIAL 5\nSKILL5 5\nSKILL60 9\nSKL3 7\nSKL4 2\n}\n",
         [](const std::string&, const LogCapture&) {
             const cCharacter* c = FindCharBySerial(5);
             EXPECT_EQ(c->baseSkill[5], 5);
             EXPECT_EQ(c->skill[5], 5);
             EXPECT_EQ(c->baseSkill[52], 0);
             EXPECT_EQ(c->skillLock[3], 0);
             EXPECT_EQ(c->skillLock[4], 2);
         }},
        {"body 994 is good", "SECTION CHARACTER 0\n{\nSERIAL 5\nBODY 994\nNPC 1\n}\n",
         [](const std::string&, const LogCapture&) { EXPECT_EQ(FindCharBySerial(5)->GetBody(), 994); }},
        {"body 2000 with an account", "SECTION CHARACTER 0\n{\nSERIAL 5\nNAME Bo\nACCOUNT 2\nBODY 2000\n}\n",
         [](const std::string& console, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5)->GetBody(), 400);
             EXPECT_NE(console.find("player: Bo with bugged body-value detected, restored to male shape\n"),
                       std::string::npos);
         }},
        {"body 2000 without an account", "SECTION CHARACTER 0\n{\nSERIAL 5\nNPC 1\nX 40\nY 40\nBODY 2000\n}\n",
         [](const std::string&, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5), nullptr);
             const int32_t cell = cMapRegions::GetCell(40, 40);
             EXPECT_EQ(mapRegions->NextCharSlot(cell, -1), -1) << "never in the grid";
         }},
        {"a player beyond map 0", "SECTION CHARACTER 0\n{\nSERIAL 5\nACCOUNT 2\nX 7000\nY 10\n}\n",
         [](const std::string&, const LogCapture& log) {
             EXPECT_EQ(FindCharBySerial(5)->pos, cCoord(900, 300, 30, 0));
             EXPECT_TRUE(log.Contains('E', "INVALID COORDS2 !!!! maxX:256 maxY:256 x:7000 y:10"));
         }},
        {"an NPC beyond map 0", "SECTION CHARACTER 0\n{\nSERIAL 5\nNPC 1\nX 7000\n}\n",
         [](const std::string&, const LogCapture& log) {
             EXPECT_EQ(FindCharBySerial(5), nullptr);
             EXPECT_TRUE(log.Contains('E', "INVALID COORDS !!!! maxX:256 maxY:256 x:7000 y:100"));
         }},
        {"a block without its brace takes the next block's keys",
         "SECTION CHARACTER 0\n{\nSERIAL 5\nNAME First\nSECTION CHARACTER 1\n{\nSERIAL 6\nKILLS 3\n}\n",
         [](const std::string&, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5), nullptr);
             ASSERT_NE(FindCharBySerial(6), nullptr);
             EXPECT_STREQ(FindCharBySerial(6)->name, "First");
             EXPECT_EQ(FindCharBySerial(6)->kills, 3);
             EXPECT_EQ(charManager->GetCharCount(), 1);
         }},
        {"a serial from the items' range", "SECTION CHARACTER 0\n{\nSERIAL 1073741830\n}\n",
         [](const std::string&, const LogCapture& log) {
             EXPECT_TRUE(log.Contains('E', "outside the characters' range"));
             EXPECT_EQ(charManager->PeekNextSerial(), 1) << "the counter stays in range";
             EXPECT_EQ(FindCharBySerial(1073741830), nullptr);
         }},
        {"a serial given twice", "SECTION CHARACTER 0\n{\nSERIAL 5\nNAME A\n}\nSECTION CHARACTER 1\n{\nSERIAL 5\nNAME B\n}\n",
         [](const std::string&, const LogCapture& log) {
             EXPECT_TRUE(log.Contains('E', "character serial 5 is taken"));
             EXPECT_STREQ(FindCharBySerial(5)->name, "A");
         }},
        {"repairs: war, privileges, hidden, clearances",
         "SECTION CHARACTER 0\n{\nSERIAL 5\nNPC 1\nWAR 1\nHIDDEN 1\nPRIV4 3\nPRIV2 65\n}\n"
         "SECTION CHARACTER 1\n{\nSERIAL 6\nACCOUNT 0\nPRIV3b 5\n}\n"
         "SECTION CHARACTER 2\n{\nSERIAL 7\nACCOUNT 4\nPRIV 1\n}\n"
         "SECTION CHARACTER 3\n{\nSERIAL 8\nACCOUNT 4\nPRIV 128\n}\n",
         [](const std::string&, const LogCapture&) {
             const cCharacter* n = FindCharBySerial(5);
             EXPECT_EQ(n->war, 0);
             EXPECT_EQ(n->hidden, 0);
             EXPECT_EQ(n->priv4, 2);
             EXPECT_EQ(n->priv2, 1);
             EXPECT_EQ(n->priv3[0], 0) << "NPCs get no clearances";
             EXPECT_EQ(FindCharBySerial(6)->priv3[0], -1);
             EXPECT_EQ(FindCharBySerial(6)->priv3[1], 5) << "a set word is kept";
             EXPECT_EQ(FindCharBySerial(7)->priv3[2], 0x1002) << "a GM not restricted: template 0";
             EXPECT_EQ(FindCharBySerial(8)->priv3[2], 0x2002) << "a counselor: template 1";
         }},
        {"spawn regions that exist and that do not",
         "SECTION CHARACTER 0\n{\nSERIAL 5\nSPAWNREGION 4\n}\nSECTION CHARACTER 1\n{\nSERIAL 6\nSPAWNREGION 9\n}\n",
         [](const std::string&, const LogCapture&) {
             EXPECT_EQ(FindCharBySerial(5)->spawnRegion, 4);
             EXPECT_EQ(FindCharBySerial(6)->spawnRegion, 0);
             EXPECT_EQ(worldFileLog.spawnAdds[4], 1);
         }},
        {"clamps and timers", "SECTION CHARACTER 0\n{\nSERIAL 5\nHUNGER 40\nJAILTIMER 10\nDISABLED 3\nZ -9\n}\n",
         [](const std::string&, const LogCapture&) {
             const cCharacter* c = FindCharBySerial(5);
             EXPECT_EQ(c->hunger, 6);
             EXPECT_EQ(c->jailTimer.deadline, 5000u + 10000u);
             EXPECT_EQ(c->disabledUntil, 5000u + 3000u);
             EXPECT_EQ(c->pos.z, -9);
             EXPECT_EQ(c->dispZ, -9);
             EXPECT_EQ(c->hungerTime, 5000u + static_cast<uint32_t>(srvParms.HUNGERRATE) * 500u);
         }},
    };
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t w = 0; w < 7; ++w) metagm[r][w] = static_cast<int32_t>(0x1000 * (r + 1) + w);
    for (const CharCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        WriteWorld(c.blocks, "");
        LogCapture log;
        const std::string console = Load();
        c.check(console, log);
    }
}

TEST_F(WorldFilesTest, ALoadedPoisonTicksAndEndsWithinThePoisonTimer) {
    // The poison's deadlines are not saved; the level is.
    srvParms.POISONTIMER = 180;
    std::string blocks;
    for (int level = 0; level <= 4; ++level)
        blocks += "SECTION CHARACTER 0\n{\nSERIAL " + std::to_string(10 + level) + "\nPOISONED " +
                  std::to_string(level) + "\n}\n";
    WriteWorld(blocks, "");
    Restart();
    SetTime(0x90000000u);  // well into the uptime
    Load();
    const cCharacter* clean = FindCharBySerial(10);
    ASSERT_NE(clean, nullptr);
    EXPECT_FALSE(clean->poisonTickTime.IsSet());
    EXPECT_FALSE(clean->poisonEndTime.IsSet());
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        const cCharacter* c = FindCharBySerial(10 + level);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->poisoned, level);
        EXPECT_EQ(c->poisonTickTime.deadline, servertime + static_cast<uint32_t>(40 / level) * 1000u);
        EXPECT_EQ(c->poisonEndTime.deadline, servertime + 180000u);
    }
    Advance(180000);
    for (int level = 1; level <= 4; ++level) EXPECT_TRUE(FindCharBySerial(10 + level)->poisonEndTime.Expired());
}

TEST_F(WorldFilesTest, ItemBlocksReadWithTheirRepairs) {
    struct Case {
        const char* name;
        std::string blocks;
        std::function<void(const LogCapture&)> check;
    } cases[] = {
        {"weight 0 is computed", "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nWEIGHT 0\nX 5\nY 5\n}\n",
         [](const LogCapture&) { EXPECT_EQ(FindItemBySerial(kFirstItemSerial)->weight, 2); }},
        {"decay and disable deadlines", "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nDECAYTIME 90000\nDISABLED 4\n}\n"
         "SECTION WORLDITEM 1\n{\nSERIAL 1073741825\nDECAYTIME -20\n}\n",
         [](const LogCapture&) {
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial)->decayTime, 90000u) << "counted from start-up";
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial)->disabledUntil, 5000u + 4000u);
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial + 1)->decayTime, 1u) << "overdue: due at once";
         }},
        {"on the ground beyond map 0", "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nX 9000\n}\n",
         [](const LogCapture& log) {
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial), nullptr);
             EXPECT_TRUE(log.Contains('E', "INVALID COORDS3 !!!! maxX:256 maxY:256 x:9000 y:100"));
         }},
        {"a serial from the characters' range", "SECTION WORLDITEM 0\n{\nSERIAL 5\n}\n",
         [](const LogCapture& log) {
             EXPECT_TRUE(log.Contains('E', "item serial 5 is outside the items' range"));
             EXPECT_EQ(itemManager->PeekNextSerial(), kFirstItemSerial);
             EXPECT_EQ(FindCharBySerial(5), nullptr);
         }},
        {"a serial given twice",
         "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nNAME one\n}\nSECTION WORLDITEM 1\n{\nSERIAL 1073741824\nNAME two\n}\n",
         [](const LogCapture& log) {
             EXPECT_TRUE(log.Contains('E', "item serial 1073741824 is taken"));
             EXPECT_STREQ(FindItemBySerial(kFirstItemSerial)->name, "one");
         }},
        {"a two-item cycle",
         "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nX 10\nY 11\nCONT 1073741825\n}\n"
         "SECTION WORLDITEM 1\n{\nSERIAL 1073741825\nX 12\nY 13\nCONT 1073741824\n}\n",
         [](const LogCapture& log) {
             const cWorldItem* a = FindItemBySerial(kFirstItemSerial);
             const cWorldItem* b = FindItemBySerial(kFirstItemSerial + 1);
             EXPECT_EQ(a->contSerial, kFirstItemSerial + 1);
             EXPECT_EQ(b->contSerial, -1) << "the item closing the cycle is on the ground";
             EXPECT_EQ(b->pos, cCoord(12, 13, 0, 0));
             EXPECT_TRUE(log.Contains('W', "closed a container cycle"));
             const int32_t cell = cMapRegions::GetCell(12, 13);
             EXPECT_EQ(mapRegions->GetItemEntry(cell, mapRegions->NextItemSlot(cell, -1)),
                       static_cast<int32_t>(b->index));
         }},
        {"an item inside itself, its container read first or last",
         "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nCONT 1073741824\nX 10\nY 11\n}\n"
         "SECTION WORLDITEM 1\n{\nCONT 1073741825\nSERIAL 1073741825\nX 12\nY 13\n}\n"
         "SECTION WORLDITEM 2\n{\nSERIAL 1073741826\nCONT 1073741824\n}\n",
         [](const LogCapture& log) {
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial)->contSerial, -1);
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial + 1)->contSerial, -1);
             EXPECT_EQ(FindItemBySerial(kFirstItemSerial + 2)->contSerial, kFirstItemSerial) << "a sound link stays";
             EXPECT_EQ(log.Count('W'), 2);
         }},
        {"guild blocks in range and out of it",
         "SECTION GUILD 5\n{\nNAME Five\nMEMBER 3\nMEMBER 4\nWAR 2\n}\nSECTION GUILD 150\n{\nNAME Far\n}\n",
         [](const LogCapture& log) {
             EXPECT_EQ(guildManager->guilds[5].free, 0);
             EXPECT_STREQ(guildManager->guilds[5].name, "Five");
             EXPECT_EQ(guildManager->guilds[5].members[2], 4);
             EXPECT_TRUE(log.Contains('E', "invalid guild infmormation entry in orvpcs.wsc"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        WriteWorld("", c.blocks);
        LogCapture log;
        Load();
        c.check(log);
    }
}

TEST_F(WorldFilesTest, MissingFilesStartAnEmptyWorld) {
    const std::string console = Load();
    EXPECT_NE(console.find("WARNING: orvpcs.wsc not found, creating new one with next worldsave\n"), std::string::npos);
    EXPECT_NE(console.find("ERROR: orvitems.wsc not found. No items will be loaded.\n"), std::string::npos);
    EXPECT_NE(console.find("World Loaded.\n"), std::string::npos);
    EXPECT_EQ(itemManager->GetItemCount(), 0);
}

TEST_F(WorldFilesTest, ProgressGrowsInPlaceAndEndsBelowTheHundred) {
    std::string blocks;
    for (int i = 0; i < 100; ++i)
        blocks += "SECTION WORLDITEM " + std::to_string(i) + "\n{\nSERIAL " + std::to_string(kFirstItemSerial + i) +
                  "\n}\n";
    WriteWorld("", blocks, 10, 100);
    const std::string console = Load();
    const size_t start = console.find("Loading items ");
    ASSERT_NE(start, std::string::npos);
    // 100 x 100 / 5100 reaches 1 at the 51st block; it is written once.
    EXPECT_NE(console.find("Loading items \b1%\b\b\bDone.\n", start), std::string::npos) << console.substr(start);
}

TEST_F(WorldFilesTest, InitMemIsBelievedOnlyAsFarAsTheFileGoes) {
    // The minimum sizes hold for a small file whatever its count says.
    struct Case {
        const char* initMem;
    } cases[] = {{"0"}, {"3"}, {"100000000"}, {"2147483647"}, {"4294967295"}, {"-5"}, {"-2147483648"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initMem);
        Restart();
        WriteFileText(kCharWorldFile, std::string("// c\nINITMEM ") + c.initMem +
                                          "\nSECTION CHARACTER 0\n{\nSERIAL 1\nNAME one\n}\nEOF\n");
        WriteFileText(kItemWorldFile, std::string("// i\nINITMEM ") + c.initMem +
                                          "\nSECTION WORLDITEM 0\n{\nSERIAL 1073741824\nX 5\nY 5\n}\n"
                                          "SECTION WORLDITEM 1\n{\nSERIAL 1073741825\nCONT 1073741824\n}\nEOF\n");
        Load();
        EXPECT_NE(FindCharBySerial(1), nullptr);
        EXPECT_NE(FindItemBySerial(kFirstItemSerial), nullptr);
        EXPECT_NE(FindItemBySerial(kFirstItemSerial + 1), nullptr);
        EXPECT_EQ(charManager->GetCapacity(), kCharMinCapacity);
        EXPECT_EQ(itemManager->GetCapacity(), kItemMinCapacity);
    }
}

TEST_F(WorldFilesTest, InitMemSizesALargeFileOnceAndNeverLosesBlocks) {
    // More characters than the minimum room: a fair count sizes the array
    // once; an overstated one is cut to the file; an understated one grows.
    constexpr int kChars = kCharMinCapacity + 5000;
    std::string blocks;
    for (int i = 0; i < kChars; ++i)
        blocks += "SECTION CHARACTER " + std::to_string(i) + "\n{\nSERIAL " + std::to_string(i + 1) + "\n}\n";
    struct Case {
        int64_t initMem;
        int64_t most;  // the capacity at most
    } cases[] = {
        {kChars, kChars + 5000 + 200},
        {100000000, 0},  // the file's size over its smallest block
        {0, kChars + kCharGrowStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initMem);
        Restart();
        const std::string text = "// c\nINITMEM " + std::to_string(c.initMem) + "\n" + blocks + "EOF\n";
        WriteFileText(kCharWorldFile, text);
        Load();
        EXPECT_EQ(charManager->GetCharCount(), kChars);
        EXPECT_NE(FindCharBySerial(kChars), nullptr);
        const int64_t most = c.most != 0 ? c.most : static_cast<int64_t>(text.size()) / 18 + 1 + 5000 + 200;
        EXPECT_LE(charManager->GetCapacity(), most);
        if (c.initMem == kChars) {
            EXPECT_EQ(charManager->GetCapacity(), most) << "sized once";
        }
    }
}

// ---- saving ---------------------------------------------------------------------

TEST_F(WorldFilesTest, SaveLeavesOutWhatMustNotOutliveIt) {
    cCharacter* rat = CharAt(10, 10);
    rat->npc = 1;
    rat->spawnRegion = 2;
    cWorldItem* ratPack = itemManager->NewItem(true);
    ratPack->weight = 1;
    ratPack->SetContSerial(rat->serial);
    cWorldItem* inRatPack = itemManager->NewItem(true);
    inRatPack->weight = 1;
    inRatPack->SetContSerial(ratPack->serial);
    cWorldItem* gone = GroundItem(20, 20);
    cWorldItem* inGone = itemManager->NewItem(true);
    inGone->SetContSerial(gone->serial);
    itemManager->DeleteItem(gone);
    inGone->deleted = 0;  // a container deleted while its content was kept
    cWorldItem* orphan = itemManager->NewItem(true);
    orphan->SetContSerial(kFirstItemSerial + 999);
    cWorldItem* far = GroundItem(300, 20);
    cCharacter* deadNpc = CharAt(11, 11);
    charManager->DeleteChar(deadNpc);
    cWorldItem* kept = GroundItem(30, 30);

    srvParms.SAVESPAWNREGIONS = 0;
    ASSERT_TRUE(Save());
    auto written = [](int32_t serial) { return Items().find("SERIAL " + std::to_string(serial) + "\n") != std::string::npos; };
    auto charWritten = [](int32_t serial) { return Chars().find("SERIAL " + std::to_string(serial) + "\n") != std::string::npos; };
    EXPECT_FALSE(charWritten(rat->serial));
    EXPECT_FALSE(written(ratPack->serial));
    EXPECT_FALSE(written(inRatPack->serial));
    EXPECT_FALSE(written(gone->serial));
    EXPECT_FALSE(written(inGone->serial));
    EXPECT_FALSE(written(orphan->serial));
    EXPECT_FALSE(written(far->serial)) << "beyond map 0";
    EXPECT_FALSE(charWritten(deadNpc->serial));
    EXPECT_TRUE(written(kept->serial));

    srvParms.SAVESPAWNREGIONS = 1;
    ASSERT_TRUE(Save());
    EXPECT_TRUE(charWritten(rat->serial));
    EXPECT_TRUE(written(inRatPack->serial));
}

// A creature tamed out of a spawn region is a pet: a save that leaves the
// regions' creatures out keeps it, and the load counts it into no region.
TEST_F(WorldFilesTest, ATamedRegionCreatureIsSavedAndLoadedAsAPet) {
    cCharacter* wolf = CharAt(10, 10);
    wolf->npc = 1;
    wolf->spawnRegion = 2;
    wolf->toTame = 100;
    cCharacter* tamer = CharAt(11, 10);
    tamer->skill[35] = 500;
    const auto savedCheck = worldHooks.checkSkill;
    worldHooks.checkSkill = [](cCharacter*, int32_t, int16_t, int16_t) { return true; };
    cSkills::TamingResult(tamer, wolf);
    worldHooks.checkSkill = savedCheck;
    ASSERT_EQ(wolf->ownSerial, tamer->serial);
    const int32_t wolfSerial = wolf->serial;
    const int32_t tamerSerial = tamer->serial;

    srvParms.SAVESPAWNREGIONS = 0;
    ASSERT_TRUE(Save());
    EXPECT_NE(Chars().find("SERIAL " + std::to_string(wolfSerial) + "\n"), std::string::npos) << "the pet is written";

    Restart();
    Load();
    const cCharacter* pet = FindCharBySerial(wolfSerial);
    ASSERT_NE(pet, nullptr);
    EXPECT_EQ(pet->ownSerial, tamerSerial);
    EXPECT_EQ(pet->spawnRegion, 0);
    EXPECT_EQ(worldFileLog.spawnAdds[2], 0) << "counted into no region";
}

TEST_F(WorldFilesTest, SaveNamesTheItemsWhoseContainerIsGone) {
    // Loaded from a file: a bag in a missing item with a coin in it, a ring
    // on a missing character, and a spawned chest (left out on purpose)
    // with its content.
    WriteWorld("",
               "SECTION WORLDITEM 0\n{\nSERIAL 1073741824\nNAME bag\nCONT 1073742823\n}\n"
               "SECTION WORLDITEM 1\n{\nSERIAL 1073741825\nNAME coin\nCONT 1073741824\n}\n"
               "SECTION WORLDITEM 2\n{\nSERIAL 1073741826\nNAME ring\nCONT 77\n}\n"
               "SECTION WORLDITEM 3\n{\nSERIAL 1073741827\nNAME chest\nX 5\nY 5\nSPAWNREGION 2\n}\n"
               "SECTION WORLDITEM 4\n{\nSERIAL 1073741828\nNAME loot\nCONT 1073741827\n}\n"
               "SECTION WORLDITEM 5\n{\nSERIAL 1073741829\nNAME kept\nX 6\nY 6\n}\n");
    {
        LogCapture log;
        Load();
        EXPECT_EQ(log.Count('W'), 0) << "the load keeps them";
    }
    srvParms.SAVESPAWNREGIONS = 0;
    LogCapture log;
    ASSERT_TRUE(Save());
    EXPECT_TRUE(log.Contains('W', "item 1073741824 is not saved: its container 1073742823 does not exist"));
    EXPECT_TRUE(log.Contains('W', "item 1073741826 is not saved: its container 77 does not exist"));
    EXPECT_EQ(log.Count('W'), 2) << "only the items whose container is missing";
    const std::string items = Items();
    for (const char* name : {"bag", "coin", "ring", "chest", "loot"})
        EXPECT_EQ(items.find(std::string("NAME ") + name + "\n"), std::string::npos) << name;
    EXPECT_NE(items.find("NAME kept\n"), std::string::npos);
}

// A deleted rider's parked horse, and the saddlebags it carries, leave with
// him: the next save writes neither and has nothing to complain about.
TEST_F(WorldFilesTest, ADeletedRidersHorseIsNotSaved) {
    cCharacter* rider = CharAt(50, 50);
    cCharacter* horse = CharAt(51, 51);
    snprintf(horse->name, sizeof horse->name, "%s", "Blaze");
    ParkUnder(rider, horse);
    cWorldItem* bags = itemManager->NewItem(true);
    snprintf(bags->name, sizeof bags->name, "%s", "saddlebags");
    bags->layer = 21;
    bags->type = 1;
    ASSERT_TRUE(bags->SetContSerial(horse->serial));

    charManager->DeleteChar(rider);
    LogCapture log;
    ASSERT_TRUE(Save());
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
    EXPECT_EQ(Chars().find("NAME Blaze\n"), std::string::npos);
    EXPECT_EQ(Items().find("NAME saddlebags\n"), std::string::npos);
}

TEST_F(WorldFilesTest, SaveRunsTheDecayStep) {
    srvParms.DECAYTIMER = 300;
    cWorldItem* fresh = GroundItem(10, 10);
    fresh->priv = 1;
    cWorldItem* overdue = GroundItem(11, 10);
    overdue->priv = 1;
    overdue->decayTime = 4000;
    cWorldItem* inHouse = GroundItem(12, 10);
    inHouse->priv = 1;
    inHouse->decayTime = 4000;
    static cWorldItem* house = nullptr;
    house = GroundItem(12, 12);
    house->SetId(0x4064);
    worldHooks.findMultiAt = [](const cCoord& at) { return at.x == 12 ? house : nullptr; };
    cWorldItem* corpse = GroundItem(40, 50, 3);
    corpse->priv = 1;
    corpse->corpse = 1;
    corpse->decayTime = 4000;
    cWorldItem* hair = itemManager->NewItem(true);
    hair->layer = 11;
    hair->SetContSerial(corpse->serial);
    cWorldItem* sword = itemManager->NewItem(true);
    sword->layer = 1;
    sword->SetContSerial(corpse->serial);

    ASSERT_TRUE(Save());
    EXPECT_EQ(fresh->decayTime, 5000u + 300000u) << "an unset timer is started";
    EXPECT_NE(overdue->deleted, 0);
    EXPECT_EQ(Items().find("SERIAL " + std::to_string(overdue->serial) + "\n"), std::string::npos);
    EXPECT_EQ(inHouse->deleted, 0);
    EXPECT_NE(hair->deleted, 0);
    EXPECT_EQ(sword->deleted, 0);
    EXPECT_EQ(sword->contSerial, -1);
    EXPECT_EQ(sword->pos, cCoord(40, 50, 3, 0));
    EXPECT_EQ(corpse->deleted, 0);
    const std::string items = Items();
    const size_t swordBlock = items.find("SERIAL " + std::to_string(sword->serial) + "\n");
    ASSERT_NE(swordBlock, std::string::npos);
    EXPECT_EQ(items.substr(swordBlock, items.find('}', swordBlock) - swordBlock).find("CONT"), std::string::npos)
        << "written where it fell";
}

TEST_F(WorldFilesTest, APlayersCorpseKeepsItsLongerDecayThroughSaveAndLoad) {
    srvParms.DECAYTIMER = 20;
    SetTime(10000);
    cCharacter* owner = NewCharAt(30, 30);
    cWorldItem* corpse = GroundItem(30, 30);
    corpse->priv = 1;
    corpse->corpse = 1;
    corpse->type = 1;
    corpse->more4 = 3;  // the multiplier it was made with
    corpse->SetOwnSerial(owner->serial);
    corpse->SetDecayTime();
    const int32_t serial = corpse->serial;
    Advance(10000);
    ASSERT_TRUE(Save());
    Restart();
    SetTime(0);
    Load();
    corpse = FindItemBySerial(serial);
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->decayTime, 50000u) << "the 50 s it had left";
    itemManager->CheckDecay(49999, corpse);
    EXPECT_EQ(corpse->deleted, 0);
    // A decay started anew after the load still takes the multiplier.
    corpse->decayTime = 0;
    itemManager->CheckDecay(0, corpse);
    EXPECT_EQ(corpse->decayTime, 60000u);
    itemManager->CheckDecay(60000, corpse);
    EXPECT_NE(corpse->deleted, 0);
}

TEST_F(WorldFilesTest, FailedSaveKeepsThePreviousFilesAndSaysSo) {
    GroundItem(10, 10)->weight = 1;
    ASSERT_TRUE(Save());
    const std::string chars = Chars();
    const std::string items = Items();
    GroundItem(20, 20)->weight = 1;
    struct Case {
        const char* name;
        FileStepHook hook;
        const char* console;
    } cases[] = {
        {"the character file cannot be opened",
         [](eFileStep s, uint32_t) { return s != eFileStep::Open; },
         "Error, couldn't open orvpcs.wsc for writing. Check file permissions.\n"},
        {"a write fails", [](eFileStep s, uint32_t) { return s != eFileStep::Write; }, ""},
        {"a sync fails", [](eFileStep s, uint32_t) { return s != eFileStep::Sync; }, ""},
        {"a rename fails", [](eFileStep s, uint32_t) { return s != eFileStep::Rename; }, ""},
    };
    worldMain->SetAnnounce(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worldFileLog = WorldFileLog{};
        LogCapture log;
        ConsoleCapture console;
        SetFileStepHook(c.hook);
        EXPECT_FALSE(worldMain->SaveWorld());
        SetFileStepHook(nullptr);
        EXPECT_EQ(Chars(), chars);
        EXPECT_EQ(Items(), items);
        EXPECT_GE(log.Count('E'), 1);
        EXPECT_NE(console.Text().find(c.console), std::string::npos);
        EXPECT_EQ(worldFileLog.effectsOff, 1);
        EXPECT_EQ(worldFileLog.effectsOn, 1) << "effects are on again";
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "no temporary is left";
    }
}

// Fails the second rename made while the commit marker stands: the item
// file's, after the character file is already the new one.
int renamesUnderMarker = 0;
bool FailSecondRenameUnderMarker(eFileStep step, uint32_t) {
    if (step != eFileStep::Rename || !FileExists(kWorldCommitMarker)) return true;
    return ++renamesUnderMarker != 2;
}

TEST_F(WorldFilesTest, SavePublishedByHalvesIsCompletedAtTheNextStart) {
    cCharacter* old = CharAt(10, 10);
    old->account = 1;
    ASSERT_TRUE(Save());
    // After that save: a new character, and an item it dropped.
    cCharacter* made = CharAt(12, 12);
    made->account = 1;
    strcpy(made->name, "Newcomer");
    const int32_t madeSerial = made->serial;
    cWorldItem* dropped = GroundItem(12, 13);
    dropped->weight = 1;
    strcpy(dropped->name, "dropped");
    const int32_t droppedSerial = dropped->serial;

    renamesUnderMarker = 0;
    SetFileStepHook(FailSecondRenameUnderMarker);
    LogCapture log;
    ConsoleCapture console;
    EXPECT_FALSE(worldMain->SaveWorld());
    SetFileStepHook(nullptr);
    EXPECT_EQ(renamesUnderMarker, 2);
    EXPECT_NE(Chars().find("NAME Newcomer\n"), std::string::npos) << "the first file is the new one";
    EXPECT_EQ(Items().find("NAME dropped\n"), std::string::npos) << "the second is not yet";
    // The marker and the item file's temporary wait for the next start.
    const std::vector<std::string> left = Leftovers();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(IsTemporaryOf(left[0], kItemWorldFile) || IsTemporaryOf(left[1], kItemWorldFile));
    EXPECT_NE(std::find(left.begin(), left.end(), kWorldCommitMarker), left.end());
    EXPECT_TRUE(log.Contains('E', "the world save is not complete: orvpcs.wsc is new, orvitems.wsc waits"));
    EXPECT_FALSE(log.Contains('E', "the previous world files are kept"));
    EXPECT_EQ(console.Text().find("The previous world files are kept"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("Error, the world save could not replace orvitems.wsc. The next save or start "
                                  "completes it from this save.\n"),
              std::string::npos);

    // The next start: both files come from that one save.
    Restart();
    Load();
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    ASSERT_NE(FindCharBySerial(madeSerial), nullptr);
    EXPECT_STREQ(FindCharBySerial(madeSerial)->name, "Newcomer");
    ASSERT_NE(FindItemBySerial(droppedSerial), nullptr) << "the item it dropped came with it";
    EXPECT_STREQ(FindItemBySerial(droppedSerial)->name, "dropped");
}

// ---- the timer ------------------------------------------------------------------

TEST_F(WorldFilesTest, TimerWarnsSavesAndReportsOnItsClock) {
    struct Case {
        int32_t interval;
        int32_t announce;
    } cases[] = {{300, 1}, {300, 0}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + (c.announce ? " announced" : " silent"));
        srvParms.SAVEINTERVAL = c.interval;
        unlink(kItemWorldFile);
        SetTime(10000);
        Restart();
        worldMain->SetAnnounce(c.announce);
        ConsoleCapture console;
        auto passAt = [&](uint32_t t) {
            SetTime(t);
            worldMain->CheckAutoSave();
        };
        passAt(10000 + 289999);
        EXPECT_TRUE(worldFileLog.broadcasts.empty());
        passAt(10000 + 290000);
        if (c.interval == 0) {
            passAt(10000 + 300000);
            passAt(10000 + 300001);
            passAt(10000 + 300002);
            EXPECT_TRUE(worldFileLog.broadcasts.empty());
            EXPECT_FALSE(FileExists(kItemWorldFile));
            continue;
        }
        EXPECT_EQ(worldFileLog.broadcasts, std::vector<std::string>{"World will be saved in 10 seconds.."});
        passAt(10000 + 299999);
        EXPECT_EQ(worldMain->timerState, 1);
        passAt(10000 + 300000);
        EXPECT_EQ(worldMain->timerState, 2);
        passAt(10000 + 300010);  // the save
        EXPECT_TRUE(FileExists(kItemWorldFile));
        EXPECT_EQ(worldMain->timerState, 3);
        passAt(10000 + 300020);
        EXPECT_EQ(worldMain->timerState, 0);
        EXPECT_EQ(worldMain->intervalStart, 10000u + 300020u);
        if (c.announce) {
            EXPECT_EQ(worldFileLog.broadcasts,
                      (std::vector<std::string>{"World will be saved in 10 seconds..", "World data saving....",
                                                "Worldsave Done! (10 ms)\n"}));
            EXPECT_NE(console.Text().find("\nWorldsave Started!\nitems: 0 / "), std::string::npos);
            EXPECT_NE(console.Text().find("Worldsave Done!\n"), std::string::npos);
        } else {
            EXPECT_EQ(worldFileLog.broadcasts, std::vector<std::string>{"World will be saved in 10 seconds.."});
        }
    }
}

// ---- backups ------------------------------------------------------------------

TEST_F(WorldFilesTest, BackupNamesFollowTheAsctimeForm) {
    struct tm t{};
    t.tm_wday = 0;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_hour = 13;
    t.tm_min = 48;
    t.tm_sec = 55;
    t.tm_year = 126;
    EXPECT_EQ(ArchiveName("orvpcs.wsc", ArchiveDirText("arch"), ArchiveTimeText(t)),
              "arch/orvpcs.wsc-Sun-Dec-20-13-48-55-2026-.wsc");
    t.tm_mday = 5;
    t.tm_wday = 6;
    EXPECT_EQ(ArchiveName("orvitems.wsc", ArchiveDirText("a\\b\\"), ArchiveTimeText(t)),
              "a/b/orvitems.wsc-Sat-Dec--5-13-48-55-2026-.wsc");
    EXPECT_EQ(ArchiveName("noext", "d/", "T-"), "d/noext-T-");
}

TEST_F(WorldFilesTest, EveryThirdSaveKeepsACopyOfTheFilesItReplaces) {
    ASSERT_EQ(mkdir("arch", 0755), 0);
    strcpy(srvParms.ARCHIVEPATH, "arch");
    srvParms.BACKUP_SAVE_RATIO = 3;
    cWorldItem* item = GroundItem(10, 10);
    item->weight = 1;
    std::string before;
    for (int save = 1; save <= 6; ++save) {
        item->amount = static_cast<uint16_t>(save);
        if (save == 3 || save == 6) before = Items();
        ASSERT_TRUE(Save());
        const std::vector<std::string> archived = Entries("arch");
        EXPECT_EQ(archived.size(), save >= 6 ? 4u : (save >= 3 ? 2u : 0u)) << "after save " << save;
        if (save == 3) {
            ASSERT_EQ(archived.size(), 2u);
            EXPECT_EQ(archived[0].rfind("orvitems.wsc-", 0), 0u);
            EXPECT_EQ(archived[0].substr(archived[0].size() - 5), "-.wsc");
            EXPECT_EQ(ReadFileText("arch/" + archived[0]), before) << "the copy holds the replaced file";
            EXPECT_NE(Items(), before);
        }
        if (save == 4) sleep(1);  // a new second, a new name
    }
    EXPECT_EQ(worldMain->saveCounter, 6);

    for (const char* setting : {"x", ""}) {
        strcpy(srvParms.ARCHIVEPATH, setting);
        srvParms.BACKUP_SAVE_RATIO = 1;
        ASSERT_TRUE(Save());
        EXPECT_EQ(Entries("arch").size(), 4u) << "no backup with the setting '" << setting << "'";
        EXPECT_EQ(worldMain->saveCounter, 6);
    }
}

// A moongate's number and closing time live only in memory: a saved one
// would come back leading nowhere and never close.
TEST_F(WorldFilesTest, MoongatesAreNotSaved) {
    struct Case {
        int32_t type;
        bool written;
    } cases[] = {{51, false}, {52, false}, {50, true}};
    std::vector<std::pair<int32_t, bool>> serials;
    for (const Case& c : cases) {
        cWorldItem* item = GroundItem(40, 40);
        item->type = c.type;
        serials.emplace_back(item->serial, c.written);
    }
    ASSERT_TRUE(Save());
    for (const auto& [serial, written] : serials)
        EXPECT_EQ(Items().find("SERIAL " + std::to_string(serial) + "\n") != std::string::npos, written) << serial;
}

}  // namespace
