#include "Redaction.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>

#include "Encoding.h"
#include "HtmlPage.h"
#include "ModuleContract.h"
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
    DWORD size = sizeof guid - 1;
    DWORD type = 0;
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

std::string JsonEscaped(const std::string& value) {
    const std::string quoted = nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

std::string FromEnvironment(const char* name) {
    const wchar_t* value = ::_wgetenv(WideFromUtf8(name).c_str());
    return value != nullptr ? Utf8FromWide(value) : std::string();
}

}  // namespace

Redaction::Redaction(const RunResult& run) : key_(MachineKey(run.machine.computerName)) {
    add("computer", run.machine.computerName);
    add("computer", FromEnvironment("COMPUTERNAME"));
    add("host", FromEnvironment(kHostVariable));
    for (const InquiryOutcome& outcome : run.outcomes) {
        if (const auto* value = std::get_if<EnvironmentValue>(&outcome.findings)) {
            if (value->value) add("host", *value->value);
        } else if (const auto* answer = std::get_if<ServerAnswer>(&outcome.findings)) {
            add("host", answer->host);
            if (answer->lookup) {
                for (const std::string& address : answer->lookup->addresses) add("host", address);
            }
        } else if (const auto* reading = std::get_if<KeysReading>(&outcome.findings)) {
            for (const KeyRecord& key : reading->keys) {
                add("serial", key.serialNumber);
                if (key.document) add("serial", key.document->serialNumber);
            }
            for (const DroppedKey& dropped : reading->dropped) add("serial", dropped.key.serialNumber);
        }
        // The server inquiry's lines list the serial numbers it found.
        for (const ModuleLine& line : outcome.lines) {
            for (std::size_t at = line.text.find(kSerialLabel); at != std::string::npos;
                 at = line.text.find(kSerialLabel, at + 1)) {
                const std::size_t first = at + std::strlen(kSerialLabel);
                add("serial", line.text.substr(first, line.text.find_first_of("\r\n", first) - first));
            }
        }
        for (const Argument& argument : outcome.arguments) {
            if (std::string(argument.name) == "host") add("host", argument.value);
        }
    }
    // The longest first: a value that holds another keeps its own tag.
    std::stable_sort(replacements_.begin(), replacements_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void Redaction::add(const char* kind, const std::string& value) {
    if (value.size() < kShortestValue) return;
    const std::string tagged = tag(kind, value);
    for (const std::string& form : {value, JsonEscaped(value), HtmlText(value)}) {
        const bool known = std::any_of(replacements_.begin(), replacements_.end(),
                                       [&form](const auto& known) { return known.first == form; });
        if (!known) replacements_.emplace_back(form, tagged);
    }
}

std::string Redaction::tag(const char* kind, const std::string& value) const {
    return std::string(kind) + "-" + KeyedHash(key_, std::string(kind) + ":" + value);
}

std::string Redaction::operator()(const std::string& text) const {
    // A user's folder in a path names the user (C:\Users\NAME\..., in JSON
    // with its backslashes doubled): the name is replaced where it stands in
    // a path, not wherever its letters occur.
    static const std::regex kProfile(R"(((?:\\\\|\\|/)(?:Users|users|home|Documents and Settings)(?:\\\\|\\|/))([^\\/"<>&\r\n]+))");
    std::string named;
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kProfile); it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        named.append(text, copied, match.position(0) - copied);
        named += match[1].str() + tag("user", match[2].str());
        copied = match.position(0) + match.length(0);
    }
    named += text.substr(copied);

    std::string redacted;
    redacted.reserve(named.size());
    for (std::size_t at = 0; at < named.size();) {
        const auto found = std::find_if(replacements_.begin(), replacements_.end(), [&](const auto& replacement) {
            return named.compare(at, replacement.first.size(), replacement.first) == 0;
        });
        if (found == replacements_.end()) {
            redacted += named[at++];
        } else {
            redacted += found->second;
            at += found->first.size();
        }
    }
    return redacted;
}

}  // namespace diag
