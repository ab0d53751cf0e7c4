/*
 * Turns a set of routes into a responder that owns its copy; only GET requests are matched, so
 * HEAD on a known path gets the 404 too.
 */
#include "LoopbackServer.h"

#include <utility>

namespace testing_support {

rig::HttpResponder Routes(HttpRoutes routes) {
    routes.root.stopListening = routes.stopListeningAfterRoot;
    return [routes = std::move(routes)](const rig::HttpRequest& request) {
        if (request.method == "GET" && request.path == "/") return routes.root;
        if (request.method == "GET" && request.path == "/keyinfo.xml") return routes.document;
        return Answer("<html>not found</html>", 404);
    };
}

}  // namespace testing_support
