// A ZIP archive made in memory: each member deflated (zlib, raw deflate),
// with its CRC-32, its UTF-8 name flagged as such, one central directory and
// its end record, as PKWARE's application note lays them out; no ZIP64, so a
// member and the whole stay under 4 GiB, and at most 65,535 members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace diag {

struct ZipMember {
    std::string name;   // UTF-8, folders parted by '/'
    std::string bytes;  // the member as it unpacks
};

// The members' time, in MS-DOS form (local time, two-second steps).
struct ZipTime {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1;  // 1980-01-01, the earliest the form has
};

struct ZipArchive {
    std::string bytes;  // empty when the archive cannot be made
    std::string error;  // why, in words
};

ZipArchive MakeZip(const std::vector<ZipMember>& members, ZipTime time);

// A date and time as the archive keeps it.
ZipTime ZipTimeOf(int year, int month, int day, int hour, int minute, int second);

}  // namespace diag
