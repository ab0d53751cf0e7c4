// server HOST [--type NAME]: GetNetworkServerDetails.
#include "Encoding.h"
#include "FullReading.h"
#include "HostLookup.h"
#include "HostShape.h"
#include "ServerArea.h"
#include "ServerResults.h"
#include "tessary.h"

namespace diag {
namespace {

const ServerResultMeaning kServerResults[] = {
    {TESSARY_SERVER_OK, "ok", "the document was fetched, stored and reported"},
    {TESSARY_SERVER_NOT_CONNECTED, "not-connected",
     "no internet handle, or the machine reports no network connection"},
    {TESSARY_SERVER_NO_ANSWER, "no-answer", "the server's root address could not be opened"},
    {TESSARY_SERVER_NO_DOCUMENT, "no-document",
     "the server answered at its root, but keyinfo.xml could not be opened"},
    {TESSARY_SERVER_NOT_STORED, "not-stored", "the document could not be stored as keyinfo.xml in the working folder"},
};

constexpr char kInquiry[] = "server";

// The module's address storage leaves room for a server host of this length.
constexpr std::size_t kLongestServerHost = 36;

int PortFor(const std::string& keyType) {
    return keyType == TESSARY_VANTORIX_KEY_TYPE ? TESSARY_VANTORIX_PORT : TESSARY_QUORVANE_PORT;
}

// Result 8 is both a name that does not resolve and a server that does not
// answer: the host's own lookup says which.
void DecodeNoAnswer(ServerAnswer& answer, const HostLookup& lookup, const std::string& host, int port) {
    answer.lookup = lookup;
    if (!lookup.resolved) {
        answer.why = "the name \"" + host + "\" does not resolve: " + lookup.systemText + " (error " +
                     std::to_string(lookup.error) + ")";
        return;
    }
    std::string addresses;
    for (const std::string& address : lookup.addresses) addresses += (addresses.empty() ? "" : ", ") + address;
    const bool numeric = lookup.addresses.size() == 1 && lookup.addresses.front() == host;
    const std::string where = numeric ? "no server answers at " + host
                                      : "\"" + host + "\" resolves to " + addresses + ", but no server answers there";
    answer.why = where + " on port " + std::to_string(port) + ": the connection was refused, or no answer came in time";
}

// The module reports the keys its readers took; the document it stored may
// hold more.
void NoteUnreportedKeys(InquiryRecord& record, const FullReading& document, int reported) {
    if (!document.read || document.keys.size() <= static_cast<std::size_t>(reported)) return;
    record.notes.push_back("The stored document holds " + std::to_string(document.keys.size()) +
                           " KeyDetails elements; the module reported " + std::to_string(reported) +
                           ": `keys` tells which the readers dropped, and why.");
}

class ServerInquiry {
public:
    ServerInquiry(const std::string& host, const std::string& keyType) : host_(host), keyType_(keyType) {}

    InquiryRecord record() const {
        InquiryRecord record;
        record.inquiry = kInquiry;
        // In the order the export takes them.
        record.arguments = {{"keyType", Utf8FromAnsi(keyType_)}, {"host", Utf8FromAnsi(host_)}};
        return record;
    }
    ServerAnswer findings() const {
        ServerAnswer answer;
        answer.host = Utf8FromAnsi(host_);
        answer.keyType = Utf8FromAnsi(keyType_);
        return answer;
    }
    bool bind(Session& session, InquiryRecord& record) { return session.bind(record, details_); }
    static std::string prepare() { return {}; }
    int call() {
        name_ = keyType_;  // the export takes writable texts
        server_ = host_;
        return details_.function(&name_[0], &server_[0], &counts_[0], &counts_[1], &counts_[2]);
    }

    // `host_` and `keyType_` as the command line gave them (ANSI); the
    // findings take them in UTF-8.
    void decode(InquiryRecord& record, ServerAnswer& answer) const {
        const ServerResultMeaning* meaning = FindServerResult(record.result);
        answer.resultName = meaning != nullptr ? meaning->name : "unknown";
        answer.meaning = meaning != nullptr ? meaning->meaning : "a result code the module does not define";
        const std::string base = "http://" + answer.host + ":" + std::to_string(PortFor(keyType_)) + "/";
        answer.port = PortFor(keyType_);
        // Counted in the bytes the module stores.
        answer.hostTooLong = host_.size() > kLongestServerHost;
        answer.address = base;
        answer.document = base + TESSARY_KEY_DOCUMENT;
        std::string version;
        if (LineAfter(record.lines, "\n\nServer Version for " + answer.keyType + " is ", version)) {
            answer.serverVersion = version;
        }
        if (record.result != TESSARY_SERVER_NOT_CONNECTED) answer.keyCounts = KeyCounts{counts_[0], counts_[1], counts_[2]};
        const std::string hint = HostShapeHint(answer.host, answer.port);
        if (!hint.empty()) record.notes.push_back(hint);
        if (keyType_ != TESSARY_VANTORIX_KEY_TYPE) {
            record.notes.push_back("Only the key type name \"Vantorix\" asks port 6002; \"" + answer.keyType +
                                   "\" asked port 7002.");
        }
        if (record.result == TESSARY_SERVER_NO_ANSWER && answer.hostTooLong) {
            record.notes.push_back("The host name is longer than 36 characters, more than the module's address holds: "
                                   "it opened no address at all.");
        } else if (record.result == TESSARY_SERVER_NO_ANSWER) {
            DecodeNoAnswer(answer, LookUpHost(host_), answer.host, PortFor(keyType_));
        }
        const int total = counts_[0] + counts_[1] + counts_[2];
        if (record.result == TESSARY_SERVER_OK && total == 0) {
            record.notes.push_back("The server's answer held no key the readers could take: an error page, a document "
                                   "of another layout, or a server without keys.");
        }
        if (record.result == TESSARY_SERVER_OK) {
            const FullReading document = ReadFullDocument(TESSARY_KEY_DOCUMENT);
            NoteUnreportedKeys(record, document, total);
            if (document.cut) {
                answer.cutAfter = document.size;
                answer.why = "the server's answer was cut after " + std::to_string(document.size) +
                             " bytes: " + document.failure;
            }
        }
        if (record.result == TESSARY_SERVER_OK && version.empty()) {
            record.notes.push_back("No ServerVersion within the first 500 bytes of the document.");
        }
    }

private:
    std::string host_;
    std::string keyType_;
    std::string name_;
    std::string server_;
    int counts_[3] = {0, 0, 0};
    Export<TessaryGetNetworkServerDetailsFn> details_{rig::kGetNetworkServerDetailsExport};
};

}  // namespace

const ServerResultMeaning* FindServerResult(int code) {
    for (const ServerResultMeaning& meaning : kServerResults) {
        if (meaning.code == code) return &meaning;
    }
    return nullptr;
}

Inquired<ServerAnswer> InquireServer(Session& session, const std::string& host, const std::string& keyType) {
    ServerInquiry inquiry(host, keyType);
    return Inquire(session, inquiry);
}

Inquired<ServerAnswer> ServerNotAsked(Session& session, const std::string& why) {
    return NotAsked<ServerAnswer>(session, kInquiry, why);
}

ServerFindings GatherServer(const InquiryRecord& record, const ServerAnswer& answer) {
    ServerFindings s;
    NoteRun(s, record);
    s.host = answer.host;
    s.keyType = answer.keyType;
    if (!record.ran) return s;
    s.result = record.result;
    s.port = answer.port;
    s.hostTooLong = answer.hostTooLong;
    if (answer.lookup) s.nameResolves = answer.lookup->resolved;
    s.why = answer.why.value_or(std::string());
    s.cutAfter = answer.cutAfter;
    s.document = answer.document;
    s.version = answer.serverVersion.value_or(std::string());
    for (std::size_t i = 0; i < 3 && answer.keyCounts; ++i) s.keyCounts[i] = (*answer.keyCounts)[i];
    return s;
}

}  // namespace diag
