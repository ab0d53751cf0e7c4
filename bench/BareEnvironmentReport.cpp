/*
 * Reads KHX_HOST with getenv and reports it as one tagged line, built on the stack when it fits
 * and in a heap string otherwise.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BareInquiries.h"
#include "ReportEntries.h"
#include "tessary.h"

namespace bench {

int BareEnvironmentReport() {
    const char* value = std::getenv("KHX_HOST");
    if (value == nullptr) return -1;
    // The whole value, however long, as the module reports it.
    char line[256];
    const int needed = std::snprintf(line, sizeof line, "KHX HOST : %s", value);
    // snprintf returns the length without the terminator, so 255 still fits and 256 means the line
    // was cut.
    if (needed >= static_cast<int>(sizeof line)) {
        std::string longer = std::string("KHX HOST : ") + value;
        ReportAndFlush(longer.c_str(), TESSARY_ENVIRONMENT_TAG);
        return 0;
    }
    ReportAndFlush(line, TESSARY_ENVIRONMENT_TAG);
    return 0;
}

}  // namespace bench
