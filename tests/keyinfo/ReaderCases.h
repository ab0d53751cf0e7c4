// The documents and expectations of the two readers and GetElementText, as
// plain tables: the suites under Wine (through the exports, with guarded
// output buffers) and the native sanitizer build run the same cases.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tessary.h"

namespace testing_support {

struct ElementTextCase {
    const char* name;
    std::string text, openingTag, closingTag;
    std::string expected;
};

struct ServerVersionCase {
    const char* name;
    std::string document;
    std::string version;  // what ProdSrvVer delivers
};

struct KeyDetailsCase {
    const char* name;
    std::string document;
    const char* keyTypeName;
    // One entry per record, "typeCode|serialNumber|hardLimit|licenseInUse|partNumber".
    std::vector<std::string> records;
};

inline void PrintTo(const ElementTextCase& c, std::ostream* out) { *out << c.name; }
inline void PrintTo(const ServerVersionCase& c, std::ostream* out) { *out << c.name; }
inline void PrintTo(const KeyDetailsCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ElementTextCase>& ElementTextCases();
const std::vector<ServerVersionCase>& ServerVersionCases();
const std::vector<KeyDetailsCase>& KeyDetailsCases();

// The first `count` records in the form of KeyDetailsCase::records; a field
// that is not NUL-terminated within its width shows as "<unterminated>".
std::vector<std::string> DescribeRecords(const keyInfo* records, int count);

// A realistic document of the given KeyDetails elements, with `eol` line ends.
std::string KeysDocument(const std::vector<std::string>& keys, const std::string& eol = "\n",
                         const std::string& serverVersion = "8.2.0");

}  // namespace testing_support
