/*
 * Runs a server on a background thread and records each request head for other threads to read.
 * Listening is settled in the constructor, before the thread starts; the destructor sets the stop
 * event and joins.
 */
#include <mutex>
#include <thread>
#include <utility>

#include "Owners.h"
#include "rig/HttpServer.h"

namespace rig {

struct LoopbackHttpServer::State {
    // A request is kept before it is answered: once the peer has its
    // answer, the request is there to be looked at.
    explicit State(HttpResponder responder)
        : server([this, responder = std::move(responder)](const HttpRequest& request) {
              {
                  // Held for the copy alone: the responder runs unlocked, so it may call
                  // requests() itself without deadlock.
                  const std::lock_guard<std::mutex> guard(lock);
                  heads.push_back(request.head);
              }
              return responder(request);
          }) {}

    mutable std::mutex lock;
    std::vector<std::string> heads;
    std::string error;
    // Written only before the thread starts, hence read without the lock.
    bool listening = false;
    // Manual reset: once set it stays set, whichever wait in serve() sees it first.
    rig::UniqueKernelHandle stop{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HttpServer server;
    std::thread thread;
};

LoopbackHttpServer::LoopbackHttpServer(const std::string& address, unsigned short port, HttpResponder responder,
                                       ListenOptions options)
    : state_(std::make_unique<State>(std::move(responder))) {
    const ServerStatus listened = state_->server.listen(address, port, options);
    state_->error = listened.error;
    state_->listening = listened.ok && state_->stop;
    if (!state_->listening) return;
    // The raw pointer stays valid because the destructor joins before the state is freed.
    state_->thread = std::thread([state = state_.get()] {
        const ServerStatus served = state->server.serve(state->stop.get());
        const std::lock_guard<std::mutex> guard(state->lock);
        // Empty after an ordinary stop.
        state->error = served.error;
    });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    if (state_->stop) ::SetEvent(state_->stop.get());
    // A connection being handled is finished first, so this can wait for its pauses and timeouts.
    if (state_->thread.joinable()) state_->thread.join();
}

bool LoopbackHttpServer::listening() const { return state_->listening; }

std::string LoopbackHttpServer::error() const {
    const std::lock_guard<std::mutex> guard(state_->lock);
    return state_->error;
}

std::vector<std::string> LoopbackHttpServer::requests() const {
    const std::lock_guard<std::mutex> guard(state_->lock);
    return state_->heads;
}

std::vector<std::string> LoopbackHttpServer::requestLines() const {
    std::vector<std::string> lines;
    // Works on a copy, without the lock. A head with no line end is kept whole, and an empty one
    // gives an empty line.
    for (const std::string& head : requests()) lines.push_back(head.substr(0, head.find_first_of("\r\n")));
    return lines;
}

int LoopbackHttpServer::requestCount() const {
    const std::lock_guard<std::mutex> guard(state_->lock);
    return static_cast<int>(state_->heads.size());
}

}  // namespace rig
