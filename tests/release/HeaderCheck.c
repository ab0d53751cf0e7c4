/* The shipped headers alone, compiled by the release suite as C99 and C11
 * (-Wall -Wextra -Werror -pedantic) and as C++ in MSVC mode: every export
 * has a pointer type that its declaration converts to, the key record has
 * its 37 bytes, and the enumerators keep their numbers under both names. */
#include "tessary.h"
#include "vestrial.h"

#define HEADER_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

HEADER_CHECK(keyInfoIs37Bytes, sizeof(struct keyInfo) == 37);
HEADER_CHECK(keyInfoNeedsNoStruct, sizeof(keyInfo) == sizeof(struct keyInfo));
HEADER_CHECK(prefixedBits, TESSARY_DRIVER_FILE_FOUND == 0x01 && TESSARY_PARALLEL_DRIVER_FILE_FOUND == 0x02 &&
                               TESSARY_SYSTEM_DRIVER_KEY_FOUND == 0x10 && TESSARY_DEVICE_PROBE_DONE == 0x20);
HEADER_CHECK(versionNumbers, TESSARY_VERSION_MAJOR == 1 && TESSARY_VERSION_MINOR == 3);
HEADER_CHECK(versionTexts, sizeof(TESSARY_MODULE_VERSION) == sizeof "1.3" &&
                               sizeof(TESSARY_RELEASE_VERSION) > sizeof(TESSARY_MODULE_VERSION));

#ifdef TESSARY_PREFIXED_NAMES_ONLY
/* A host's own names, which the bare result bit names would take. */
enum HostNames { DriverFileFound, ParallelDriverFileFound, SystemDriverKeyFound, DeviceProbeDone };
#else
HEADER_CHECK(bareBits, DriverFileFound == TESSARY_DRIVER_FILE_FOUND &&
                           ParallelDriverFileFound == TESSARY_PARALLEL_DRIVER_FILE_FOUND &&
                           SystemDriverKeyFound == TESSARY_SYSTEM_DRIVER_KEY_FOUND &&
                           DeviceProbeDone == TESSARY_DEVICE_PROBE_DONE);
#endif

/* Each declaration converts to its pointer type without a cast. */
int HeaderCheck(void);
int HeaderCheck(void) {
    TessaryGetDriverStatusFn getDriverStatus = &GetDriverStatus;
    TessaryGetParallelDriverStatusFn getParallelDriverStatus = &GetParallelDriverStatus;
    TessaryGetUSBDriverStatusFn getUSBDriverStatus = &GetUSBDriverStatus;
    TessaryGetServiceStatusFn getServiceStatus = &GetServiceStatus;
    TessaryGetEnvironmentVarFn getEnvironmentVar = &GetEnvironmentVar;
    TessaryGetNetworkServerDetailsFn getNetworkServerDetails = &GetNetworkServerDetails;
    VestrialSink sink = 0;
    int bound = getDriverStatus != 0 && getParallelDriverStatus != 0 && getUSBDriverStatus != 0 &&
                getServiceStatus != 0 && getEnvironmentVar != 0 && getNetworkServerDetails != 0 && sink == 0;
#ifdef __cplusplus
    TessaryProdSrvVerFn prodSrvVer = &ProdSrvVer;
    TessaryParseFileFn parseFile = &ParseFile;
    bound = bound && prodSrvVer != 0 && parseFile != 0;
#endif
    return bound && VestrialSetSink(sink, 0, VESTRIAL_SINK_ONLY) == 0;
}
