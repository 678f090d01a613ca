// Global objects whose build order matters, all in one translation unit so
// they are built in this order and torn down in reverse.
#include <iostream>

#include "core/SrvParms.h"
#include "core/console.h"
#include "core/serialmultimap.h"
#include "core/version.h"

cVersion serverVersion;
cConsole console(std::cin, std::cout, std::cerr, std::cout);
// connection list and boltAnimation go here
cSerialMultimap stabledpets;
cSerialMultimap multiitems;
cSerialMultimap multichars;
cSrvParms srvParms;
std::vector<std::string> clientsAllowed;
// packet builder, receive records, named arrays and banner tables follow
// here in that order
