// ParseFile and ProdSrvVer on a stored document: time per call, and the
// opens, reads and seeks of one call, as rig::ReadLog counts them.
#include <windows.h>

#include <functional>
#include <string>

#include "Measures.h"
#include "ModuleBinding.h"
#include "ReadLog.h"
#include "Results.h"
#include "tessary.h"

namespace bench {
namespace {

void Measure(const std::string& measure, HMODULE module, const std::function<void()>& call, const RunShape& shape) {
    {
        const rig::ReadLog log(module);
        call();
        if (!log.applied()) PrintSkip(measure + "-reads", "the runtime's stream imports were not found");
        PrintFigure(measure, "module", "opens", log.opens());
        PrintFigure(measure, "module", "reads", static_cast<double>(log.reads().size()));
        PrintFigure(measure, "module", "seeks", log.seeks());
    }
    CompareVariants(measure, {{"module", call}}, shape);
}

}  // namespace

void MeasureReaders(const RunShape& shape, const std::string& document, const std::string& label) {
    if (!::CopyFileA(document.c_str(), TESSARY_KEY_DOCUMENT, FALSE))
        return PrintSkip("readers-" + label, "the document cannot be copied to " TESSARY_KEY_DOCUMENT);
    const rig::ModuleBinding module;
    auto parseFile = module.exports().parseFile;
    auto prodSrvVer = module.exports().prodSrvVer;
    char keyType[] = TESSARY_VANTORIX_KEY_TYPE;
    keyInfo records[TESSARY_KEY_RECORDS];
    int count = 0;
    char version[10];
    if (parseFile == nullptr) {
        PrintSkip("parse-" + label, "ParseFile not exported in this build");
    } else {
        Measure("parse-" + label, module.handle(), [&] { parseFile(keyType, records, &count); }, shape);
        PrintFigure("parse-" + label, "module", "records", count);
    }
    if (prodSrvVer == nullptr)
        PrintSkip("version-" + label, "ProdSrvVer not exported in this build");
    else
        Measure("version-" + label, module.handle(), [&] { prodSrvVer(version); }, shape);
}

}  // namespace bench
