// pugixml-reader: reads a key information document as the module's two
// readers do (the server version; up to ten key records), but with a real
// XML parser that loads the whole document each call. Prints its figures in
// the bench program's result format:
//   pugixml-reader <document> <label> <reps> <calls>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>

namespace {

struct KeyRecord {
    char serialNumber[9];
    char hardLimit[12];
    char licenseInUse[2];
    char typeCode[4];
    char partNumber[10];
};

void CopyField(char* to, size_t width, const char* from) { std::snprintf(to, width, "%s", from); }

const char* TypeCode(const char* keyType) {
    if (std::strcmp(keyType, "0") == 0) return "VTX";
    if (std::strcmp(keyType, "1") == 0) return "ZDL";
    if (std::strcmp(keyType, "3") == 0) return "ZQW";
    return nullptr;
}

// The records of the first ten keys of known type; the whole document is parsed.
int ParseKeys(const char* path, KeyRecord* records) {
    pugi::xml_document document;
    if (!document.load_file(path)) return -1;
    int count = 0;
    for (pugi::xml_node key : document.child("KeysInfo").children("KeyDetails")) {
        const char* code = TypeCode(key.child_value("KeyType"));
        if (code == nullptr) continue;
        KeyRecord& r = records[count];
        CopyField(r.typeCode, sizeof r.typeCode, code);
        CopyField(r.serialNumber, sizeof r.serialNumber, key.child_value("SerialNumber"));
        CopyField(r.hardLimit, sizeof r.hardLimit, key.child_value("HardLimit"));
        CopyField(r.licenseInUse, sizeof r.licenseInUse, key.child_value("LicenseInUse"));
        CopyField(r.partNumber, sizeof r.partNumber, key.child_value("PartNumber"));
        if (++count == 10) break;
    }
    return count;
}

std::string ServerVersion(const char* path) {
    pugi::xml_document document;
    if (!document.load_file(path)) return std::string();
    return document.child("KeysInfo").child_value("ServerVersion");
}

template <class F>
double SecondsPerCall(int calls, F&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) call();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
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
    KeyRecord records[10];
    int count = ParseKeys(path, records);
    std::printf("figure\tparse-%s\tpugixml\trecords\t%d\n", label.c_str(), count);
    volatile size_t sink = 0;
    for (int rep = 0; rep < reps; ++rep) {
        std::printf("sample\tparse-%s\tpugixml\t%.9g\n", label.c_str(),
                    SecondsPerCall(calls, [&] { count = ParseKeys(path, records); }));
        std::printf("sample\tversion-%s\tpugixml\t%.9g\n", label.c_str(),
                    SecondsPerCall(calls, [&] { sink = sink + ServerVersion(path).size(); }));
    }
    return count >= 0 ? 0 : 1;
}
