#pragma once
// The first start of a shard: without an account file there is nobody who
// could log in, so an administrator account is made. There is no built-in
// password: it comes from the environment or from the system's random source.

// Environment variable that supplies the administrator's password.
inline constexpr const char* kAdminPasswordVariable = "ORVALDE_ADMIN_PASSWORD";
inline constexpr const char* kAdminAccountName = "admin";

// Writes the account file with account 0, "admin", when the file is missing.
// A generated password is shown once on the console; only its hash is
// stored. True when the file exists afterwards.
bool WriteFirstAdminAccount();
