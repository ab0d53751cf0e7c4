// The server suites' key server: the rig's loopback HTTP server answering
// the key server's two addresses ("/" and "/keyinfo.xml") as a test tells
// it to, and 404 for anything else.
#pragma once

#include "rig/HttpServer.h"

namespace testing_support {

using rig::Answer;
using rig::AnswerLongerThanDeclared;
using rig::CloseWithoutAnswer;
using rig::Garbage;
using rig::HttpReply;
using rig::ResetWithoutAnswer;

struct HttpRoutes {
    HttpReply root = Answer("<html>key server</html>");
    HttpReply document;
    // After the root's answer the server stops listening: the document's
    // connection is refused.
    bool stopListeningAfterRoot = false;
};

rig::HttpResponder Routes(HttpRoutes routes);

class LoopbackServer : public rig::LoopbackHttpServer {
public:
    LoopbackServer(const std::string& address, unsigned short port, HttpRoutes routes)
        : rig::LoopbackHttpServer(address, port, Routes(std::move(routes))) {}
};

}  // namespace testing_support
