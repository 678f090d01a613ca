/*
 * Makes the administrator account at the first start and does nothing once the account file
 * exists. The password comes from the environment or, failing that, from libsodium's random
 * source; cAccounts writes the account, and the console then reports the outcome.
 */
#include "core/firstadmin.h"

#include <cstdlib>
#include <sodium.h>
#include <string>
#include <sys/stat.h>

#include "core/accounts.h"
#include "core/console.h"
#include "core/log.h"

namespace {

constexpr int kGeneratedLength = 16;
// No characters that read alike (0/O, 1/l/I).
constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The drawn index stays below the alphabet's length without its terminator, so no zero byte can
// enter the password.
std::string GeneratePassword() {
    std::string out;
    for (int i = 0; i < kGeneratedLength; ++i)
        out += kAlphabet[randombytes_uniform(static_cast<uint32_t>(sizeof kAlphabet - 1))];
    return out;
}

}  // namespace

bool WriteFirstAdminAccount() {
    struct stat st{};
    if (stat(kAccountFile, &st) == 0) return true;
    // A negative result alone means failure; libsodium returns 1 when it was already initialised.
    if (sodium_init() < 0) {
        LOG('E', "the random source is not available; no administrator account was made");
        return false;
    }
    const char* given = getenv(kAdminPasswordVariable);
    // A variable that is set but empty counts as not given.
    bool generated = given == nullptr || given[0] == 0;
    std::string password = generated ? GeneratePassword() : std::string(given);

    cAccounts first;
    bool made = first.WriteFirstAdmin(kAdminAccountName, password);
    if (made && generated)
        ConsolePrintf(console,
                      "Administrator account \"%s\" created with the password: %s\n"
                      "The password is shown only this once.\n",
                      kAdminAccountName, password.c_str());
    else if (made)
        ConsolePrintf(console, "Administrator account \"%s\" created with the password from %s.\n",
                      kAdminAccountName, kAdminPasswordVariable);
    // Wipes this copy of the password, on failure too; it has to follow the printing above, which
    // still reads it.
    sodium_memzero(password.data(), password.size());
    if (!made) LOG('E', "the administrator account could not be written to %s", kAccountFile);
    return made;
}
