// The system calls of the driver and service inquiries, made bare: the same
// opens, queries and report lines as the exports, in the same order, with
// nothing of the module around them. Their cost is the floor the exports
// are measured against.
#pragma once

namespace bench {

// What GetDriverStatus does: four driver files, the two registry probes,
// the device, with redirection off on a 64-bit machine. Returns its bits.
int BareDriverInquiry();

// What GetServiceStatus("SU") does: the manager, the protection server, its
// status. Returns the state or the export's code.
int BareServiceInquiry();

}  // namespace bench
