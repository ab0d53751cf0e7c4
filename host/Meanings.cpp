/*
 * Turns the module's numbers and short texts into meanings, through constant tables and small
 * functions that search them. The searches by state, code, selecting text or key type give back
 * pointers to static data, so a caller frees nothing but must test for null, which stands for "no
 * match". Nothing here changes at run time, so the functions can be called in any order.
 */
#include "Meanings.h"

#include "tessary.h"

namespace diag {

// The last three texts of a row follow the order combined, parallel, USB. One bit can say
// different things: DriverFileFound means a USB driver file when the combined export sets it, but
// the parallel driver file when the parallel export does.
const DriverBitMeaning kDriverBits[4] = {
    {DriverFileFound, "DriverFileFound", "a USB driver file (QRVANUSB.SYS or QVDUSB64.SYS) is present",
     "the parallel driver file for this kind of machine is present",
     "the USB driver file for this kind of machine is present"},
    {ParallelDriverFileFound, "ParallelDriverFileFound", "the 32-bit parallel driver file QUORVANE.SYS is present",
     nullptr, nullptr},
    {SystemDriverKeyFound, "SystemDriverKeyFound", "the system driver's registry key is there",
     "the system driver's registry key is there", "the system driver's registry key is there"},
    {DeviceProbeDone, "DeviceProbeDone", "the device probe ran (its line tells whether the device opened)",
     "the device probe ran (its line tells whether the device opened)",
     "the device probe ran (its line tells whether the device opened)"},
};

// The row counts of these tables are also part of their declarations in Meanings.h, so a new row
// needs both numbers changed.
const ServiceStateMeaning kServiceStates[7] = {
    {TESSARY_STATE_STOPPED, "SERVICE_STOPPED", "stopped"},
    {TESSARY_STATE_START_PENDING, "SERVICE_START_PENDING", "starting"},
    {TESSARY_STATE_STOP_PENDING, "SERVICE_STOP_PENDING", "stopping"},
    {TESSARY_STATE_RUNNING, "SERVICE_RUNNING", "running"},
    {TESSARY_STATE_CONTINUE_PENDING, "SERVICE_CONTINUE_PENDING", "continuing"},
    {TESSARY_STATE_PAUSE_PENDING, "SERVICE_PAUSE_PENDING", "pausing"},
    {TESSARY_STATE_PAUSED, "SERVICE_PAUSED", "paused"},
};

const ServerResultMeaning kServerResults[5] = {
    {TESSARY_SERVER_OK, "ok", "the document was fetched, stored and reported"},
    {TESSARY_SERVER_NOT_CONNECTED, "not-connected",
     "no internet handle, or the machine reports no network connection"},
    {TESSARY_SERVER_NO_ANSWER, "no-answer", "the server's root address could not be opened"},
    {TESSARY_SERVER_NO_DOCUMENT, "no-document",
     "the server answered at its root, but keyinfo.xml could not be opened"},
    {TESSARY_SERVER_NOT_STORED, "not-stored", "the document could not be stored as keyinfo.xml in the working folder"},
};

const char* DriverBitMeaningFor(const DriverBitMeaning& bit, DriverExport which) {
    switch (which) {
        case DriverExport::Combined:
            return bit.combined;
        case DriverExport::Parallel:
            return bit.parallel;
        case DriverExport::Usb:
            return bit.usb;
    }
    // Reached for a value outside the enumeration. A caller also gets null from a row without a
    // text for its export, such as ParallelDriverFileFound asked for Usb.
    return nullptr;
}

const ServiceStateMeaning* FindServiceState(unsigned long state) {
    for (const ServiceStateMeaning& meaning : kServiceStates) {
        if (meaning.state == state) return &meaning;
    }
    return nullptr;
}

const ServerResultMeaning* FindServerResult(int code) {
    for (const ServerResultMeaning& meaning : kServerResults) {
        if (meaning.code == code) return &meaning;
    }
    return nullptr;
}

// These texts are compared with the module's output, so the line feeds, the spacing and the
// spelling "Registerd" must stay as they are, or the line would no longer be found.
const char kDeviceOpenedLine[] = "\nDRIVER LOADED : Delvora USB Vantorix/Zandarel";
const char kDeviceNotOpenedLine[] = "\nPARALLEL PORT Not Present or Parallel Drivers Not Installed\n";
const char kNotRegisteredLine[] = "\nDRIVER REGISTERED : Not Registerd";
const char kDriverVersionPrefix[] = "Current Driver VERSION : ";
const char kStateLinePrefix[] = "\nSERVICE STATUS : ";

const ServiceIdentity kProtectionServer = {"QuorvaneProtectionServer", "Quorvane Protection Server :"};
const ServiceIdentity kKeysServer = {"QuorvaneKeysServer", "Quorvane Keys Server :"};

namespace {

// The loop ends at the set's NUL before comparing it, so the '\0' that stands for a missing
// character matches no set.
bool OneOf(char c, const char* set) {
    for (; *set != '\0'; ++set) {
        if (c == *set) return true;
    }
    return false;
}

}  // namespace

const ServiceIdentity* SelectedService(const std::string& text) {
    // The first two characters decide; S and U win over H in either place.
    const char first = text.size() > 0 ? text[0] : '\0';
    const char second = text.size() > 1 ? text[1] : '\0';
    // Both places are tested for S and U before H is tried: "HS" gives the protection server
    // although H comes first, while "HA" and "AH" give the keys server.
    if (OneOf(first, "SUsu") || OneOf(second, "SUsu")) return &kProtectionServer;
    if (OneOf(first, "Hh") || OneOf(second, "Hh")) return &kKeysServer;
    return nullptr;
}

std::optional<long long> LicenceCount(const std::string& text) {
    // Eighteen digits at most keep the value below 10^18, which fits a long long, so the
    // conversion below cannot throw. Signs, spaces and points are refused: "-5" and "1 000" give
    // no count, while "007" gives 7.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(text);
}

const char* const kKeyTypeCodes[3] = {"VTX", "ZDL", "ZQW"};

// There is no row for "2". The comparison takes the whole text, so "1" gives "ZDL" but "01" gives
// null.
const KeyTypeMeaning kKeyTypes[3] = {{"0", "VTX"}, {"1", "ZDL"}, {"3", "ZQW"}};

const char* KeyTypeCodeFor(const std::string& keyType) {
    for (const KeyTypeMeaning& type : kKeyTypes) {
        if (keyType == type.keyType) return type.typeCode;
    }
    return nullptr;
}

}  // namespace diag
