#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include "FullReading.h"

#include <cstdio>
#include <string_view>

#include "Encoding.h"
#include "SystemMessage.h"
#include "Owners.h"

namespace diag {
namespace {

template <class Interface>
struct ComTraits {
    using type = Interface*;
    static type invalid() { return nullptr; }
    static void close(type p) { p->Release(); }
};
template <class Interface>
using UniqueCom = UniqueAny<ComTraits<Interface>>;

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

bool ReadWhole(const std::string& path, std::string& bytes, std::string& failure) {
    const UniqueFileHandle file(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size)) {
        failure = "the document cannot be opened: " + SystemMessage(::GetLastError());
        return false;
    }
    if (static_cast<unsigned long long>(size.QuadPart) > kLargestFullReading) {
        failure = "the document is " + std::to_string(size.QuadPart) + " bytes, more than the " +
                  std::to_string(kLargestFullReading / (1024 * 1024)) + " MiB the host reads in full";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty() && (!::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) ||
                           got != bytes.size())) {
        failure = "the document cannot be read: " + SystemMessage(::GetLastError());
        return false;
    }
    return true;
}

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
    UniqueCom<IXmlReader> reader() const {
        UniqueCom<IXmlReader> made;
        if (create_ != nullptr) {
            void* object = nullptr;
            if (SUCCEEDED(create_(__uuidof(IXmlReader), &object, nullptr))) made.reset(static_cast<IXmlReader*>(object));
        }
        return made;
    }

private:
    UniqueLibrary library_;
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
                document_.keys.emplace_back();
                inKey_ = !empty;
                seen_ = 0;
            } else if (inKey_) {
                for (std::size_t i = 0; i < sizeof kChildValues / sizeof kChildValues[0]; ++i) {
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
    unsigned seen_ = 0;  // the children already taken from this key
};

std::string ParseFailure(IXmlReader& reader, HRESULT failure) {
    UINT line = 0;
    UINT column = 0;
    reader.GetLineNumber(&line);
    reader.GetLinePosition(&column);
    char text[96];
    (void)std::snprintf(text, sizeof text, "the document is not well-formed XML: XmlLite error 0x%08lX at line %u, column %u",
                  static_cast<unsigned long>(failure), line, column);
    return text;
}

bool Parse(const std::string& bytes, FullReading& document) {
    const XmlLite xmlLite;
    const UniqueCom<IXmlReader> reader = xmlLite.reader();
    if (!reader) {
        document.failure = "xmllite.dll cannot be loaded";
        return false;
    }
    const UniqueCom<IStream> stream(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
    // No document type definitions: a key server's document has none, and
    // an entity that expands is never worth following.
    if (!stream || FAILED(reader.get()->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader.get()->SetInput(stream.get()))) {
        document.failure = "XmlLite cannot take the document";
        return false;
    }
    DocumentWalk walk(document);
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    while ((result = reader.get()->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            walk.element(*reader.get());
        } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) {
            walk.text(*reader.get());
        } else if (type == XmlNodeType_EndElement) {
            walk.end(LocalName(*reader.get()));
        }
    }
    if (FAILED(result)) {
        document.failure = ParseFailure(*reader.get(), result);
        return false;
    }
    return true;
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
    if (begins.size() != document.keys.size() || ends.size() != document.keys.size()) return;
    for (std::size_t i = 0; i < document.keys.size(); ++i) {
        document.keys[i].begin = begins[i];
        document.keys[i].end = ends[i];
    }
}

}  // namespace

FullReading ReadFullDocument(const std::string& path) {
    FullReading document;
    std::string bytes;
    if (!ReadWhole(path, bytes, document.failure) || !Parse(bytes, document)) {
        document.keys.clear();
        return document;
    }
    PlaceKeys(bytes, document);
    document.read = true;
    return document;
}

}  // namespace diag
