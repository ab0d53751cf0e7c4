#include "Simulator.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "HttpServer.h"
#include "SimKeys.h"

namespace sim {
namespace {

constexpr char kDocumentPath[] = "/keyinfo.xml";

class RequestLogFile {
public:
    explicit RequestLogFile(const std::string& path) : path_(path) {}

    void write(const std::string& text) {
        SYSTEMTIME now;
        ::GetSystemTime(&now);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
        const std::string line = std::string(stamp) + " " + text + "\n";
        if (path_.empty()) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
            return;
        }
        std::FILE* log = std::fopen(path_.c_str(), "ab");
        if (log == nullptr) return;
        std::fwrite(line.data(), 1, line.size(), log);
        std::fclose(log);
    }

private:
    std::string path_;
};

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return !in.bad();
}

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

Answer Respond(const SimOptions& options, const std::string& generated, const std::string& path,
               RequestLogFile& log) {
    if (path == "/") return {200, "text/html", StatusPage(options)};
    if (path != kDocumentPath) return {404, "text/plain", "not found\n"};
    if (options.documentFile.empty()) return {200, "text/xml", generated};
    Answer answer{200, "text/xml", {}};
    if (!ReadWhole(options.documentFile, answer.body)) {
        log.write("cannot read " + options.documentFile);
        return {500, "text/plain", "the document cannot be read\n"};
    }
    return answer;
}

}  // namespace

int RunSimulator(const SimOptions& options, HANDLE stop, void (*ready)(bool serving)) {
    RequestLogFile log(options.logFile);
    const std::string generated = KeyDocument(options.serverVersion, options.keys);
    if (options.documentFile.empty()) {
        for (const std::string& warning : ReaderWarnings(options.serverVersion, options.keys)) {
            log.write("warning: " + warning);
        }
    }
    HttpServer server([&](const std::string& path) { return Respond(options, generated, path, log); },
                      [&](const std::string& line) { log.write(line); });
    const ListenResult listening = server.listen(options.address, options.port);
    if (!listening.ok) {
        log.write("keyserver-sim: " + listening.error);
        if (!options.logFile.empty()) std::fprintf(stderr, "keyserver-sim: %s\n", listening.error.c_str());
        if (ready != nullptr) ready(false);
        return 1;
    }
    log.write("listening on http://" + options.address + ":" + std::to_string(options.port) + "/ (" +
              (options.documentFile.empty() ? std::to_string(options.keys.size()) + " keys"
                                            : "document " + options.documentFile) +
              ")");
    if (ready != nullptr) ready(true);
    const bool clean = server.serve(stop);
    log.write(clean ? "stopped" : "stopped: waiting failed");
    return clean ? 0 : 1;
}

}  // namespace sim
