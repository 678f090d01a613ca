// The manager objects live from start-up to shutdown. They are made and
// deleted in one fixed order; a manager whose subsystem is not built yet has
// no object, and deletion skips a null pointer.
#include <cstring>

#include "combat/combat.h"
#include "core/accounts.h"
#include "gm/commands.h"
#include "interact/books.h"
#include "interact/virtuegumps.h"
#include "magic/magic.h"
#include "magic/spellmanager.h"
#include "magic/spells.h"
#include "map/mapS.h"
#include "map/multi.h"
#include "map/tiledata.h"
#include "net/Network.h"
#include "net/logincrypt.h"
#include "net/packetbuilder.h"
#include "server/orvalde.h"
#include "skills/oretable.h"
#include "skills/skills.h"
#include "society/guildstones.h"
#include "society/parties.h"
#include "world/itemstuff.h"
#include "world/mapregions.h"
#include "world/npcs.h"
#include "world/worldmain.h"

namespace {

// The pointer is taken by reference, so the null lands in the global itself. A second run of the
// deletion then finds null here and does nothing, and code that tests a manager before use sees
// that it is gone.
template <typename T>
void Delete(T*& object) {
    delete object;
    object = nullptr;
}

}  // namespace

void CreateManagerObjects() {
    // All pointers are cleared before the first constructor runs, so a constructor that looks at a
    // manager made later finds null. Nothing is freed here: objects from an earlier call must have
    // gone through DeleteManagerObjects first.
    worldMain = nullptr;
    mapRegions = nullptr;
    accountManager = nullptr;
    combat = nullptr;
    commandManager = nullptr;
    guildManager = nullptr;
    partyManager = nullptr;
    itemManager = nullptr;
    charManager = nullptr;
    Network = nullptr;
    bookManager = nullptr;
    virtueGumps = nullptr;
    Skills = nullptr;
    Magic = nullptr;
    OreTable = nullptr;
    SpellManager = nullptr;

    worldMain = new cWorldMain();
    mapRegions = new cMapRegions();
    accountManager = new cAccounts();
    combat = new cCombat();
    InstallCommandDispatcher();
    guildManager = new cGuildStuff();
    partyManager = new cParties();
    itemManager = new cItemStuff();
    charManager = new cCharStuff();
    Network = new cNetwork();
    bookManager = new cBooks();
    virtueGumps = new cVirtueGumps();
    Skills = new cSkills();
    Magic = new cMagic();
    OreTable = new cOreTable();
    SpellManager = new cSpellManager();
    // sizeof covers the whole table only while trafficStats is visible as an array; as a pointer
    // it would give the pointer's size.
    memset(trafficStats, 0, sizeof trafficStats);
}

void DeleteManagerObjects() {
    // Deletion runs in the order of creation, not in reverse. A destructor therefore finds the
    // managers above it already null and must not rely on them.
    Delete(worldMain);
    Delete(mapRegions);
    // Writes the account file when changes are still pending.
    Delete(accountManager);
    Delete(combat);
    Delete(commandManager);
    Delete(guildManager);
    Delete(partyManager);
    Delete(itemManager);
    Delete(charManager);
    Delete(Network);
    Delete(bookManager);
    Delete(virtueGumps);
    Delete(Skills);
    Delete(Magic);
    FreeSpellHandles();
    Delete(OreTable);
    Delete(SpellManager);
    FreeMapList();
    // These last three are not made by CreateManagerObjects, but they end here with the rest.
    Delete(loginCrypt);
    Delete(tileData);
    Delete(multiStore);
}
