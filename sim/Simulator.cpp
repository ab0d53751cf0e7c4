/*
 * Answers HTTP requests as a key server would and logs them. RunSimulator makes the key document
 * once, then gives rig::HttpServer two callbacks: Reply picks the answer for a request, and
 * LogRequest notes what became of it. Both callbacks refer to RunSimulator's own variables, so
 * these are declared before the server and outlive it. The call blocks until the stop event is set
 * or serving fails, and turns the result into the process's exit code.
 */
#include "Simulator.h"

#include <cstdio>

#include "SimKeys.h"
#include "WideText.h"
#include "rig/HttpServer.h"

namespace sim {
namespace {

constexpr char kDocumentPath[] = "/keyinfo.xml";

class RequestLogFile {
public:
    explicit RequestLogFile(const std::string& path) : path_(rig::WideFromUtf8(path)) {}

    // The file is opened and closed for each line, so no handle is held between requests and other
    // programs can read or move the log meanwhile. An empty path means standard output.
    void write(const std::string& text) {
        SYSTEMTIME now;
        ::GetSystemTime(&now);
        // The stamp is UTC and takes 24 characters and a terminator, which fits the 32.
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        const std::string line = std::string(stamp) + " " + text + "\n";
        if (path_.empty()) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            // Standard output is buffered when it goes to a pipe or file; without the flush a
            // program waiting for the "listening" line might not see it.
            std::fflush(stdout);
            return;
        }
        std::FILE* log = ::_wfopen(path_.c_str(), L"ab");
        // The line is dropped and serving goes on: a log that becomes unwritable during the run
        // does not stop the server.
        if (log == nullptr) return;
        std::fwrite(line.data(), 1, line.size(), log);
        std::fclose(log);
    }

    // A failure goes to standard error, and to the log when there is a file
    // (standard output carries only the request log).
    void fail(const std::string& text) {
        if (!path_.empty()) write(text);
        rig::WriteErrorText(text + "\n");
    }

private:
    std::wstring path_;
};

// What a 405 answer allows instead.
constexpr char kAllowedMethods[] = "Allow: GET, HEAD";
constexpr char kNoCache[] = "Cache-Control: no-cache";

std::string StatusPage(const SimOptions& options) {
    std::string page = "<html><head><title>Key server</title></head><body>\n<h1>Key server (simulated)</h1>\n";
    if (!options.documentFile.empty()) {
        page += "<p>Serving <a href=\"keyinfo.xml\">keyinfo.xml</a> from a file.</p>\n";
    } else {
        page += "<p>Server version " + options.serverVersion + ", " + std::to_string(options.keys.size()) +
                " keys: <a href=\"keyinfo.xml\">keyinfo.xml</a></p>\n";
    }
    return page + "</body></html>\n";
}

// Paths are compared exactly, letter case included, so "/KEYINFO.XML" gets the 404. `generated`
// goes unused when a document file is set.
rig::HttpReply Respond(const SimOptions& options, const std::string& generated, const std::string& path) {
    if (path == "/") return rig::Answer(StatusPage(options), 200, "text/html");
    if (path != kDocumentPath) return rig::Answer("not found\n", 404, "text/plain");
    // A file is read for each request, and streamed: it may be large.
    if (!options.documentFile.empty()) return rig::AnswerFile(options.documentFile);
    return rig::Answer(generated);
}

// Bad requests and other methods are refused; GET and HEAD are answered.
rig::HttpReply Reply(const SimOptions& options, const std::string& generated, const rig::HttpRequest& request) {
    rig::HttpReply reply;
    // Tested first, because the method and path are looked at for parsed requests only; LogRequest
    // writes "-" for both otherwise.
    if (!request.parsed()) {
        reply = rig::Answer("bad request\n", 400, "text/plain");
    } else if (request.method != "GET" && request.method != "HEAD") {
        reply = rig::Answer("only GET and HEAD\n", 405, "text/plain");
        reply.headers.push_back(kAllowedMethods);
    } else {
        reply = Respond(options, generated, request.path);
        // HEAD takes the same way through Respond as GET, so its status is chosen alike; the flag
        // marks the reply as one without a body.
        reply.headOnly = request.method == "HEAD";
    }
    // Refusals carry it too. A document file can change between two requests, so a client should
    // ask again rather than reuse its copy.
    reply.headers.push_back(kNoCache);
    return reply;
}

// A document that could not be read gives two lines: the file's name first, then the usual request
// line with peer, method, path, status and body size.
void LogRequest(RequestLogFile& log, const rig::HttpRequest& request, const rig::HttpOutcome& outcome) {
    if (!outcome.unreadableFile.empty()) log.write("cannot read " + outcome.unreadableFile);
    const std::string method = request.parsed() ? request.method : "-";
    const std::string path = request.parsed() ? request.path : "-";
    log.write(request.peer + " " + method + " " + path + " " + std::to_string(outcome.status) + " " +
              std::to_string(outcome.bodySize) + (outcome.whole ? "" : " (not sent whole)"));
}

}  // namespace

// `ready` may be null. Otherwise it is called once: with false when listening fails, or with true
// just before serving. A failure while serving is told by the return value alone.
int RunSimulator(const SimOptions& options, HANDLE stop, void (*ready)(bool serving)) {
    RequestLogFile log(options.logFile);
    // Built once, so all requests of a run get the same text. The warnings below concern this
    // text, and are left out when a file is served in its place.
    const std::string generated = KeyDocument(options.serverVersion, options.keys);
    if (options.documentFile.empty()) {
        for (const std::string& warning : ReaderWarnings(options.serverVersion, options.keys)) {
            log.write("warning: " + warning);
        }
    }
    rig::HttpServer server([&](const rig::HttpRequest& request) { return Reply(options, generated, request); },
                           [&](const rig::HttpRequest& request, const rig::HttpOutcome& outcome) {
                               LogRequest(log, request, outcome);
                           });
    const rig::ServerStatus listening = server.listen(options.address, options.port);
    if (!listening.ok) {
        log.fail("keyserver-sim: " + listening.error);
        if (ready != nullptr) ready(false);
        return 1;
    }
    log.write("listening on http://" + options.address + ":" + std::to_string(options.port) + "/ (" +
              (options.documentFile.empty() ? std::to_string(options.keys.size()) + " keys"
                                            : "document " + options.documentFile) +
              ")");
    if (ready != nullptr) ready(true);
    const rig::ServerStatus served = server.serve(stop);
    if (served.ok) {
        log.write("stopped");
        return 0;
    }
    log.fail("keyserver-sim: stopped: " + served.error);
    return 1;
}

}  // namespace sim
