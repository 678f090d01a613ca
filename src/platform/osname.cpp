/*
 * Joins the uname fields with single blanks; an empty release or machine is left out together with
 * its blank.
 */
#include "platform/osname.h"

#include <sys/utsname.h>

std::string OperatingSystemName() {
    struct utsname names{};
    if (uname(&names) != 0) return "unknown";
    std::string out = names.sysname;
    if (names.release[0] != 0) out += std::string(" ") + names.release;
    if (names.machine[0] != 0) out += std::string(" ") + names.machine;
    return out;
}
