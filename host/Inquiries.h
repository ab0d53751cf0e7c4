// The inquiries, one file each: each calls its export through the session
// and decodes what came back.
#pragma once

#include <string>

#include "Inquiry.h"
#include "Meanings.h"
#include "Session.h"

namespace diag {

InquiryOutcome RunDrivers(Session& session, DriverExport which);
InquiryOutcome RunService(Session& session, const std::string& text);
InquiryOutcome RunEnvironment(Session& session);
InquiryOutcome RunServer(Session& session, const std::string& host, const std::string& keyType);
// The readers on the stored document: `file` empty means keyinfo.xml in the
// working folder.
InquiryOutcome RunKeys(Session& session, const std::string& keyType, const std::string& file);

// Decoders, apart from the calls so that they can be tested on their own.
Json DecodeDriverBits(DriverExport which, int result);
void DecodeDriverLines(InquiryOutcome& outcome);
void DecodeService(InquiryOutcome& outcome, const std::string& text);

// Where the module's 64-bit test and this Windows disagree: the note for the
// driver summaries, or empty.
std::string MachineKindNote(const std::string& processorIdentifier, bool windowsIs64Bit);
// The module's 64-bit test, on the processor identifier.
bool ModuleSees64Bit(const std::string& processorIdentifier);
// What Windows says: a 32-bit process under WOW64.
bool WindowsIs64Bit();
// %PROCESSOR_IDENTIFIER%, expanded as the module expands it.
std::string ProcessorIdentifier();

}  // namespace diag
