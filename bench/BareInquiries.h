// The system calls of the driver, service and environment inquiries, made bare: the same
// opens, queries and report lines as the exports, in the same order, with
// nothing of the module around them. Their cost is the floor the exports
// are measured against.
#pragma once

namespace bench {

// What GetEnvironmentVar does: getenv, the line, the report and its flush.
// Returns 0, or -1 when KHX_HOST is not set.
int BareEnvironmentReport();

// What GetDriverStatus does: four driver files, the two registry probes,
// the device, with redirection off on a 64-bit machine. Returns its bits.
int BareDriverInquiry();

// What GetServiceStatus("SU") does: the manager, the protection server, its
// status. Returns the state or the export's code.
int BareServiceInquiry();

}  // namespace bench
