// keys [--type NAME] [--file PATH]: the two readers, ProdSrvVer and
// ParseFile, on a stored keyinfo.xml.
#include <windows.h>

#include <cstring>

#include "Encoding.h"
#include "Inquiries.h"
#include "ReaderLosses.h"
#include "StoredDocument.h"

namespace diag {
namespace {

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string CurrentFolder() {
    char folder[MAX_PATH * 4];
    const DWORD length = ::GetCurrentDirectoryA(sizeof folder, folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

// The readers read keyinfo.xml in the working folder, by that name alone. A
// document elsewhere is copied into a folder of its own, made the working
// folder for the call; the user's file is never opened by the module.
class DocumentFolder {
public:
    explicit DocumentFolder(const std::string& file) : previous_(CurrentFolder()) {
        if (file.empty()) {
            ready_ = true;
            return;
        }
        char temp[MAX_PATH];
        char name[MAX_PATH];
        if (::GetTempPathA(sizeof temp, temp) == 0 || ::GetTempFileNameA(temp, "tsk", 0, name) == 0) return;
        ::DeleteFileA(name);
        if (!::CreateDirectoryA(name, nullptr)) return;
        folder_ = name;
        ready_ = ::CopyFileA(file.c_str(), (folder_ + "\\" + TESSARY_KEY_DOCUMENT).c_str(), TRUE) &&
                 ::SetCurrentDirectoryA(folder_.c_str());
    }
    ~DocumentFolder() {
        if (folder_.empty()) return;
        ::SetCurrentDirectoryA(previous_.c_str());
        ::DeleteFileA((folder_ + "\\" + TESSARY_KEY_DOCUMENT).c_str());
        ::RemoveDirectoryA(folder_.c_str());
    }
    DocumentFolder(const DocumentFolder&) = delete;
    DocumentFolder& operator=(const DocumentFolder&) = delete;
    bool ready() const { return ready_; }

private:
    std::string previous_;
    std::string folder_;
    bool ready_ = false;
};

Json Count(const std::string& text) {
    const std::optional<long long> count = LicenceCount(text);
    return count ? Json(*count) : Json(nullptr);
}

// The counts the doctor compares: the document's whole values where its
// full reading found the record's key (the record keeps one character of
// the licences in use), else the record's.
void TakeWholeCounts(Json& keys) {
    for (Json& key : keys) {
        const auto whole = key.find("document");
        if (whole == key.end() || !whole->is_object()) continue;
        key["usage"] = {{"inUse", Count(whole->value("licenseInUse", std::string()))},
                        {"hardLimit", Count(whole->value("hardLimit", std::string()))},
                        {"from", "document"}};
    }
}

Json KeyTable(const keyInfo* records, int count, Json& byType) {
    Json keys = Json::array();
    for (int i = 0; i < count; ++i) {
        const keyInfo& key = records[i];
        // `usage` is what the doctor compares; a fuller reading of the
        // document may replace the numbers the readers' fields hold.
        keys.push_back({{"serialNumber", Utf8FromAnsi(key.serialNumber)},
                        {"typeCode", Utf8FromAnsi(key.typeCode)},
                        {"hardLimit", Utf8FromAnsi(key.hardLimit)},
                        {"licenseInUse", Utf8FromAnsi(key.licenseInUse)},
                        {"partNumber", Utf8FromAnsi(key.partNumber)},
                        {"usage", {{"inUse", Count(key.licenseInUse)},
                                   {"hardLimit", Count(key.hardLimit)},
                                   {"from", "readers"}}}});
        for (const char* code : kKeyTypeCodes) {
            if (std::strcmp(key.typeCode, code) == 0) byType[code] = byType[code].get<int>() + 1;
        }
    }
    return keys;
}

// A text field read back from the module: at most its width, NUL or not.
template <std::size_t N>
void Terminate(char (&field)[N]) {
    field[N - 1] = '\0';
}

void TerminateFields(keyInfo (&records)[TESSARY_KEY_RECORDS]) {
    for (keyInfo& key : records) {
        Terminate(key.serialNumber);
        Terminate(key.hardLimit);
        Terminate(key.licenseInUse);
        Terminate(key.typeCode);
        Terminate(key.partNumber);
    }
}

// Full, since the readers' folder becomes the working folder while the
// document is read.
std::string DocumentPath(const std::string& file) {
    if (file.empty()) return CurrentFolder() + "\\" + TESSARY_KEY_DOCUMENT;
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : file;
}

void DecodeKeys(InquiryOutcome& outcome, const std::string& document, const std::string& keyType, const char* version,
                const keyInfo* records, int count) {
    Json byType = Json::object();
    for (const char* code : kKeyTypeCodes) byType[code] = 0;
    Json& decoded = outcome.decoded;
    decoded["document"] = Utf8FromAnsi(document);
    decoded["serverVersion"] = Utf8FromAnsi(version);
    decoded["count"] = count;
    decoded["keys"] = KeyTable(records, count, byType);
    decoded["keyCounts"] = byType;
    // The document read in full tells what the readers cut and dropped.
    const StoredDocument whole = ReadStoredDocument(document);
    DecodeReaderLosses(outcome, whole, records, count, version, keyType);
    TakeWholeCounts(decoded["keys"]);
    if (!whole.read && count == TESSARY_KEY_RECORDS) {
        outcome.notes.push_back("The readers take ten keys at most; the document may hold more.");
    }
    if (version[0] == '\0') outcome.notes.push_back("No ServerVersion within the first 500 bytes of the document.");
}

}  // namespace

InquiryOutcome RunKeys(Session& session, const std::string& keyType, const std::string& file) {
    InquiryOutcome outcome;
    outcome.inquiry = "keys";
    outcome.arguments = {{"keyType", Utf8FromAnsi(keyType)}};
    if (!file.empty()) outcome.arguments["file"] = Utf8FromAnsi(file);
    const auto readVersion = session.lookUp<ProdSrvVerFn>(outcome, rig::kProdSrvVerExport);
    const auto readKeys = readVersion ? session.lookUp<ParseFileFn>(outcome, rig::kParseFileExport) : nullptr;
    if (readKeys == nullptr) {
        session.skip(outcome);
        return outcome;
    }
    // A reader that finds no document leaves an empty one behind, which
    // would then pass for a server's answer: the host looks first.
    const std::string document = DocumentPath(file);
    if (!FileExists(document)) {
        outcome.skipped = "no document: " + Utf8FromAnsi(document) + " is not there (the server inquiry stores it in the working folder)";
        session.skip(outcome);
        return outcome;
    }
    const DocumentFolder folder(file);
    if (!folder.ready()) {
        outcome.skipped = "the document " + Utf8FromAnsi(file) + " could not be copied for the readers";
        session.skip(outcome);
        return outcome;
    }
    // Room for what a reader could ever write (it reads 500 bytes at most).
    char version[512] = {};
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    int count = 0;
    std::string name = keyType;  // the export takes a writable text
    session.start(outcome);
    readVersion(version);
    outcome.result = readKeys(&name[0], records, &count);
    session.collect(outcome);
    version[sizeof version - 1] = '\0';
    if (count < 0) count = 0;
    if (count > TESSARY_KEY_RECORDS) count = TESSARY_KEY_RECORDS;
    TerminateFields(records);
    DecodeKeys(outcome, document, keyType, version, records, count);
    session.finish(outcome);
    return outcome;
}

}  // namespace diag
