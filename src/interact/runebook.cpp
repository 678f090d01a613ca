/*
 * Draws the rune book's gump and carries out the buttons pressed in it. SendRuneBookGump turns the
 * runes lying in the book into layout lines and a text table and numbers the reply buttons;
 * HandleRuneBookReply takes those numbers apart again by range, so the two must change together. A
 * rune stores no number of its own: both sides count positions through Runes. The book's morex,
 * morey and morez hold what is kept between replies. The reply handler makes no reach test, so
 * RuneBookStillUsable has to be asked before it.
 */
#include "interact/runebook.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/globalstate.h"
#include "core/log.h"
#include "core/random.h"
#include "core/worldtables.h"
#include "interact/cGumps.h"
#include "interact/reach.h"
#include "magic/magic.h"
#include "map/regions.h"
#include "net/SndPkg.h"
#include "server/range.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/npcs.h"
#include "world/pointer.h"

namespace {

constexpr int32_t kRunesShown = 16;
constexpr int32_t kUseRange = 2;
constexpr int16_t kPackDepth = 50;
constexpr int32_t kSpellRecall = 32;
constexpr int32_t kSpellGateTravel = 52;
constexpr uint8_t kRuneBookRegionFlag = 0x01;

using Lines = std::vector<std::string>;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer output is cut to 63 characters and a zero, so a layout line that could grow past that
    // needs a larger buffer here.
    char text[64];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

cCharacter* SlotChar(int32_t slot) {
    const int32_t index = currchar[static_cast<uint32_t>(slot)];
    return charManager != nullptr ? charManager->GetChar(index) : nullptr;
}

// The limit itself is still an ordinary book: a morez of 1000 is not above it, 1001 is.
bool IsGmBook(const cWorldItem* book) { return book->morez > kGmBookCharges; }

// The first runes of the book, in the order they lie in it.
std::vector<cWorldItem*> Runes(const cWorldItem* book) {
    std::vector<cWorldItem*> runes;
    int32_t cursor = 0;
    // The loop ends at the null after the last item or at sixteen runes, whichever comes first;
    // anything lying further back gets no number and no button.
    while (runes.size() < static_cast<size_t>(kRunesShown)) {
        cWorldItem* rune = book->NextInside(cursor);
        if (rune == nullptr) break;
        runes.push_back(rune);
    }
    return runes;
}

// Rune n (from 1), or null.
cWorldItem* Rune(const cWorldItem* book, int32_t n) {
    if (n < 1 || n > kRunesShown) return nullptr;
    const std::vector<cWorldItem*> runes = Runes(book);
    return static_cast<size_t>(n) <= runes.size() ? runes[static_cast<size_t>(n) - 1] : nullptr;
}

// A rune's name without its "Rune to " start, at most 13 characters.
std::string RuneTitle(const cWorldItem* rune) {
    const std::string name = rune->name;
    // The size test keeps substr from throwing on a name shorter than eight characters. "Rune to
    // Britain" gives "Britain", and a name of exactly eight characters gives an empty title.
    return name.size() <= 8 ? std::string() : name.substr(8, 13);
}

// Asked for the gate and recall spell buttons only; travel by charge does not pass through it.
bool RuneBooksWorkWhere(const cCharacter* ch) {
    return (region[FindRegion(ch->pos.x, ch->pos.y)].flags2 & kRuneBookRegionFlag) != 0;
}

// The slot's character casts the travel spell at the rune as from a scroll;
// true when the spell took effect (only then is a charge spent). A refusal
// comes before anything changes, so a cast that waits for its target stays
// as it was.
bool Cast(int32_t slot, int32_t spell, const cWorldItem* rune) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr || ch->dead != 0) return false;
    if (ch->jailCell != 0 && !ch->HasGMRights()) {
        SysMessage(slot, "You are in jail and cannot cast spells");
        return false;
    }
    if (ch->FrozenByOther()) {
        SysMessage(slot, "You cannot cast spells while frozen.");
        return false;
    }
    // CastSpell is handed just the slot and the rune's serial, so which spell it is and how it is
    // cast must be stored before the call.
    currenspelltype[static_cast<uint32_t>(slot)] = 1;
    ch->spellNumber = spell;
    ch->spellSource = 1;
    return cMagic::CastSpell(slot, rune->serial);
}

// A rune taken out of the book goes where the book is: into its container,
// onto the ground beside it, or into the pack of whoever holds it.
void DropRune(const cWorldItem* book, cWorldItem* rune) {
    const int32_t holder = book->contSerial;
    // Serials from 0x40000000 up are items and lower positive ones characters; a book on the
    // ground has neither, so the other branch then finds no wearer and uses the book's own
    // position.
    if (holder >= 0x40000000) {
        if (!rune->SetContSerial(holder)) return;
        rune->pos.x = static_cast<uint16_t>(50 + RandomInt(0, 79));
        rune->pos.y = static_cast<uint16_t>(50 + RandomInt(0, 79));
        rune->pos.z = 9;
    } else {
        const cCharacter* wearer = holder > 0 ? FindCharBySerial(holder) : nullptr;
        cWorldItem* pack = wearer != nullptr ? wearer->GetBackpack() : nullptr;
        if (pack != nullptr) {
            rune->layer = 0;
            // AddItem takes over the placing, so this path returns before the SetContSerial and
            // Refresh calls the other paths need.
            pack->AddItem(rune, -1, -1, true);
            return;
        }
        rune->pos = wearer != nullptr ? wearer->pos : book->pos;
        if (!rune->SetContSerial(-1)) return;
    }
    rune->layer = 0;
    rune->Refresh();
}

}  // namespace

void SendRuneBookGump(int32_t slot, int32_t type, cWorldItem* book) {
    if (book == nullptr) return;
    const std::vector<cWorldItem*> runes = Runes(book);
    const int32_t held = static_cast<int32_t>(runes.size());

    // The layout names texts by their index in this list: 0 is the rename label, 1 to 16 the rune
    // titles, 17 and 18 the two button labels, 19 and 20 the charge lines. An entry put in
    // anywhere but at the end shifts the ones after it.
    Lines texts = {"Rename Book"};
    for (int32_t k = 1; k <= kRunesShown; ++k)
        texts.push_back(k <= held ? RuneTitle(runes[static_cast<size_t>(k) - 1]) : std::string("Empty"));
    texts.push_back("Set defualt");
    texts.push_back("Drop rune");
    if (IsGmBook(book)) {
        texts.push_back("GM Book");
        texts.push_back("   GM Book");
    } else {
        texts.push_back(Format("Charges: %d", book->morey));
        texts.push_back(Format("Max Charges: %d", book->morez));
    }

    Lines lines = {"page 0", "gumppic 100 10 2200"};
    // Two rows of eight pictures, one per book page: x runs from 125 to 230 and from 290 to 395,
    // with 57 as the left end, 59 as the right end and 58 between.
    for (int32_t i = 1; i <= 16; ++i) {
        const int32_t x = i <= 8 ? 125 + 15 * (i - 1) : 290 + 15 * (i - 9);
        const int32_t picture = (i == 1 || i == 9) ? 57 : (i == 8 || i == 16) ? 59 : 58;
        lines.push_back(Format("gumppic %i 50 %i", x, picture));
    }
    // Tabs that turn pages in the client without a reply. Tab 1 stands at 130 and opens page 2;
    // tab 5 skips the fold, 130 + 140 + 30 = 300, and opens page 6.
    for (int32_t k = 1; k <= 8; ++k) {
        const int32_t x = 130 + 35 * (k - 1) + (k >= 5 ? 30 : 0);
        lines.push_back(Format("button %i 187 %i %i 0 %i 0", x, 2224 + k, 2224 + k, k + 1));
    }
    lines.push_back("text 160 40 0 19");
    lines.push_back("text 300 40 0 20");

    lines.push_back("page 1");
    lines.push_back("button 130 20 2472 2473 1 0 1000");
    lines.push_back("text 158 22 0 0");
    lines.push_back("button 393 14 2206 2206 0 2 0");
    // The index has eight runes on each side: rune 8 is the last row on the left, rune 9 starts
    // again at row 0 on the right. The button replies with the plain rune number, which means
    // travel by charge.
    for (int32_t k = 1; k <= kRunesShown; ++k) {
        const int32_t row = k <= 8 ? k - 1 : k - 9;
        const int32_t x = k <= 8 ? 130 : 290;
        lines.push_back(Format("button %i %i 2103 2104 1 0 %i", x, 65 + 15 * row, k));
        lines.push_back(Format("text %i %i 115 %i", x + 15, 60 + 15 * row, k));
    }

    // Page p shows runes 2p - 3 and 2p - 2, so page 2 has 1 and 2 and page 9 has 15 and 16. Page 9
    // is the last and gets no forward button.
    for (int32_t p = 2; p <= 9; ++p) {
        lines.push_back(Format("page %i", p));
        if (p < 9) lines.push_back(Format("button 393 14 2206 2206 0 %i 0", p + 1));
        lines.push_back(Format("button 125 14 2205 2205 0 %i 0", p - 1));
        const struct {
            int32_t o, d, n;
        } sides[] = {{145, 160, 2 * p - 3}, {305, 295, 2 * p - 2}};
        for (const auto& side : sides) {
            const int32_t o = side.o;
            const int32_t d = side.d;
            const int32_t n = side.n;
            lines.push_back(Format("button %i 65 2103 2104 1 0 %i", o - 15, n));
            lines.push_back(Format("text %i 60 115 %i", o, n));
            // Only a position that holds a rune gets the default and drop buttons; the current
            // default shows picture 2360 even when not pressed.
            if (n <= held) {
                if (n == book->morex) lines.push_back(Format("button %i 20 2360 2360 1 0 %i", d, 200 + n));
                else lines.push_back(Format("button %i 20 2361 2360 1 0 %i", d, 200 + n));
                lines.push_back(Format("text %i 15 0 17", d + 15));
                lines.push_back(Format("button %i 115 2437 2438 1 0 %i", o - 10, 300 + n));
                lines.push_back(Format("text %i 115 0 18", o + 5));
            }
            // The spell buttons are drawn for empty positions too; the reply handler finds no rune
            // for those and does nothing.
            lines.push_back(Format("button %i 140 2271 2271 1 0 %i", o - 10, 500 + n));
            lines.push_back(Format("button %i 140 2291 2291 1 0 %i", o + 60, 400 + n));
        }
    }
    SendStreamedGump(slot, 1, type, lines, texts, "Rune Book");
}

bool RuneBookStillUsable(int32_t slot, cWorldItem* book) {
    const cCharacter* ch = SlotChar(slot);
    // Without a character the answer is true, since HandleRuneBookReply makes that check itself
    // and logs it; with a character but no book it is false.
    if (ch == nullptr || book == nullptr) return ch == nullptr;
    if (ch->HasGMRights()) return true;
    const cWorldItem* pack = ch->GetBackpack();
    if (pack != nullptr && pack->Contains(book)) return true;
    if (ItemReachRefusal(ch, book, kUseRange) != nullptr) return false;
    // In reach, but in another's hands or pack: no longer the user's to use.
    if (book->contSerial >= 0x40000000) {
        // A container with no owner, such as a chest on the ground, gives null here and stays
        // usable.
        const cCharacter* owner = GetPackOwner(book, kPackDepth);
        if (owner != nullptr && owner != ch) return false;
    } else if (book->contSerial > 0 && book->contSerial != ch->serial) {
        return false;
    }
    return true;
}

void HandleRuneBookReply(int32_t slot, int32_t button, cWorldItem* book) {
    cCharacter* ch = SlotChar(slot);
    if (ch == nullptr) {
        LOG('C', "invalid char index <%i>\n", currchar[static_cast<uint32_t>(slot)]);
        return;
    }
    if (book == nullptr) return;
    if (button == 1000) {
        ch->SetSpeechPrompt(6, book);
        SysMessage(slot, "Enter a New Name For RuneBook.");
        return;
    }
    if (button >= 1 && button <= 16) {
        const cWorldItem* rune = Rune(book, button);
        if (rune == nullptr) return;
        const bool gm = ch->HasGMRights();
        // An ordinary book with no charges left ends the press silently for a player; staff and GM
        // books go on.
        if (!gm && book->morey == 0 && !IsGmBook(book)) return;
        if (!Cast(slot, kSpellRecall, rune)) return;
        // Paid only after the spell took effect. A player's ordinary book goes from 5 to 4, staff
        // use of an ordinary book costs nothing, and a GM book counts down to 0 but still works
        // there.
        if ((!gm || IsGmBook(book)) && book->morey > 0) --book->morey;
        return;
    }
    if (button >= 301 && button <= 316) {
        const int32_t n = button - 300;
        cWorldItem* rune = Rune(book, n);
        if (rune == nullptr) return;
        // Dropping the default rune leaves the book with no default.
        if (book->morex == n) book->morex = 0;
        DropRune(book, rune);
        return;
    }
    if (button >= 401 && button <= 416) {
        const cWorldItem* rune = Rune(book, button - 400);
        if (rune == nullptr || !RuneBooksWorkWhere(ch)) return;
        // The gate costs no charge, so the result of the cast is not needed; the same holds for
        // the recall spell below.
        Cast(slot, kSpellGateTravel, rune);
        return;
    }
    if (button >= 201 && button <= 216) {
        book->morex = button - 200;
        return;
    }
    if (button >= 501 && button <= 516) {
        const cWorldItem* rune = Rune(book, button - 500);
        if (rune == nullptr || !RuneBooksWorkWhere(ch)) return;
        Cast(slot, kSpellRecall, rune);
    }
}
