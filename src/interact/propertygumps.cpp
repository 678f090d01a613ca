/*
 * Turns an item or character into a gump made of two lists: layout lines, and the texts they point
 * to by index from 0. Build looks up the serial, picks the matching pair of builders and fills
 * only the lists asked for. The lists are tied by number alone: field button b shows texts 2b - 1
 * and 2b, so the rows of a layout and the Field calls must change together. The line getters
 * rebuild their list on each call, while sending takes both lists from one lookup.
 */
#include "interact/propertygumps.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "interact/cGumps.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/pointer.h"

namespace {

using Lines = std::vector<std::string>;

// The attribute lets the compiler check the arguments, from the second on, against the format
// string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // vsnprintf cuts anything longer than 127 characters. Names, titles and creators go to Field
    // directly and so are not cut here.
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Every other serial, zero and negative ones included, is looked up as an item by Build.
bool IsCharSerial(int32_t serial) { return serial >= 1 && serial <= 0x3FFFFFFF; }

// The three lines of a field's row: label, value and its button, at place
// r (0..7) on its page.
void Row(Lines* lines, int32_t r, int32_t button) {
    // Place 0 is at y 70 and place 7 at 245, which keeps a full page above the button at 280.
    // Button 2 points to texts 3 and 4, the first pair after the three headings.
    const int32_t y = 70 + 25 * r;
    lines->push_back(Format("text 90 %i 0 %i", y, 2 * button - 1));
    lines->push_back(Format("text 200 %i 16 %i", y, 2 * button));
    lines->push_back(Format("button 30 %i 2116 2115 1 0 %i", y, button));
}

// Places follow the order of the list, while the numbers choose the fields, so a page may show
// fields in another order than the texts hold them.
void Rows(Lines* lines, std::initializer_list<int32_t> buttons) {
    int32_t r = 0;
    for (int32_t b : buttons) Row(lines, r++, b);
}

// Layout elements belong to the latest "page" line, so this must come before the page's rows. The
// arrows switch pages by themselves, and their captions are texts 1 and 2.
void PageHeader(Lines* lines, int32_t page, bool back, bool forward) {
    lines->push_back(Format("page %i", page));
    if (back) {
        lines->push_back(Format("button 40 320 2223 2223 0 %i", page - 1));
        lines->push_back("text 65 317 32 2");
    }
    if (forward) {
        lines->push_back(Format("button 366 320 2224 2224 0 %i", page + 1));
        lines->push_back("text 288 317 32 1");
    }
}

void Frame(Lines* lines) {
    // Page 0 is shown along with every other page. `assign` discards earlier lines, so the frame
    // must come first. Its button takes number 1, which is why fields start at 2.
    lines->assign({"page 0", "resizepic 0 0 2520 400 350", "text 40 10 32 0", "button 35 280 2130 2129 1 0 1"});
}

Lines ItemLayout(const cWorldItem* item) {
    Lines lines;
    Frame(&lines);
    lines.push_back(Format("tilepic 300 180 %i", static_cast<int16_t>(item->GetId())));
    PageHeader(&lines, 1, false, true);
    // Button 10, the layer, stands on the first page, and button 9, the hand, opens the second.
    // Together the four pages use each number from 2 to 29 once, matching the 28 fields in
    // ItemTexts.
    Rows(&lines, {2, 3, 4, 5, 6, 7, 8, 10});
    PageHeader(&lines, 2, true, true);
    Rows(&lines, {9, 11, 12, 13, 14, 15, 16, 17});
    PageHeader(&lines, 3, true, true);
    Rows(&lines, {18, 19, 20, 21, 22, 23, 24, 25});
    PageHeader(&lines, 4, true, false);
    Rows(&lines, {26, 27, 28, 29});
    return lines;
}

Lines CharLayout() {
    Lines lines;
    Frame(&lines);
    PageHeader(&lines, 1, false, true);
    Rows(&lines, {2, 3, 4, 5, 6, 7, 8, 9});
    PageHeader(&lines, 2, true, true);
    Rows(&lines, {10, 11, 12, 13, 14, 15, 16, 17});
    PageHeader(&lines, 3, true, true);
    Rows(&lines, {18});
    PageHeader(&lines, 4, true, false);
    return lines;
}

// Adds exactly two texts, label first, as Row's arithmetic expects. A field inserted in the middle
// shifts the button numbers of all fields after it.
void Field(Lines* texts, const char* label, std::string value) {
    texts->push_back(label);
    texts->push_back(std::move(value));
}

Lines ItemTexts(const cWorldItem* item) {
    // These headings hold indexes 0 to 2, which the frame and page arrows refer to, so fields
    // begin at index 3.
    Lines t = {"Item Properties", "Next page", "Previous page"};
    const int32_t id = static_cast<int16_t>(item->GetId());
    const int32_t hue = static_cast<int16_t>(item->GetColor());
    // The signed cast makes a height byte of 0xFB show as -5.
    const int32_t z = static_cast<int8_t>(item->pos.z);
    const int32_t layer = static_cast<int8_t>(item->layer);
    Field(&t, "Name", item->name);
    Field(&t, "ID", Format("0x%x (%i)", id, id));
    Field(&t, "Hue", Format("0x%x (%i)", hue, hue));
    Field(&t, "X", Format("%i (0x%x)", item->pos.x, item->pos.x));
    Field(&t, "Y", Format("%i (0x%x)", item->pos.y, item->pos.y));
    Field(&t, "Z", Format("%i (0x%x)", z, z));
    Field(&t, "Type", Format("%i", item->type));
    Field(&t, "ItemHand", Format("%i", item->hand));
    Field(&t, "Layer", Format("%i (0x%x)", layer, layer));
    Field(&t, "Amount", Format("%i", item->amount));
    Field(&t, "More", Format("0x%x", item->GetMore()));
    Field(&t, "MoreB", Format("0x%x", item->GetMoreB()));
    Field(&t, "Stackable", Format("%i", item->pileable));
    Field(&t, "Dyeable", Format("%i", item->dyeable));
    Field(&t, "Corpse", Format("%i", item->corpse));
    Field(&t, "LoDamage", Format("%i", item->loDamage));
    Field(&t, "HiDamage", Format("%i", item->hiDamage));
    Field(&t, "Defense", Format("%i", item->def));
    // The row labelled "Magic" shows `movable`, the field whose 0x04 bit SecuredAgainst tests.
    Field(&t, "Magic", Format("%i", item->movable));
    Field(&t, "Visible", Format("%i", item->visible));
    Field(&t, "HitPoints", Format("%i", item->hp));
    Field(&t, "MaxHitPoints", Format("%i", item->maxHp));
    Field(&t, "Speed", Format("%i", item->spd));
    Field(&t, "Rank", Format("%i", item->rank));
    Field(&t, "Value", Format("%i", item->value));
    Field(&t, "Good", Format("%i", item->good));
    Field(&t, "Made Skill", Format("%i", item->madeWithSkill));
    Field(&t, "Creator", item->creator);
    return t;
}

Lines CharTexts(const cCharacter* c) {
    Lines t = {"Character Properties", "Next page", "Previous page"};
    const int32_t body = static_cast<int16_t>(c->GetBody());
    Field(&t, "Name", c->name);
    Field(&t, "Title", c->title);
    Field(&t, "X", Format("%i", c->pos.x));
    Field(&t, "Y", Format("%i", c->pos.y));
    Field(&t, "Z", Format("%i", c->pos.z));
    Field(&t, "Direction", Format("%i", c->dir));
    Field(&t, "Body", Format("(0x%x) %i", body, body));
    Field(&t, "Skin", Format("(0x%x) %i", c->skin, c->skin));
    Field(&t, "Defence", Format("%i", c->def));
    Field(&t, "Hunger", Format("%i", c->hunger));
    Field(&t, "Strength", Format("%i", c->GetBaseStrength()));
    Field(&t, "Dexterity", Format("%i", c->GetBaseDexterity()));
    Field(&t, "Intelligence", Format("%i", c->GetBaseIntelligence()));
    Field(&t, "Karma", Format("%i", c->karma));
    Field(&t, "Fame", Format("%i", c->fame));
    Field(&t, "Kills", Format("%i", c->kills));
    // The cast hands %i the int it reads, since variadic arguments are not converted to fit the
    // format.
    Field(&t, "Jail time", Format("%i", static_cast<int32_t>(c->jailTimer.SecondsLeft())));
    return t;
}

// The whole gump of the serial's object; false when it names nothing.
bool Build(int32_t serial, Lines* layout, Lines* texts, int32_t* type) {
    // The serial's range alone picks the kind, and a failed character lookup does not fall back to
    // items. Null outputs are skipped, and on failure none is written.
    if (IsCharSerial(serial)) {
        const cCharacter* c = FindCharBySerial(serial);
        if (c == nullptr) return false;
        if (layout) *layout = CharLayout();
        if (texts) *texts = CharTexts(c);
        if (type) *type = 2;
        return true;
    }
    const cWorldItem* item = FindItemBySerial(serial);
    if (item == nullptr) return false;
    if (layout) *layout = ItemLayout(item);
    if (texts) *texts = ItemTexts(item);
    if (type) *type = 1;
    return true;
}

std::string LineOf(const Lines& lines, int32_t n) {
    return n >= 1 && static_cast<size_t>(n) <= lines.size() ? lines[static_cast<size_t>(n) - 1] : "}";
}

}  // namespace

std::string PropertyGumpLayoutLine(int32_t n, int32_t serial) {
    Lines layout;
    if (!Build(serial, &layout, nullptr, nullptr)) return "}";
    return LineOf(layout, n);
}

std::string PropertyGumpTextLine(int32_t n, int32_t serial) {
    Lines texts;
    if (!Build(serial, nullptr, &texts, nullptr)) return "}";
    return LineOf(texts, n);
}

void SendPropertyGump(int32_t slot, int32_t serial) {
    Lines layout;
    Lines texts;
    int32_t type = 0;
    // Layout and texts come from the same lookup, so their numbering belongs to the same kind of
    // object.
    if (!Build(serial, &layout, &texts, &type)) return;
    SendStreamedGump(slot, serial, type, layout, texts, type == 1 ? "Item Properties" : "Character Properties");
}
