#pragma once
#include <string>

// The operating system the server runs on, from uname: its name, release and
// machine ("Linux 6.1.0-18-amd64 x86_64"); "unknown" when uname fails.
std::string OperatingSystemName();
