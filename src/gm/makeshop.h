#pragma once
// Turning a character into a shopkeeper.
class cCharacter;

class cCommands {
public:
    // Vendor flag, and the three vendor containers on layers 26 (restocking
    // stock), 27 (stock that does not restock) and 28 (goods bought) where
    // the character wears none; a null character does nothing.
    static void MakeShop(cCharacter* character);
};
