// keys [--type NAME] [--file PATH]: the two readers, ProdSrvVer and
// ParseFile, on a stored keyinfo.xml.
#include <windows.h>

#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "DocumentText.h"
#include "Encoding.h"
#include "Files.h"
#include "KeyTypes.h"
#include "KeysArea.h"
#include "MachineFacts.h"
#include "FileChecks.h"
#include "ModuleContract.h"
#include "RunFiles.h"
#include "Summaries.h"
#include "SystemText.h"

namespace diag {
namespace {

constexpr char kInquiry[] = "keys";

std::wstring KeyDocumentIn(const std::wstring& folder) {
    return folder + L"\\" + WideFromUtf8(TESSARY_KEY_DOCUMENT);
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    const rig::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && (bytes.empty() || (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                                  &written, nullptr) &&
                                      written == bytes.size()));
}

// The readers read keyinfo.xml in the working folder, by that name alone. A
// document elsewhere, and the bytes this run's server inquiry stored, are
// put into a folder of their own, made the working folder for the call: the
// user's file is never opened by the module, and the readers read the run's
// document whatever another program has written in the working folder since.
class DocumentFolder {
public:
    // `file` empty: the working folder's own document.
    explicit DocumentFolder(const std::string& file) : previous_(WideFromUtf8(CurrentFolder())) {
        if (file.empty()) {
            ready_ = true;
            return;
        }
        ready_ = make() && ::CopyFileW(WideFromUtf8(file).c_str(), KeyDocumentIn(folder_).c_str(), TRUE) &&
                 ::SetCurrentDirectoryW(folder_.c_str());
    }
    explicit DocumentFolder(const TakenDocument& document) : previous_(WideFromUtf8(CurrentFolder())) {
        ready_ = make() && WriteWhole(KeyDocumentIn(folder_), document.bytes) && ::SetCurrentDirectoryW(folder_.c_str());
    }
    ~DocumentFolder() {
        if (folder_.empty()) return;
        ::SetCurrentDirectoryW(previous_.c_str());
        ::DeleteFileW(KeyDocumentIn(folder_).c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }
    DocumentFolder(const DocumentFolder&) = delete;
    DocumentFolder& operator=(const DocumentFolder&) = delete;
    bool ready() const { return ready_; }

private:
    bool make() {
        // A folder of this run's, which the next run removes if this one
        // is killed before it can.
        const std::wstring temp = rig::TempFolder();
        if (temp.empty()) return false;
        folder_ = rig::MakeRunFolder(temp, L"keys");
        return !folder_.empty();
    }

    std::wstring previous_;
    std::wstring folder_;
    bool ready_ = false;
};

// The counts the doctor compares: the document's whole values where its
// full reading found the record's key (the record keeps one character of
// the licences in use), else the record's.
void CountLicences(std::vector<KeyRecord>& keys) {
    for (KeyRecord& key : keys) {
        key.usage = key.document ? LicenceUsage{LicenceCount(key.document->licenseInUse),
                                                LicenceCount(key.document->hardLimit), "document"}
                                 : LicenceUsage{LicenceCount(key.licenseInUse), LicenceCount(key.hardLimit), "readers"};
    }
}

// The readers' serial numbers as the module's lines show theirs: read by the
// ANSI code page, whatever the document declares, so that the two compare.
std::vector<KeyRecord> AsTheLinesShowThem(const keyInfo* records, int count) {
    std::vector<KeyRecord> keys(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) keys[static_cast<std::size_t>(i)].serialNumber = AnsiText::AsGiven(records[i].serialNumber).utf8();
    return keys;
}

std::vector<KeyRecord> KeyTable(const keyInfo* records, int count, std::array<int, 3>& byType,
                                const DocumentText& text) {
    std::vector<KeyRecord> keys;
    for (int i = 0; i < count; ++i) {
        const keyInfo& key = records[i];
        KeyRecord record;
        record.serialNumber = text.utf8(key.serialNumber);
        record.typeCode = text.utf8(key.typeCode);
        record.hardLimit = text.utf8(key.hardLimit);
        record.licenseInUse = text.utf8(key.licenseInUse);
        record.partNumber = text.utf8(key.partNumber);
        keys.push_back(std::move(record));
        for (std::size_t c = 0; c < byType.size(); ++c) {
            if (std::strcmp(key.typeCode, kKeyTypes[c].typeCode) == 0) ++byType[c];
        }
    }
    return keys;
}

// A document the readers find nothing in, said as what it is.
void NoteWhatItIs(std::vector<std::string>& notes, const FullReading& whole) {
    if (IsUtf16(whole.codePage)) {
        notes.push_back("The document is UTF-16; the module's readers need 8-bit text.");
    } else if (!whole.notKeyDocument.empty()) {
        notes.push_back("The document is " + whole.notKeyDocument + ", not a key document.");
    }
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

// The readers open their document for reading and writing ("a+b", shared
// as the C runtime shares it): empty when that works, else the system's text.
std::string WhyNotWritable(const std::string& path) {
    const rig::UniqueFileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    return file ? std::string() : rig::SystemMessage(::GetLastError());
}

std::string KeysText(const std::string& version, const std::vector<std::string>& serials) {
    std::string text = "version \"" + version + "\" and " + std::to_string(serials.size()) +
                       (serials.size() == 1 ? " key" : " keys");
    for (std::size_t i = 0; i < serials.size(); ++i) text += (i == 0 ? " (" : ", ") + serials[i];
    return serials.empty() ? text : text + ")";
}



class KeysInquiry {
public:
    KeysInquiry(const AnsiText& keyType, const std::string& file, const std::string& source,
                const RunDocument* run)
        : keyType_(keyType), file_(file), source_(source), run_(run != nullptr && run->taken && run->taken->taken ? run : nullptr) {}

    InquiryRecord record() const {
        InquiryRecord record;
        record.inquiry = kInquiry;
        // The readers' decorated names are for GetProcAddress, not for reading.
        record.callShown = "ProdSrvVer, ParseFile";
        record.arguments = {{"keyType", keyType_.utf8()}};
        if (!file_.empty()) record.arguments.push_back({"file", file_, Argument::Hidden});
        return record;
    }
    KeysReading findings() const {
        KeysReading reading;
        reading.keyType = keyType_.utf8();
        reading.file = file_;
        return reading;
    }
    bool bind(Session& session, InquiryRecord& record) { return session.bind(record, readVersion_, readKeys_); }

    std::string prepare() {
        // A reader that finds no document leaves an empty one behind, which
        // would then pass for a server's answer: the host looks first.
        document_ = KeyDocumentPath(file_);
        if (run_ != nullptr) {
            written_ = run_->taken->written;
            folder_.emplace(*run_->taken);
            if (folder_->ready()) return {};
            // No temporary folder: the readers take the working folder's
            // file, which another program may have written since.
            folder_.emplace(std::string());
            inPlace_ = true;
            return {};
        }
        if (!rig::IsFile(document_)) {
            return "no document: " + document_ +
                   " is not there (the server inquiry stores it in the working folder)";
        }
        written_ = FileWrittenTime(document_);  // before the copy for the readers
        folder_.emplace(file_);
        if (!folder_->ready()) return "the document " + file_ + " could not be copied for the readers";
        if (file_.empty()) reading_refused_ = WhyNotWritable(document_);
        return {};
    }

    int call() {
        std::string name = keyType_.bytes();  // the export takes a writable text
        readVersion_.function(version_);
        return readKeys_.function(&name[0], records_, &count_);
    }

    void decode(InquiryRecord& record, KeysReading& reading) {
        version_[sizeof version_ - 1] = '\0';
        if (count_ < 0) count_ = 0;
        if (count_ > TESSARY_KEY_RECORDS) count_ = TESSARY_KEY_RECORDS;
        TerminateFields(records_);
        reading.document = document_;
        reading.documentWritten = written_;
        reading.documentSource = source_;
        // The document read in full tells what the readers cut and dropped,
        // and how the bytes they copied read: this run's bytes, when its
        // server inquiry stored them.
        const FullReading whole = run_ == nullptr ? ReadFullDocument(document_)
                                  : run_->reading  ? *run_->reading
                                                   : ReadDocumentBytes(run_->taken->bytes);
        const DocumentText text(whole.codePage);
        reading.serverVersion = text.utf8(version_);
        reading.keys = KeyTable(records_, count_, reading.keyCounts, text);
        NoteWhatItIs(record.notes, whole);
        if (inPlace_) {
            record.notes.push_back("No temporary folder could be made for this run's document: the readers read "
                                   "keyinfo.xml in the working folder.");
        }
        reading.readersRefused = reading_refused_;
        if (!reading_refused_.empty()) {
            record.notes.push_back("The readers open the document for reading and writing, and it cannot be opened so: " +
                                   reading_refused_ + " They took nothing from it.");
        }
        DecodeReaderLosses(reading, record.notes, whole, records_, count_, version_, keyType_);
        CountLicences(reading.keys);
        if (run_ != nullptr) {
            reading.documentChanged =
                DocumentChange(*run_, AnsiText::AsGiven(version_).utf8(), AsTheLinesShowThem(records_, count_));
        }
        if (!reading.documentChanged.empty()) {
            record.notes.push_back("keyinfo.xml changed during the run: " + reading.documentChanged + ".");
        }
        if (!whole.read && count_ == TESSARY_KEY_RECORDS) {
            record.notes.push_back("The readers take ten keys at most; the document may hold more.");
        }
        if (version_[0] == '\0') record.notes.push_back("No ServerVersion within the first 500 bytes of the document.");
    }

private:
    AnsiText keyType_;
    std::string file_;      // UTF-8
    std::string source_;
    const RunDocument* run_;  // null: the document as it is now in its folder
    bool inPlace_ = false;  // the readers read the working folder's file, not the run's bytes
    std::string reading_refused_;  // why the readers cannot open the document to write
    std::string document_;  // UTF-8
    std::string written_;
    std::optional<DocumentFolder> folder_;
    // Room for what a reader could ever write (it reads 500 bytes at most).
    char version_[512] = {};
    keyInfo records_[TESSARY_KEY_RECORDS] = {};
    int count_ = 0;
    Export<TessaryProdSrvVerFn> readVersion_{rig::kProdSrvVerExport};
    Export<TessaryParseFileFn> readKeys_{rig::kParseFileExport};
};

}  // namespace

// The readers on the bytes the host took after the server inquiry find what
// the inquiry's own reads found in the document it stored, unless the file
// changed between the two: the version (the inquiry's may be longer) and
// the serial numbers, in order.
std::string DocumentChange(const RunDocument& run, const std::string& version, const std::vector<KeyRecord>& keys) {
    std::vector<std::string> serials;
    serials.reserve(keys.size());
    for (const KeyRecord& key : keys) serials.push_back(key.serialNumber);
    const bool sameVersion = run.reportedVersion.compare(0, version.size(), version) == 0;
    if (sameVersion && serials == run.reportedSerials) return {};
    return "the server inquiry reported " + KeysText(run.reportedVersion, run.reportedSerials) +
           "; the document the host took right after it holds " + KeysText(version, serials);
}

std::optional<unsigned long long> LicenceCount(const std::string& text) {
    constexpr char kBlanks[] = " \t\r\n";  // XML's white space
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::nullopt;
    const std::string digits = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    unsigned long long number = 0;
    for (const char digit : digits) {
        if (__builtin_mul_overflow(number, 10ULL, &number) ||
            __builtin_add_overflow(number, static_cast<unsigned long long>(digit - '0'), &number)) {
            return std::nullopt;
        }
    }
    return number;
}

namespace {

Tree Usage(const LicenceUsage& usage) {
    Tree tree;
    tree["inUse"] = usage.inUse;
    tree["hardLimit"] = usage.hardLimit;
    tree["from"] = usage.from;
    return tree;
}

Tree ValuesTree(const DocumentValues& key) {
    Tree tree;
    tree["position"] = key.position;
    tree["keyType"] = key.keyType;
    tree["serialNumber"] = key.serialNumber;
    tree["hardLimit"] = key.hardLimit;
    tree["licenseInUse"] = key.licenseInUse;
    tree["partNumber"] = key.partNumber;
    return tree;
}

Tree RecordTree(const KeyRecord& key) {
    Tree record;
    record["serialNumber"] = key.serialNumber;
    record["typeCode"] = key.typeCode;
    record["hardLimit"] = key.hardLimit;
    record["licenseInUse"] = key.licenseInUse;
    record["partNumber"] = key.partNumber;
    record["usage"] = Usage(key.usage);
    if (!key.compared) return record;
    record["document"] = key.document ? ValuesTree(*key.document) : Tree();
    Tree cut = Tree::List();
    for (const FieldCut& field : key.cut) {
        Tree one;
        one["field"] = field.field;
        one["why"] = field.why;
        cut.push(one);
    }
    record["cut"] = cut;
    return record;
}

Tree DroppedTree(const DroppedKey& dropped) {
    const DocumentValues& key = dropped.key;
    Tree tree;
    tree["position"] = key.position;
    tree["keyType"] = key.keyType;
    tree["typeCode"] = dropped.typeCode;
    tree["serialNumber"] = key.serialNumber;
    tree["hardLimit"] = key.hardLimit;
    tree["licenseInUse"] = key.licenseInUse;
    tree["partNumber"] = key.partNumber;
    tree["reason"] = dropped.reason;
    tree["why"] = dropped.why;
    return tree;
}

Tree CountsTree(const std::array<int, 3>& byType) {
    Tree counts = Tree::Members();
    for (std::size_t i = 0; i < byType.size(); ++i) counts[kKeyTypes[i].typeCode] = byType[i];
    return counts;
}

Tree NullIfEmpty(const std::string& text) { return text.empty() ? Tree() : Tree(text); }

// What the readers cut and dropped, from the document read in full.
std::string Losses(const KeysReading& k) {
    const ReadingInFull& reading = k.fullReading;
    if (!reading.read) return "   read in full: not done: " + reading.failure + "\n";
    std::string text = "   read in full: " + std::to_string(reading.keys) + " KeyDetails elements, server version " +
                       (reading.serverVersion ? EscapedQuote(*reading.serverVersion) : std::string("none")) + "\n";
    if (k.serverVersionCut) text += "   cut: " + k.serverVersionCut->why + "\n";
    for (const KeyRecord& key : k.keys) {
        for (const FieldCut& cut : key.cut) text += "   cut: " + cut.why + "\n";
    }
    for (const DroppedKey& dropped : k.dropped) {
        text += "   dropped: key " + std::to_string(dropped.key.position) + " (" + dropped.key.serialNumber +
                ", KeyType " + EscapedQuote(dropped.key.keyType) + "): " + dropped.why + "\n";
    }
    if (k.droppedCount > k.dropped.size()) {
        const std::size_t more = k.droppedCount - k.dropped.size();
        text += "   dropped: " + std::to_string(more) + (more == 1 ? " more key" : " more keys") +
                ", not listed: the host lists none past the document's first " +
                std::to_string(reading.keysKept) + "\n";
    }
    return text;
}

class KeysDecoded : public DecodedAs<KeysReading> {
public:
    using DecodedAs::DecodedAs;
    Tree tree() const override {
        const KeysReading& k = value;
        Tree keys = Tree::List();
        for (const KeyRecord& key : k.keys) keys.push(RecordTree(key));
        Tree decoded;
        decoded["document"] = k.document;
        decoded["documentWritten"] = NullIfEmpty(k.documentWritten);
        decoded["documentSource"] = NullIfEmpty(k.documentSource);
        decoded["serverVersion"] = k.serverVersion;
        decoded["count"] = k.keys.size();
        decoded["keys"] = keys;
        decoded["keyCounts"] = CountsTree(k.keyCounts);
        const ReadingInFull& reading = k.fullReading;
        Tree full;
        full["read"] = reading.read;
        if (!reading.read) {
            full["failure"] = reading.failure;
            decoded["fullReading"] = full;
            return decoded;
        }
        full["keys"] = reading.keys;
        full["serverVersion"] = reading.serverVersion;
        decoded["fullReading"] = full;
        Tree dropped = Tree::List();
        for (const DroppedKey& key : k.dropped) dropped.push(DroppedTree(key));
        decoded["dropped"] = dropped;
        // A hostile document holds hundreds of thousands of keys: the list
        // stops at the document's first kMostKeptKeys, the count covers all.
        decoded["droppedCount"] = k.droppedCount;
        decoded["droppedCut"] = k.droppedCount > k.dropped.size();
        if (k.serverVersionCut) {
            Tree cut;
            cut["document"] = k.serverVersionCut->document;
            cut["why"] = k.serverVersionCut->why;
            decoded["serverVersionCut"] = cut;
        }
        return decoded;
    }
    std::string summary() const override {
        const KeysReading& k = value;
        std::string text = "   document: " + k.document + "\n";
        if (!k.documentSource.empty()) {
            text += "   " + k.documentSource + "\n";
        } else {
            // keys alone reads what an earlier run stored: say how old it is.
            text += "   written " + (k.documentWritten.empty() ? std::string("at a time not known") : k.documentWritten) +
                    ", before this run: not the server's answer of now\n";
        }
        text += "   server version: \"" + k.serverVersion + "\"\n";
        text += "   " + Padded("serial", 10) + Padded("type", 6) + Padded("hard limit", 13) + Padded("in use", 8) +
                "part number\n";
        for (const KeyRecord& key : k.keys) {
            text += "   " + Padded(key.serialNumber, 10) + Padded(key.typeCode, 6) + Padded(key.hardLimit, 13) +
                    Padded(key.licenseInUse, 8) + key.partNumber + "\n";
        }
        text += "   keys by type code: " + CountsText(k.keyCounts) + "\n";
        return text + Losses(k);
    }
    bool readsKeys() const override { return true; }
    std::vector<ListedKey> listedKeys() const override {
        std::vector<ListedKey> listed;
        listed.reserve(value.keys.size());
        for (const KeyRecord& key : value.keys) {
            listed.push_back({key.serialNumber, key.typeCode, key.hardLimit, key.licenseInUse, key.partNumber});
        }
        return listed;
    }
    // The document's whole counts where its full reading found the key; a
    // key of a known type that the readers left out still holds licences on
    // the server.
    std::vector<KeyLicences> licences() const override {
        std::vector<KeyLicences> licences;
        licences.reserve(value.keys.size() + value.dropped.size());
        for (const KeyRecord& key : value.keys) {
            licences.push_back({key.document ? key.document->serialNumber : key.serialNumber, key.serialNumber,
                                key.typeCode, key.usage.inUse, key.usage.hardLimit});
        }
        for (const DroppedKey& key : value.dropped) {
            if (key.typeCode != nullptr) {
                licences.push_back(
                    {key.key.serialNumber, key.key.serialNumber, key.typeCode, key.usage.inUse, key.usage.hardLimit});
            }
        }
        return licences;
    }
    void sensitive(std::vector<Sensitive>& values) const override {
        for (const KeyRecord& key : value.keys) {
            values.push_back({"serial", key.serialNumber});
            if (key.document) values.push_back({"serial", key.document->serialNumber});
        }
        for (const DroppedKey& dropped : value.dropped) values.push_back({"serial", dropped.key.serialNumber});
    }
    void redact(InquiryRecord& record, const Redactor& redactor) override {
        KeysReading& k = value;
        for (Argument& argument : record.arguments) {
            if (std::string(argument.name) == "file") argument.value = redactor.text(argument.value);
        }
        k.file = redactor.text(k.file);
        k.document = redactor.text(k.document);
        k.documentSource = redactor.prose(k.documentSource);
        k.documentChanged = redactor.prose(k.documentChanged);
        k.readersRefused = redactor.text(k.readersRefused);
        for (KeyRecord& key : k.keys) {
            key.serialNumber = redactor.tag("serial", key.serialNumber);
            if (key.document) key.document->serialNumber = redactor.tag("serial", key.document->serialNumber);
            for (FieldCut& cut : key.cut) cut.why = redactor.prose(cut.why);
        }
        for (DroppedKey& dropped : k.dropped) {
            dropped.key.serialNumber = redactor.tag("serial", dropped.key.serialNumber);
            dropped.why = redactor.prose(dropped.why);
        }
    }
};

InquiryOutcome KeysNotAsked(Session& session, const std::string& why) {
    return OutcomeOf<KeysDecoded>(KeysRules().area, NotAsked<KeysReading>(session, kInquiry, why));
}

// An inquiry step's signature: the server's step writes the plan's state.
// cppcheck-suppress constParameter
InquiryOutcome AskKeys(Session& session, const InquiryRequest& request, PlanState& plan) {
    if (request.offline) return KeysNotAsked(session, kOfflineRun);
    // In `all`, the readers read only a document this run has stored, so
    // that an old keyinfo.xml is never taken for the server's answer. An
    // inquiry still running may hold the document's lock, which the readers
    // would wait on.
    if (!plan.serverFinished) return KeysNotAsked(session, "not read: the server inquiry did not finish");
    if (request.keysFromThisRun && !plan.storedDocument) {
        return KeysNotAsked(session, "the server inquiry stored no keyinfo.xml in this run");
    }
    // A --file is read as given; otherwise the document this run stored.
    const RunDocument* stored = request.keysFile.empty() && plan.runDocument ? &*plan.runDocument : nullptr;
    KeysInquiry inquiry(AnsiText::FromUtf8(request.keyType), request.keysFile, plan.documentSource, stored);
    return Ask<KeysDecoded>(session, KeysRules().area, inquiry);
}

KeysFindings GatherKeys(const InquiryRecord& record, const KeysReading& reading) {
    KeysFindings k;
    NoteRun(k, record);
    if (!record.ran) return k;
    k.documentSource = reading.documentSource;
    k.documentChanged = reading.documentChanged;
    if (reading.fullReading.refusedInside) k.notReadInFull = reading.fullReading.failure;
    for (const KeyRecord& key : reading.keys) {
        // The document's whole values, as the licence counts are, where the
        // full reading found the key; the fields the readers cut are named.
        const bool whole = key.document.has_value();
        KeyUsage usage{whole ? key.document->serialNumber : key.serialNumber,
                       key.typeCode,
                       whole ? key.document->partNumber : key.partNumber,
                       key.usage.inUse,
                       key.usage.hardLimit,
                       "",
                       {}};
        for (const FieldCut& cut : key.cut) usage.cut.emplace_back(cut.field);
        k.keys.push_back(usage);
    }
    // A key of a known type that the readers left out still holds licences
    // on the server; the full reading gives its counts.
    for (const DroppedKey& key : reading.dropped) {
        if (key.typeCode == nullptr) continue;
        k.keys.push_back({key.key.serialNumber, key.typeCode, key.key.partNumber, key.usage.inUse, key.usage.hardLimit,
                          key.why, {}});
    }
    k.unlistedKeys = reading.droppedCount - reading.dropped.size();
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const KeyUsage& key : k.keys) {
        if (++seen[{key.serialNumber, key.typeCode}] == 2) k.listedTwice.push_back(key.serialNumber + " (" + key.typeCode + ")");
    }
    return k;
}

std::unique_ptr<Gathered> Gather(const std::vector<const InquiryOutcome*>& outcomes) {
    KeysFindings k = outcomes.empty() ? KeysFindings{}
                                      : GatherKeys(*outcomes.back(), DecodedIn<KeysDecoded>(*outcomes.back()));
    return std::make_unique<GatheredAs<KeysFindings>>(KeysRules(), std::move(k));
}

void Rules(std::vector<DoctorRule>& list) { ListRules(list, KeysRules()); }

const InquiryStep kSteps[] = {{Step::Keys, &AskKeys}};

}  // namespace

std::shared_ptr<Decoded> KeysShown(KeysReading decoded) { return std::make_shared<KeysDecoded>(std::move(decoded)); }

const AreaSpec& KeysArea() {
    static const AreaSpec entry = {KeysRules().area, ViewOf(kSteps), &Gather, &Rules};
    return entry;
}

}  // namespace diag
