// The stored keys area: its AreaSpec, the account of what the readers cut and
// dropped, and the rules its findings are judged by.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "DocumentHold.h"
#include "FullReading.h"
#include "AreaSpec.h"
#include "KeysFindings.h"
#include "tessary.h"

namespace diag {

const AreaSpec& KeysArea();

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

// `decoded` as the reports show it.
std::shared_ptr<Decoded> KeysShown(KeysReading decoded);

const AreaRules<KeysFindings>& KeysRules();

}  // namespace diag
