/*
 * Starts two servers around the same responder and returns them as shared_ptr<void>, which still
 * destroys them properly; a failed bind is reported but the server stays in the list.
 */
#include "KeyServers.h"

#include <gtest/gtest.h>

namespace testing_support {

std::vector<std::shared_ptr<void>> KeyServers(const char* address, const rig::HttpResponder& answer) {
    std::vector<std::shared_ptr<void>> servers;
    for (unsigned short port : {6002, 7002}) {
        auto server = std::make_shared<rig::LoopbackHttpServer>(address, port, answer);
        EXPECT_TRUE(server->listening()) << address << ":" << port << " could not be bound: " << server->error();
        servers.push_back(server);
    }
    return servers;
}

}  // namespace testing_support
