// Key server stand-ins for the reliability suites: the rig's loopback
// server on both ports of one address (6002 for Vantorix, 7002 for the
// rest), all answering alike. Hostile answers are responders.
#pragma once

#include <memory>
#include <vector>

#include "rig/HttpServer.h"

namespace testing_support {

// The servers, each held while its holder lives; a port that cannot be
// bound fails the test.
std::vector<std::shared_ptr<void>> KeyServers(const char* address, const rig::HttpResponder& answer);

}  // namespace testing_support
