/*
 * Builds replies for a responder to return. Some functions start a reply, others take one by
 * value, change a few fields and hand it back, so calls can be nested.
 */
#include <utility>

#include "rig/HttpServer.h"

namespace rig {

HttpReply Answer(std::string body, int status, std::string contentType) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

HttpReply AnswerFile(std::string path, std::string contentType) {
    HttpReply reply = Answer({}, 200, std::move(contentType));
    reply.file = std::move(path);
    return reply;
}

HttpReply AnswerLongerThanDeclared(std::string body, long long declaredLength) {
    HttpReply reply = Answer(std::move(body));
    // With 10 bytes of body and 50 declared, the peer is promised 40 bytes that never come. A
    // negative value declares the real size.
    reply.declaredLength = declaredLength;
    return reply;
}

HttpReply Garbage(std::string bytes) {
    HttpReply reply;
    reply.kind = HttpReply::Kind::Garbage;
    reply.body = std::move(bytes);
    return reply;
}

HttpReply CloseWithoutAnswer() {
    // Long enough for the peer to have sent its request whole and to be
    // waiting for the answer when the connection ends.
    constexpr DWORD kPauseBeforeTheEnd = 300;
    HttpReply reply;
    reply.kind = HttpReply::Kind::Nothing;
    reply.pauseMilliseconds = kPauseBeforeTheEnd;
    return reply;
}

HttpReply ResetWithoutAnswer() { return ResetAfter(CloseWithoutAnswer()); }

HttpReply ResetAfter(HttpReply reply) {
    reply.end = HttpReply::End::Reset;
    return reply;
}

HttpReply Delayed(HttpReply reply, DWORD milliseconds) {
    // Replaces an earlier pause, never adds to it: 50 around CloseWithoutAnswer() waits 50, not
    // 300.
    reply.pauseMilliseconds = milliseconds;
    return reply;
}

HttpReply EndOnceSet(HttpReply reply, HANDLE event, DWORD milliseconds) {
    // The handle is only borrowed, so it must stay valid until the connection has ended.
    reply.endOnceSet = event;
    reply.pauseBeforeEndMilliseconds = milliseconds;
    return reply;
}

}  // namespace rig
