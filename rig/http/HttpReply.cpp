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
    HttpReply reply;
    reply.kind = HttpReply::Kind::Nothing;
    return reply;
}

HttpReply ResetWithoutAnswer() {
    constexpr DWORD kPauseBeforeReset = 300;
    return Delayed(ResetAfter(CloseWithoutAnswer()), kPauseBeforeReset);
}

HttpReply ResetAfter(HttpReply reply) {
    reply.end = HttpReply::End::Reset;
    return reply;
}

HttpReply Delayed(HttpReply reply, DWORD milliseconds) {
    reply.pauseMilliseconds = milliseconds;
    return reply;
}

}  // namespace rig
