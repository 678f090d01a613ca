#pragma once
// A game client for tests and tools: speaks the client side of the login,
// relay and game connections over TCP, builds every packet at the size the
// client's length table gives it and reads the server's answers through the
// shared stream decoder. Every wait has a time-out; while it waits, the
// client calls an idle function (an in-process server turns its loop there).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "serverstream.h"

namespace testclient {

using Bytes = serverstream::Bytes;
using Packet = serverstream::Packet;

// The client's side of the login-phase encryption: the key stream the server
// decrypts with, started from the connection's seed and the version keys.
class ClientCipher {
public:
    ClientCipher(uint32_t seed, uint32_t c1, uint32_t c2);
    Bytes Encrypt(const Bytes& plain);

private:
    uint32_t k0_, k1_, c1_, c2_;
};

// Version keys of a client version a.b.c.
uint32_t VersionKey1(uint32_t a, uint32_t b, uint32_t c);
uint32_t VersionKey2(uint32_t a, uint32_t b, uint32_t c);

// Client packets, each at its length in the client's table.
Bytes AccountLoginPacket(const std::string& name, const std::string& password);        // 0x80
Bytes ServerSelectPacket(uint16_t index);                                               // 0xA0
Bytes GameLoginPacket(uint32_t key, const std::string& name, const std::string& password);  // 0x91
Bytes CharPlayPacket(uint8_t index, const std::string& name);                           // 0x5D
Bytes DeleteCharPacket(uint8_t index, const std::string& password);                     // 0x83
Bytes WalkPacket(uint8_t direction, uint8_t sequence, uint32_t key);                    // 0x02
Bytes SpeechPacket(const std::string& text, uint8_t type = 0, uint16_t colour = 0x0034, uint16_t font = 3);  // 0x03

Bytes DoubleClickPacket(uint32_t serial);                                               // 0x06
Bytes SingleClickPacket(uint32_t serial);                                               // 0x09
Bytes PickUpPacket(uint32_t serial, uint16_t amount);                                   // 0x07
// 0x6C, the answer to target cursor `cursor`: an object (serial) or a spot
// with the model of what lies there (serial 0).
Bytes TargetReplyPacket(uint32_t cursor, uint32_t serial, uint16_t x, uint16_t y, int8_t z, uint16_t model = 0);
// A book's edited header: title (60 bytes) and author (30).
Bytes BookHeaderPacket(uint32_t serial, const std::string& title, const std::string& author);  // 0x93
// One page of a book: its number, the line count and the lines with their zeros;
// no lines asks for the page.
Bytes BookPagePacket(uint32_t serial, uint16_t page, const std::vector<std::string>& lines);  // 0x66
// Target 0xFFFFFFFF for the ground; x 0xFFFF when dropped on a character.
Bytes DropPacket(uint32_t serial, uint16_t x, uint16_t y, int8_t z, uint32_t target);   // 0x08
Bytes EquipPacket(uint32_t serial, uint8_t layer, uint32_t wearer);                     // 0x13
// A pressed gump button (0 closes), with the switches set and no text fields.
Bytes GumpReplyPacket(uint32_t serial, uint32_t type, uint32_t button,
                      const std::vector<uint32_t>& switches = {});                      // 0xB1

// A request by text: a skill to use (kind 0x24), a spell to cast (0x56) ...
Bytes ActionRequestPacket(uint8_t kind, const std::string& text);                      // 0x12
// The answer to an item menu (0x7C) of this serial and id: the entry counted from 1.
Bytes MenuChoicePacket(uint32_t serial, uint16_t menu, uint16_t entry);                 // 0x7D

// What the create-character packet 0x00 carries.
struct NewCharacter {
    std::string name = "Tester";
    bool female = false;
    uint8_t strength = 30, dexterity = 25, intelligence = 25;
    uint8_t skills[3][2] = {{0, 30}, {1, 30}, {2, 40}};  // number, value
    uint16_t skin = 0x83EA;
    uint16_t hairStyle = 8251, hairColour = 0x044E;
    uint16_t beardStyle = 0, beardColour = 0;
    uint8_t startIndex = 0;
    uint16_t shirtColour = 0x0100, pantsColour = 0x0200;
};
Bytes CreateCharPacket(const NewCharacter& character);  // 0x00

// The relay the server list selection answers with.
struct Relay {
    uint32_t address = 0;  // dotted order, first octet in the high byte
    uint16_t port = 0;
    uint32_t key = 0;
};

// Where the character stands, as the login confirmation and the walk
// answers tell it.
struct Self {
    uint32_t serial = 0;
    uint16_t body = 0;
    uint16_t x = 0, y = 0;
    int8_t z = 0;
    uint8_t direction = 0;
};

class Client {
public:
    using Idle = std::function<void()>;

    explicit Client(Idle idle = {}, uint32_t timeoutMs = 5000);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // --- The connection ---
    // `address` in dotted order (0x7F000001 is 127.0.0.1).
    bool Connect(uint32_t address, uint16_t port);
    // Later connections leave from this local address (dotted order; 0 for
    // any): many players on one machine as if from households of their own.
    void SetLocalAddress(uint32_t address) { local_ = address; }
    void Close();
    bool IsConnected() const { return fd_ >= 0; }
    // Sends the 4-byte seed; with version keys set, the following bytes are
    // encrypted under it.
    bool SendSeed(uint32_t seed);
    // Version keys for the login connection (0, 0: send in clear).
    void SetVersionKeys(uint32_t c1, uint32_t c2) {
        c1_ = c1;
        c2_ = c2;
    }
    bool Send(const Bytes& packet);
    // The next packet within the time-out; false on time-out, end or a stream
    // that does not decode (see Error()).
    bool Receive(Packet* out);
    // Packets up to and including the first with `id`; every packet read on
    // the way is kept in `seen` (when given).
    bool WaitFor(uint8_t id, Packet* out, std::vector<Packet>* seen = nullptr);
    // Gathers what arrives until nothing has come for `quietMs`; in the game,
    // not before the server has answered everything sent before the call.
    std::vector<Packet> Drain(uint32_t quietMs = 50);
    // Reads and decodes everything that arrives for `ms`, keeping nothing;
    // false when the stream ends or does not decode (see Error()).
    bool ReadFor(uint32_t ms);
    // True once the server has closed the connection (within the time-out).
    bool WaitClosed();
    const std::string& Error() const { return error_; }

    // --- The login and relay sequence ---
    // Connects, sends the seed and 0x80. The answer is the server list 0xA8
    // (true) or a refusal 0x82 (false, its reason in LastRefusal()).
    bool AccountLogin(uint32_t address, uint16_t port, const std::string& name, const std::string& password,
                      uint32_t seed = 0x7F000001, Packet* serverList = nullptr);
    // 0xA0 with the index, answered by 0x8C.
    bool SelectServer(uint16_t index, Relay* relay);
    // Closes the login connection, connects to the relay address and sends
    // the key as the seed and 0x91. The answer is 0xB9 and 0xA9 (true) or 0x82.
    bool GameLogin(const Relay& relay, const std::string& name, const std::string& password,
                   Packet* features = nullptr, Packet* charList = nullptr);
    // Only the 0x91 on a connection already opened with the relay seed.
    bool SendGameLogin(uint32_t key, const std::string& name, const std::string& password);
    // 0x00 or 0x5D, then the entering sequence up to 0x55.
    bool CreateCharacter(const NewCharacter& character);
    bool PlayCharacter(uint8_t index, const std::string& name = "");
    // Reads up to the login-complete 0x55; the packets are kept in Entered().
    bool EnterWorld();
    const std::vector<Packet>& Entered() const { return entered_; }

    // --- In the world ---
    // 0x02 with the next sequence number and, when the server handed out
    // fast-walk keys, the next key. The answer is 0x22 (true) or 0x21.
    bool Walk(uint8_t direction, Packet* answer = nullptr);
    // 0x03, then the first 0x1C whose text is the spoken one.
    bool Say(const std::string& text, serverstream::Speech* heard = nullptr);

    uint8_t LastRefusal() const { return lastRefusal_; }
    const Self& Me() const { return self_; }
    uint8_t WalkSequence() const { return sequence_; }
    size_t KeysHeld() const { return keys_.size(); }
    // The key the next walk will carry (0 when none is held).
    uint32_t NextKey() const { return keys_.empty() ? 0 : keys_.front(); }
    void SkipKey() {
        if (!keys_.empty()) keys_.pop_front();
    }

private:
    bool ReadSome(uint32_t waitMs);
    // reader_.Next without the echoes of Drain's pings.
    int NextPacket(Packet* out);
    // Learns from every packet: fast-walk keys, the own position.
    void Track(const Packet& p);

    Idle idle_;
    uint32_t timeoutMs_;
    int fd_ = -1;
    uint32_t c1_ = 0, c2_ = 0;
    uint32_t local_ = 0;
    ClientCipher* cipher_ = nullptr;
    bool gameConnection_ = false;
    serverstream::StreamReader reader_;
    std::string error_;
    uint8_t lastRefusal_ = 0xFF;
    std::vector<Packet> entered_;
    std::deque<uint32_t> keys_;
    uint8_t sequence_ = 0;
    uint8_t pingMark_ = 0;
    int activeMark_ = -1;  // the mark of the running Drain, -1 outside it
    std::vector<uint8_t> pendingPings_;
    Self self_;
    std::string account_, password_;
};

}  // namespace testclient
