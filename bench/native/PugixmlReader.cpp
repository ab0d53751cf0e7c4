// pugixml-reader: reads a key information document as the module's two
// readers do (the server version; up to ten key records), but with a real
// XML parser that loads the whole document each call. Prints its figures
// through the bench program's own result lines (bench/Results.h):
//   pugixml-reader <document> <label> <reps> <calls>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "Results.h"
#include "Timing.h"
#include "tessary.h"

namespace {

void CopyField(char* to, size_t width, const char* from) { std::snprintf(to, width, "%s", from); }

const char* TypeCode(const char* keyType) {
    if (std::strcmp(keyType, "0") == 0) return TESSARY_TYPE_CODE_VTX;
    if (std::strcmp(keyType, "1") == 0) return TESSARY_TYPE_CODE_ZDL;
    if (std::strcmp(keyType, "3") == 0) return TESSARY_TYPE_CODE_ZQW;
    return nullptr;
}

// The records of the first ten keys of known type; the whole document is parsed.
int ParseKeys(const char* path, keyInfo* records) {
    pugi::xml_document document;
    if (!document.load_file(path)) return -1;
    int count = 0;
    for (pugi::xml_node key : document.child("KeysInfo").children("KeyDetails")) {
        const char* code = TypeCode(key.child_value("KeyType"));
        if (code == nullptr) continue;
        keyInfo& r = records[count];
        CopyField(r.typeCode, sizeof r.typeCode, code);
        CopyField(r.serialNumber, sizeof r.serialNumber, key.child_value("SerialNumber"));
        CopyField(r.hardLimit, sizeof r.hardLimit, key.child_value("HardLimit"));
        CopyField(r.licenseInUse, sizeof r.licenseInUse, key.child_value("LicenseInUse"));
        CopyField(r.partNumber, sizeof r.partNumber, key.child_value("PartNumber"));
        if (++count == TESSARY_KEY_RECORDS) break;
    }
    return count;
}

std::string ServerVersion(const char* path) {
    pugi::xml_document document;
    if (!document.load_file(path)) return std::string();
    return document.child("KeysInfo").child_value("ServerVersion");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pugixml-reader <document> <label> <reps> <calls>\n");
        return 2;
    }
    const char* path = argv[1];
    const std::string label = argv[2];
    const int reps = std::atoi(argv[3]), calls = std::atoi(argv[4]);
    keyInfo records[TESSARY_KEY_RECORDS];
    int count = ParseKeys(path, records);
    bench::PrintFigure("parse-" + label, "pugixml", "records", count);
    volatile size_t sink = 0;
    for (int rep = 0; rep < reps; ++rep) {
        bench::PrintSample("parse-" + label, "pugixml", bench::TimeBatch(calls, [&] { count = ParseKeys(path, records); }));
        bench::PrintSample("version-" + label, "pugixml",
                           bench::TimeBatch(calls, [&] { sink = sink + ServerVersion(path).size(); }));
    }
    return count >= 0 ? 0 : 1;
}
