#include "ZipArchive.h"

#include <zlib.h>

#include <limits>

namespace diag {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint16_t kVersion = 20;         // 2.0: deflate
constexpr std::uint16_t kUtf8Names = 1 << 11;  // general purpose bit 11
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kStored = 0;
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();

void Put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Raw deflate (no zlib header): what a ZIP member of method 8 holds.
bool Deflate(const std::string& in, std::string& out) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return done == Z_STREAM_END;
}

struct Entry {
    const ZipMember* member;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t packedSize;
    std::uint32_t offset;
};

// The fields the local header and the central directory share, from the
// version needed to the extra field's length.
void PutCommon(std::string& out, const Entry& entry, ZipTime time) {
    Put16(out, kVersion);
    Put16(out, kUtf8Names);
    Put16(out, entry.method);
    Put16(out, time.time);
    Put16(out, time.date);
    Put32(out, entry.crc);
    Put32(out, entry.packedSize);
    Put32(out, static_cast<std::uint32_t>(entry.member->bytes.size()));
    Put16(out, static_cast<std::uint16_t>(entry.member->name.size()));
    Put16(out, 0);  // no extra field
}

void PutCentral(std::string& out, const Entry& entry, ZipTime time) {
    Put32(out, kCentralHeader);
    Put16(out, kVersion);  // made by: MS-DOS attributes, 2.0
    PutCommon(out, entry, time);
    Put16(out, 0);  // no comment
    Put16(out, 0);  // disk 0
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, entry.offset);
    out += entry.member->name;
}

std::string TooLarge(const std::string& what) { return what + " is too large for a ZIP archive without ZIP64"; }

}  // namespace

ZipArchive MakeZip(const std::vector<ZipMember>& members, ZipTime time) {
    if (members.size() > 0xFFFF) return {{}, TooLarge("the number of members")};
    ZipArchive archive;
    std::string& out = archive.bytes;
    std::vector<Entry> entries;
    for (const ZipMember& member : members) {
        if (member.bytes.size() >= kLargest) return {{}, TooLarge(member.name)};
        if (member.name.empty() || member.name.size() > 0xFFFF) return {{}, "a member's name is empty or too long"};
        std::string packed;
        if (!Deflate(member.bytes, packed)) return {{}, member.name + " could not be compressed"};
        Entry entry{&member, kDeflated, 0, 0, static_cast<std::uint32_t>(out.size())};
        // A member deflate would make larger (already packed bytes) is stored.
        if (packed.size() >= member.bytes.size()) {
            packed = member.bytes;
            entry.method = kStored;
        }
        entry.crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(member.bytes.data()), static_cast<uInt>(member.bytes.size())));
        entry.packedSize = static_cast<std::uint32_t>(packed.size());
        Put32(out, kLocalHeader);
        PutCommon(out, entry, time);
        out += member.name;
        out += packed;
        if (out.size() >= kLargest) return {{}, TooLarge("the archive")};
        entries.push_back(entry);
    }
    const std::size_t central = out.size();
    for (const Entry& entry : entries) PutCentral(out, entry, time);
    if (out.size() >= kLargest) return {{}, TooLarge("the archive")};
    const auto centralSize = static_cast<std::uint32_t>(out.size() - central);
    Put32(out, kEndOfCentral);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // the central directory's disk
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put32(out, centralSize);
    Put32(out, static_cast<std::uint32_t>(central));
    Put16(out, 0);  // no comment
    return archive;
}

ZipTime ZipTimeOf(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return {};
    return {static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2)),
            static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day)};
}

}  // namespace diag
