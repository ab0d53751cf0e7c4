#include "ModuleTerms.h"

#include "tessary.h"

namespace diag {

const char* const kKeyTypeCodes[3] = {TESSARY_TYPE_CODE_VTX, TESSARY_TYPE_CODE_ZDL, TESSARY_TYPE_CODE_ZQW};

}  // namespace diag
