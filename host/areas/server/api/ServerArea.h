// The network key server area: its AreaSpec, and the rules its answer is judged
// by.
#pragma once

#include "AreaSpec.h"
#include "ServerFindings.h"

namespace diag {

const AreaSpec& ServerArea();

// `decoded` as the reports show it.
std::shared_ptr<Decoded> ServerShown(ServerAnswer decoded);

const AreaRules<ServerAnswer>& ServerRules();

}  // namespace diag
