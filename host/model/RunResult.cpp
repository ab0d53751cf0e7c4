#include "RunResult.h"

namespace diag {
namespace {

// Each findings type and its area, in the variant's order.
constexpr Area kAreaByFindings[] = {Area::Drivers, Area::Services, Area::Environment, Area::Server, Area::Keys};
static_assert(std::size(kAreaByFindings) == std::variant_size_v<InquiryFindings>);

}  // namespace

Area AreaOf(const InquiryFindings& findings) { return kAreaByFindings[findings.index()]; }

}  // namespace diag
