// The stored keys area as the run and the doctor use it: the inquiry, the
// account of what the readers cut and dropped, the gathering into the
// area's findings, and the rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "DocumentHold.h"
#include "FullReading.h"
#include "InquiryRecord.h"
#include "KeysFindings.h"
#include "RuleEngine.h"
#include "Session.h"
#include "tessary.h"

namespace diag {

// This run's server inquiry as the readers' document: the bytes the host
// took right after it, and what the module's lines reported of them (UTF-8).
struct RunDocument {
    std::shared_ptr<const TakenDocument> taken;
    std::shared_ptr<const FullReading> reading;  // those bytes read in full
    std::string reportedVersion;
    std::vector<std::string> reportedSerials;
};

// The readers on the stored document: `file` empty means keyinfo.xml in the
// working folder. `keyType` as the module takes it; `file` in UTF-8.
// `source` (UTF-8): where this run got the document from; empty: it was
// there before. `run`: the document this run's server inquiry stored, which
// the readers and the full reading then take instead of the folder's file.
Inquired<KeysReading> InquireKeys(Session& session, const AnsiText& keyType, const std::string& file,
                                  const std::string& source = {}, const RunDocument* run = nullptr);

// The keys inquiry that did not run: no document of this run to read.
Inquired<KeysReading> KeysNotAsked(Session& session, const std::string& why);

// Sets the document read in full beside the records ParseFile filled and
// the version ProdSrvVer delivered: for each record the key of the document
// it came from and the fields it cut, the keys no record holds with their
// reasons, the whole server version when the delivered one is cut, and how
// the full reading went; what reads otherwise goes to `notes`. `records`
// and `version` are the module's own bytes, compared with the document's.
void DecodeReaderLosses(KeysReading& reading, std::vector<std::string>& notes, const FullReading& document,
                        const keyInfo* records, int count, const std::string& version,
                        const AnsiText& keyTypeName);

// How the readers' version and records (UTF-8), read from the bytes the
// host took after the server inquiry, differ from what that inquiry's lines
// reported; empty when they agree.
std::string DocumentChange(const RunDocument& run, const std::string& version, const std::vector<KeyRecord>& keys);

KeysFindings GatherKeys(const InquiryRecord& record, const KeysReading& reading);

const AreaRules<KeysFindings>& KeysRules();

}  // namespace diag
