#include "Redaction.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "Encoding.h"
#include "Doctor.h"
#include "HashOwner.h"
#include "Owners.h"

namespace diag {
namespace {

// Shorter values would tear ordinary words apart.
constexpr std::size_t kShortestValue = 2;

// The key of this machine's tags: its MachineGuid, else its name.
std::string MachineKey(const std::string& computerName) {
    rig::UniqueRegKey key;
    char guid[128] = {};
    // One byte less than the buffer, 127 of 128: a registry string need not be stored with its
    // terminating zero, and the last byte stays zero from the initialiser.
    DWORD size = sizeof guid - 1;
    DWORD type = 0;
    // KEY_WOW64_64KEY makes a 32-bit process read the same key as a 64-bit one, so that both give
    // the same tags.
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        key.put()) == ERROR_SUCCESS &&
        ::RegQueryValueExA(key.get(), "MachineGuid", nullptr, &type, reinterpret_cast<BYTE*>(guid), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && guid[0] != '\0') {
        return guid;
    }
    return computerName;
}

// HMAC-SHA256 of `value` under `key`, its first three bytes in hex.
std::string KeyedHash(const std::string& key, const std::string& value) {
    rig::UniqueAlgorithm algorithm;
    rig::UniqueHash hash;  // closed before its algorithm
    unsigned char digest[32] = {};
    bool done = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr,
                                                             BCRYPT_ALG_HANDLE_HMAC_FLAG));
    auto* keyBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    auto* valueBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(value.data()));
    done = done && BCRYPT_SUCCESS(::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, keyBytes,
                                                     static_cast<ULONG>(key.size()), 0));
    done = done && BCRYPT_SUCCESS(::BCryptHashData(hash.get(), valueBytes, static_cast<ULONG>(value.size()), 0));
    done = done && BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest, sizeof digest, 0));
    if (!done) return "000000";
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}
std::string FromEnvironment(const char* name) {
    const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
    return value != nullptr ? Utf8FromWide(value) : std::string();
}

// A byte of a word: a letter, a digit, any byte of a character beyond
// ASCII, and what names and serial numbers hold (_ - .).
bool WordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0 || c == '_' || c == '-' || c == '.';
}

bool Letters(const std::string& value) {
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// Where the host's own words put a value of letters alone: quoted, in
// brackets, in an address or a path.
bool Marks(char c) { return c == '"' || c == '(' || c == ')' || c == '/' || c == '\\' || c == ':' || c == '@'; }

}  // namespace

Redaction::Redaction(const RunResult& run) : key_(MachineKey(run.machine.computerName)) {
    learn("computer", run.machine.computerName);
    learn("computer", FromEnvironment("COMPUTERNAME"));
    std::vector<Sensitive> found;
    for (const InquiryOutcome& outcome : run.outcomes) outcome.decoded->sensitive(found);
    for (const Sensitive& value : found) learn(value.kind, value.value);
    // The longest first: a value that holds another keeps its own tag.
    std::stable_sort(values_.begin(), values_.end(),
                     [](const Sensitive& a, const Sensitive& b) { return a.value.size() > b.value.size(); });
}

void Redaction::learn(const char* kind, const std::string& value) {
    if (value.size() < kShortestValue) return;
    const bool known = std::any_of(values_.begin(), values_.end(),
                                   [&value](const Sensitive& known) { return known.value == value; });
    if (!known) values_.push_back({kind, value});
}

std::string Redaction::tag(const char* kind, const std::string& value) const {
    if (value.empty()) return value;
    return std::string(kind) + "-" + KeyedHash(key_, std::string(kind) + ":" + value);
}

std::string Redaction::text(const std::string& text) const { return replaced(text, Words::Foreign); }
std::string Redaction::prose(const std::string& text) const { return replaced(text, Words::Own); }

// Is `value` at `at` of `text` a word of its own that the words' kind lets go?
bool Redaction::standsAt(const std::string& text, std::size_t at, const std::string& value, Words words) {
    if (text.compare(at, value.size(), value) != 0) return false;
    const char before = at == 0 ? ' ' : text[at - 1];
    const std::size_t end = at + value.size();
    const char after = end < text.size() ? text[end] : ' ';
    if (WordByte(before) || WordByte(after)) return false;
    return words == Words::Foreign || !Letters(value) || Marks(before) || Marks(after);
}

std::string Redaction::replaced(const std::string& text, Words words) const {
    // A user's folder in a path names the user (C:\Users\NAME\...): the name
    // is replaced where it stands in a path, not wherever its letters occur.
    static const std::regex kProfile(R"(((?:\\|/)(?:Users|users|home|Documents and Settings)(?:\\|/))([^\\/"<>&\r\n]+))");
    std::string named;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kProfile); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        named.append(text, copied, static_cast<std::size_t>(match.position(0)) - copied);
        named += match[1].str() + tag("user", match[2].str());
        copied = static_cast<std::size_t>(match.position(0) + match.length(0));
    }
    named += text.substr(copied);

    std::string redacted;
    redacted.reserve(named.size());
    for (std::size_t at = 0; at < named.size();) {
        const auto found = std::find_if(values_.begin(), values_.end(), [&](const Sensitive& value) {
            return standsAt(named, at, value.value, words);
        });
        if (found == values_.end()) {
            redacted += named[at++];
        } else {
            redacted += tag(found->kind, found->value);
            at += found->value.size();
        }
    }
    return redacted;
}

void Redaction::operator()(RunResult& run, const std::vector<std::string>& ignored) const {
    for (InquiryOutcome& outcome : run.outcomes) {
        outcome.decoded->redact(outcome, *this);
        for (Argument& argument : outcome.arguments) argument.value = text(argument.value);
        for (ModuleLine& line : outcome.lines) line.text = text(line.text);
        outcome.console = text(outcome.console);
        for (std::string& note : outcome.notes) note = prose(note);
        outcome.skipped = prose(outcome.skipped);
        outcome.checkFailed = prose(outcome.checkFailed);
    }
    run.modulePath = text(run.modulePath);
    run.machine.computerName = tag("computer", run.machine.computerName);
    for (std::string& note : run.notes) note = prose(note);
    if (run.doctor) FillAgain(*run.doctor, run.outcomes, ignored, *this);
}

}  // namespace diag
