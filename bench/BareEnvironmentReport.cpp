#include <cstdio>
#include <cstdlib>

#include "BareInquiries.h"
#include "ReportEntries.h"

namespace bench {

int BareEnvironmentReport() {
    const char* value = std::getenv("KHX_HOST");
    if (value == nullptr) return -1;
    char line[50];
    std::snprintf(line, sizeof line, "KHX HOST : %s", value);
    ReportAndFlush(line, "TESSARY : :");
    return 0;
}

}  // namespace bench
