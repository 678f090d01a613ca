#pragma once
// The server binary of this build in a world directory of the test's own,
// with the demo client data written once per test run and shared.
#include <string>
#include <vector>

#include "serverprocess.h"

// The demo client data of this test run; "" when it could not be written.
const std::string& SharedDemoData();

// The shipped scripts and a settings file for the port and client data. The
// idle loop sleeps briefly, so a stop signal is answered at once.
inline bool PrepareWorldDir(const std::string& dir, uint16_t port, const std::string& dataDir,
                            const std::string& extraSettings = "") {
    return PrepareWorldDir(dir, port, std::string(ORV_SOURCE_DIR) + "/data", dataDir,
                           "SECTION SPEED\n{\nSLEEP_IDLE 20\n}\n\n" + extraSettings);
}

// cServerProcess that starts this build's server.
class cTestServer : public cServerProcess {
public:
    bool Start(const std::string& dir, const std::vector<std::string>& env = {},
               const std::vector<std::string>& args = {}) {
        return cServerProcess::Start(ORV_SERVER_BINARY, dir, env, args);
    }
};
