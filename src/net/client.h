#pragma once
// A thin wrapper around a connection slot, and iterators over the playing
// connections. A slot number from them is valid until the next disconnect
// compacts the slots.
#include <cstdint>

class cCharacter;

class cClient {
public:
    // Accepts 0..128, the entries the per-connection arrays hold; anything
    // else is reported and leaves the wrapper unbound (slot -1), which every
    // operation below treats as "no connection".
    explicit cClient(int32_t slot);
    bool IsBound() const { return slot_ >= 0; }
    int32_t Slot() const { return slot_; }
    int32_t CurrcharIndex() const;
    cCharacter* CurrChar() const;
    bool IsDragging() const;
    void SetDragging();
    void ClearDragging();
    void SysMessage(const char* text) const;

private:
    int32_t slot_ = -1;
};

// The slot's current character; null, logged at 'C' as an invalid
// character index, when the slot (or its index) names none.
cCharacter* ReportedCurrChar(int32_t slot);

// Every connection whose character is in the world (`perm` set). A playing
// slot whose character does not resolve is reported and passed over.
class cAllClients {
public:
    virtual ~cAllClients() = default;
    cCharacter* First();
    cCharacter* Next();
    virtual cCharacter* Current();
    // The slot of the character returned last.
    int32_t GetSlot() const { return index_; }

protected:
    cCharacter* GetChar() const;
    int32_t index_ = 0;
};

// The playing connections whose character is within visual range of the
// centre character (its own connection included).
class cClientsInRange : public cAllClients {
public:
    explicit cClientsInRange(const cCharacter& centre) : centre_(centre) {}
    cCharacter* Current() override;

private:
    const cCharacter& centre_;
};
