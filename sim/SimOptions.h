// keyserver-sim's command line.
#pragma once

#include <string>
#include <vector>

#include "SimKeys.h"

namespace sim {

// Texts, file names included, are UTF-8.
struct SimOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 6002;
    std::string documentFile;  // served byte for byte; else one made of `keys`
    std::vector<SimKey> keys;
    std::string serverVersion = "8.5.1";
    std::string logFile;       // the request log; standard output without it
    bool service = false;      // started by the service control manager
};

struct ParsedSimOptions {
    SimOptions options;
    bool run = false;
    int exitCode = 0;
};

// The arguments after the program's name. A --log that cannot be appended
// to is bad usage, told before anything runs.
ParsedSimOptions ParseSimOptions(const std::vector<std::string>& arguments);

}  // namespace sim
