#pragma once
// Tests against the real server binary: a world folder of the test's own with
// the demo client data and the shipped scripts, on a loopback port of its own
// (port_ follows the world when a start has to move to another port).
#include <filesystem>
#include <string>
#include <vector>

#include "server/testserver.h"
#include "support/support.h"
#include "testclient.h"

class BinaryServerTest : public TempDirTest {
protected:
    static constexpr int kStartTimeoutMs = 60000;
    static constexpr int kStopTimeoutMs = 30000;
    static constexpr uint32_t kLoopback = 0x7F000001;
    // Named after the map square of the crossroads, where new characters start.
    static constexpr const char* kStartFile = "05068000.qsf";
    static constexpr uint16_t kStartX = 1496, kStartY = 1628;

    ~BinaryServerTest() override {
        if (!world_.empty()) FollowWorldPort(world_, nullptr);
    }

    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_FALSE(SharedDemoData().empty());
        port_ = FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        world_ = Path("world");
        FollowWorldPort(world_, &port_);
        std::filesystem::create_directory(world_);
        WriteWorldFiles();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PrepareWorldDir(world_, port_, SharedDemoData()));
    }

    // Files of the test's world written before the shipped scripts are copied
    // in; a file already there is kept.
    virtual void WriteWorldFiles() {}

    // Started with the administrator's password (and the arguments, such as
    // an import of a world file), and through start-up.
    bool StartServer(cTestServer& server, const std::string& password, const std::vector<std::string>& args = {}) {
        return server.Start(world_, {"ORVALDE_ADMIN_PASSWORD=" + password}, args) &&
               server.WaitForText("Orvalde: Startup Complete", kStartTimeoutMs);
    }

    // A world file's section placing a script's NPC ("QNPC", "NPC_SCP") or
    // item ("QITEM", "ITEM_SCP") on the ground.
    static std::string Placed(const char* kind, const char* key, int number, int x, int y) {
        return std::string("SECTION ") + kind + "\n{\n" + key + " " + std::to_string(number) + "\nX " +
               std::to_string(x) + "\nY " + std::to_string(y) + "\nZ 0\n}\n\n";
    }

    // The account logs in and enters the world with a new character; false,
    // with the client's error, when a step fails.
    bool EnterAsNew(testclient::Client& c, const std::string& account, const std::string& password,
                    const testclient::NewCharacter& hero) {
        testclient::Relay relay;
        return c.AccountLogin(kLoopback, port_, account, password) && c.SelectServer(0, &relay) &&
               c.GameLogin(relay, account, password) && c.CreateCharacter(hero);
    }
    bool EnterAsNew(testclient::Client& c, const std::string& account, const std::string& password,
                    const std::string& name) {
        testclient::NewCharacter hero;
        hero.name = name;
        return EnterAsNew(c, account, password, hero);
    }

    // The character made before logs in again and enters the world.
    bool EnterAgain(testclient::Client& c, const std::string& account, const std::string& password,
                    const std::string& name) {
        testclient::Relay relay;
        return c.AccountLogin(kLoopback, port_, account, password) && c.SelectServer(0, &relay) &&
               c.GameLogin(relay, account, password) && c.PlayCharacter(0, name);
    }

    // The system's and items' lines (0x1C), in the order they came.
    static std::vector<std::string> Texts(const std::vector<serverstream::Packet>& packets) {
        std::vector<std::string> out;
        for (const auto& p : packets)
            if (p.id == 0x1C) out.push_back(p.Text(44));
        return out;
    }
    static bool Heard(const std::vector<serverstream::Packet>& packets, const std::string& text) {
        for (const auto& p : packets)
            if (p.id == 0x1C && p.Text(44) == text) return true;
        return false;
    }

    // The serial of an item of this graphic shown in a container (0x25) or on
    // the ground (0x1A); 0 when none was.
    static uint32_t Shown(const std::vector<serverstream::Packet>& packets, uint16_t graphic) {
        for (const auto& p : packets) {
            if (p.id == 0x25 && p.U16(5) == graphic) return p.U32(1);
            if (p.id == 0x1A && p.Has(7, 2) && (p.U16(7) & 0x7FFF) == graphic) return p.U32(3) & 0x7FFFFFFF;
        }
        return 0;
    }

    static bool Removed(const std::vector<serverstream::Packet>& packets, uint32_t serial) {
        for (const auto& p : packets)
            if (p.id == 0x1D && p.U32(1) == serial) return true;
        return false;
    }

    // The serial of the item worn on the layer, from the wearer's own 0x78; 0
    // when none is.
    static uint32_t WornOnLayer(const std::vector<serverstream::Packet>& packets, uint32_t wearer, uint8_t layer) {
        for (const auto& p : packets) {
            if (p.id != 0x78 || p.U32(3) != wearer) continue;
            size_t at = 19;
            while (p.Has(at, 4) && p.U32(at) != 0) {
                const uint16_t graphic = p.U16(at + 4);
                const size_t layerAt = at + 6 + ((graphic & 0x8000) ? 2 : 0);
                if (!p.Has(layerAt, 1)) break;
                if (p.U8(layerAt) == layer) return p.U32(at);
                at = layerAt + 1;
            }
        }
        return 0;
    }

    uint16_t port_ = 0;
    std::string world_;
};
