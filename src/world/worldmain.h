#pragma once
// The world saver and loader: the save timer, the whole-world save into the
// character file and the item file (guilds at the end of the item file),
// their backups, and the load at start-up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "world/worldcommit.h"

class cWorldItem;
class cCharacter;
class cWorldReader;

inline constexpr const char* kCharWorldFile = "orvpcs.wsc";
inline constexpr const char* kItemWorldFile = "orvitems.wsc";

// Set by every save; the main loop clears it after the pass and does not
// report a pass in which a save ran as slow.
extern uint8_t worldSaveInPass;

class cWorldMain {
public:
    cWorldMain();
    virtual void SetAnnounce(int32_t n);
    virtual int32_t GetAnnounce() const;
    virtual void LoadWorld();
    // Writes the whole world; false (logged at 'E') when the files could not
    // be written: the previous files stay, or, when only the item file could
    // not be put in place, the next save or start completes the pair.
    virtual bool SaveWorld(int32_t unused = 0);
    virtual ~cWorldMain();
    cWorldMain(const cWorldMain&) = delete;
    cWorldMain& operator=(const cWorldMain&) = delete;

    bool IsSaving() const { return saving != 0; }
    // One step of the save timer, once per periodic pass.
    void CheckAutoSave();

    void SaveChar(int32_t slot);
    void SaveItem(int32_t slot, const cWorldItem& defaults);
    // Item keys NAME .. SECUREMAX where the item differs from the defaults.
    static void WriteItemFields(const cWorldItem& item, const cWorldItem& defaults, std::string& out);

    void LoadCharacterSection(cWorldReader& reader);
    void LoadItemSection(cWorldReader& reader);

    // Fields.
    int32_t saveCounter = 0;     // saves begun while an archive directory is set
    int16_t timerState = 0;      // 0 waiting, 1 warned, 2 saving, 3 done
    uint32_t intervalStart = 0;
    uint32_t saveStart = 0;
    uint32_t saveEnd = 0;
    uint8_t saving = 0;
    int32_t announce = 0;
    std::unique_ptr<cAtomicFile> itemFile;
    std::unique_ptr<cAtomicFile> charFile;
    uint32_t cursor = 0;
    uint32_t end = 0;

private:
    struct cPass;
    void PreparePass();
    eWorldCommit FinishFiles();
    void Flush(bool force);
    void BreakContainerCycles();

    uint32_t itemCount_ = 0;  // slot counts noted when the files were opened
    uint32_t charCount_ = 0;
    bool lastSaveOk_ = true;
    bool mayCycle_ = false;  // the load read an item before its container
    std::string charText_;
    std::string itemText_;
    std::string block_;
    std::unique_ptr<cPass> pass_;
};

extern cWorldMain* worldMain;

// The size of map 0 in tiles; false when there is no map 0.
bool Map0Size(uint32_t& width, uint32_t& height);
