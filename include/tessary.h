/* Tessary.dll: the hardware-key installation diagnostic module.
 *
 * Every export uses the cdecl convention and returns an int; none allocates
 * anything for the caller to free. Six are exported under their plain names
 * and declared below for C and C++. ParseFile and ProdSrvVer are C++
 * functions, exported under MSVC's decorations of their signatures:
 *   ?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z   (TESSARY_PARSEFILE_EXPORT)
 *   ?ProdSrvVer@@YAHPAD@Z                 (TESSARY_PRODSRVVER_EXPORT)
 *
 * Linking: a host built with MSVC (or clang in MSVC mode) links Tessary.lib
 * and calls all eight by the declarations below; a MinGW host links
 * libTessary.dll.a for the six plain exports. A C host, or any host that
 * loads the module at run time, looks the two readers up with GetProcAddress
 * by the export names above and calls them through TessaryParseFileFn and
 * TessaryProdSrvVerFn. Every export has such a pointer type below.
 *
 * Findings go to vestrial.dll as report lines (see vestrial.h), during the
 * call and on the calling thread; the results summarise them.
 *
 * The result bits were first named without a prefix (DriverFileFound and the
 * rest); those names stay, unless TESSARY_PREFIXED_NAMES_ONLY is defined
 * before this header is included.
 *
 * Threads: every export may be called from several threads at once and
 * gives the result and the lines (on the calling thread) it gives alone. A
 * server inquiry has keyinfo.xml to itself in the process from its download
 * to its last read; the readers wait for it. No line is sent while it is
 * held, so a sink may call any export from inside a line. Processes: the
 * server inquiries of two processes in one working folder wait for each
 * other, but a reader in one that meets a download in the other reads the
 * document as far as it is written (empty, or its first keys).
 */
#ifndef TESSARY_H
#define TESSARY_H

/* One key of a key server's key information document: five NUL-terminated
 * text fields, 37 bytes with nothing between them. A field that the document
 * gave no value holds the empty text. */
typedef struct keyInfo {
    char serialNumber[9];
    char hardLimit[12];
    char licenseInUse[2];
    char typeCode[4]; /* "VTX", "ZDL" or "ZQW" */
    char partNumber[10];
} keyInfo;

/* The record capacity: ParseFile fills at most this many records, and every
 * caller passes room for this many. */
enum { TESSARY_KEY_RECORDS = 10 };

/* The size of ProdSrvVer's version buffer: it writes at most nine characters
 * and the NUL. */
enum { TESSARY_VERSION_TEXT_SIZE = 10 };

/* Result bits of the three driver inquiries. */
enum TessaryDriverBits {
    TESSARY_DRIVER_FILE_FOUND = 0x01,          /* the inquiry's USB or parallel driver file is present */
    TESSARY_PARALLEL_DRIVER_FILE_FOUND = 0x02, /* GetDriverStatus only: QUORVANE.SYS is present */
    TESSARY_SYSTEM_DRIVER_KEY_FOUND = 0x10,    /* the system driver's version key is there */
    TESSARY_DEVICE_PROBE_DONE = 0x20           /* always set: the device probe ran, whatever it found */
#ifndef TESSARY_PREFIXED_NAMES_ONLY
    ,
    DriverFileFound = TESSARY_DRIVER_FILE_FOUND,
    ParallelDriverFileFound = TESSARY_PARALLEL_DRIVER_FILE_FOUND,
    SystemDriverKeyFound = TESSARY_SYSTEM_DRIVER_KEY_FOUND,
    DeviceProbeDone = TESSARY_DEVICE_PROBE_DONE
#endif
};

/* Result codes of GetNetworkServerDetails. */
enum TessaryServerResult {
    TESSARY_SERVER_OK = 0,            /* fetched, stored, reported */
    TESSARY_SERVER_NOT_CONNECTED = 1, /* the machine is not connected: no server was asked */
    TESSARY_SERVER_NO_ANSWER = 8,     /* the server's base address did not open */
    TESSARY_SERVER_NO_DOCUMENT = 9,   /* the document's address did not open */
    TESSARY_SERVER_NOT_STORED = 10    /* the answer could not be stored whole: the file could not be
                                         opened or written, the answer broke off or passed
                                         TESSARY_LARGEST_KEY_DOCUMENT, or keyinfo.xml is a link
                                         (a reparse point, or a file of more than one name),
                                         which is left as it is */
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

/* How the readers read the stored document: its first
 * TESSARY_FIRST_PIECE_SIZE bytes, then one piece per later key, measured from
 * the end of the key before it, of TESSARY_VANTORIX_PIECE_SIZE bytes when the
 * key type name is exactly TESSARY_VANTORIX_KEY_TYPE and of
 * TESSARY_OTHER_PIECE_SIZE bytes otherwise. A key that does not end within
 * its piece gets no record. */
enum {
    TESSARY_FIRST_PIECE_SIZE = 500,
    TESSARY_VANTORIX_PIECE_SIZE = 260,
    TESSARY_OTHER_PIECE_SIZE = 184
};

/* The registry keys the driver inquiries read, under HKEY_LOCAL_MACHINE: the
 * USB device class (each subkey one installed device instance, its
 * "DriverDesc" compared with the key drivers' names) and the system driver's
 * key (its "CurrentVersion"), under the maker's key. */
#define TESSARY_USB_CLASS_KEY "SYSTEM\\CurrentControlSet\\Control\\Class\\{36FC9E60-C465-11CF-8056-444553540000}"
#define TESSARY_VENDOR_KEY "SOFTWARE\\Ostrell Technologies"
#define TESSARY_SYSTEM_DRIVER_KEY TESSARY_VENDOR_KEY "\\Quorvane System Driver"

/* The addresses GetNetworkServerDetails opens: the base address, the scheme,
 * serverHost whole, ":" and the port and "/", then the base address and
 * TESSARY_KEY_DOCUMENT. Each is canonicalised (InternetCanonicalizeUrlA)
 * first; one whose canonical form is longer than TESSARY_LONGEST_ADDRESS
 * characters is not opened (for the base address: TESSARY_SERVER_NO_ANSWER
 * with no connection made). There is no other bound on serverHost. */
#define TESSARY_ADDRESS_SCHEME "http://"
enum { TESSARY_LONGEST_ADDRESS = 1023 };

/* The driver inquiries' test for a 64-bit machine: the first
 * TESSARY_MACHINE_PREFIX_LENGTH characters of %PROCESSOR_IDENTIFIER%, as
 * ExpandEnvironmentStringsA expands it (TESSARY_MACHINE_VARIABLE), are
 * exactly one of the prefixes, case-sensitively. On such a machine they
 * write TESSARY_CONSOLE_SIXTY_FOUR_BIT to the C runtime's standard output.
 * TESSARY_SIXTY_FOUR_BIT_PREFIXES initialises an array of texts:
 *   static const char* const prefixes[] = TESSARY_SIXTY_FOUR_BIT_PREFIXES; */
#define TESSARY_MACHINE_VARIABLE "PROCESSOR_IDENTIFIER"
enum { TESSARY_MACHINE_PREFIX_LENGTH = 4, TESSARY_SIXTY_FOUR_BIT_PREFIX_COUNT = 3 };
#define TESSARY_SIXTY_FOUR_BIT_PREFIXES \
    { "AMD6", "IA64", "EM64" }
#define TESSARY_CONSOLE_SIXTY_FOUR_BIT "64 bit machine\n"

/* The most GetNetworkServerDetails stores of a server's answer, in bytes
 * (16 MiB; a real document is a few KB). A longer answer ends the download
 * as a failed read does: TESSARY_SERVER_NOT_STORED, with the first
 * TESSARY_LARGEST_KEY_DOCUMENT bytes left in the document. */
enum { TESSARY_LARGEST_KEY_DOCUMENT = 16 * 1024 * 1024 };

/* From the start of its download to the end of its reads,
 * GetNetworkServerDetails holds an exclusive lock (LockFileEx) on one byte of
 * the document, at this high offset word (low word 0), far beyond any
 * document's end. A host that reads the document after the call, and wants
 * no other process's inquiry halfway through it, takes the same lock on a
 * handle of its own while it reads: the module of another process waits
 * for it, and so does the host for theirs. */
enum { TESSARY_DOCUMENT_LOCK_OFFSET_HIGH = 0x7FFFFFFF };

/* The report lines a host may match, byte for byte as the module sends them
 * (the spelling of "Registerd" included). A line may begin or end with a
 * line break of its own. */
/* The driver inquiries. The version line is the prefix and the key's text. */
#define TESSARY_LINE_DEVICE_OPENED "\nDRIVER LOADED : Delvora USB Vantorix/Zandarel"
#define TESSARY_LINE_DEVICE_NOT_OPENED "\nPARALLEL PORT Not Present or Parallel Drivers Not Installed\n"
#define TESSARY_LINE_NOT_REGISTERED "\nDRIVER REGISTERED : Not Registerd"
#define TESSARY_LINE_DRIVER_VERSION_PREFIX "Current Driver VERSION : "
/* GetServiceStatus: the two key servers, by service name and by the label
 * that begins the line for a server that could not be opened; a state line
 * is the prefix and the state's text. */
#define TESSARY_PROTECTION_SERVICE "QuorvaneProtectionServer"
#define TESSARY_PROTECTION_SERVICE_LABEL "Quorvane Protection Server :"
#define TESSARY_KEYS_SERVICE "QuorvaneKeysServer"
#define TESSARY_KEYS_SERVICE_LABEL "Quorvane Keys Server :"
#define TESSARY_LINE_SERVICE_STATE_PREFIX "\nSERVICE STATUS : "
#define TESSARY_LINE_SERVICE_STATE_UNKNOWN TESSARY_LINE_SERVICE_STATE_PREFIX "Status Unknown\n"
/* GetEnvironmentVar: the variable it reads (TESSARY_HOST_VARIABLE, with the
 * C runtime's getenv), and its one line, the prefix and the whole value. */
#define TESSARY_HOST_VARIABLE "KHX_HOST"
#define TESSARY_LINE_HOST_VARIABLE_PREFIX "KHX HOST : "
/* GetNetworkServerDetails, on result 0: the version line (the prefix, the
 * key type name as given, the infix and the version text), the keys heading,
 * then one line per key: the key type label and the type code, the hard
 * limit label and the hard limit, the serial label and the serial number. */
#define TESSARY_LINE_SERVER_VERSION_PREFIX "\n\nServer Version for "
#define TESSARY_LINE_SERVER_VERSION_INFIX " is "
#define TESSARY_LINE_KEYS_HEADING "Details of Keys Found:"
#define TESSARY_LINE_KEY_TYPE_LABEL "\nKey Type : "
#define TESSARY_LINE_HARD_LIMIT_LABEL " \nHardlimit : "
#define TESSARY_LINE_SERIAL_LABEL " \nSer No :"
/* GetNetworkServerDetails: a server that answered without a document. */
#define TESSARY_LINE_NO_VANTORIX_KEY "No Vantorix/Zandarel Key Found"
#define TESSARY_LINE_NO_QUORVANE_KEY "No Quorvane Hardware Key Found"
/* Any inquiry: a system error the system has no text for. */
#define TESSARY_LINE_UNKNOWN_ERROR "\nUnknown Error"

/* keyInfo.typeCode: the codes of KeyType texts "0", "1" and "3". */
#define TESSARY_TYPE_CODE_VTX "VTX"
#define TESSARY_TYPE_CODE_ZDL "ZDL"
#define TESSARY_TYPE_CODE_ZQW "ZQW"

/* The KeyType texts the readers take, each with the type code stored for it,
 * in the order of GetNetworkServerDetails' counters; any other text ("2" and
 * the empty text included) gives the key no record. TESSARY_KEY_TYPES
 * initialises an array of TessaryKeyType:
 *   static const TessaryKeyType types[] = TESSARY_KEY_TYPES; */
typedef struct TessaryKeyType {
    const char* keyType;  /* the whole text of the KeyType element */
    const char* typeCode; /* what keyInfo.typeCode receives */
} TessaryKeyType;
#define TESSARY_KEY_TYPES \
    { {"0", TESSARY_TYPE_CODE_VTX}, {"1", TESSARY_TYPE_CODE_ZDL}, {"3", TESSARY_TYPE_CODE_ZQW} }
enum { TESSARY_KEY_TYPE_COUNT = 3 };

/* The names a host passes to GetProcAddress for the two readers. */
#define TESSARY_PARSEFILE_EXPORT "?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z"
#define TESSARY_PRODSRVVER_EXPORT "?ProdSrvVer@@YAHPAD@Z"

/* The exports' types, for a host that binds them at run time. */
typedef int(__cdecl* TessaryGetDriverStatusFn)(void);
typedef int(__cdecl* TessaryGetParallelDriverStatusFn)(void);
typedef int(__cdecl* TessaryGetUSBDriverStatusFn)(void);
typedef int(__cdecl* TessaryGetServiceStatusFn)(char* serviceKind);
typedef int(__cdecl* TessaryGetEnvironmentVarFn)(char* unused);
typedef int(__cdecl* TessaryGetNetworkServerDetailsFn)(char* keyTypeName, char* serverHost, int* vtxKeyCount,
                                                      int* zdlKeyCount, int* zqwKeyCount);
typedef int(__cdecl* TessaryProdSrvVerFn)(char* version);
typedef int(__cdecl* TessaryParseFileFn)(char* keyTypeName, struct keyInfo* records, int* count);

#ifdef __cplusplus
extern "C" {
#endif

/* The driver inquiries: the key driver files in the system driver directory
 * (with WOW64 redirection off on 64-bit Windows), the drivers' registry
 * entries and the parallel key driver's device. Each starts a new report
 * section (vestrial.dll's ordinal 7) and returns TessaryDriverBits, never
 * less than TESSARY_DEVICE_PROBE_DONE. On a 64-bit machine they also write
 * "64 bit machine\n" to the C runtime's standard output (GetDriverStatus
 * twice).
 *   GetDriverStatus: all four driver files, both USB and both parallel.
 *   GetParallelDriverStatus, GetUSBDriverStatus: the one parallel or USB
 *     file for this kind of machine.
 * Sink writers: on a 64-bit machine WOW64 file-system redirection is off on
 * the calling thread while driver lines reach the sink (GetDriverStatus: all
 * of its lines; the other two: their driver file's lines). A sink that opens
 * or loads a file from System32 during such a line gets the 64-bit file, and
 * a 32-bit DLL loaded from there fails; name 32-bit files under SysWOW64, or
 * load what the sink needs before the inquiry. */
int __cdecl GetDriverStatus(void);
int __cdecl GetParallelDriverStatus(void);
int __cdecl GetUSBDriverStatus(void);

/* The state of one key-server service. Only the first two characters of
 * serviceKind choose it: an S, U, s or u in either place the protection
 * server (QuorvaneProtectionServer), else an H or h in either place the keys
 * server (QuorvaneKeysServer). Returns the service's state
 * (TessaryServiceState), TESSARY_SERVICE_NOT_SELECTED when the text chooses
 * neither (a null serviceKind included; no line is sent then),
 * TESSARY_SERVICE_FAILED when the service cannot be opened or its status not
 * read, and 1 when the service control manager cannot be opened. */
int __cdecl GetServiceStatus(char* serviceKind);

/* Reports KHX_HOST (the key server that key clients are directed to) as
 * "KHX HOST : <value>" with TESSARY_ENVIRONMENT_TAG, and returns
 * TESSARY_ENVIRONMENT_REPORTED. When KHX_HOST is not set it sends no line at
 * all and returns TESSARY_ENVIRONMENT_NOT_SET. The argument is not read: pass
 * anything, null included. */
int __cdecl GetEnvironmentVar(char* unused);

/* Asks the key server serverHost (a host name or address, no port) for its
 * key information document over HTTP, on TESSARY_VANTORIX_PORT when
 * keyTypeName is exactly TESSARY_VANTORIX_KEY_TYPE and on
 * TESSARY_QUORVANE_PORT otherwise; stores it as TESSARY_KEY_DOCUMENT in the
 * working directory, replacing an earlier one; reports the server's version
 * and one line per key; and counts the keys by type code into the three
 * counters. Returns a TessaryServerResult. The counters are set to 0 before
 * the server is asked (so they stay as they were for
 * TESSARY_SERVER_NOT_CONNECTED); a null counter is left alone, a null text
 * stands for the empty text. At most TESSARY_KEY_RECORDS keys are read.
 * The call runs to its end on the calling thread and waits as long as
 * WinINet waits: a server that accepts the connection and never answers
 * holds it for WinINet's receive timeout (under Wine, whose WinINet gives a
 * connection 60 s and sets no limit on the wait for an answer, it had not
 * returned after 400 s). Call it off a UI thread. A host that must answer
 * within a deadline calls it on a thread of its own and stops waiting there;
 * until the call returns it calls neither reader, since the call may hold
 * the stored document. */
int __cdecl GetNetworkServerDetails(char* keyTypeName, char* serverHost, int* vtxKeyCount, int* zdlKeyCount,
                                    int* zqwKeyCount);

#ifdef __cplusplus
}

/* The two readers of the stored document (TESSARY_KEY_DOCUMENT in the working
 * directory, as GetNetworkServerDetails leaves it). They send no line and
 * always return 0. Where there is no document they read nothing and leave an
 * empty one behind.
 *
 * ProdSrvVer: the server's version text (the ServerVersion element within
 * the document's first 500 bytes) into version, a buffer of
 * TESSARY_VERSION_TEXT_SIZE bytes: at most nine characters and the NUL; the
 * empty text when there is none. A null version is not written.
 *
 * ParseFile: up to TESSARY_KEY_RECORDS keys into records (room for
 * TESSARY_KEY_RECORDS, whatever the document holds), and how many into
 * *count. Keys with a KeyType other than 0, 1 and 3 get no record. After its
 * first TESSARY_FIRST_PIECE_SIZE (500) bytes the document is read in pieces
 * of TESSARY_VANTORIX_PIECE_SIZE (260) bytes when keyTypeName is exactly
 * TESSARY_VANTORIX_KEY_TYPE, of TESSARY_OTHER_PIECE_SIZE (184) bytes
 * otherwise (null included): a key element longer than its piece gets no
 * record. A null records or count is not written. */
int __cdecl ProdSrvVer(char* version);
int __cdecl ParseFile(char* keyTypeName, keyInfo* records, int* count);
#endif

#endif
