// server HOST [--type NAME]: GetNetworkServerDetails.
#include <cstring>

#include "Encoding.h"
#include "HostLookup.h"
#include "StoredDocument.h"
#include "Inquiries.h"

namespace diag {
namespace {

// The comparison is exact, case included: "Vantorix" gets TESSARY_VANTORIX_PORT, while "vantorix"
// or an empty name gets the other port.
int PortFor(const std::string& keyType) {
    return keyType == TESSARY_VANTORIX_KEY_TYPE ? TESSARY_VANTORIX_PORT : TESSARY_QUORVANE_PORT;
}

// Result 8 is both a name that does not resolve and a server that does not
// answer: the host's own lookup says which.
void DecodeNoAnswer(Json& decoded, const HostLookup& lookup, const std::string& host, int port) {
    Json& found = decoded["lookup"];
    found = {{"resolved", lookup.resolved}};
    if (!lookup.resolved) {
        found["error"] = lookup.error;
        found["systemText"] = lookup.systemText;
        decoded["why"] = "the name \"" + host + "\" does not resolve: " + lookup.systemText + " (error " +
                         std::to_string(lookup.error) + ")";
        return;
    }
    found["addresses"] = lookup.addresses;
    std::string addresses;
    for (const std::string& address : lookup.addresses) addresses += (addresses.empty() ? "" : ", ") + address;
    // When the single address found is the very text asked for, the host was given as an address,
    // and the sentence names it once instead of saying that it resolves to itself.
    const bool numeric = lookup.addresses.size() == 1 && lookup.addresses.front() == host;
    const std::string where = numeric ? "no server answers at " + host
                                      : "\"" + host + "\" resolves to " + addresses + ", but no server answers there";
    decoded["why"] = where + " on port " + std::to_string(port) +
                     ": the connection was refused, or no answer came in time";
}

// The module reports the keys its readers took; the document it stored may
// hold more.
void NoteUnreportedKeys(InquiryOutcome& outcome, int reported) {
    const StoredDocument document = ReadStoredDocument(TESSARY_KEY_DOCUMENT);
    // A document that cannot be read gives no note, since there is nothing to count against. With
    // 12 elements and 10 reported the note is added; with 10 and 10 it is not.
    if (!document.read || document.keys.size() <= static_cast<std::size_t>(reported)) return;
    outcome.notes.push_back("The stored document holds " + std::to_string(document.keys.size()) +
                            " KeyDetails elements; the module reported " + std::to_string(reported) +
                            ": `keys` tells which the readers dropped, and why.");
}

// `host` and `keyType` as the command line gave them (ANSI); the report
// takes them in UTF-8.
void DecodeServer(InquiryOutcome& outcome, const std::string& host, const std::string& keyType, const int counts[3]) {
    Json& decoded = outcome.decoded;
    const std::string shownHost = Utf8FromAnsi(host);
    const std::string shownType = Utf8FromAnsi(keyType);
    // A code outside the table gives null, so both the name and the meaning below need their
    // fallback.
    const ServerResultMeaning* meaning = FindServerResult(outcome.result);
    decoded["resultName"] = meaning != nullptr ? meaning->name : "unknown";
    decoded["meaning"] = meaning != nullptr ? meaning->meaning : "a result code the module does not define";
    const std::string base = "http://" + shownHost + ":" + std::to_string(PortFor(keyType)) + "/";
    decoded["port"] = PortFor(keyType);
    // Counted in the bytes the module stores.
    decoded["hostTooLong"] = host.size() > kLongestServerHost;
    decoded["address"] = base;
    decoded["document"] = base + TESSARY_KEY_DOCUMENT;
    std::string version;
    // The two line feeds belong to the line as the module sends it and must stay in the prefix.
    // `version` is tested again at the end, where empty means that no version was found.
    if (LineAfter(outcome.lines, "\n\nServer Version for " + shownType + " is ", version)) decoded["serverVersion"] = version;
    // Without a connection the counts would read as a server with no keys, so the report leaves
    // them out.
    if (outcome.result != TESSARY_SERVER_NOT_CONNECTED) {
        Json byType = Json::object();
        for (int i = 0; i < 3; ++i) byType[kKeyTypeCodes[i]] = counts[i];
        decoded["keyCounts"] = byType;
    }
    if (keyType != TESSARY_VANTORIX_KEY_TYPE) {
        outcome.notes.push_back("Only the key type name \"Vantorix\" asks port 6002; \"" + shownType +
                                "\" asked port 7002.");
    }
    // This test comes before the lookup: a name of 40 characters may well resolve, but the module
    // never asked it, so the lookup's answer would give a false reason.
    if (outcome.result == TESSARY_SERVER_NO_ANSWER && host.size() > kLongestServerHost) {
        outcome.notes.push_back("The host name is longer than 36 characters, more than the module's address holds: "
                                "it opened no address at all.");
    } else if (outcome.result == TESSARY_SERVER_NO_ANSWER) {
        DecodeNoAnswer(decoded, LookUpHost(host), shownHost, PortFor(keyType));
    }
    // Zero counts do not rule out the next note: if the stored document holds 2 elements and none
    // was taken, both notes are added.
    if (outcome.result == TESSARY_SERVER_OK && counts[0] + counts[1] + counts[2] == 0) {
        outcome.notes.push_back("The server's answer held no key the readers could take: an error page, a document of "
                                "another layout, or a server without keys.");
    }
    if (outcome.result == TESSARY_SERVER_OK) NoteUnreportedKeys(outcome, counts[0] + counts[1] + counts[2]);
    if (outcome.result == TESSARY_SERVER_OK && version.empty()) {
        outcome.notes.push_back("No ServerVersion within the first 500 bytes of the document.");
    }
}

}  // namespace

// The session calls frame the export in a fixed order: start empties what earlier calls left,
// collect moves the lines into the outcome, and DecodeServer can search those lines only after
// that. It decodes from the caller's host and key type, not from the writable copies, which the
// export is free to change.
InquiryOutcome RunServer(Session& session, const std::string& host, const std::string& keyType) {
    InquiryOutcome outcome;
    outcome.inquiry = "server";
    // In the order the export takes them.
    outcome.arguments = {{"keyType", Utf8FromAnsi(keyType)}, {"host", Utf8FromAnsi(host)}};
    const auto details = session.lookUp<ServerDetailsFn>(outcome, "GetNetworkServerDetails");
    if (details == nullptr) {
        session.skip(outcome);
        return outcome;
    }
    std::string name = keyType;  // the export takes writable texts
    std::string server = host;
    // Zeros stand for an export that returns before it fills the counts; the order matches
    // kKeyTypeCodes, by whose index DecodeServer reads them.
    int counts[3] = {0, 0, 0};
    session.start(outcome);
    outcome.result = details(&name[0], &server[0], &counts[0], &counts[1], &counts[2]);
    session.collect(outcome);
    DecodeServer(outcome, host, keyType, counts);
    session.finish(outcome);
    return outcome;
}

}  // namespace diag
