/* A host built from the installed tree alone (its include/ and lib/), the
 * way a host writer builds one. The release suite builds it twice:
 *   - as C99 with MinGW, linked with libTessary.dll.a and libvestrial.dll.a;
 *     the two readers bound at run time by TESSARY_PARSEFILE_EXPORT and
 *     TESSARY_PRODSRVVER_EXPORT;
 *   - as C++ for the MSVC ABI (clang in MSVC mode, lld-link with its default
 *     /SAFESEH), linked with Tessary.lib and vestrial.lib and no C runtime
 *     but the system's msvcrt.dll; all eight exports called by their
 *     declarations.
 * Both print the same report, one item a line, which the suite checks:
 *   line <level>|<tag>|<version>|<text>   (a report line, text escaped)
 *   section                              (a report section starts)
 *   result <export> <number>
 *   counts <vtx> <zdl> <zqw>
 *   version <text>
 *   key <serial>|<hard limit>|<in use>|<type>|<part>
 * The server inquiry asks the host KHX_HOST names. */
#ifdef _MSC_VER
/* No MSVC headers here: the compiler's own stddef.h, and the msvcrt.dll
 * functions used, as it exports them. */
#include <stddef.h>
extern "C" {
int __cdecl printf(const char* format, ...);
int __cdecl putchar(int c);
char* __cdecl getenv(const char* name);
void __cdecl exit(int status);
}
#else
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#endif

#include "tessary.h"
#include "vestrial.h"

static void PrintEscaped(const char* text) {
    const char* hex = "0123456789abcdef";
    for (; *text != '\0'; ++text) {
        const unsigned char c = (unsigned char)*text;
        if (c == '\\' || c == '|') {
            putchar('\\');
            putchar(c);
        } else if (c == '\n') {
            putchar('\\');
            putchar('n');
        } else if (c < 0x20 || c >= 0x7f) {
            putchar('\\');
            putchar('x');
            putchar(hex[c >> 4]);
            putchar(hex[c & 15]);
        } else {
            putchar(c);
        }
    }
}

static int __cdecl OnRecord(void* context, const VestrialRecord* record) {
    int* records = (int*)context;
    ++*records;
    if (record->kind == VESTRIAL_RECORD_SECTION) {
        printf("section\n");
        return 0;
    }
    printf("line %d|", record->level);
    PrintEscaped(record->tag);
    putchar('|');
    PrintEscaped(record->version);
    putchar('|');
    PrintEscaped(record->text);
    putchar('\n');
    return 0;
}

static void PrintResult(const char* name, int result) { printf("result %s %d\n", name, result); }

#ifdef __cplusplus
static int ReadVersion(char* version) { return ProdSrvVer(version); }
static int ReadKeys(char* keyTypeName, keyInfo* records, int* count) { return ParseFile(keyTypeName, records, count); }
static int BindReaders(void) { return 1; }
#else
static TessaryProdSrvVerFn prodSrvVer;
static TessaryParseFileFn parseFile;

/* void (*)(void) stands between FARPROC and the export's own type: the one
 * cast between function types that compilers do not warn about. */
static int BindReaders(void) {
    HMODULE tessary = GetModuleHandleA("Tessary.dll");
    if (tessary == NULL) return 0;
    prodSrvVer = (TessaryProdSrvVerFn)(void (*)(void))GetProcAddress(tessary, TESSARY_PRODSRVVER_EXPORT);
    parseFile = (TessaryParseFileFn)(void (*)(void))GetProcAddress(tessary, TESSARY_PARSEFILE_EXPORT);
    return prodSrvVer != NULL && parseFile != NULL;
}
static int ReadVersion(char* version) { return prodSrvVer(version); }
static int ReadKeys(char* keyTypeName, struct keyInfo* records, int* count) {
    return parseFile(keyTypeName, records, count);
}
#endif

/* The readers on the stored document, as they found it. */
static void ReadDocument(void) {
    char version[TESSARY_VERSION_TEXT_SIZE] = "unwritten";
    char vantorix[] = TESSARY_VANTORIX_KEY_TYPE;
    struct keyInfo records[TESSARY_KEY_RECORDS];
    int count = -1;
    int i;
    PrintResult("ProdSrvVer", ReadVersion(version));
    printf("version %s\n", version);
    PrintResult("ParseFile", ReadKeys(vantorix, records, &count));
    printf("count %d\n", count);
    for (i = 0; i < count && i < TESSARY_KEY_RECORDS; ++i) {
        printf("key %s|%s|%s|%s|%s\n", records[i].serialNumber, records[i].hardLimit, records[i].licenseInUse,
               records[i].typeCode, records[i].partNumber);
    }
}

static int Run(void) {
    int records = 0;
    char protection[] = "S";
    char keys[] = "H";
    char vantorix[] = TESSARY_VANTORIX_KEY_TYPE;
    char* server = getenv("KHX_HOST");
    int vtx = -1, zdl = -1, zqw = -1;

    if (VestrialSetSink(&OnRecord, &records, VESTRIAL_SINK_ONLY) != 0) return 2;
    if (!BindReaders()) return 3;
    if (server == NULL) return 4;

    ReadDocument();
    PrintResult("GetDriverStatus", GetDriverStatus());
    PrintResult("GetParallelDriverStatus", GetParallelDriverStatus());
    PrintResult("GetUSBDriverStatus", GetUSBDriverStatus());
    PrintResult("GetServiceStatus S", GetServiceStatus(protection));
    PrintResult("GetServiceStatus H", GetServiceStatus(keys));
    PrintResult("GetEnvironmentVar", GetEnvironmentVar(NULL));
    PrintResult("GetNetworkServerDetails", GetNetworkServerDetails(vantorix, server, &vtx, &zdl, &zqw));
    printf("counts %d %d %d\n", vtx, zdl, zqw);
    ReadDocument();

    VestrialSetSink(NULL, NULL, VESTRIAL_SINK_ONLY);
    printf("records %d\n", records);
    return 0;
}

#ifdef _MSC_VER
/* The entry point itself: there is no C runtime start-up to call main. */
extern "C" void __cdecl HostEntry(void) { exit(Run()); }
#else
int main(void) { return Run(); }
#endif
