/*
 * Loads the reporting library and the module, and words any failure for the user. The constructor
 * does the work in a fixed order: settle the path, load the reporting library, find its sink
 * entry, load the module. The first step that fails fills failure_ and ends the sequence, which
 * leaves module_ empty, so a later find gives null instead of calling into Windows. SystemMessage
 * supplies the system's wording and is also usable on its own.
 */
#include "ModuleLoader.h"

#include <vector>

#include "Encoding.h"

namespace diag {
namespace {

constexpr char kModuleName[] = "Tessary.dll";
constexpr char kReportingName[] = "vestrial.dll";
constexpr char kSetSinkExport[] = "VestrialSetSink";
constexpr std::size_t kMostInserts = 99;

// The separator is kept, so a file name can be appended directly. A path without one gives an
// empty text.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // When the buffer is too small, the call returns the size it needs and no usable path; the
    // path is then kept as given.
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

std::string LoadError(const std::string& what, const std::string& path, DWORD code) {
    // The loader's texts name the file as their insert ("%1 is not a valid
    // Win32 application.").
    return what + " cannot be loaded from " + Utf8FromAnsi(path) + ": " + SystemMessage(code, {path}) + " (error " +
           std::to_string(code) + ")";
}

}  // namespace

std::string ProgramFolder() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A cut path returns a length equal to the buffer size, so only a shorter length proves
        // the path whole. The buffer doubles from 260 characters and the search gives up after a
        // try with 33280, the first size past the limit.
        if (length < path.size()) return FolderOf(std::string(path.data(), length));
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::string SystemMessage(DWORD code, const std::vector<std::string>& inserts) {
    // Every insert a text may name (%1 to %99) gets an argument: those not
    // given stand for themselves, so that no text reads past the arrays.
    std::vector<std::string> texts(kMostInserts);
    std::vector<DWORD_PTR> arguments(kMostInserts);
    for (std::size_t i = 0; i < kMostInserts; ++i) {
        texts[i] = i < inserts.size() ? inserts[i] : "%" + std::to_string(i + 1);
        // The arguments point into the strings of texts, so texts must not be resized or altered
        // until the message is formatted. With one insert given, %1 becomes that insert and %2
        // becomes the literal "%2".
        arguments[i] = reinterpret_cast<DWORD_PTR>(texts[i].c_str());
    }
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores the address of its own buffer in text,
    // hence the cast of &text. With FORMAT_MESSAGE_ARGUMENT_ARRAY the last argument is read as a
    // plain array, not as a real va_list.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, reinterpret_cast<va_list*>(arguments.data()));
    const UniqueLocalText owner(text);
    if (length == 0 || text == nullptr) return "unknown error";
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return Utf8FromAnsi(message);
}

TessaryLibrary::TessaryLibrary(const std::string& modulePath)
    : path_(FullPath(modulePath.empty() ? ProgramFolder() + kModuleName : modulePath)) {
    if (!FileExists(path_)) {
        failure_ = std::string(kModuleName) + " is not there: " + Utf8FromAnsi(path_);
        return;
    }
    // The module binds vestrial.dll by its plain name: the copy beside the
    // module is the one it gets, and the sink must be registered in that copy.
    const std::string reportingPath = FolderOf(path_) + kReportingName;
    // Without a copy beside the module, the plain name leaves the choice to the system's search
    // order.
    vestrial_.reset(::LoadLibraryA(FileExists(reportingPath) ? reportingPath.c_str() : kReportingName));
    if (!vestrial_) {
        failure_ = LoadError(kReportingName, reportingPath, ::GetLastError()) + "; " + kModuleName +
                   " needs it to load";
        return;
    }
    setSink_ = reinterpret_cast<SetSinkFn>(reinterpret_cast<void*>(::GetProcAddress(vestrial_.get(), kSetSinkExport)));
    if (setSink_ == nullptr) {
        failure_ = std::string(kReportingName) + " has no entry " + kSetSinkExport;
        return;
    }
    // This comes after the reporting library is loaded: the loader then meets the import of
    // vestrial.dll with the copy already in the process, the one whose sink entry was found above.
    module_.reset(::LoadLibraryA(path_.c_str()));
    if (!module_) failure_ = LoadError(kModuleName, path_, ::GetLastError());
}

FARPROC TessaryLibrary::find(const char* exportName) const {
    return module_ ? ::GetProcAddress(module_.get(), exportName) : nullptr;
}

}  // namespace diag
