// ParseFile and ProdSrvVer on a stored document: time per call, and the
// stream calls each makes, counted by patching the loaded module's imports
// of the runtime (the module itself has no seam for that).
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ImportPatch.h"
#include "Measures.h"
#include "ModuleExports.h"
#include "Results.h"

using testing_support::ImportPatch;

namespace bench {
namespace {

struct StreamCalls {
    unsigned long opens = 0, reads = 0, lineReads = 0, seeks = 0;
};
StreamCalls g_calls;

using FopenFn = FILE*(__cdecl*)(const char*, const char*);
using FreadFn = size_t(__cdecl*)(void*, size_t, size_t, FILE*);
using FgetsFn = char*(__cdecl*)(char*, int, FILE*);
using FseekFn = int(__cdecl*)(FILE*, long, int);

FopenFn g_fopen = nullptr;
FreadFn g_fread = nullptr;
FgetsFn g_fgets = nullptr;
FseekFn g_fseek = nullptr;

FILE* __cdecl CountingFopen(const char* name, const char* mode) {
    ++g_calls.opens;
    return g_fopen(name, mode);
}
size_t __cdecl CountingFread(void* buffer, size_t size, size_t count, FILE* stream) {
    ++g_calls.reads;
    return g_fread(buffer, size, count, stream);
}
char* __cdecl CountingFgets(char* buffer, int size, FILE* stream) {
    ++g_calls.lineReads;
    return g_fgets(buffer, size, stream);
}
int __cdecl CountingFseek(FILE* stream, long offset, int origin) {
    ++g_calls.seeks;
    return g_fseek(stream, offset, origin);
}

// The patches hold while the object lives; each counter calls on to what
// the slot held before.
class CountedStreams {
public:
    explicit CountedStreams(HMODULE module)
        : fopen_(module, "msvcrt.dll", "fopen", reinterpret_cast<const void*>(&CountingFopen)),
          fread_(module, "msvcrt.dll", "fread", reinterpret_cast<const void*>(&CountingFread)),
          fgets_(module, "msvcrt.dll", "fgets", reinterpret_cast<const void*>(&CountingFgets)),
          fseek_(module, "msvcrt.dll", "fseek", reinterpret_cast<const void*>(&CountingFseek)) {
        g_fopen = fopen_.original<FopenFn>();
        g_fread = fread_.original<FreadFn>();
        g_fgets = fgets_.original<FgetsFn>();
        g_fseek = fseek_.original<FseekFn>();
        g_calls = StreamCalls{};
    }
    bool counting() const { return fread_.applied() || fgets_.applied(); }

private:
    ImportPatch fopen_, fread_, fgets_, fseek_;
};

template <class F>
void CountCalls(const std::string& measure, HMODULE module, F&& call) {
    CountedStreams streams(module);
    call();
    PrintFigure(measure, "module", "opens", g_calls.opens);
    PrintFigure(measure, "module", "reads", g_calls.reads + g_calls.lineReads);
    PrintFigure(measure, "module", "seeks", g_calls.seeks);
    if (!streams.counting()) PrintFigure(measure, "module", "reads-uncounted", 1);
}

}  // namespace

void MeasureReaders(const RunShape& shape, const std::string& document, const std::string& label,
                    const std::string& before) {
    if (!::CopyFileA(document.c_str(), "keyinfo.xml", FALSE))
        return PrintSkip("readers-" + label, "the document cannot be copied to keyinfo.xml");
    ModuleExports module;
    auto parseFile = module.get<ParseFileFn>(kParseFileExport);
    auto prodSrvVer = module.get<ProdSrvVerFn>(kProdSrvVerExport);
    std::optional<ModuleExports> earlier;
    if (!before.empty()) earlier.emplace(before);
    auto earlierParse = earlier ? earlier->get<ParseFileFn>(kParseFileExport) : nullptr;
    auto earlierVersion = earlier ? earlier->get<ProdSrvVerFn>(kProdSrvVerExport) : nullptr;
    char keyType[] = "Vantorix";
    keyInfo records[TESSARY_KEY_RECORDS];
    int count = 0;
    char version[10];
    const auto parse = [&] { parseFile(keyType, records, &count); };
    const auto versionOf = [&] { prodSrvVer(version); };
    if (parseFile == nullptr) {
        PrintSkip("parse-" + label, "ParseFile not exported in this build");
    } else {
        CountCalls("parse-" + label, module.handle(), parse);
        PrintFigure("parse-" + label, "module", "records", count);
        std::vector<Variant> variants{{"module", parse}};
        if (earlierParse != nullptr) variants.push_back({"before", [&] { earlierParse(keyType, records, &count); }});
        CompareVariants("parse-" + label, variants, shape);
    }
    if (prodSrvVer == nullptr) {
        PrintSkip("version-" + label, "ProdSrvVer not exported in this build");
    } else {
        CountCalls("version-" + label, module.handle(), versionOf);
        std::vector<Variant> variants{{"module", versionOf}};
        if (earlierVersion != nullptr) variants.push_back({"before", [&] { earlierVersion(version); }});
        CompareVariants("version-" + label, variants, shape);
    }
}

}  // namespace bench
