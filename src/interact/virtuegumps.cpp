/*
 * Compiles two virtue gumps in the constructor and sends them to a slot on request. The main gump
 * is meant to be opened by the button that IsMainGumpButton recognises, the sub gump by a button
 * of the main gump that IsSubGumpButton recognises. The tests only compare ids, so the caller runs
 * them on a reply and then calls the matching Send method.
 */
#include "interact/virtuegumps.h"

// Null until an object is assigned, so code that may run earlier has to check it.
cVirtueGumps* virtueGumps = nullptr;

namespace {

// The last number of a button is its reply id. The 2 here is the id IsSubGumpButton expects, so
// the two must change together; 3 does not match it.
constexpr const char* kMainLayout[] = {
    "page 0",
    "gumppic 30 40 104",
    "page 1",
    "gumppic 61 71 108 hue=2402 class=VirtueGumpItem",
    "gumppic 123 46 112 hue=2402 class=VirtueGumpItem",
    "gumppic 187 70 107 hue=2402 class=VirtueGumpItem",
    "gumppic 35 135 110 hue=2402 class=VirtueGumpItem",
    "gumppic 211 133 105 hue=2402 class=VirtueGumpItem",
    "gumppic 61 195 111 hue=2402 class=VirtueGumpItem",
    "gumppic 186 195 109 hue=2402 class=VirtueGumpItem",
    "gumppic 121 221 106 hue=2402 class=VirtueGumpItem",
    "button 57 269 2027 2027 1 0 2",
    "button 186 269 2071 2071 1 0 3",
};
constexpr const char* kMainTexts[] = {
    "The Virtues", "Humility", "Sacrifice", "Compassion", "Spirituality", "Valor", "Honor", "Justice", "Honesty",
    "close", "click one a gem to activate the virtue", "click to open status gump\n",
};

// The fifth number of the htmlgump command is a text index: 0 picks the first entry of kSubTexts,
// so that entry has to stay first.
constexpr const char* kSubLayout[] = {
    "page 0",
    "gumppic 30 40 2080",
    "gumppic 47 77 2081",
    "gumppic 47 147 2081",
    "gumppic 47 217 2081",
    "gumppic 47 267 2083",
    "gumppic 70 213 2091",
    "page 1",
    "htmlgump 140 73 200 20 0 0 0",
    "xmfhtmlgump 80 100 100 40 1051000  0 0",
    "xmfhtmlgump 80 129 100 40 1051001  0 0",
    "xmfhtmlgump 80 159 100 40 1051002  0 0",
    "xmfhtmlgump 80 189 100 40 1051003  0 0",
    "xmfhtmlgump 200 100 200 40 1051004  0 0",
    "xmfhtmlgump 200 129 200 40 1051005  0 0",
    "xmfhtmlgump 200 159 200 40 1051006  0 0",
    "xmfhtmlgump 200 189 200 40 1051007  0 0",
    "xmfhtmlgump 75 224 220 60 1052062  0 0",
    "button 60 100 1210 1210 1 0 1",
    "button 60 129 1210 1210 1 0 2",
    "button 60 159 1210 1210 1 0 3",
    "button 60 189 1210 1210 1 0 4",
    "button 180 100 1210 1210 1 0 5",
    "button 180 129 1210 1210 1 0 6",
    "button 180 159 1210 1210 1 0 7",
    "button 180 189 1210 1210 1 0 8",
    "button 280 43 4014 4014 1 0 9",
};
constexpr const char* kSubTexts[] = {
    "The Virtues", "Humility", "Sacrifice", "Compassion", "Spirituality", "Valor", "Honor", "Justice", "Honesty",
    "Close", "Click on a blue gem to view your status in that virtue",
};

// Only the compiled image is kept.
template <uint32_t N, size_t L, size_t T>
void Build(cGump<N>& g, const char* const (&layout)[L], const char* const (&texts)[T]) {
    // The array sizes are deduced from the arguments, so lines can be added to the tables without
    // updating a count.
    for (const char* c : layout) g.AddCommand(c);
    for (const char* t : texts) g.AddText(t);
    g.Compile(0, 0);
    // The sources may be cleared only after Compile has read them; a later recompile would need
    // them added again.
    g.ClearCommands();
    g.ClearTexts();
}

}  // namespace

cVirtueGumps::cVirtueGumps()
    : main_(std::make_unique<cGump<1024>>(10014, "MainVirtueGump")),
      sub_(std::make_unique<cGump<1536>>(10005, "SubVirtueGump")) {
    Build(*main_, kMainLayout, kMainTexts);
    Build(*sub_, kSubLayout, kSubTexts);
}

cVirtueGumps::~cVirtueGumps() = default;

bool cVirtueGumps::IsMainGumpButton(int32_t button, int32_t type) const {
    return button == mainButton_ && type == mainType_;
}

bool cVirtueGumps::IsSubGumpButton(int32_t button, int32_t type) const {
    // Type 10014 is the one main_ is constructed with, so button 2 of another gump is not mistaken
    // for this one.
    return button == subButton_ && type == subType_;
}

void cVirtueGumps::SendMainGump(int32_t slot) { main_->Send(slot); }

void cVirtueGumps::SendSubGump(int32_t slot) { sub_->Send(slot); }
