#include <cstdio>
#include <cstdlib>

#include "BareInquiries.h"
#include "ReportEntries.h"
#include "tessary.h"

namespace bench {

int BareEnvironmentReport() {
    const char* value = std::getenv("KHX_HOST");
    if (value == nullptr) return -1;
    char line[50];
    std::snprintf(line, sizeof line, "KHX HOST : %s", value);
    ReportAndFlush(line, TESSARY_ENVIRONMENT_TAG);
    return 0;
}

}  // namespace bench
