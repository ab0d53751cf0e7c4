/*
 * Looks up a module's exports as typed pointers and wraps calls of four of them so that a test can
 * compare one text. The constructor fills the pointers and complete() tells whether the lookup
 * found them. The Call functions then go through a pointer without a null check, so complete()
 * should hold first. Out parameters start at marker values, so the text shows when an export wrote
 * nothing.
 */
#include "ModuleExports.h"

namespace reliability {
namespace {

template <class F>
F Find(HMODULE module, const char* name) {
    // The step through void* avoids the warning some compilers give for a cast between unlike
    // function types; a missing name stays null.
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

ModuleExports::ModuleExports(HMODULE module) {
    // The member initializers leave every pointer null here, so complete() is false for a null
    // module.
    if (module == nullptr) return;
    getDriverStatus = Find<testing_support::DriverStatusFn>(module, "GetDriverStatus");
    getParallelDriverStatus = Find<testing_support::DriverStatusFn>(module, "GetParallelDriverStatus");
    getUSBDriverStatus = Find<testing_support::DriverStatusFn>(module, "GetUSBDriverStatus");
    getServiceStatus = Find<testing_support::ServiceStatusFn>(module, "GetServiceStatus");
    getEnvironmentVar = Find<testing_support::EnvironmentVarFn>(module, "GetEnvironmentVar");
    getNetworkServerDetails = Find<testing_support::ServerDetailsFn>(module, "GetNetworkServerDetails");
    prodSrvVer = Find<testing_support::ProdSrvVerFn>(module, testing_support::kProdSrvVerExport);
    parseFile = Find<testing_support::ParseFileFn>(module, testing_support::kParseFileExport);
}

bool ModuleExports::complete() const {
    return getDriverStatus != nullptr && getParallelDriverStatus != nullptr && getUSBDriverStatus != nullptr &&
           getServiceStatus != nullptr && getEnvironmentVar != nullptr && getNetworkServerDetails != nullptr &&
           prodSrvVer != nullptr && parseFile != nullptr;
}

std::string CallServerDetails(const ModuleExports& e, const char* keyTypeName, const char* host) {
    // Copies give the export writable text, so nothing it does to its arguments reaches the
    // caller's literals.
    std::string typeText = keyTypeName, hostText = host;
    int vtx = -7, zdl = -7, zqw = -7;
    const int result = e.getNetworkServerDetails(&typeText[0], &hostText[0], &vtx, &zdl, &zqw);
    return std::to_string(result) + " " + std::to_string(vtx) + "/" + std::to_string(zdl) + "/" + std::to_string(zqw);
}

std::string CallProdSrvVer(const ModuleExports& e) {
    char version[64] = "unchanged";
    const int result = e.prodSrvVer(version);
    return std::to_string(result) + " '" + version + "'";
}

std::string CallParseFile(const ModuleExports& e, const char* keyTypeName) {
    std::string typeText = keyTypeName;
    keyInfo records[TESSARY_KEY_RECORDS] = {};
    int count = -7;
    const int result = e.parseFile(&typeText[0], records, &count);
    std::string text = std::to_string(result) + " " + std::to_string(count);
    // The count comes from the export, so the loop also stops at the array's size; a count of 0,
    // or one left at -7, adds no codes.
    for (int i = 0; i < count && i < TESSARY_KEY_RECORDS; ++i) text += std::string(" ") + records[i].typeCode;
    return text;
}

std::string CallServiceStatus(const ModuleExports& e, const char* kind) {
    std::string text = kind;
    return std::to_string(e.getServiceStatus(&text[0]));
}

// The type numbers are 0, 1 and 3, with no 2, and each key has its own serial, limit, use and part
// number, so a value taken from the wrong record shows.
const char kThreeKeyDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<KeysInfo><ServerVersion>7.1.0</ServerVersion>\n"
    "<KeyDetails><KeyType>0</KeyType><SerialNumber>11111111</SerialNumber><HardLimit>10</HardLimit>"
    "<LicenseInUse>1</LicenseInUse><PartNumber>PN-0</PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>1</KeyType><SerialNumber>22222222</SerialNumber><HardLimit>20</HardLimit>"
    "<LicenseInUse>2</LicenseInUse><PartNumber>PN-1</PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>3</KeyType><SerialNumber>33333333</SerialNumber><HardLimit>30</HardLimit>"
    "<LicenseInUse>3</LicenseInUse><PartNumber>PN-3</PartNumber></KeyDetails>\n"
    "</KeysInfo>\n";

}  // namespace reliability
