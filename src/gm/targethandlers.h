#pragma once
// Small handler objects that finish six staff targets: they resolve the
// targeted serial, refuse what is not of the kind they accept, and act on
// the character or the item.
#include <cstdint>

class cCharacter;
class cWorldItem;

class cTargetHandler {
public:
    explicit cTargetHandler(int32_t slot) : slot(slot) {}
    virtual ~cTargetHandler() = default;
    virtual void Acquire() = 0;

protected:
    // The serial in bytes 7..10 of the slot's reply.
    int32_t ReadSerial();

    int32_t slot;
    int32_t serial = 0;
    cWorldItem* item = nullptr;
    cCharacter* character = nullptr;
};

// Character or item.
class cObjectTargetHandler : public cTargetHandler {
public:
    using cTargetHandler::cTargetHandler;
    void Acquire() override;
    virtual void OnChar(cCharacter* target) = 0;
    virtual void OnItem() = 0;
};

class cCharTargetHandler : public cTargetHandler {
public:
    using cTargetHandler::cTargetHandler;
    void Acquire() override;
    virtual void OnChar(cCharacter* target) = 0;
};

class cItemTargetHandler : public cTargetHandler {
public:
    using cTargetHandler::cTargetHandler;
    void Acquire() override;
    virtual void OnItem() = 0;
};

class cRenameTarget : public cObjectTargetHandler {
public:
    using cObjectTargetHandler::cObjectTargetHandler;
    void OnChar(cCharacter* target) override;
    void OnItem() override;
};

class cRemoveTarget : public cObjectTargetHandler {
public:
    using cObjectTargetHandler::cObjectTargetHandler;
    void OnChar(cCharacter* target) override;
    void OnItem() override;
};

class cSetZTarget : public cObjectTargetHandler {
public:
    using cObjectTargetHandler::cObjectTargetHandler;
    void OnChar(cCharacter* target) override;
    void OnItem() override;
};

class cAddZTarget : public cObjectTargetHandler {
public:
    using cObjectTargetHandler::cObjectTargetHandler;
    void OnChar(cCharacter* target) override;
    void OnItem() override;
};

class cBoltTarget : public cCharTargetHandler {
public:
    using cCharTargetHandler::cCharTargetHandler;
    void OnChar(cCharacter* target) override;
};

class cSetAmountTarget : public cItemTargetHandler {
public:
    using cItemTargetHandler::cItemTargetHandler;
    void OnItem() override;
};

// A staff-given name or title fits its 49 characters and carries no control
// character or edge blank; otherwise the slot is told and false returned.
bool AcceptStaffText(int32_t slot, const char* text);
