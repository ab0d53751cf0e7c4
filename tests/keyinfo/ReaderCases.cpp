#include "ReaderCases.h"

#include <cstring>
#include <utility>

namespace testing_support {
namespace {

using Children = std::vector<std::pair<std::string, std::string>>;  // element name, text

// The text goes in as it is, without escaping, so that a case can put spaces or line ends into an
// element.
std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// One KeyDetails element, a child per line. `padding` spaces before the
// closing tag make an element of a chosen size.
std::string KeyDetails(const Children& children, const std::string& eol = "\n", size_t padding = 0) {
    // With "\n", the standard children, a one-character type and an eight-character serial, the
    // element has 174 bytes: 13 for the opening line, 148 for the five child lines and 13 for the
    // closing tag.
    std::string element = "<KeyDetails>" + eol;
    for (const auto& [name, text] : children) element += Element(name, text) + eol;
    return element + std::string(padding, ' ') + "</KeyDetails>";
}

Children StandardChildren(const std::string& type, const std::string& serial, const std::string& hardLimit = "25",
                          const std::string& licenses = "3", const std::string& part = "PN-220") {
    return {{"KeyType", type},
            {"SerialNumber", serial},
            {"HardLimit", hardLimit},
            {"LicenseInUse", licenses},
            {"PartNumber", part}};
}

std::string Key(const std::string& type, const std::string& serial, const std::string& eol = "\n") {
    return KeyDetails(StandardChildren(type, serial), eol);
}

Children Without(Children children, const std::string& name) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->first == name) {
            // Erasing invalidates the iterator, so the loop has to end here. Only the first child
            // of that name goes; a name that is not in the list leaves it unchanged. The list is a
            // copy, so the caller's stays whole.
            children.erase(it);
            break;
        }
    }
    return children;
}

// A KeyDetails element of exactly `size` bytes.
std::string KeyOfSize(const std::string& type, const std::string& serial, size_t size) {
    // Measures the element without padding and makes up the difference in spaces: for 200 bytes,
    // 200 - 174 gives 26. The size must not be below the plain one, because the subtraction is
    // unsigned and would wrap around to a huge length.
    const size_t plain = KeyDetails(StandardChildren(type, serial)).size();
    return KeyDetails(StandardChildren(type, serial), "\n", size - plain);
}

std::string Record(const char* typeCode, const std::string& serial, const std::string& hardLimit = "25",
                   const std::string& licenses = "3", const std::string& part = "PN-220") {
    return std::string(typeCode) + "|" + serial + "|" + hardLimit + "|" + licenses + "|" + part;
}

std::vector<std::string> ElevenKeys() {
    std::vector<std::string> keys;
    // Counting from 10 keeps the number at two digits, so each serial, SN000010 to SN000020, has
    // eight characters and fits its field uncut. The types alternate, beginning with 0.
    for (int i = 0; i < 11; ++i) keys.push_back(Key(i % 2 ? "1" : "0", "SN0000" + std::to_string(10 + i)));
    return keys;
}

std::vector<std::string> TenRecords() {
    std::vector<std::string> records;
    // Must follow the numbering and the alternation in ElevenKeys, with type 0 as VTX and type 1
    // as ZDL. The eleventh key, SN000020, has no record because the array is full.
    for (int i = 0; i < 10; ++i) records.push_back(Record(i % 2 ? TESSARY_TYPE_CODE_ZDL : TESSARY_TYPE_CODE_VTX, "SN0000" + std::to_string(10 + i)));
    return records;
}

// Has 55 bytes. It is built during start-up, so the tables that use it must not be asked for
// before this file's globals exist.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<KeysInfo>\n";

// A document whose first 500 bytes end exactly with `tail`.
std::string EndingAtByte500(const std::string& head, const std::string& tail, const std::string& rest) {
    // The 9 stands for the comment's own "<!-- " and " -->". With the 55-byte header and the
    // 34-byte version element as tail, 402 dashes remain: 55 + 9 + 402 + 34 = 500. Head and tail
    // together may take at most 491 bytes, or the unsigned length wraps around.
    const std::string comment = "<!-- " + std::string(500 - head.size() - tail.size() - 9, '-') + " -->";
    return head + comment + tail + rest;
}

// 182 bytes: with the line end before it, as much as a 184-byte piece holds.
std::string CrLfKey(const std::string& type, const std::string& serial) {
    // The size holds for a one-character type and an eight-character serial. A longer value would
    // push the closing tag out of the 184-byte piece.
    return KeyDetails(StandardChildren(type, serial, "25", "3", "PN-22000"), "\r\n");
}

// The lines a server writes above its document: each CR LF passed is one
// byte by which a reader that counted delivered text would lose its place.
std::string CrLfComment() {
    // Comes to 200 bytes with 11 CR LF pairs, so a position counted in translated text would be 11
    // bytes short behind it. In CrLfThreeKeys the first key still ends at byte 477, inside the
    // first 500, and the next piece must start exactly there to hold the second key whole.
    std::string comment = "<!--\r\n";
    for (int line = 0; line < 9; ++line) comment += "  key server status\r\n";
    return comment + "-->\r\n";
}

}  // namespace

std::string KeysDocument(const std::vector<std::string>& keys, const std::string& eol,
                         const std::string& serverVersion) {
    // With the default version the first key starts at byte 92 for "\n" and at byte 95 for "\r\n".
    // An empty key list gives a document with just the version element.
    std::string document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + eol + "<KeysInfo>" + eol +
                           Element("ServerVersion", serverVersion) + eol;
    for (const std::string& key : keys) document += key + eol;
    return document + "</KeysInfo>" + eol;
}

std::vector<std::string> DescribeRecords(const keyInfo* records, int count) {
    auto field = [](const char* text, size_t width) {
        // strnlen stops at the field's width, so a field without a NUL is reported rather than
        // read on into the next one.
        const size_t length = strnlen(text, width);
        return length == width ? std::string("<unterminated>") : std::string(text, length);
    };
    std::vector<std::string> described;
    // The caller must keep count within the array; a count of 0 gives an empty list.
    for (int i = 0; i < count; ++i) {
        const keyInfo& r = records[i];
        described.push_back(field(r.typeCode, sizeof r.typeCode) + "|" + field(r.serialNumber, sizeof r.serialNumber) +
                            "|" + field(r.hardLimit, sizeof r.hardLimit) + "|" +
                            field(r.licenseInUse, sizeof r.licenseInUse) + "|" +
                            field(r.partNumber, sizeof r.partNumber));
    }
    return described;
}

const std::vector<ElementTextCase>& ElementTextCases() {
    // The first opening and the first closing tag decide. In "</V>x<V>8.2</V>" the first closing
    // tag comes too early, so the result is empty although another follows. In "<KeyType>0" the
    // closing text "KeyType>" is found at index 1, inside the opening tag, and gives nothing
    // either. NulIsText passes its lengths, 10 and 3, because a plain literal would end at the
    // NUL.
    static const std::vector<ElementTextCase> cases = {
        {"Plain", "<a><V>8.2</V></a>", "<V>", "</V>", "8.2"},
        {"Empty", "<V></V>", "<V>", "</V>", ""},
        {"Verbatim", "<V> 8.2\r\n&amp;<![CDATA[x]]></V>", "<V>", "</V>", " 8.2\r\n&amp;<![CDATA[x]]>"},
        {"FirstOfTwo", "<V>1</V><V>2</V>", "<V>", "</V>", "1"},
        {"NoOpeningTag", "8.2</V>", "<V>", "</V>", ""},
        {"NoClosingTag", "<V>8.2", "<V>", "</V>", ""},
        {"NeitherTag", "<html>error</html>", "<V>", "</V>", ""},
        {"ClosingBeforeOpening", "</V>x<V>8.2</V>", "<V>", "</V>", ""},
        {"ClosingInsideOpening", "<KeyType>0", "<KeyType>", "KeyType>", ""},
        {"OpeningAtTheEnd", "text<V>", "<V>", "</V>", ""},
        {"EmptyText", "", "<V>", "</V>", ""},
        {"NulIsText", std::string("<V>a\0b</V>", 10), "<V>", "</V>", std::string("a\0b", 3)},
    };
    return cases;
}

const std::vector<ServerVersionCase>& ServerVersionCases() {
    // The version buffer holds nine characters and the NUL, so "10.20.300" just fits and
    // "10.20.300-beta" is cut to it. An element ending exactly at byte 500 still counts, while one
    // whose closing tag runs past it gives the empty text. A NUL before the element hides it, and
    // CR LF inside the text is delivered as it stands.
    static const std::vector<ServerVersionCase> cases = {
        {"Plain", KeysDocument({Key("0", "1A2B3C4D")}), "8.2.0"},
        {"EmptyElement", KeysDocument({}, "\n", ""), ""},
        {"SpacedWithLineEnd", KeysDocument({}, "\n", " 8.2\n.0 "), " 8.2\n.0 "},
        {"TwoElements", kHeader + "<ServerVersion>7.1</ServerVersion>\n<ServerVersion>8.0</ServerVersion>\n", "7.1"},
        {"NineCharacters", KeysDocument({}, "\n", "10.20.300"), "10.20.300"},
        {"LongerThanNineIsCut", KeysDocument({}, "\n", "10.20.300-beta"), "10.20.300"},
        {"EndsAtByte500", EndingAtByte500(kHeader, "<ServerVersion>8.2</ServerVersion>", "\n</KeysInfo>\n"), "8.2"},
        {"ClosingTagPastByte500", EndingAtByte500(kHeader, "<ServerVersion>8.2</ServerVers", "ion>\n</KeysInfo>\n"),
         ""},
        {"BeginsAfterByte500", EndingAtByte500(kHeader, "", "<ServerVersion>8.2</ServerVersion>\n"), ""},
        {"BehindANul", kHeader + std::string(1, '\0') + "<ServerVersion>8.2</ServerVersion>\n", ""},
        {"ClosingBeforeOpening", kHeader + "</ServerVersion><ServerVersion>8.2\n", ""},
        {"ErrorPage", "<html><body>404 Not Found</body></html>", ""},
        {"EmptyDocument", "", ""},
        {"CrLfAndControlZ", "\x1a\r\n" + KeysDocument({Key("0", "1A2B3C4D", "\r\n")}, "\r\n", "8.2\r\n"), "8.2\r\n"},
    };
    return cases;
}

const std::vector<KeyDetailsCase>& KeyDetailsCases() {
    const std::string single = Key("0", "1A2B3C4D");
    static const std::vector<KeyDetailsCase> cases = {
        {"SingleKeyEndedInTheFirstPass", KeysDocument({single}), "Quorvane", {Record(TESSARY_TYPE_CODE_VTX, "1A2B3C4D")}},
        {"SingleKeyEndedInTheSecondPass", single + "\n</KeysInfo>\n", "Quorvane", {Record(TESSARY_TYPE_CODE_VTX, "1A2B3C4D")}},
        {"TwoKeysUnder500Bytes",
         KeysDocument({Key("1", "11111111"), Key("3", "33333333")}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_ZDL, "11111111"), Record(TESSARY_TYPE_CODE_ZQW, "33333333")}},
        {"ThreeKeysOver500Bytes",
         KeysDocument({Key("0", "A0000001"), Key("1", "A0000002"), Key("3", "A0000003")}),
         "Vantorix",
         {Record(TESSARY_TYPE_CODE_VTX, "A0000001"), Record(TESSARY_TYPE_CODE_ZDL, "A0000002"), Record(TESSARY_TYPE_CODE_ZQW, "A0000003")}},
        {"TypeTwoThenZero",
         KeysDocument({Key("2", "22222222"), Key("0", "00000000")}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "00000000")}},
        {"SpacedAndEmptyTypes",
         KeysDocument({Key(" 0", "SPACE001"), Key("0 ", "SPACE002"), Key("", "EMPTY003")}),
         "Quorvane",
         {}},
        {"ChildrenInAnotherOrder",
         KeysDocument({KeyDetails({{"PartNumber", "PN-9"},
                                   {"LicenseInUse", "7"},
                                   {"SerialNumber", "ORDER001"},
                                   {"HardLimit", "100"},
                                   {"KeyType", "3"}})}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_ZQW, "ORDER001", "100", "7", "PN-9")}},
        {"MissingAndEmptyChildren",
         KeysDocument({KeyDetails({{"KeyType", "1"}, {"HardLimit", ""}, {"LicenseInUse", "2"}})}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_ZDL, "", "", "2", "")}},
        {"NoKeyDetails", "<html><body>Service Unavailable</body></html>\n", "Vantorix", {}},
        {"EmptyDocument", "", "Quorvane", {}},
        {"ElevenKeysGiveTen", KeysDocument(ElevenKeys()), "Quorvane", TenRecords()},
        {"Vantorix200ByteSecondElement",
         KeysDocument({Key("0", "V0000001"), KeyOfSize("1", "V0000002", 200), Key("3", "V0000003")}),
         "Vantorix",
         {Record(TESSARY_TYPE_CODE_VTX, "V0000001"), Record(TESSARY_TYPE_CODE_ZDL, "V0000002"), Record(TESSARY_TYPE_CODE_ZQW, "V0000003")}},
        {"Other200ByteSecondElement",
         KeysDocument({Key("0", "V0000001"), KeyOfSize("1", "V0000002", 200), Key("3", "V0000003")}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "V0000001")}},
        {"LowerCaseVantorix200ByteSecondElement",
         KeysDocument({Key("0", "V0000001"), KeyOfSize("1", "V0000002", 200), Key("3", "V0000003")}),
         "vantorix",
         {Record(TESSARY_TYPE_CODE_VTX, "V0000001")}},
        {"FirstElementPastByte500",
         KeysDocument({KeyOfSize("0", "BIG00001", 480), Key("1", "SMALL002")}),
         "Vantorix",
         {}},
        // The NUL empties the first piece; the later passes step on 12 bytes at
        // a time until a piece holds the whole element.
        {"NulInTheFirstPieceIsSteppedPast", std::string("\0", 1) + KeysDocument({single}), "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "1A2B3C4D")}},
        // A closing tag before the first element closes nothing: the element's
        // own is looked for behind its opening tag.
        {"ClosingTagBeforeTheFirstElement", "<KeysInfo>\n</KeyDetails>\n" + single + "\n</KeysInfo>\n", "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "1A2B3C4D")}},
        // Fields come only from the key's own element, never from the one after it.
        {"KeyWithoutSerialBeforeOneWithIt",
         KeysDocument({KeyDetails(Without(StandardChildren("0", "-"), "SerialNumber")), Key("1", "SECOND02")}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, ""), Record(TESSARY_TYPE_CODE_ZDL, "SECOND02")}},
        {"KeyWithoutTypeBeforeATypedOne",
         KeysDocument({KeyDetails(Without(StandardChildren("-", "UNTYPED1"), "KeyType")), Key("1", "TYPED002")}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_ZDL, "TYPED002")}},
        // Byte offsets: CR LF line ends and a 0x1A byte neither shift nor end the reading.
        {"CrLfThreeKeys",
         CrLfComment() + KeysDocument({CrLfKey("0", "CRLF0001"), CrLfKey("1", "CRLF0002"), CrLfKey("3", "CRLF0003")},
                                      "\r\n"),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "CRLF0001", "25", "3", "PN-22000"), Record(TESSARY_TYPE_CODE_ZDL, "CRLF0002", "25", "3", "PN-22000"),
          Record(TESSARY_TYPE_CODE_ZQW, "CRLF0003", "25", "3", "PN-22000")}},
        {"ControlZBetweenTheKeys",
         KeysDocument({Key("0", "CTRLZ001"), "\x1a" + Key("1", "CTRLZ002")}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "CTRLZ001"), Record(TESSARY_TYPE_CODE_ZDL, "CTRLZ002")}},
        {"ValuesLongerThanFieldsAreCut",
         KeysDocument({KeyDetails(StandardChildren("0", "ABCDEFGHIJ", "123456789012345", "12", "PN-1234567890"))}),
         "Quorvane",
         {Record(TESSARY_TYPE_CODE_VTX, "ABCDEFGH", "12345678901", "1", "PN-123456")}},
    };
    return cases;
}

}  // namespace testing_support
