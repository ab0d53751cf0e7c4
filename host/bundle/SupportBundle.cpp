#include "SupportBundle.h"

#include <windows.h>

#include <vector>

#include "DocumentHold.h"
#include "Encoding.h"
#include "FileHash.h"
#include "Files.h"
#include "HtmlPage.h"
#include "JsonDocument.h"
#include "PromText.h"
#include "TextRender.h"
#include "WholeFile.h"
#include "ZipArchive.h"

namespace diag {

const char* const kBundleMembers[] = {"about.txt",   "doctor.txt",   "doctor.json", "report.html",
                                      "metrics.prom", "vestrial.log", "keyinfo.xml", nullptr};

namespace {

// A module's or this program's file, by the wide call.
std::string LoadedFile(HMODULE module) {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return Utf8FromWide(path);
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bytes the run judged: the document its server inquiry took.
const TakenDocument* JudgedDocument(const RunResult& run) {
    for (const InquiryOutcome& outcome : run.outcomes) {
        if (const TakenDocument* document = outcome.decoded->judgedDocument()) return document;
    }
    return nullptr;
}

// The files the bundle names by their sums: the module, the reporting
// library, tessary-diag.exe and the program that made the bundle.
std::vector<std::string> SummedFiles(const RunResult& run) {
    const std::string program = LoadedFile(nullptr);
    std::vector<std::string> files = {run.modulePath, LoadedFile(::GetModuleHandleW(L"vestrial.dll")),
                                      Folder(program) + "tessary-diag.exe"};
    if (!SameFile(program, files.back())) files.push_back(program);
    return files;
}

std::string AboutText(const RunResult& run, bool document) {
    const MachineFacts& machine = run.machine;
    std::string text = "Tessary support bundle\n\n";
    text += "made by: " + FileName(LoadedFile(nullptr)) + " " + machine.hostVersion + "\n";
    text += "module: Tessary.dll " + (machine.moduleVersion.empty() ? "(version not known)" : machine.moduleVersion) +
            "\n";
    text += "command line: " + Utf8FromWide(::GetCommandLineW()) + "\n";
    text += "time: " + machine.time + " (UTC)\n";
    text += "machine: " + std::string(machine.windows64Bit ? "64-bit" : "32-bit") + " Windows (" +
            machine.windowsVersion + "), processor " + machine.processorIdentifier + "\n";
    text += "exit code: " + std::to_string(run.exitCode) + "\n\nSHA-256:\n";
    for (const std::string& file : SummedFiles(run)) {
        const std::string sum = FileSha256(file);
        text += "  " + (sum.empty() ? std::string("(cannot be read)") : sum) + "  " + FileName(file) + "  " + file +
                "\n";
    }
    text += "\nmembers: the doctor's text (doctor.txt), its JSON document (doctor.json), its HTML report "
            "(report.html), its metrics (metrics.prom), vestrial.dll's log of the run (vestrial.log)";
    text += document ? ", the key document the run judged (keyinfo.xml)\n"
                     : "; no key document: the run took none from a key server\n";
    return text;
}

std::vector<ZipMember> Members(const RunResult& run, const BundleSource& source, const Shown& shown) {
    const TakenDocument* document = JudgedDocument(run);
    std::vector<ZipMember> members = {
        {kBundleMembers[0], shown(AboutText(run, document != nullptr))},
        {kBundleMembers[1], run.doctor ? DoctorText(*run.doctor, run.outcomes, true, false) : std::string()},
        {kBundleMembers[2], JsonDocument(run)},
        {kBundleMembers[3], HtmlPage(run)},
        {kBundleMembers[4], PromText(run, {source.endedAt, source.duration})},
        {kBundleMembers[5], shown(source.log)},
    };
    if (document != nullptr) members.push_back({kBundleMembers[6], shown(document->bytes)});
    return members;
}

ZipTime LocalZipTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return ZipTimeOf(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace

std::string WriteBundle(const std::string& path, const std::string& named, const RunResult& run,
                        const BundleSource& source, const Shown& shown) {
    const ZipArchive archive = MakeZip(Members(run, source, shown), LocalZipTime());
    if (!archive.error.empty()) return named + ": " + archive.error;
    return WriteWhole(path, archive.bytes, named);
}

}  // namespace diag
