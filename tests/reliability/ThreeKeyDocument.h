// A small key information document of three keys, one of each type, with
// the server version "7.1.0".
#pragma once

namespace testing_support {

inline constexpr char kThreeKeyDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<KeysInfo><ServerVersion>7.1.0</ServerVersion>\n"
    "<KeyDetails><KeyType>0</KeyType><SerialNumber>11111111</SerialNumber><HardLimit>10</HardLimit>"
    "<LicenseInUse>1</LicenseInUse><PartNumber>PN-0</PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>1</KeyType><SerialNumber>22222222</SerialNumber><HardLimit>20</HardLimit>"
    "<LicenseInUse>2</LicenseInUse><PartNumber>PN-1</PartNumber></KeyDetails>\n"
    "<KeyDetails><KeyType>3</KeyType><SerialNumber>33333333</SerialNumber><HardLimit>30</HardLimit>"
    "<LicenseInUse>3</LicenseInUse><PartNumber>PN-3</PartNumber></KeyDetails>\n"
    "</KeysInfo>\n";

}  // namespace testing_support
