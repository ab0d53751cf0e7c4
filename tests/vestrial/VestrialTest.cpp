// The reporting library: ordinals 7 and 8, the host sink, the log file and
// standard error, and many threads reporting at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ImportPatch.h"
#include "ReportCapture.h"
#include "ScopedEnvironment.h"
#include "ScopedTempDir.h"
#include "ThreadsTogether.h"
#include "vestrial.h"
#include "tessary.h"

using testing_support::ReportCapture;
using testing_support::ScopedEnvironment;
using testing_support::ScopedTempDir;

namespace {

using ReportFn = int(__cdecl*)(int, const char*, const char*, const char*);
using SectionFn = int(__cdecl*)();

// The entries as a module binds them: by ordinal.
ReportFn Report() {
    // GetModuleHandleA does not load anything: it finds the library only when the process already
    // has it. The step through void* avoids the compiler's warning about casting between unrelated
    // function types.
    return reinterpret_cast<ReportFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("vestrial.dll"), MAKEINTRESOURCEA(8))));
}
SectionFn Section() {
    return reinterpret_cast<SectionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("vestrial.dll"), MAKEINTRESOURCEA(7))));
}

// Tag, version and text are held unescaped; level keeps the file's own spelling, such as "L2" for
// level 2.
struct LogRecord {
    std::string level, tag, version, text;  // level "SECTION" for a section start
};

// Undoes the log's escaping in one pass from left to right, so an escaped backslash is used up
// before the character after it is looked at. Backslash, backslash, n in the file therefore gives
// a backslash and a plain n, not a line feed.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // at() throws when a field ends in a lone backslash, so a cut-off escape cannot pass
        // unnoticed.
        const char next = field.at(++i);
        switch (next) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            // Two hex digits follow the x: 1F gives the byte 31. Adding 2 leaves i on the second
            // digit, which the loop then steps over.
            case 'x': out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16)); i += 2; break;
            default: ADD_FAILURE() << "bad escape in " << field;
        }
    }
    return out;
}

// Keeps empty fields, so n separators give n + 1 fields: "a,,b" split at the comma gives "a", ""
// and "b". An empty text at the end of a log line still counts as a field this way.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(line.substr(start, at - start));
    fields.push_back(line.substr(start));  // the last field, even when empty
    return fields;
}

// Parses a log: every record must be one whole "\r\n"-ended line.
std::vector<LogRecord> ParseLog(const std::string& bytes) {
    std::vector<LogRecord> records;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated record";
        if (end == std::string::npos) break;
        // Split before unescaping: a tab inside a field is written as a backslash and a t, so a
        // raw tab can only be a separator.
        const auto fields = Split(bytes.substr(start, end - start), '\t');
        start = end + 2;
        // The first field is a timestamp of 24 characters and the fourth is the level or SECTION;
        // a line has three more, the tag, version and text. The second and third are not checked.
        // A malformed record counts as a failure and is skipped, so the later ones are still
        // parsed.
        EXPECT_GE(fields.size(), 4u);
        if (fields.size() < 4) continue;
        EXPECT_EQ(fields[0].size(), 24u) << "timestamp " << fields[0];
        if (fields[3] == "SECTION") {
            records.push_back({"SECTION", "", "", ""});
        } else {
            EXPECT_EQ(fields.size(), 7u);
            if (fields.size() != 7) continue;
            records.push_back({fields[3], Unescape(fields[4]), Unescape(fields[5]), Unescape(fields[6])});
        }
    }
    return records;
}

// Texts that the escaping must carry exactly.
const char* const kAwkwardTexts[] = {
    TESSARY_LINE_NOT_REGISTERED,
    "The system cannot find the file specified.\r\n",
    "tab\there, backslash \\ and \\n written out",
    "control \x01\x1f\x7f bytes",
    "",
};

struct ThreadJob {
    int thread;
    int lines;
};

// Each text carries its thread and line number, from which ExpectAllLines sorts out the
// interleaved records, and a line feed in the middle, so that a record broken at a line end would
// show.
DWORD WINAPI ReportMany(void* argument) {
    const auto* job = static_cast<ThreadJob*>(argument);
    for (int i = 0; i < job->lines; ++i) {
        const std::string text = "thread " + std::to_string(job->thread) + " line " + std::to_string(i) + "\nsecond";
        Report()(2, text.c_str(), TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION);
    }
    return 0;
}

void RunThreads(int threads, int lines) {
    std::vector<ThreadJob> jobs;
    // All jobs are stored before a thread starts, because the threads hold pointers into the
    // vector.
    for (int t = 0; t < threads; ++t) jobs.push_back({t, lines});
    std::vector<HANDLE> handles;
    for (auto& job : jobs) handles.push_back(::CreateThread(nullptr, 0, ReportMany, &job, 0, nullptr));
    ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, INFINITE);
    for (HANDLE h : handles) ::CloseHandle(h);
}

// Every line of every thread exactly once, each thread's lines in order.
void ExpectAllLines(const std::vector<std::string>& texts, int threads, int lines) {
    ASSERT_EQ(texts.size(), static_cast<size_t>(threads * lines));
    // Holds the line number due next from each thread, starting at 0. As the total is already
    // checked, a lost, repeated or reordered line breaks either the total or one of these counts.
    std::map<int, int> next;
    for (const std::string& text : texts) {
        int thread = -1, line = -1;
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d", &thread, &line), 2) << text;
        EXPECT_EQ(line, next[thread]++) << text;
        // Everything after the first line feed is compared, so text from another thread run into
        // this record would fail here.
        EXPECT_EQ(text.substr(text.find('\n')), "\nsecond");
    }
}

}  // namespace

TEST(VestrialSink, ReceivesLinesAndSectionsInOrder) {
    ReportCapture capture;
    EXPECT_EQ(Section()(), 0);
    for (const char* text : kAwkwardTexts) EXPECT_EQ(Report()(2, text, TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION), 0);
    EXPECT_EQ(Report()(5, "other", "OTHER : :", "9.9"), 0);
    const auto records = capture.records();
    // One section, five awkward texts and the OTHER line: seven records.
    ASSERT_EQ(records.size(), 2u + std::size(kAwkwardTexts));
    EXPECT_EQ(records[0].kind, VESTRIAL_RECORD_SECTION);
    for (size_t i = 0; i < std::size(kAwkwardTexts); ++i) {
        EXPECT_EQ(records[i + 1].kind, VESTRIAL_RECORD_LINE);
        EXPECT_EQ(records[i + 1].text, kAwkwardTexts[i]);
        EXPECT_EQ(records[i + 1].tag, TESSARY_MODULE_TAG);
        EXPECT_EQ(records[i + 1].version, TESSARY_MODULE_VERSION);
        EXPECT_EQ(records[i + 1].level, 2);
    }
    EXPECT_EQ(records.back().level, 5);
    EXPECT_EQ(records.back().tag, "OTHER : :");
    // Lines and sections share one numbering without gaps. Only the steps are checked, not the
    // number it starts from.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i].sequence, records[i - 1].sequence + 1);
}

TEST(VestrialSink, FailureAndNullTextAreReported) {
    ReportCapture capture;
    // A non-zero answer must come back as a failure for lines and sections alike; that it comes
    // back as 7 is not required.
    capture.answer(7);
    EXPECT_NE(Report()(2, "refused", TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION), 0);
    EXPECT_NE(Section()(), 0);
    capture.answer(0);
    // A null text has to fail before the sink is called, which is why the list below has no entry
    // for it.
    EXPECT_NE(Report()(2, nullptr, TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION), 0);
    // ReportCapture copies tag and version into strings, so the sink must be handed real strings
    // even when the caller passes null.
    EXPECT_EQ(Report()(2, "no tag", nullptr, nullptr), 0);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"refused", "no tag"}));
}

TEST(VestrialSink, ConcurrentLinesAreNeitherLostNorMixed) {
    ReportCapture capture;
    // 4000 lines in all, captured in the order in which the sink was called.
    RunThreads(8, 500);
    ExpectAllLines(capture.lines(), 8, 500);
}

namespace {

// A run on threads of its own, so that a sink that waits for itself fails
// the case (and ends the program) instead of hanging it.
constexpr DWORD kLimitMs = 30000;

// A sink that, inside the record "outer", reports "inner" and starts a
// section; it keeps every record it is given.
struct NestingSink {
    static int __cdecl Sink(void* context, const VestrialRecord* record) {
        auto* self = static_cast<NestingSink*>(context);
        // Stored before the nested reports are made, so seen lists the records in the order the
        // sink was entered: outer, inner, section.
        self->seen.push_back({record->kind, record->text, record->sequence});
        // The nested records come back through this same function. Only "outer" sets them off, or
        // the sink would call itself without end.
        if (record->kind == VESTRIAL_RECORD_LINE && std::string(record->text) == "outer") {
            self->innerResults.push_back(Report()(2, "inner", "NESTED :", "2.0"));
            self->innerResults.push_back(Section()());
        }
        return 0;
    }
    struct Seen {
        int kind;
        std::string text;
        unsigned long sequence;
    };
    // Needs no lock: the nested calls run on the thread that is already in the sink, and the tests
    // read the vectors after that thread has ended.
    std::vector<Seen> seen;
    std::vector<int> innerResults;
};

}  // namespace

TEST(VestrialSink, RecordsSentFromInsideTheSinkAreTakenThereInSequence) {
    NestingSink nesting;
    VestrialSetSink(&NestingSink::Sink, &nesting, VESTRIAL_SINK_ONLY);
    // Success is 0, so -1 keeps a report that never ran from passing.
    int outerResult = -1;
    testing_support::RunTogether(1, [&](int) { outerResult = Report()(2, "outer", "TESSARY :", "1.3"); }, kLimitMs,
                                 "a sink reporting from inside a record");
    VestrialSetSink(nullptr, nullptr, 0);
    EXPECT_EQ(outerResult, 0);
    EXPECT_EQ(nesting.innerResults, (std::vector<int>{0, 0}));
    ASSERT_EQ(nesting.seen.size(), 3u);
    EXPECT_EQ(nesting.seen[0].text, "outer");
    EXPECT_EQ(nesting.seen[1].text, "inner");
    EXPECT_EQ(nesting.seen[2].kind, VESTRIAL_RECORD_SECTION);
    // The outer record takes its number before its sink runs, and the nested ones follow it: n, n
    // + 1, n + 2.
    EXPECT_EQ(nesting.seen[1].sequence, nesting.seen[0].sequence + 1);
    EXPECT_EQ(nesting.seen[2].sequence, nesting.seen[1].sequence + 1);
}

TEST(VestrialSink, SinkMaySetAnotherSinkForTheRecordsAfterItsOwn) {
    struct Handover {
        static int __cdecl First(void* context, const VestrialRecord* record) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::string("first ") + record->text);
            // Replacing the sink from inside it must not wait for itself. The change counts from
            // the next record: "one" is already in First's hands, "two" goes to Second with the
            // same context.
            VestrialSetSink(&Second, context, VESTRIAL_SINK_ONLY);
            return 0;
        }
        static int __cdecl Second(void* context, const VestrialRecord* record) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::string("second ") + record->text);
            return 0;
        }
    };
    std::vector<std::string> seen;
    VestrialSetSink(&Handover::First, &seen, VESTRIAL_SINK_ONLY);
    testing_support::RunTogether(
        1, [&](int) {
            Report()(2, "one", "T", "1");
            Report()(2, "two", "T", "1");
        },
        kLimitMs, "a sink setting a sink");
    VestrialSetSink(nullptr, nullptr, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"first one", "second two"}));
}

// Tells when the setting thread has to wait for the record lock: vestrial's
// EnterCriticalSection first tries the lock on that thread and, held by the
// running sink, says so before it waits as it would.
struct SetterSeenWaiting {
    static inline std::atomic<DWORD> setter{0};
    static inline HANDLE waiting = nullptr;
    static void WINAPI Enter(LPCRITICAL_SECTION section) {
        const bool onSetter = ::GetCurrentThreadId() == setter;
        if (onSetter && ::TryEnterCriticalSection(section)) return;
        if (onSetter) ::SetEvent(waiting);
        ::EnterCriticalSection(section);
    }
};

// Once VestrialSetSink returns on one thread, the sink it replaced is not
// running on another and is called no more: a host may free its context.
// The sink runs on until the setting thread is seen waiting for it.
TEST(VestrialSink, SettingTheSinkWaitsForTheOneRunningOnAnotherThread) {
    struct Slow {
        static int __cdecl Sink(void* context, const VestrialRecord*) {
            auto* self = static_cast<Slow*>(context);
            self->inside = true;
            ::SetEvent(self->entered);
            self->setterWaited = ::WaitForSingleObject(SetterSeenWaiting::waiting, kLimitMs) == WAIT_OBJECT_0;
            self->inside = false;
            ++self->calls;
            return 0;
        }
        HANDLE entered = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> inside{false};
        std::atomic<bool> setterWaited{false};
        std::atomic<int> calls{0};
    };
    Slow slow;
    SetterSeenWaiting::waiting = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const rig::ImportPatch enter(::GetModuleHandleA("vestrial.dll"), "kernel32.dll", "EnterCriticalSection",
                                 reinterpret_cast<const void*>(&SetterSeenWaiting::Enter));
    ASSERT_TRUE(enter.applied());
    VestrialSetSink(&Slow::Sink, &slow, VESTRIAL_SINK_ONLY);
    bool insideAfterSet = true;
    testing_support::RunTogether(
        2, [&](int t) {
            if (t == 0) {
                Report()(2, "slow", "T", "1");
                return;
            }
            ::WaitForSingleObject(slow.entered, kLimitMs);
            SetterSeenWaiting::setter = ::GetCurrentThreadId();
            VestrialSetSink(nullptr, nullptr, 0);
            insideAfterSet = slow.inside;
        },
        kLimitMs, "setting the sink while it runs");
    ::CloseHandle(slow.entered);
    SetterSeenWaiting::setter = 0;
    ::CloseHandle(SetterSeenWaiting::waiting);
    Report()(2, "after", "T", "1");
    EXPECT_TRUE(slow.setterWaited.load()) << "the setting thread never waited for the running sink";
    EXPECT_FALSE(insideAfterSet) << "VestrialSetSink returned while the old sink still ran";
    EXPECT_EQ(slow.calls.load(), 1) << "the old sink was called after it was replaced";
}

// The order of the members matters: path_ is built from dir_, and log_ from path_. Destruction
// runs the other way, so the variable gets its old value back before the folder is removed.
class VestrialLog : public testing::Test {
protected:
    ScopedTempDir dir_;
    std::string path_ = dir_.path() + "report.log";
    ScopedEnvironment log_{"VESTRIAL_LOG", path_};
};

TEST_F(VestrialLog, RecordsAreAppendedEscapedAndExact) {
    // Here the log exists and is empty; the escape cases below leave it to the library to create.
    testing_support::WriteFileBytes(path_, "");
    EXPECT_EQ(Section()(), 0);
    for (const char* text : kAwkwardTexts) EXPECT_EQ(Report()(2, text, TESSARY_ENVIRONMENT_TAG, TESSARY_MODULE_VERSION), 0);
    const std::string bytes = testing_support::ReadFileBytes(path_);
    const auto records = ParseLog(bytes);
    ASSERT_EQ(records.size(), 1u + std::size(kAwkwardTexts));
    EXPECT_EQ(records[0].level, "SECTION");
    for (size_t i = 0; i < std::size(kAwkwardTexts); ++i) {
        EXPECT_EQ(records[i + 1].level, "L2");
        EXPECT_EQ(records[i + 1].tag, TESSARY_ENVIRONMENT_TAG);
        EXPECT_EQ(records[i + 1].version, TESSARY_MODULE_VERSION);
        EXPECT_EQ(records[i + 1].text, kAwkwardTexts[i]);
    }
    // Appended, never truncated.
    EXPECT_EQ(Report()(2, "more", "T", "1"), 0);
    // The whole file is parsed again: a section and five texts made six records, and "more" must
    // make it seven.
    EXPECT_EQ(ParseLog(testing_support::ReadFileBytes(path_)).size(), records.size() + 1);
}

namespace {

// Each escape of the log, as the bytes stand in the file.
struct EscapeCase {
    // Also becomes part of the generated test's name, so it must be unique and hold only
    // characters GoogleTest allows there, such as letters and digits.
    const char* name;
    std::string text;
    // The bytes as they stand in the file: the literal "\\x1F" is four characters, a backslash, x,
    // 1 and F. The hex digits are expected in upper case.
    std::string logged;
};

// GoogleTest finds this through argument-dependent lookup and shows the case's name instead of the
// raw bytes of the struct.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

// BackslashBeforeN keeps a backslash and n written in a text apart from a real line feed: the
// first is logged as two backslashes and an n, the second as one backslash and an n.
const EscapeCase kEscapeCases[] = {
    {"CarriageReturn", "a\rb", "a\\rb"},
    {"LineFeed", "a\nb", "a\\nb"},
    {"Tab", "a\tb", "a\\tb"},
    {"Backslash", "a\\b", "a\\\\b"},
    {"BackslashBeforeN", "\\n", "\\\\n"},
    {"SystemLineEnd", "Access is denied.\r\n", "Access is denied.\\r\\n"},
    {"Control01", "\x01", "\\x01"},
    {"Control1B", "\x1b[0m", "\\x1B[0m"},
    {"Control1F", "\x1f", "\\x1F"},
    {"Delete", "\x7f", "\\x7F"},
    {"Space", " ", " "},
    {"HighBytesPassUnchanged", "\xe9\x80\xff", "\xe9\x80\xff"},
};

class VestrialLogEscape : public VestrialLog, public testing::WithParamInterface<EscapeCase> {};

}  // namespace

TEST_P(VestrialLogEscape, EachTextFieldIsWrittenEscaped) {
    const EscapeCase& c = GetParam();
    // The same bytes go in as tag, version and text, so one report covers the three escaped
    // fields.
    EXPECT_EQ(Report()(3, c.text.c_str(), c.text.c_str(), c.text.c_str()), 0);
    const std::string bytes = testing_support::ReadFileBytes(path_);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "a record ends its line";
    // Compared without Unescape, so that a mistake in the parser cannot cancel out one in the
    // writer.
    const auto fields = Split(bytes.substr(0, bytes.size() - 2), '\t');
    ASSERT_EQ(fields.size(), 7u) << bytes;
    EXPECT_EQ(fields[3], "L3");
    EXPECT_EQ(fields[4], c.logged) << "the tag";
    EXPECT_EQ(fields[5], c.logged) << "the version";
    EXPECT_EQ(fields[6], c.logged) << "the text";
}

INSTANTIATE_TEST_SUITE_P(Bytes, VestrialLogEscape, testing::ValuesIn(kEscapeCases),
                         [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

TEST_F(VestrialLog, ConcurrentWritersLeaveWholeRecords) {
    // 1200 records go into one file. ParseLog fails on a torn or joined record, ExpectAllLines on
    // a lost or reordered one.
    RunThreads(6, 200);
    std::vector<std::string> texts;
    for (const auto& record : ParseLog(testing_support::ReadFileBytes(path_))) texts.push_back(record.text);
    ExpectAllLines(texts, 6, 200);
}

TEST_F(VestrialLog, RecordsSentFromInsideTheSinkFollowItsRecordInTheLog) {
    NestingSink nesting;
    VestrialSetSink(&NestingSink::Sink, &nesting, VESTRIAL_SINK_AND_LOG);
    testing_support::RunTogether(1, [&](int) { Report()(2, "outer", "TESSARY :", "1.3"); }, kLimitMs,
                                 "a sink reporting from inside a logged record");
    VestrialSetSink(nullptr, nullptr, 0);
    const auto records = ParseLog(testing_support::ReadFileBytes(path_));
    ASSERT_EQ(records.size(), 3u);
    // The outer record must stand first, although the nested reports are made and return while its
    // sink is still running.
    EXPECT_EQ(records[0].text, "outer");
    EXPECT_EQ(records[1].text, "inner");
    EXPECT_EQ(records[1].tag, "NESTED :");
    EXPECT_EQ(records[2].level, "SECTION");
}

TEST_F(VestrialLog, UnwritableLogIsAFailure) {
    // Takes the place of the fixture's value until the end of this test. The path lies in a folder
    // that was never made, so the log cannot be opened.
    ScopedEnvironment elsewhere("VESTRIAL_LOG", dir_.path() + "no such folder\\report.log");
    EXPECT_NE(Report()(2, "lost", TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION), 0);
}

TEST_F(VestrialLog, UnwritableLogIsAFailureBesideASinkToo) {
    struct Taking {
        static int __cdecl Sink(void*, const VestrialRecord*) { return 0; }
    };
    ScopedEnvironment elsewhere("VESTRIAL_LOG", dir_.path() + "no such folder\\report.log");
    VestrialSetSink(&Taking::Sink, nullptr, VESTRIAL_SINK_AND_LOG);
    const int result = Report()(2, "lost", TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION);
    VestrialSetSink(nullptr, nullptr, 0);
    EXPECT_NE(result, 0) << "the sink took it, the log did not";
}

TEST_F(VestrialLog, SinkCanAlsoKeepTheLog) {
    struct Counter {
        static int __cdecl Sink(void* context, const VestrialRecord*) {
            ++*static_cast<int*>(context);
            return 0;
        }
    };
    int seen = 0;
    VestrialSetSink(&Counter::Sink, &seen, VESTRIAL_SINK_AND_LOG);
    Report()(2, "both", TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION);
    // Setting the same sink with the other flag changes only where records go: the sink counts
    // both, while the log holds just the first.
    VestrialSetSink(&Counter::Sink, &seen, VESTRIAL_SINK_ONLY);
    Report()(2, "sink only", TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION);
    VestrialSetSink(nullptr, nullptr, 0);
    EXPECT_EQ(seen, 2);
    const auto records = ParseLog(testing_support::ReadFileBytes(path_));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "both");
}

namespace {

// Where a record goes, by the sink, its flags and VESTRIAL_LOG: to the
// sink; to the log, when VESTRIAL_LOG is set and the flags ask for it or no
// sink is set; to standard error only when neither a sink nor the log is.
struct DestinationCase {
    const char* name;
    bool sink;
    int flags;
    bool logSet;
    bool toSink;
    bool toLog;
    bool toStandardError;
};

void PrintTo(const DestinationCase& c, std::ostream* out) { *out << c.name; }

const DestinationCase kDestinationCases[] = {
    {"NoSinkNoLog", false, 0, false, false, false, true},
    {"NoSinkWithLog", false, 0, true, false, true, false},
    {"SinkOnlyWithLog", true, VESTRIAL_SINK_ONLY, true, true, false, false},
    {"SinkAndLogWithLog", true, VESTRIAL_SINK_AND_LOG, true, true, true, false},
    {"SinkAndLogWithoutLog", true, VESTRIAL_SINK_AND_LOG, false, true, false, false},
};

class VestrialDestination : public testing::TestWithParam<DestinationCase> {};

int __cdecl CountingSink(void* context, const VestrialRecord*) {
    ++*static_cast<int*>(context);
    return 0;
}

}  // namespace

TEST_P(VestrialDestination, RecordGoesWhereTheSinkAndTheLogSay) {
    const DestinationCase& c = GetParam();
    ScopedTempDir dir;
    const std::string log = dir.path() + "report.log";
    ScopedEnvironment logVariable("VESTRIAL_LOG", c.logSet ? std::optional<std::string>(log) : std::nullopt);
    const std::string path = dir.path() + "stderr.txt";
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    int seen = 0;
    if (c.sink) VestrialSetSink(&CountingSink, &seen, c.flags);
    HANDLE previous = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, file);
    const int result = Report()(2, "where\n", TESSARY_MODULE_TAG, TESSARY_MODULE_VERSION);
    ::SetStdHandle(STD_ERROR_HANDLE, previous);
    ::CloseHandle(file);
    VestrialSetSink(nullptr, nullptr, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, c.toSink ? 1 : 0);
    const auto logged = ParseLog(::GetFileAttributesA(log.c_str()) == INVALID_FILE_ATTRIBUTES
                                     ? std::string()
                                     : testing_support::ReadFileBytes(log));
    EXPECT_EQ(logged.size(), c.toLog ? 1u : 0u);
    const auto shown = ParseLog(testing_support::ReadFileBytes(path));
    ASSERT_EQ(shown.size(), c.toStandardError ? 1u : 0u) << testing_support::ReadFileBytes(path);
    if (c.toStandardError) EXPECT_EQ(shown[0].text, "where\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, VestrialDestination, testing::ValuesIn(kDestinationCases),
                         [](const testing::TestParamInfo<DestinationCase>& info) { return info.param.name; });
