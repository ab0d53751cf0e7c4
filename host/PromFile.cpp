/*
 * Writes the outcome of a doctor run as metrics in the Prometheus text format and puts the file in
 * place in one step. PromText collects the samples into families and joins them into one text,
 * without touching the disk. PromFile then works in order: open checks the path and makes a
 * temporary file beside the target, commit fills it and renames it over the target, and the
 * destructor removes it if no commit succeeded. open and commit return an empty text on success
 * and otherwise the message for the user, and commit needs an open that succeeded.
 */
#include "PromFile.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

#include "Encoding.h"
#include "ModuleLoader.h"

namespace diag {
namespace {

// The states of an area, as a state set has them: every area gets a series
// for each, 1 for its verdict and 0 for the rest.
const struct {
    Verdict verdict;
    const char* name;
} kStatuses[] = {
    {Verdict::Ok, "ok"},
    {Verdict::Warning, "warning"},
    {Verdict::Failure, "failure"},
    {Verdict::NotApplicable, "not_applicable"},
};

// Takes its words from the table of states, so a problem's verdict label and an area's status
// label are spelled alike.
const char* StatusName(Verdict verdict) {
    for (const auto& status : kStatuses) {
        if (status.verdict == verdict) return status.name;
    }
    return "";
}

struct FamilyName {
    const char* name;
    const char* help;
};

const FamilyName kAreaStatus = {
    "tessary_doctor_area_status",
    "The doctor's verdict on each area: 1 for its status, 0 for the other statuses."};
const FamilyName kProblem = {"tessary_doctor_problem",
                             "Each warning or failure rule of the doctor that holds, by area: always 1."};
const FamilyName kExitCode = {
    "tessary_doctor_exit_code",
    "The doctor's exit code: 0 no area failed, 1 an area failed, 2 bad usage, 4 an export is missing."};
const FamilyName kLastRun = {"tessary_doctor_last_run_timestamp_seconds",
                             "When the doctor's run ended, in seconds since 1970-01-01 UTC."};
const FamilyName kDuration = {"tessary_doctor_duration_seconds", "How long the doctor's run took, in seconds."};
const FamilyName kInfo = {"tessary_info",
                          "The versions of tessary-diag and Tessary.dll, and the role the machine was judged by: always 1."};
const FamilyName kInUse = {"tessary_key_licences_in_use",
                           "Licences in use on each key of the key server's document, by serial number and type code."};
const FamilyName kLimit = {"tessary_key_licences_limit",
                           "The hard limit of licences of each key of the key server's document, by serial number and "
                           "type code."};

// A label value as the text format has it: backslash, quote and line feed
// escaped.
std::string Escaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

using Labels = std::vector<std::pair<const char*, std::string>>;

std::string LabelText(const Labels& labels) {
    if (labels.empty()) return {};
    std::string text = "{";
    for (const auto& label : labels) {
        // The text already holds the opening brace, so a size above 1 means that a label precedes
        // and a comma is due: {serial="12",type="VTX"}. The names go in unescaped and must be
        // valid label names.
        text += (text.size() > 1 ? "," : "") + std::string(label.first) + "=\"" + Escaped(label.second) + "\"";
    }
    return text + "}";
}

std::string Number(double value) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.3f", value);
    // snprintf returns the length the whole text would have, so a number too long for the buffer
    // is noticed here rather than written cut. A value of 1.5 gives "1.500".
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return "NaN";  // the format's "not known"
    return std::string(text, static_cast<std::size_t>(length));
}

// One metric: its HELP and TYPE, then each label set once; a family without
// samples is left out whole.
class Family {
public:
    explicit Family(const FamilyName& name) : name_(name) {}
    void add(const Labels& labels, const std::string& value) {
        const std::string series = LabelText(labels);
        // The labels alone decide what counts as a repeat, since the format allows a label set
        // once per metric. Of two keys with the same serial number and type code, the first one's
        // value stays and the later one is dropped.
        if (!seen_.insert(series).second) return;
        samples_ += name_.name + series + " " + value + "\n";
    }
    void writeTo(std::string& text) const {
        if (samples_.empty()) return;
        text += std::string("# HELP ") + name_.name + " " + name_.help + "\n";
        text += std::string("# TYPE ") + name_.name + " gauge\n";
        text += samples_;
    }

private:
    FamilyName name_;
    std::set<std::string> seen_;
    std::string samples_;
};

}  // namespace

std::string PromText(const PromRun& run) {
    Family status(kAreaStatus);
    Family problem(kProblem);
    for (const AreaVerdict& verdict : run.doctor.verdicts) {
        // An area yields four series. With the verdict Warning, the one for "warning" is 1 and
        // those for "ok", "failure" and "not_applicable" are 0, so a state that has ended shows as
        // 0 instead of vanishing.
        for (const auto& state : kStatuses) {
            status.add({{"area", AreaId(verdict.area)}, {"status", state.name}},
                       state.verdict == verdict.verdict ? "1" : "0");
        }
        for (const Problem& held : verdict.problems) {
            problem.add({{"area", AreaId(verdict.area)}, {"rule", held.rule}, {"verdict", StatusName(held.verdict)}},
                        "1");
        }
    }
    Family exitCode(kExitCode);
    // Without labels the series is the bare name, as in "tessary_doctor_exit_code 0".
    exitCode.add({}, std::to_string(run.exitCode));
    Family lastRun(kLastRun);
    lastRun.add({}, Number(run.endedAt));
    Family duration(kDuration);
    duration.add({}, Number(run.duration));
    Family info(kInfo);
    info.add({{"version", run.machine.hostVersion},
              {"module_version", run.machine.moduleVersion},
              {"role", RoleId(run.doctor.role.role)}},
             "1");
    Family inUse(kInUse);
    Family limit(kLimit);
    for (const KeyUsage& key : run.keys) {
        const Labels labels = {{"serial", key.serialNumber}, {"type", key.typeCode}};
        // An unknown count gives no sample; writing 0 would claim that no licence is in use. The
        // two counts are tested apart, so a key can appear in one family and not in the other.
        if (key.inUse) inUse.add(labels, std::to_string(*key.inUse));
        if (key.hardLimit) limit.add(labels, std::to_string(*key.hardLimit));
    }
    std::string text;
    // The order of this list is the order of the families in the file.
    for (const Family* family : {&status, &problem, &exitCode, &lastRun, &duration, &info, &inUse, &limit}) {
        family->writeTo(text);
    }
    return text;
}

double UnixTimeNow() {
    // The system clock counts from the Unix epoch, as the timestamp metric needs; a steady clock
    // has no such fixed origin.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

PromFile::~PromFile() {
    // A path still held here means that a temporary file was made and not renamed.
    if (tempPath_.empty()) return;
    // The handle was opened without sharing, so the file cannot be deleted until it is closed.
    temp_.reset();
    ::DeleteFileW(tempPath_.c_str());
}

std::string PromFile::open(const std::string& path) {
    named_ = "--prom " + Utf8FromAnsi(path);
    const std::wstring given = WideFromUtf8(Utf8FromAnsi(path));
    wchar_t full[MAX_PATH * 4];
    wchar_t* name = nullptr;
    const DWORD length = ::GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, &name);
    // A result as large as the buffer or larger is the size needed, not a path that was stored.
    if (length == 0 || length >= MAX_PATH * 4) return named_ + ": this is not a file's path";
    const DWORD attributes = ::GetFileAttributesW(full);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return named_ + ": this is a folder; the metrics file is a file";
    }
    // name points at the last part of the path inside full.
    if (name == nullptr) return named_ + ": this is not a file's path";  // it ends in a separator
    target_.assign(full, length);
    // In the target's folder, so that the rename never crosses volumes; a
    // name the collector does not read (*.tmp).
    const std::wstring folder(full, static_cast<std::size_t>(name - full));
    wchar_t temp[MAX_PATH];
    // The 0 makes the system choose a unique name and create an empty file under it, which
    // reserves the name.
    if (::GetTempFileNameW(folder.c_str(), L"tsp", 0, temp) == 0) {
        const DWORD code = ::GetLastError();
        return named_ + ": the file cannot be made in its folder: " + SystemMessage(code) + " (error " +
               std::to_string(code) + ")";
    }
    // Recorded before the file is opened, so that the destructor also removes it when the opening
    // fails.
    tempPath_ = temp;
    // TRUNCATE_EXISTING fits because the file was created just above. The share mode 0 keeps other
    // programs from opening it while it is being filled.
    temp_.reset(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (temp_) return {};
    const DWORD code = ::GetLastError();
    return named_ + ": the file cannot be written: " + SystemMessage(code) + " (error " + std::to_string(code) + ")";
}

std::string PromFile::commit(const std::string& text) {
    DWORD written = 0;
    // The tests run in order and stop at the first failure. A short write counts as a failure, and
    // the flush comes before the rename so that the target is not replaced by text still waiting
    // in the cache.
    const bool whole = ::WriteFile(temp_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                       written == text.size() && ::FlushFileBuffers(temp_.get());
    // Closed on success and failure alike: the rename below would be refused while this unshared
    // handle is open.
    temp_.reset();
    if (!whole) return named_ + ": the file could not be written whole";
    // Until this succeeds, an earlier target file keeps its content. If it fails, tempPath_ stays
    // set and the destructor deletes the temporary file.
    if (!::MoveFileExW(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        return named_ + ": the file could not be put in place: " + SystemMessage(code) + " (error " +
               std::to_string(code) + ")";
    }
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to delete.
    tempPath_.clear();
    return {};
}

}  // namespace diag
