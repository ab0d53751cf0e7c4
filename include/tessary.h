/* Tessary.dll: the hardware-key installation diagnostic module.
 *
 * Every export uses the cdecl convention and returns an int. Six are exported
 * under their plain names; ParseFile and ProdSrvVer are C++ functions,
 * exported under the decorated names
 *   ?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z
 *   ?ProdSrvVer@@YAHPAD@Z
 * that an MSVC host binds from the declarations below. Findings go to
 * vestrial.dll as report lines (see vestrial.h); the results summarise them.
 */
#ifndef TESSARY_H
#define TESSARY_H

/* One key of a key server's key information document: five NUL-terminated
 * text fields, 37 bytes with nothing between them. */
struct keyInfo {
    char serialNumber[9];
    char hardLimit[12];
    char licenseInUse[2];
    char typeCode[4]; /* "VTX", "ZDL" or "ZQW" */
    char partNumber[10];
};

/* The record capacity: ParseFile fills at most this many records. */
enum { TESSARY_KEY_RECORDS = 10 };

/* The size of ProdSrvVer's version buffer: it writes at most nine characters
 * and the NUL. */
enum { TESSARY_VERSION_TEXT_SIZE = 10 };

/* Result bits of the three driver inquiries. */
enum TessaryDriverBits {
    DriverFileFound = 0x01,
    ParallelDriverFileFound = 0x02,
    SystemDriverKeyFound = 0x10,
    DeviceProbeDone = 0x20
};

/* Result codes of GetNetworkServerDetails. */
enum TessaryServerResult {
    TESSARY_SERVER_OK = 0,
    TESSARY_SERVER_NOT_CONNECTED = 1,
    TESSARY_SERVER_NO_ANSWER = 8,
    TESSARY_SERVER_NO_DOCUMENT = 9,
    TESSARY_SERVER_NOT_STORED = 10
};

/* GetServiceStatus: the service state (1..7 as Windows numbers them) or one
 * of these codes. 1 also means "the service control manager cannot be
 * opened"; the report lines tell the two apart. */
enum TessaryServiceResult {
    TESSARY_SERVICE_NOT_SELECTED = 0,
    TESSARY_SERVICE_FAILED = -1
};

/* The service states GetServiceStatus returns, as Windows numbers them
 * (SERVICE_STOPPED ... SERVICE_PAUSED); any other number is passed on as it
 * came. */
enum TessaryServiceState {
    TESSARY_STATE_STOPPED = 1,
    TESSARY_STATE_START_PENDING = 2,
    TESSARY_STATE_STOP_PENDING = 3,
    TESSARY_STATE_RUNNING = 4,
    TESSARY_STATE_CONTINUE_PENDING = 5,
    TESSARY_STATE_PAUSE_PENDING = 6,
    TESSARY_STATE_PAUSED = 7
};

/* GetEnvironmentVar: 0 when KHX_HOST was reported, -1 when it is not set. */
enum TessaryEnvironmentResult {
    TESSARY_ENVIRONMENT_REPORTED = 0,
    TESSARY_ENVIRONMENT_NOT_SET = -1
};

/* What every report line carries: level, tag and version (the module version,
 * below). The KHX_HOST line alone carries TESSARY_ENVIRONMENT_TAG. */
#define TESSARY_REPORT_LEVEL 2
#define TESSARY_MODULE_TAG "TESSARY :"
#define TESSARY_ENVIRONMENT_TAG "TESSARY : :"

/* The release: the version resources of the shipped binaries carry all four
 * numbers (TESSARY_RELEASE_VERSION, "1.3.0.1"), report lines the first two
 * (TESSARY_MODULE_VERSION, "1.3"). The build takes its version from these
 * lines. */
#define TESSARY_VERSION_MAJOR 1
#define TESSARY_VERSION_MINOR 3
#define TESSARY_VERSION_PATCH 0
#define TESSARY_VERSION_BUILD 1
#define TESSARY_STRINGIZE_(n) #n
#define TESSARY_STRINGIZE(n) TESSARY_STRINGIZE_(n)
#define TESSARY_MODULE_VERSION TESSARY_STRINGIZE(TESSARY_VERSION_MAJOR) "." TESSARY_STRINGIZE(TESSARY_VERSION_MINOR)
#define TESSARY_RELEASE_VERSION \
    TESSARY_MODULE_VERSION "." TESSARY_STRINGIZE(TESSARY_VERSION_PATCH) "." TESSARY_STRINGIZE(TESSARY_VERSION_BUILD)

/* GetNetworkServerDetails: exactly this key type name asks the server on
 * TESSARY_VANTORIX_PORT, any other on TESSARY_QUORVANE_PORT. The document is
 * stored as TESSARY_KEY_DOCUMENT in the working directory, where the readers
 * look for it. */
#define TESSARY_VANTORIX_KEY_TYPE "Vantorix"
#define TESSARY_VANTORIX_PORT 6002
#define TESSARY_QUORVANE_PORT 7002
#define TESSARY_KEY_DOCUMENT "keyinfo.xml"

/* The names a host passes to GetProcAddress. */
#define TESSARY_PARSEFILE_EXPORT "?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z"
#define TESSARY_PRODSRVVER_EXPORT "?ProdSrvVer@@YAHPAD@Z"

#ifdef __cplusplus
extern "C" {
#endif

int __cdecl GetDriverStatus(void);
int __cdecl GetParallelDriverStatus(void);
int __cdecl GetUSBDriverStatus(void);
int __cdecl GetServiceStatus(char* serviceKind);
int __cdecl GetEnvironmentVar(char* unused);
int __cdecl GetNetworkServerDetails(char* keyTypeName, char* serverHost, int* vtxKeyCount, int* zdlKeyCount,
                                    int* zqwKeyCount);

#ifdef __cplusplus
}

int __cdecl ProdSrvVer(char* version);
int __cdecl ParseFile(char* keyTypeName, keyInfo* records, int* count);
#endif

#endif
