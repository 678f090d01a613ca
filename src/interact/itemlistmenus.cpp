/*
 * Builds item-list menus, sends them and routes each reply back to the menu it answers. A menu
 * goes through im_newmenu, im_addentry and im_build before im_send can use it, and im_send records
 * the receiver in the shared waiting table. The slot number travels in the low byte of the menu
 * id, so im_choice can look the menu up again and run its callback. Menus read by im_load take the
 * same path, but their entries point at Target records that either open another menu by name or
 * call the load callback.
 */
#include "interact/itemlistmenus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/globalstate.h"
#include "core/log.h"
#include "interact/menupacket.h"
#include "net/packetbuilder.h"
#include "world/chars.h"
#include "world/npcs.h"

namespace {

constexpr int32_t kMaxDefinitions = 66665;
constexpr int32_t kMaxEntriesRead = 66666;
constexpr int32_t kMaxNamedWalk = 133331;
// The longest token the reader takes, in characters; one more makes the token Bad.
constexpr size_t kTokenMax = 263;

struct WaitingSlot {
    im_menu* menu = nullptr;
    bool busy = false;
    int32_t serial = -1;     // the character it was sent to
    uint64_t sequence = 0;   // order of sending, oldest lowest
};

WaitingSlot waiting[kImWaitingSlots];
// Slots below this one are all busy, so it is the lowest free slot, or kImWaitingSlots when the
// table is full. FreeWaiting and AdvanceNextFree keep it so.
int32_t nextFree = -1;  // unset until the first menu is made
uint64_t sendSequence = 0;

// One loaded menu with its name and the targets of its entries.
struct Target;
struct Node {
    // Not freed with the node: im_deletemenu or im_clear deletes it and sets this to null.
    im_menu* menu = nullptr;
    std::string name;
    im_loadcallback callback = nullptr;
    std::vector<std::unique_ptr<Target>> targets;
};
struct Target {
    // Leads back to the callback and the menu name that LoadedMenuChoice passes on for a number
    // target.
    Node* node = nullptr;
    int kind = 0;  // 0 another menu by name, 1 a number for the load callback
    std::string name;
    int32_t number = 0;
};
// Newest last; walked from the back.
std::vector<std::unique_ptr<Node>> named;

cCharacter* SlotChar(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(kSlotCount) || charManager == nullptr) return nullptr;
    return charManager->GetChar(currchar[static_cast<uint32_t>(slot)]);
}

// Lowers nextFree when the freed slot lies before it: with nextFree at 7, freeing 3 makes it 3,
// while freeing 9 leaves it at 7.
void FreeWaiting(int32_t i) {
    waiting[i] = WaitingSlot{};
    if (nextFree < 0 || i < nextFree) nextFree = i;
}

// The same menu may wait for many characters at once, so the walk does not stop at the first
// match.
void FreeWaitingOf(const im_menu* menu) {
    for (int32_t i = 0; i < kImWaitingSlots; ++i)
        if (waiting[i].busy && waiting[i].menu == menu) FreeWaiting(i);
}

void AdvanceNextFree() {
    while (nextFree < kImWaitingSlots && waiting[nextFree].busy) ++nextFree;
}

// The callback of every loaded menu. The user data is the address of a Target owned by its Node,
// so the node has to outlive the menu's waiting slots; im_clear frees those slots before it drops
// the nodes.
int LoadedMenuChoice(im_menu*, int32_t slot, intptr_t userData) {
    const Target* t = reinterpret_cast<const Target*>(userData);
    if (t == nullptr) return 0;
    if (t->kind == 0) {
        im_send_named(t->name.c_str(), slot);
    } else if (t->node != nullptr && t->node->callback != nullptr) {
        t->node->callback(t->node->name.c_str(), slot, t->number);
    }
    return 0;
}

// ---- the .gmp reader ----

enum class Tok { End, Ident, String, Number, Punct, Bad };

// Splits the file into tokens with one character of look-ahead, which is put back with ungetc.
// Text() and Number() describe the latest token and change with the next call of Next().
class cGmpReader {
public:
    explicit cGmpReader(FILE* f) : f_(f) {}

    // The first character decides the kind of token. Bad covers an unknown character, a lone
    // slash, a token that is too long and a string the file ends in.
    Tok Next() {
        text_.clear();
        number_ = 0;
        int c = Skip();
        if (c == EOF) return Tok::End;
        if (c == -2) return Tok::Bad;
        if (IsIdentStart(c)) {
            while (c != EOF && (IsIdentStart(c) || IsDigit(c))) {
                if (!Add(c)) return Tok::Bad;
                c = getc(f_);
            }
            if (c != EOF) ungetc(c, f_);
            return Tok::Ident;
        }
        if (c == '"') {
            // The quotes are left out of the text. There is no escape character, and a string may
            // run over a line end.
            while ((c = getc(f_)) != '"') {
                if (c == EOF || !Add(c)) return Tok::Bad;
            }
            return Tok::String;
        }
        if (IsDigit(c)) return ReadNumber(c);
        if (strchr(",;={}", c) != nullptr) {
            text_.push_back(static_cast<char>(c));
            return Tok::Punct;
        }
        return Tok::Bad;
    }

    const std::string& Text() const { return text_; }
    int32_t Number() const { return number_; }

private:
    static bool IsIdentStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
    static int HexDigit(int c) {
        if (IsDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool Add(int c) {
        if (text_.size() >= kTokenMax) return false;
        text_.push_back(static_cast<char>(c));
        return true;
    }

    // The first character of the next token; EOF at the end, -2 for a lone "/".
    int Skip() {
        while (true) {
            int c = getc(f_);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            if (c != '/') return c;
            // The character after the slash is consumed as well, which does no harm because a Bad
            // token ends the whole load.
            if (getc(f_) != '/') return -2;
            while ((c = getc(f_)) != EOF && c != '\n') {
            }
            if (c == EOF) return EOF;
        }
    }

    // Reads decimal, or hexadecimal after 0x: "0x1F" gives 1 * 16 + 15 = 31. A leading zero does
    // not mean octal, so "010" gives 10. The sum is unsigned and wraps instead of overflowing; a
    // sign is not part of a number.
    Tok ReadNumber(int c) {
        uint32_t value = 0;
        if (c == '0') {
            if (!Add(c)) return Tok::Bad;
            c = getc(f_);
            if (c == 'x' || c == 'X') {
                if (!Add(c)) return Tok::Bad;
                while ((c = getc(f_)) != EOF && HexDigit(c) >= 0) {
                    if (!Add(c)) return Tok::Bad;
                    value = value * 16 + static_cast<uint32_t>(HexDigit(c));
                }
                if (c != EOF) ungetc(c, f_);
                number_ = static_cast<int32_t>(value);
                return Tok::Number;
            }
        }
        while (c != EOF && IsDigit(c)) {
            if (!Add(c)) return Tok::Bad;
            value = value * 10 + static_cast<uint32_t>(c - '0');
            c = getc(f_);
        }
        if (c != EOF) ungetc(c, f_);
        number_ = static_cast<int32_t>(value);
        return Tok::Number;
    }

    FILE* f_;
    std::string text_;
    int32_t number_ = 0;
};

// One definition; 0 read, 2 the end of the file before it, else its code.
int ReadDefinition(cGmpReader& r, im_loadcallback callback, std::unique_ptr<Node>& out) {
    // The token order is: name = { "Title"; then for each entry 0x0F0E, "text", target; and at
    // last }. The next definition's name must follow directly, since any other token there ends
    // the load with -1.
    Tok t = r.Next();
    if (t == Tok::End) return 2;
    if (t == Tok::Bad) return 1;
    if (t != Tok::Ident) return -1;
    auto node = std::make_unique<Node>();
    node->name = r.Text();
    node->callback = callback;
    // Takes one token: 0 when it is of the wanted kind, 1 when it is Bad, otherwise the given
    // code, also at the end of the file. The differing codes tell at which step a definition broke
    // off.
    auto expect = [&r](Tok want, int code) -> int {
        const Tok got = r.Next();
        if (got == Tok::Bad) return 1;
        return got == want ? 0 : code;
    };
    if (int e = expect(Tok::Punct, -3)) return e;
    if (int e = expect(Tok::Punct, -4)) return e;
    if (int e = expect(Tok::String, -5)) return e;
    im_menu* menu = im_newmenu(r.Text().c_str(), LoadedMenuChoice);
    if (menu == nullptr) return -6;
    node->menu = menu;
    // The node does not delete its menu, so from here on each failing return has to pass through
    // this or the menu leaks.
    auto fail = [&node](int code) {
        im_deletemenu(node->menu);
        node->menu = nullptr;
        return code;
    };
    if (int e = expect(Tok::Punct, -7)) return fail(e);
    // im_addentry refuses entry 41, so a longer definition ends with -12 well before this limit is
    // reached.
    for (int32_t n = 0; n < kMaxEntriesRead; ++n) {
        t = r.Next();
        if (t == Tok::Bad) return fail(1);
        if (t == Tok::Punct) break;  // the closing "}"
        if (t != Tok::Number) return fail(-8);
        const int32_t model = r.Number();
        if (int e = expect(Tok::Punct, -9)) return fail(e);
        if (int e = expect(Tok::String, -10)) return fail(e);
        const std::string text = r.Text();
        // Allocated one by one because the entry keeps the address: it must not move when the
        // vector of targets grows.
        auto target = std::unique_ptr<Target>(new (std::nothrow) Target());
        if (target == nullptr) return fail(-11);
        target->node = node.get();
        if (im_addentry(menu, model, reinterpret_cast<intptr_t>(target.get()), text.c_str()) != 0) return fail(-12);
        node->targets.push_back(std::move(target));
        if (int e = expect(Tok::Punct, -13)) return fail(e);
        t = r.Next();
        if (t == Tok::Bad) return fail(1);
        Target& last = *node->targets.back();
        if (t == Tok::Ident) {
            last.kind = 0;
            last.name = r.Text();
        } else if (t == Tok::Number) {
            last.kind = 1;
            last.number = r.Number();
        } else {
            return fail(-14);
        }
        if (int e = expect(Tok::Punct, -15)) return fail(e);
    }
    // A definition without entries fails here, as im_build answers -3 for it and the load reports
    // -16.
    if (im_build(menu) != 0) return fail(-16);
    out = std::move(node);
    return 0;
}

}  // namespace

im_menu* im_newmenu(const char* title, im_callback callback) {
    im_menu* menu = new (std::nothrow) im_menu();
    if (menu == nullptr) return nullptr;
    menu->title.assign(title != nullptr ? title : "", 0,
                       std::min(strlen(title != nullptr ? title : ""), kMenuTextMax));
    menu->callback = callback;
    // Eleven fixed bytes: packet id 1, length 2, serial 4, menu id 2, title length 1 and entry
    // count 1. A title of 5 characters starts the length at 16.
    menu->length = static_cast<int32_t>(menu->title.size()) + 11;
    // Happens for the first menu only; later calls must leave the table alone, as menus may be
    // waiting in it.
    if (nextFree < 0) {
        for (WaitingSlot& w : waiting) w = WaitingSlot{};
        nextFree = 0;
    }
    return menu;
}

// Changes the entries and the length but not the packet. im_send sends `length` bytes of the
// packet, so im_build has to run again after an entry is added.
int im_addentry(im_menu* menu, int32_t model, intptr_t userData, const char* text) {
    if (menu == nullptr) return -1;
    if (menu->count >= kImEntriesMax) return -2;
    im_entry& e = menu->entries[menu->count++];
    const char* t = text != nullptr ? text : "";
    e.model = model;
    e.userData = userData;
    e.text.assign(t, std::min(strlen(t), kMenuTextMax));
    // Five fixed bytes per entry: model 2, two that stay zero, text length 1. The largest menu
    // takes 11 + 255 + 40 * 260 = 10666 bytes, which fits the two-byte length field.
    menu->length += static_cast<int32_t>(e.text.size()) + 5;
    return 0;
}

// Lays out all that is the same for every receiver. Bytes 3 to 8, the serial and the menu id, stay
// zero until im_send fills them in.
int im_build(im_menu* menu) {
    if (menu == nullptr) return -1;
    if (menu->count == 0) return -3;
    std::vector<uint8_t>& p = menu->packet;
    p.assign(static_cast<size_t>(menu->length), 0);
    p[0] = 0x7C;
    p[1] = static_cast<uint8_t>(menu->length >> 8);
    p[2] = static_cast<uint8_t>(menu->length);
    p[9] = static_cast<uint8_t>(menu->title.size());
    memcpy(p.data() + 10, menu->title.data(), menu->title.size());
    size_t at = 10 + menu->title.size();
    p[at++] = static_cast<uint8_t>(menu->count);
    for (int32_t i = 0; i < menu->count; ++i) {
        const im_entry& e = menu->entries[i];
        p[at] = static_cast<uint8_t>(e.model >> 8);
        p[at + 1] = static_cast<uint8_t>(e.model);
        p[at + 4] = static_cast<uint8_t>(e.text.size());
        memcpy(p.data() + at + 5, e.text.data(), e.text.size());
        at += 5 + e.text.size();
    }
    return 0;
}

// One packet image serves all receivers: its serial and menu id are overwritten at each send.
int im_send(im_menu* menu, int32_t slot) {
    if (menu == nullptr) return -1;
    const cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return -1;
    if (menu->packet.empty()) return -4;
    uint8_t* p = menu->packet.data();
    WriteU32BE(static_cast<uint32_t>(ch->serial), p + 3);
    p[7] = 0xFF;
    // Unanswered menus of one character do not fill the table: its oldest goes.
    int32_t held = 0;
    int32_t oldest = -1;
    for (int32_t i = 0; i < kImWaitingSlots; ++i) {
        if (!waiting[i].busy || waiting[i].serial != ch->serial) continue;
        ++held;
        if (oldest < 0 || waiting[i].sequence < waiting[oldest].sequence) oldest = i;
    }
    // Done before the search for a free slot, so a character who already holds four can still be
    // sent a menu when the table is full. Age comes from the sequence, because slot numbers are
    // reused and say nothing about it.
    if (held >= kImSlotsPerCharacter) FreeWaiting(oldest);
    if (nextFree < 0) nextFree = 0;
    if (nextFree >= kImWaitingSlots) {
        LOG('E', "[IM]im_send: Uh-oh. All waiting slots are busy.\n");
        return -5;
    }
    const int32_t w = nextFree;
    waiting[w] = WaitingSlot{menu, true, ch->serial, ++sendSequence};
    // With 256 slots the number fits one byte: slot 5 goes out as id 0xFF05, and im_choice gets 5
    // back by masking with 0xFF.
    p[8] = static_cast<uint8_t>(w);
    AdvanceNextFree();
    SendMenuImage(slot, p, static_cast<uint32_t>(menu->length));
    return 0;
}

// The -1 lets HandleMenuChoice try the reply as another kind of menu. A cancelled or too large
// choice still counts as handled and uses up the slot.
int im_choice(int32_t slot, int32_t menuId, int32_t choice) {
    const int32_t w = menuId & 0xFF;
    WaitingSlot& ws = waiting[w];
    if (!ws.busy || ws.menu == nullptr) return -1;
    const cCharacter* ch = SlotChar(slot);
    if (ch == nullptr || ch->serial != ws.serial) return -1;
    im_menu* menu = ws.menu;
    // Freed before the callback runs, so the callback can send a further menu and may even get
    // this slot again. The menu pointer is copied out first because this call clears it.
    FreeWaiting(w);
    if (choice < 1 || choice > menu->count) return 0;
    // Choices count from 1, so choice 3 takes entries[2]. The menu is not touched after the call,
    // which allows a callback to delete it.
    if (menu->callback != nullptr) menu->callback(menu, slot, menu->entries[choice - 1].userData);
    return 0;
}

int im_deletemenu(im_menu* menu) {
    if (menu == nullptr) return -1;
    // Without this a late reply would reach the deleted menu through its waiting slot.
    FreeWaitingOf(menu);
    // The named node stays in the list with a null menu; sending it by name then gives the -1 of
    // im_send.
    for (auto& node : named)
        if (node->menu == menu) node->menu = nullptr;
    delete menu;
    return 0;
}

// Stops at the first definition that fails, but those read before it stay loaded: when the third
// is bad, the first two can be sent.
int im_load(const char* path, im_loadcallback callback) {
    if (path == nullptr) return -1;
    FILE* f = fopen(path, "r");
    if (f == nullptr) return -2;
    cGmpReader reader(f);
    int result = 0;
    for (int32_t n = 0; n < kMaxDefinitions; ++n) {
        std::unique_ptr<Node> node;
        const int r = ReadDefinition(reader, callback, node);
        if (r == 2) break;
        if (r != 0) {
            result = r;
            break;
        }
        named.push_back(std::move(node));
    }
    fclose(f);
    return result;
}

int im_send_named(const char* name, int32_t slot) {
    if (name == nullptr) return -66;
    int32_t walked = 0;
    // Walking from the back makes the latest loaded definition win when a name occurs twice.
    for (auto it = named.rbegin(); it != named.rend() && walked < kMaxNamedWalk; ++it, ++walked) {
        if ((*it)->name != name) continue;
        return im_send((*it)->menu, slot);
    }
    return -66;
}

void im_clear() {
    for (auto& node : named) {
        if (node->menu == nullptr) continue;
        FreeWaitingOf(node->menu);
        delete node->menu;
        node->menu = nullptr;
    }
    named.clear();
}

// Call this while currchar still leads from the slot to the character, because the waiting slots
// are found by that character's serial.
void im_connectionended(int32_t slot) {
    const cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) return;
    for (int32_t i = 0; i < kImWaitingSlots; ++i)
        if (waiting[i].busy && waiting[i].serial == ch->serial) FreeWaiting(i);
}

int32_t im_busyslots() {
    int32_t n = 0;
    for (const WaitingSlot& w : waiting)
        if (w.busy) ++n;
    return n;
}
