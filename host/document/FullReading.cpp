#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include "FullReading.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "DocumentEncoding.h"
#include "DocumentHold.h"
#include "Encoding.h"
#include "ComOwner.h"
#include "Owners.h"

namespace diag {
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

constexpr std::string_view kKeyDetailsOpen = "<KeyDetails>";
constexpr std::string_view kKeyDetailsClose = "</KeyDetails>";

// The children of KeyDetails that the readers take, each from its first
// occurrence.
struct ChildValue {
    const wchar_t* name;
    std::string DocumentKey::*value;
};
const ChildValue kChildValues[] = {
    {L"KeyType", &DocumentKey::keyType},           {L"SerialNumber", &DocumentKey::serialNumber},
    {L"HardLimit", &DocumentKey::hardLimit},       {L"LicenseInUse", &DocumentKey::licenseInUse},
    {L"PartNumber", &DocumentKey::partNumber},
};

// The reader from xmllite.dll in the system folder, bound at run time.
class XmlLite {
public:
    XmlLite() {
        wchar_t folder[MAX_PATH];
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        library_.reset(::LoadLibraryW((std::wstring(folder, length) + L"\\xmllite.dll").c_str()));
        if (library_) create_ = reinterpret_cast<CreateXmlReaderFn>(
                          reinterpret_cast<void*>(::GetProcAddress(library_.get(), "CreateXmlReader")));
    }
    // Null when xmllite.dll or its entry is missing.
    rig::UniqueCom<IXmlReader> reader() const {
        rig::UniqueCom<IXmlReader> made;
        if (create_ != nullptr) {
            void* object = nullptr;
            if (SUCCEEDED(create_(__uuidof(IXmlReader), &object, nullptr))) made.reset(static_cast<IXmlReader*>(object));
        }
        return made;
    }

private:
    rig::UniqueLibrary library_;
    CreateXmlReaderFn create_ = nullptr;
};

std::wstring LocalName(IXmlReader& reader) {
    const wchar_t* name = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetLocalName(&name, &length)) || name == nullptr) return {};
    return std::wstring(name, length);
}

// Walks the nodes, gathering the first ServerVersion and each KeyDetails
// element's values.
class DocumentWalk {
public:
    explicit DocumentWalk(FullReading& document) : document_(document) {}

    void element(IXmlReader& reader) {
        const std::wstring name = LocalName(reader);
        const bool empty = reader.IsEmptyElement() != FALSE;
        if (target_ == nullptr) {
            if (name == L"KeyDetails") {
                ++document_.keyCount;
                keeping_ = document_.keys.size() < kMostKeptKeys;
                if (keeping_) document_.keys.emplace_back();
                inKey_ = !empty;
                seen_ = 0;
            } else if (inKey_) {
                for (std::size_t i = 0; keeping_ && i < sizeof kChildValues / sizeof kChildValues[0]; ++i) {
                    if (name == kChildValues[i].name && (seen_ & (1u << i)) == 0) {
                        seen_ |= 1u << i;
                        target_ = &(document_.keys.back().*kChildValues[i].value);
                        targetName_ = name;
                    }
                }
            } else if (name == L"ServerVersion" && !document_.hasServerVersion) {
                document_.hasServerVersion = true;
                target_ = &document_.serverVersion;
                targetName_ = name;
            }
        }
        if (empty) end(name);
    }

    void text(IXmlReader& reader) {
        const wchar_t* value = nullptr;
        UINT length = 0;
        if (target_ != nullptr && SUCCEEDED(reader.GetValue(&value, &length)) && value != nullptr) {
            *target_ += Utf8FromWide(std::wstring_view(value, length));
        }
    }

    void end(const std::wstring& name) {
        if (target_ != nullptr && name == targetName_) {
            target_ = nullptr;
        } else if (target_ == nullptr && name == L"KeyDetails") {
            inKey_ = false;
        }
    }

private:
    FullReading& document_;
    std::string* target_ = nullptr;  // the value being gathered
    std::wstring targetName_;
    bool inKey_ = false;
    bool keeping_ = false;  // this key's values are kept
    unsigned seen_ = 0;  // the children already taken from this key
};

// A key server's document nests three deep; anything far deeper is not one.
// The host counts the depth itself and says so in these words; the reader's
// own bound lies one beyond, since Wine's XmlLite refuses a depth equal to
// its bound where Windows' reads it.
constexpr UINT kDeepestNesting = 64;
constexpr char kTooDeep[] = "the document nests elements more than 64 deep";
// Every node takes at least one byte of input: more reads than this mean
// the reader no longer advances.
std::size_t MostReads(const std::string& bytes) { return 2 * bytes.size() + 64; }
// However the reader behaves, the reading ends.
constexpr ULONGLONG kLongestReadingMs = 20000;

constexpr char kEndsOpen[] = "the document ends before its root element closes";

struct ReadingFault {
    unsigned long code;  // XmlLite's (its enumerators exceed HRESULT's range)
    const char* reason;
};
const ReadingFault kReadingFaults[] = {
    {MX_E_INPUTEND, kEndsOpen},
    {MX_E_ENCODING, "the document's encoding is not supported"},
    {MX_E_ENCODINGSWITCH, "the document's encoding is not supported"},
    {MX_E_ENCODINGSIGNATURE, "the document's encoding is not supported"},
    {WC_E_ENCNAME, "the document's encoding is not supported"},
    {WC_E_DTDPROHIBITED, "the document has a document type definition, which the host refuses to follow"},
    {SC_E_MAXELEMENTDEPTH, kTooDeep},
    {SC_E_MAXENTITYEXPANSION, "the document's entities expand beyond what the host reads"},
};

std::string ParseFailure(IXmlReader& reader, HRESULT failure) {
    for (const ReadingFault& fault : kReadingFaults) {
        if (fault.code == static_cast<unsigned long>(failure)) return fault.reason;
    }
    UINT line = 0;
    UINT column = 0;
    reader.GetLineNumber(&line);
    reader.GetLinePosition(&column);
    char text[96];
    (void)std::snprintf(text, sizeof text, "the document is not well-formed XML: XmlLite error 0x%08lX at line %u, column %u",
                        static_cast<unsigned long>(failure), line, column);
    return text;
}

// Where the reader stands: two reads in a row at the same place mean it
// reads nothing more (Wine's reader repeats a text node at a cut end).
struct ReaderPlace {
    XmlNodeType type = XmlNodeType_None;
    UINT line = 0;
    UINT column = 0;
    bool operator==(const ReaderPlace& other) const {
        return type == other.type && line == other.line && column == other.column;
    }
};

ReaderPlace PlaceOf(IXmlReader& reader, XmlNodeType type) {
    ReaderPlace place;
    place.type = type;
    reader.GetLineNumber(&place.line);
    reader.GetLinePosition(&place.column);
    return place;
}

// A failure of the reading's own bounds, or empty when the document was
// read to the close of its root element.
class ReadingBounds {
public:
    explicit ReadingBounds(const std::string& bytes) : mostReads_(MostReads(bytes)), started_(::GetTickCount64()) {}

    // After each node the reader returns; false ends the reading.
    bool advance(IXmlReader& reader, XmlNodeType type) {
        if (type == XmlNodeType_Element) {
            if (!rootSeen_) root(reader);
            if (reader.IsEmptyElement() == FALSE && ++depth_ > kDeepestNesting) {
                failure_ = kTooDeep;
                return false;
            }
        } else if (type == XmlNodeType_EndElement && depth_ > 0) {
            --depth_;
        }
        const ReaderPlace place = PlaceOf(reader, type);
        const bool still = reads_ > 0 && place == last_;
        last_ = place;
        if (still || ++reads_ > mostReads_) {
            failure_ = depth_ > 0 ? kEndsOpen : "the XML reader stopped advancing";
            return false;
        }
        if ((reads_ & 0x3FF) == 0 && ::GetTickCount64() - started_ > kLongestReadingMs) {
            failure_ = "the document took longer than 20 s to read";
            return false;
        }
        return true;
    }
    // When the reader said the input ended.
    std::string atEnd() const {
        if (!failure_.empty()) return failure_;
        if (!rootSeen_) return "the document has no root element";
        return depth_ > 0 ? kEndsOpen : "";
    }
    bool rootSeen() const { return rootSeen_; }
    const std::string& rootName() const { return rootName_; }
    bool rootEmpty() const { return rootEmpty_; }

private:
    void root(IXmlReader& reader) {
        rootSeen_ = true;
        rootEmpty_ = reader.IsEmptyElement() != FALSE;
        const wchar_t* name = nullptr;
        UINT length = 0;
        if (SUCCEEDED(reader.GetQualifiedName(&name, &length)) && name != nullptr)
            rootName_ = Utf8FromWide(std::wstring_view(name, length));
    }

    std::size_t mostReads_;
    ULONGLONG started_;
    std::size_t reads_ = 0;
    UINT depth_ = 0;
    bool rootSeen_ = false;
    bool rootEmpty_ = false;
    std::string rootName_;
    ReaderPlace last_;
    std::string failure_;
};

// ---- the document's kind ---------------------------------------------------

// Where a second HTTP answer's status line begins at the start of a line or
// behind markup ("HTTP/1.1 200"), the first answer's body before it.
std::size_t SecondAnswer(const std::string& bytes) {
    for (std::size_t at = bytes.find("HTTP/1."); at != std::string::npos; at = bytes.find("HTTP/1.", at + 1)) {
        const bool lineStart = at > 0 && (bytes[at - 1] == '\n' || bytes[at - 1] == '>');
        const bool status = at + 12 <= bytes.size() && (bytes[at + 7] == '0' || bytes[at + 7] == '1') &&
                            bytes[at + 8] == ' ' && std::isdigit(static_cast<unsigned char>(bytes[at + 9])) != 0 &&
                            std::isdigit(static_cast<unsigned char>(bytes[at + 10])) != 0 &&
                            std::isdigit(static_cast<unsigned char>(bytes[at + 11])) != 0;
        if (lineStart && status && bytes.find("\r\n\r\n", at) != std::string::npos) return at;
    }
    return std::string::npos;
}

// Why the bytes are refused before XmlLite sees them; empty: they are not.
std::string RefusedBeforeReading(const std::string& bytes, FullReading& document) {
    if (IsUtf16(document.codePage)) return {};
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        document.notKeyDocument = "a document holding NUL bytes, the first after " + std::to_string(nul) + " bytes";
        return "the document holds NUL bytes, the first after " + std::to_string(nul) + " bytes";
    }
    return EncodingConflict(bytes, document.declaredEncoding);
}

bool IsHtmlPage(const std::string& text) {
    std::string head = AsciiLower(text.substr(0, 1024));
    std::size_t at = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (head.compare(at, 5, "<?xml") == 0 && head.find("?>", at) != std::string::npos) at = head.find("?>", at) + 2;
    at = head.find_first_not_of(" \t\r\n", at);
    return at != std::string::npos && (head.compare(at, 14, "<!doctype html") == 0 || head.compare(at, 5, "<html") == 0);
}

constexpr char kKeyDocumentRoot[] = "KeysInfo";

// ---- the reading ------------------------------------------------------------

// The first byte that is not a byte order mark or white space.
bool BeginsAsMarkup(const std::string& bytes) {
    std::size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return true;
    at = bytes.find_first_not_of(" \t\r\n", at);
    return at != std::string::npos && bytes[at] == '<';
}

// The document's last markup as 8-bit text: UTF-16's markup is ASCII with
// a zero byte beside each character.
std::string MarkupTail(const std::string& bytes) {
    constexpr std::size_t kTail = 4096;
    std::string tail = bytes.substr(bytes.size() > kTail ? bytes.size() - kTail : 0);
    const bool wide = bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0' || bytes.compare(0, 2, "\xFF\xFE") == 0 ||
                                            bytes.compare(0, 2, "\xFE\xFF") == 0);
    return wide ? NarrowedMarkup(tail) : tail;
}

// Whether the input truly ends with the root element's close, behind it
// only white space, comments and processing instructions: Wine's reader
// closes a cut document's open elements itself at the end of input.
bool TailClosesRoot(const std::string& bytes, const ReadingBounds& bounds) {
    const std::string& name = bounds.rootName();
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; })) return true;
    std::string tail = MarkupTail(bytes);
    for (;;) {
        tail.erase(tail.find_last_not_of(" \t\r\n") + 1);
        const std::size_t comment = tail.size() >= 3 && tail.compare(tail.size() - 3, 3, "-->") == 0 ? tail.rfind("<!--")
                                                                                                      : std::string::npos;
        const std::size_t instruction =
            tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "?>") == 0 ? tail.rfind("<?") : std::string::npos;
        const std::size_t cut = comment != std::string::npos ? comment : instruction;
        if (cut == std::string::npos) break;
        tail.erase(cut);
    }
    if (bounds.rootEmpty()) return tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "/>") == 0;
    const std::size_t close = tail.rfind("</");
    if (close == std::string::npos || tail.empty() || tail.back() != '>') return false;
    std::string closing = tail.substr(close + 2, tail.size() - close - 3);
    closing.erase(closing.find_last_not_of(" \t\r\n") + 1);
    return closing == name;
}

// ---- what Wine's XmlLite cannot take --------------------------------------

// Wine's XmlLite faults on reading a comment of some 192 KiB and more (where
// it begins in its buffer decides); 128 KiB it reads wherever it stands, as
// it reads text, CDATA and instructions of 16 MiB. Longer comments are
// refused before the reader sees them.
constexpr std::size_t kLongestComment = 131072;

// The reader's input as code units: bytes, or UTF-16 little-endian.
class Units {
public:
    Units(const std::string& bytes, bool wide) : bytes_(bytes), width_(wide ? 2 : 1) {}
    std::size_t size() const { return bytes_.size() / width_; }
    unsigned at(std::size_t i) const {
        const auto low = static_cast<unsigned char>(bytes_[i * width_]);
        return width_ == 1 ? low : low | static_cast<unsigned>(static_cast<unsigned char>(bytes_[i * width_ + 1])) << 8;
    }
    bool startsWith(std::size_t i, std::string_view text) const {
        if (i + text.size() > size()) return false;
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (at(i + k) != static_cast<unsigned char>(text[k])) return false;
        }
        return true;
    }
    // Where `text` next begins from `i`; size() when nowhere.
    std::size_t find(std::size_t i, std::string_view text) const {
        for (; i < size(); ++i) {
            if (startsWith(i, text)) return i;
        }
        return size();
    }
    std::size_t width() const { return width_; }

private:
    const std::string& bytes_;
    std::size_t width_;
};

// Behind a tag's ">", past its quoted values (which may hold ">").
std::size_t PastTag(const Units& units, std::size_t i) {
    unsigned quote = 0;
    for (; i < units.size(); ++i) {
        const unsigned c = units.at(i);
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return i;
}

// The bytes of the longest comment in the reader's input (one not closed
// runs to the end), found by its markup: CDATA, instructions and tags are
// stepped over, so that "<!--" inside them is not taken for one.
std::size_t LongestComment(const std::string& input, bool wide) {
    const Units units(input, wide);
    std::size_t longest = 0;
    std::size_t i = 0;
    while (i < units.size()) {
        if (units.at(i) != '<') {
            ++i;
        } else if (units.startsWith(i, "<!--")) {
            const std::size_t end = units.find(i + 4, "-->");
            longest = std::max(longest, (end - i - 4) * units.width());
            i = end + 3;
        } else if (units.startsWith(i, "<![CDATA[")) {
            i = units.find(i + 9, "]]>") + 3;
        } else if (units.startsWith(i, "<?")) {
            i = units.find(i + 2, "?>") + 2;
        } else {
            i = PastTag(units, i + 1);
        }
    }
    return longest;
}

bool Parse(const std::string& bytes, FullReading& document) {
    if (bytes.empty()) {
        document.failure = "the document is empty (0 bytes)";
        return false;
    }
    if (!BeginsAsMarkup(bytes)) {
        document.notKeyDocument = "text that is not XML";
        document.failure = "the document is not XML: it does not begin with markup";
        return false;
    }
    const std::size_t comment = LongestComment(bytes, bytes.compare(0, 2, "\xFF\xFE") == 0);
    if (comment > kLongestComment) {
        document.failure = "the document holds a comment of " + std::to_string(comment) + " bytes, more than the " +
                           std::to_string(kLongestComment) + " the host's XML reader takes";
        return false;
    }
    const XmlLite xmlLite;
    const rig::UniqueCom<IXmlReader> reader = xmlLite.reader();
    if (!reader) {
        document.failure = "xmllite.dll cannot be loaded";
        return false;
    }
    const rig::UniqueCom<IStream> stream(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
    // No document type definitions: a key server's document has none, and
    // an entity that expands is never worth following.
    if (!stream || FAILED(reader.get()->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader.get()->SetProperty(XmlReaderProperty_MaxElementDepth, kDeepestNesting + 1)) ||
        FAILED(reader.get()->SetInput(stream.get()))) {
        document.failure = "XmlLite cannot take the document";
        return false;
    }
    DocumentWalk walk(document);
    ReadingBounds bounds(bytes);
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    while ((result = reader.get()->Read(&type)) == S_OK) {
        if (!bounds.advance(*reader.get(), type)) break;
        if (type == XmlNodeType_Element) {
            walk.element(*reader.get());
        } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) {
            walk.text(*reader.get());
        } else if (type == XmlNodeType_EndElement) {
            walk.end(LocalName(*reader.get()));
        }
    }
    document.failure = FAILED(result) ? ParseFailure(*reader.get(), result) : bounds.atEnd();
    if (bounds.rootSeen() && !TailClosesRoot(bytes, bounds)) document.failure = kEndsOpen;
    if (bounds.rootSeen() && bounds.rootName() != kKeyDocumentRoot && document.notKeyDocument.empty()) {
        document.notKeyDocument = "a document whose root element is <" + bounds.rootName() + ">, not <" +
                                  kKeyDocumentRoot + ">";
    }
    return document.failure.empty();
}

// The readers find elements by their literal tags: where each begins and
// ends in the file, when the tags pair one to one with the elements.
void PlaceKeys(const std::string& bytes, FullReading& document) {
    std::vector<std::size_t> begins;
    std::vector<std::size_t> ends;
    for (std::size_t at = bytes.find(kKeyDetailsOpen); at != std::string::npos; at = bytes.find(kKeyDetailsOpen, at + 1))
        begins.push_back(at);
    for (std::size_t at = bytes.find(kKeyDetailsClose); at != std::string::npos;
         at = bytes.find(kKeyDetailsClose, at + 1))
        ends.push_back(at + kKeyDetailsClose.size());
    if (begins.size() != document.keyCount || ends.size() != document.keyCount) return;
    for (std::size_t i = 0; i < document.keys.size(); ++i) {
        document.keys[i].begin = begins[i];
        document.keys[i].end = ends[i];
    }
}

}  // namespace

FullReading ReadDocumentBytes(const std::string& bytes) {
    FullReading document;
    const DocumentEncoding encoding = DetectEncoding(bytes);
    document.codePage = encoding.codePage;
    document.declaredEncoding = encoding.declaredName;
    if (IsHtmlPage(IsUtf16(document.codePage) ? NarrowedMarkup(bytes.substr(0, 2048)) : bytes)) {
        document.notKeyDocument = "an HTML page";
    }
    document.secondAnswerAt = SecondAnswer(bytes);
    std::string converted;
    const std::string refusal = RefusedBeforeReading(bytes, document);
    if (!refusal.empty()) document.failure = refusal;
    if (!refusal.empty() || !Parse(ForXmlLite(bytes, document.codePage, converted), document)) {
        FullReading refused;  // nothing of a document not read in full but what it is
        refused.failure = document.failure;
        refused.cut = document.failure == kEndsOpen;
        refused.size = bytes.size();
        refused.codePage = document.codePage;
        refused.declaredEncoding = document.declaredEncoding;
        refused.notKeyDocument = document.notKeyDocument;
        refused.secondAnswerAt = document.secondAnswerAt;
        return refused;
    }
    PlaceKeys(bytes, document);
    document.read = true;
    document.size = bytes.size();
    return document;
}

FullReading ReadTakenDocument(const TakenDocument& taken) {
    if (taken.taken) return ReadDocumentBytes(taken.bytes);
    FullReading refused;
    refused.failure = taken.failure;
    return refused;
}

FullReading ReadFullDocument(const std::string& path) {
    return ReadTakenDocument(TakeDocument(path, kLargestFullReading));
}

}  // namespace diag
