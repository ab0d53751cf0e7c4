// The ZIP container read back by the application note's layout, field by
// field, each member inflated by zlib and compared with what went in; and
// the limits the container without ZIP64 has.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZipArchive.h"

namespace testing_support {
namespace {

using diag::MakeZip;
using diag::ZipArchive;
using diag::ZipMember;
using diag::ZipTime;
using diag::ZipTimeOf;

std::uint32_t At(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

std::string Inflate(const std::string& packed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "(inflateInit2 failed)";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = inflate(&stream, Z_FINISH);
    const bool whole = done == Z_STREAM_END && stream.total_out == size && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : "(not one whole deflate stream)";
}

// What a reader finds: the end record, then each central entry and the
// local header it points at, which must say the same.
struct Read {
    std::string name;
    std::string bytes;
    std::uint16_t flags;
    std::uint16_t time;
    std::uint16_t date;
};

std::vector<Read> ReadZip(const std::string& zip) {
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(At(zip, end, 4), 0x06054b50u) << "no end record where a ZIP without a comment has it";
    const std::uint32_t count = At(zip, end + 10, 2);
    EXPECT_EQ(At(zip, end + 8, 2), count);
    const std::uint32_t centralSize = At(zip, end + 12, 4);
    std::size_t at = At(zip, end + 16, 4);
    EXPECT_EQ(at + centralSize, end) << "the central directory's size and offset do not meet the end record";
    std::vector<Read> members;
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(At(zip, at, 4), 0x02014b50u);
        const std::uint32_t method = At(zip, at + 10, 2);
        const std::uint32_t crc = At(zip, at + 16, 4);
        const std::uint32_t packedSize = At(zip, at + 20, 4);
        const std::uint32_t size = At(zip, at + 24, 4);
        const std::uint32_t nameLength = At(zip, at + 28, 2);
        const std::uint32_t extra = At(zip, at + 30, 2) + At(zip, at + 32, 2);
        const std::size_t local = At(zip, at + 42, 4);
        Read read{zip.substr(at + 46, nameLength), {}, static_cast<std::uint16_t>(At(zip, at + 8, 2)),
                  static_cast<std::uint16_t>(At(zip, at + 12, 2)), static_cast<std::uint16_t>(At(zip, at + 14, 2))};
        EXPECT_EQ(At(zip, local, 4), 0x04034b50u) << read.name;
        EXPECT_EQ(zip.substr(local + 6, 24), zip.substr(at + 8, 24)) << read.name << ": local header differs";
        EXPECT_EQ(zip.substr(local + 30, nameLength), read.name);
        const std::string packed = zip.substr(local + 30 + nameLength + At(zip, local + 28, 2), packedSize);
        EXPECT_TRUE(method == 0 || method == 8) << read.name << ": method " << method;
        read.bytes = method == 8 ? Inflate(packed, size) : packed;
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(read.bytes.data()), static_cast<uInt>(read.bytes.size())),
                  crc)
            << read.name;
        members.push_back(read);
        at += 46 + nameLength + extra;
    }
    return members;
}

std::string Incompressible(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct ArchiveCase {
    const char* what;
    std::vector<ZipMember> members;
};

TEST(ZipArchive, ReadsBackWhatWentIn) {
    const ArchiveCase cases[] = {
        {"no member", {}},
        {"an empty member", {{"empty.txt", ""}}},
        {"text and a log",
         {{"doctor.txt", std::string(5000, 'a') + "\nok\n"}, {"vestrial.log", "#1 line\r\n#2 line\r\n"}}},
        {"bytes of every value", {{"keyinfo.xml", std::string("\0\x1a\xff<KeysInfo/>", 14)}}},
        {"incompressible bytes, stored", {{"random.bin", Incompressible(70000)}}},
        {"a name outside ASCII", {{"r\xc3\xa9sum\xc3\xa9/\xe4\xb8\x8b\xe8\xbd\xbd.txt", "x"}}},
    };
    const ZipTime time = ZipTimeOf(2027, 1, 4, 13, 5, 59);
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipArchive archive = MakeZip(c.members, time);
        ASSERT_EQ(archive.error, "");
        const std::vector<Read> read = ReadZip(archive.bytes);
        ASSERT_EQ(read.size(), c.members.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].name, c.members[i].name);
            EXPECT_EQ(read[i].bytes, c.members[i].bytes);
            EXPECT_EQ(read[i].flags & 0x0800, 0x0800) << "names are UTF-8 and must say so";
            EXPECT_EQ(read[i].time, (13 << 11) | (5 << 5) | 29);
            EXPECT_EQ(read[i].date, (47 << 9) | (1 << 5) | 4);
        }
    }
}

TEST(ZipArchive, TextIsCompressed) {
    const std::string text(100000, 'x');
    const ZipArchive archive = MakeZip({{"doctor.txt", text}}, {});
    EXPECT_LT(archive.bytes.size(), text.size() / 50);
}

TEST(ZipArchive, RefusesWhatTheContainerCannotHold) {
    const struct {
        const char* what;
        std::vector<ZipMember> members;
        const char* error;
    } cases[] = {
        {"more than 65,535 members", std::vector<ZipMember>(65536, ZipMember{"a", ""}), "the number of members"},
        {"a member without a name", {{"", "x"}}, "a member's name is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZipArchive archive = MakeZip(c.members, {});
        EXPECT_EQ(archive.bytes, "");
        EXPECT_NE(archive.error.find(c.error), std::string::npos) << archive.error;
    }
}

TEST(ZipArchive, TimesBefore1980TakeTheEarliestTheFormHas) {
    const ZipTime time = ZipTimeOf(1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(time.date, (1 << 5) | 1);
    EXPECT_EQ(time.time, 0);
}

}  // namespace
}  // namespace testing_support
