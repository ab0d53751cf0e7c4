#include "JsonReport.h"

#include <windows.h>

#include "tessary.h"

namespace diag {
namespace {

// The module's texts are single-byte texts of the ANSI code page; JSON is
// UTF-8.
std::string AnsiToUtf8(const std::string& text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || text.empty()) return text;
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0) return text;
    std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &utf16[0], wide);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

Json ToUtf8(const Json& value) {
    if (value.is_string()) return AnsiToUtf8(value.get<std::string>());
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(ToUtf8(item));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& item : value.items()) out[item.key()] = ToUtf8(item.value());
        return out;
    }
    return value;
}

}  // namespace

Json InquiryJson(const InquiryOutcome& outcome) {
    Json inquiry = {{"inquiry", outcome.inquiry}, {"export", outcome.exportName}, {"arguments", outcome.arguments},
                    {"ran", outcome.ran}};
    if (!outcome.ran) {
        inquiry["skipped"] = outcome.skipped;
        inquiry["exportMissing"] = outcome.exportMissing;
        return inquiry;
    }
    inquiry["result"] = outcome.result;
    inquiry["decoded"] = outcome.decoded;
    Json lines = Json::array();
    for (const ModuleLine& line : outcome.lines) {
        lines.push_back({{"text", line.text}, {"tag", line.tag}, {"version", line.version}, {"level", line.level}});
    }
    inquiry["lines"] = lines;
    inquiry["console"] = outcome.console;
    inquiry["notes"] = outcome.notes;
    return inquiry;
}

Json ReportJson(const std::string& modulePath, const std::vector<InquiryOutcome>& outcomes, int exitCode) {
    Json inquiries = Json::array();
    for (const InquiryOutcome& outcome : outcomes) inquiries.push_back(InquiryJson(outcome));
    return {{"tool", "tessary-diag"},
            {"version", TESSARY_MODULE_VERSION},
            {"module", modulePath},
            {"inquiries", inquiries},
            {"exitCode", exitCode}};
}

void WriteJson(std::FILE* out, const Json& document) {
    const std::string text = ToUtf8(document).dump(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace diag
