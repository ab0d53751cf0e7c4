// The stored keys' rules: licences in use against hard limits.
#include "DoctorCells.h"
#include "KeysArea.h"

namespace diag {
namespace {

using F = KeysFindings;

constexpr AreaName kName = {"keys", "Stored keys", "keys-check-failed"};

// Both all-licences-in-use and licences-in-use give this advice, so a change of wording reaches
// the two rows together.
constexpr char kFreeLicence[] =
    "free a licence (end the protected program on a machine that holds one), or add a key with a higher hard limit";

// A key is full only when both numbers are known and the use has reached the limit or passed it: 5
// of 5 and 6 of 5 are full, 4 of 5 is not, and 0 of 0 is. An unknown number makes the key not
// full, which is not the same as having licences free.
bool Full(const KeyUsage& key) { return key.inUse && key.hardLimit && *key.inUse >= *key.hardLimit; }
// Both numbers are needed: a key with a use but no readable limit is left out of the sums and
// named by UncountedKeyList instead.
bool Counted(const KeyUsage& key) { return key.inUse && key.hardLimit; }
int FullKeys(const F& k) {
    int full = 0;
    for (const KeyUsage& key : k.keys) full += Full(key) ? 1 : 0;
    return full;
}
int CountedKeys(const F& k) {
    int counted = 0;
    for (const KeyUsage& key : k.keys) counted += Counted(key) ? 1 : 0;
    return counted;
}
// A run that was skipped for another reason than the missing export does not match here;
// KeysNotRead words that case.
bool KeysNotRun(const F& k) { return !k.ran && k.exportMissing; }
bool Changed(const F& k) { return k.ran && !k.documentChanged.empty(); }
bool KeysRead(const F& k) { return k.ran && !k.keys.empty(); }
// Every key has its numbers, and all its licences in use: a key whose
// numbers are not known may have licences free.
bool AllInUse(const F& k) { return KeysRead(k) && FullKeys(k) == static_cast<int>(k.keys.size()); }
// Zero full keys and a full list are both excluded, so this and AllInUse never hold together. An
// uncounted key still counts in the list's size: two full keys beside one with unknown numbers
// make this rule hold, not AllInUse.
bool SomeInUse(const F& k) { return KeysRead(k) && FullKeys(k) > 0 && FullKeys(k) < static_cast<int>(k.keys.size()); }
bool ListedTwice(const F& k) { return KeysRead(k) && !k.listedTwice.empty(); }
bool NotReadInFull(const F& k) { return k.ran && !k.notReadInFull.empty(); }
// KeysRead keeps an empty list out.
bool SomeUncounted(const F& k) { return KeysRead(k) && CountedKeys(k) < static_cast<int>(k.keys.size()); }

// The names in braces are those of kPlaceholders below, so a rename has to be made in both tables.
// The last row's test holds whatever the findings are, but its text fits only where KeysRead is
// false, so it belongs behind licences-free.
const Rule<F> kRules[] = {
    {"keys-not-run", {WARN, WARN, WARN}, &KeysNotRun, "the readers did not run: {keysSkipped}", kCompleteModule},
    {"document-changed", {FAIL, FAIL, WARN}, &Changed, "keyinfo.xml changed during the run: {documentChanged}",
     "another program wrote keyinfo.xml in this folder meanwhile: run tessary-diag again, alone in a folder of its "
     "own"},
    {"all-licences-in-use", {FAIL, FAIL, WARN}, &AllInUse, "every licence is in use: {fullKeys}", kFreeLicence},
    {"licences-in-use", {WARN, WARN, WARN}, &SomeInUse, "all licences of {fullKeys} are in use", kFreeLicence},
    {"licences-uncounted", {WARN, WARN, WARN}, &SomeUncounted, "the licence counts of {uncountedKeys} are not numbers",
     "check HardLimit and LicenseInUse of these keys in the server's keyinfo.xml"},
    {"keys-listed-twice", {WARN, WARN, WARN}, &ListedTwice, "the document lists {listedTwice} for more than one key",
     "each is counted on its own: check the keys in the key server's keyinfo.xml"},
    {"document-not-read-in-full", {WARN, WARN, WARN}, &NotReadInFull,
     "the host did not read the document in full: {notReadInFull}",
     "what is listed is what the module's readers took, unchecked: look at the key server's keyinfo.xml"},
    {"licences-free", {OK, OK, OK}, &KeysRead, "{licenceSums} on {keyCount}", nullptr},
    {"no-keys-read", {NA, NA, NA}, &Always<F>, "{keysNotRead}", nullptr},
};

std::string UsageText(const std::optional<LicenceNumber>& number) { return number ? std::to_string(*number) : "?"; }

std::string KeyName(const KeyUsage& key) {
    return key.serialNumber + " (" + key.typeCode + ", " + UsageText(key.inUse) + " of " + UsageText(key.hardLimit) +
           ")";
}

// Uses the same test as FullKeys, so the keys named are the ones the rules counted; with no full
// key the text is empty.
std::string FullKeyList(const F& k) {
    std::vector<std::string> full;
    for (const KeyUsage& key : k.keys) {
        if (Full(key)) full.push_back(KeyName(key));
    }
    return Joined(full, ", ");
}

std::string UncountedKeyList(const F& k) {
    std::vector<std::string> uncounted;
    for (const KeyUsage& key : k.keys) {
        // The numbers are left out here, since at least one of the two is unknown.
        if (!Counted(key)) uncounted.push_back(key.serialNumber + " (" + key.typeCode + ")");
    }
    return Joined(uncounted, ", ");
}

// The counted keys' numbers added up; empty past 64 bits.
std::optional<LicenceNumber> Sum(const F& k, std::optional<LicenceNumber> KeyUsage::*field) {
    LicenceNumber sum = 0;
    for (const KeyUsage& key : k.keys) {
        // Counted is tested first, so a key with one known number adds to neither sum: 3 of 5
        // beside ? of 10 gives 3 of 5, not 3 of 15. It also means that value_or never falls back
        // to its 0.
        if (Counted(key) && __builtin_add_overflow(sum, (key.*field).value_or(0), &sum)) return std::nullopt;
    }
    return sum;
}

std::string LicenceSums(const F& k, const RuleContext&) {
    const std::optional<LicenceNumber> inUse = Sum(k, &KeyUsage::inUse);
    const std::optional<LicenceNumber> limits = Sum(k, &KeyUsage::hardLimit);
    // If either sum overflows, neither is shown, as one number without the other would say nothing
    // about free licences.
    if (!inUse || !limits) return "licence counts too large to add up";
    return std::to_string(*inUse) + " of " + std::to_string(*limits) + " licences in use";
}

std::string KeysNotRead(const F& k, const RuleContext& c) {
    // The order matters: a run that took place is answered first, then an offline run with its own
    // text, and only then does the state of the server inquiry decide.
    if (k.ran) return "the server's document holds no key";
    if (k.skipped == kOfflineRun) return kOfflineRun;
    // The readers would wait on the document the unfinished inquiry may hold.
    if (c.serverAsked && !c.serverFinished) return "not read: the server inquiry did not finish";
    return c.serverAsked ? "no keys were read: the server's document was not stored in this run"
                         : "no keys were read: no key server was asked";
}

// keyCount gives the number of counted keys, not the length of the list, so that it matches
// licenceSums: with two of three keys counted, the sums and the count both speak of two.
constexpr Placeholder<F> kPlaceholders[] = {
    {"keysSkipped", [](const F& k, const RuleContext&) { return k.skipped; }},
    {"fullKeys", [](const F& k, const RuleContext&) { return FullKeyList(k); }},
    {"uncountedKeys", [](const F& k, const RuleContext&) { return UncountedKeyList(k); }},
    {"licenceSums", &LicenceSums},
    {"listedTwice", [](const F& k, const RuleContext&) { return Joined(k.listedTwice, ", "); }},
    {"keyCount", [](const F& k, const RuleContext&) { return KeysNoun(CountedKeys(k)); }},
    {"keysNotRead", &KeysNotRead},
    {"documentChanged", [](const F& k, const RuleContext&) { return k.documentChanged; }},
    {"notReadInFull", [](const F& k, const RuleContext&) { return k.notReadInFull; }},
};

std::vector<std::string> Details(const F& k, const RuleContext&) {
    std::vector<std::string> details;
    details.reserve(k.keys.size() + 1);
    if (!k.documentSource.empty()) details.push_back("keyinfo.xml " + k.documentSource);
    for (const KeyUsage& key : k.keys) {
        // Reads like "SERIAL VTX: 3 of 5 in use (part NUMBER)", with a question mark for an
        // unknown number. What the readers left out or cut is added inside the same parentheses,
        // so the closing one has to come last.
        details.push_back(
            key.serialNumber + " " + key.typeCode + ": " + UsageText(key.inUse) + " of " + UsageText(key.hardLimit) +
            " in use (part " + key.partNumber +
            (key.dropped.empty() ? std::string() : "; the module's readers left it out: " + key.dropped) +
            (key.cut.empty() ? std::string() : "; the module's readers cut its " + Joined(key.cut, ", ")) + ")");
    }
    // Without this line a long document would seem to hold only the keys listed above it.
    if (k.unlistedKeys > 0) {
        details.push_back(std::to_string(k.unlistedKeys) + (k.unlistedKeys == 1 ? " more key" : " more keys") +
                          " of the document, past those the host lists, neither listed nor judged");
    }
    return details;
}

// Holds pointers to the tables above, which is why they are constants at namespace scope and not
// locals of KeysRules.
constexpr AreaRules<F> kArea = {&kName, ViewOf(kRules), ViewOf(kPlaceholders), &Details};

}  // namespace

const AreaRules<KeysFindings>& KeysRules() { return kArea; }

}  // namespace diag
