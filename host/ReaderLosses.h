// What the module's readers cut or dropped, key by key: the stored document
// read in full (StoredDocument) set beside the records ParseFile filled and
// the version ProdSrvVer delivered. The module is not changed; the host
// tells what it lost and why.
#pragma once

#include <string>

#include "Inquiry.h"
#include "StoredDocument.h"
#include "tessary.h"

namespace diag {

// Adds to the keys inquiry's decoded fields: for each record the key of the
// document it came from ("document", whole values) and the fields it cut
// ("cut"); the keys no record holds ("dropped"), each with its reason; the
// whole server version when the delivered one is cut ("serverVersionCut");
// and how the full reading went ("fullReading"). `records`, `version` and
// `keyTypeName` are the module's own bytes.
void DecodeReaderLosses(InquiryOutcome& outcome, const StoredDocument& document, const keyInfo* records, int count,
                        const std::string& version, const std::string& keyTypeName);

}  // namespace diag
