// The report channel: every finding leaves the module as one text line sent
// to the reporting library with TESSARY_REPORT_LEVEL, a tag and the version
// below.
#pragma once

#include <windows.h>

#include "tessary.h"

namespace tessary {

// Sized, so that the compiler tells another tag from this one where it sees
// both (ReportLine below chooses its send without a comparison at run time).
extern const char ModuleTag[sizeof TESSARY_MODULE_TAG];
extern const char ModuleVersion[sizeof TESSARY_MODULE_VERSION];

// Whether a line is followed by a flush of every open stream of the runtime,
// so that console output written before the line is out no later than it.
enum class Flush { Streams, No };

// What ReportLine stands on, one function per kind of line it sends (the
// callers' code stays one call with the text, and the tag where it is not
// ModuleTag).
namespace channel {
void SendAndFlush(const char* text, const char* tag);
void SendAndFlush(const char* text);  // with ModuleTag
void Send(const char* text);          // with ModuleTag
}  // namespace channel

// Sends `text` with `tag`, then flushes unless told Flush::No. The lines
// sent without the flush all carry ModuleTag: with Flush::No the tag is
// ModuleTag whatever is passed.
inline void ReportLine(const char* text, const char* tag = ModuleTag, Flush flush = Flush::Streams) {
    if (flush == Flush::No) {
        channel::Send(text);
    } else if (tag == ModuleTag) {
        channel::SendAndFlush(text);
    } else {
        channel::SendAndFlush(text, tag);
    }
}

// Sends the system's message text for `code` as one line, as the system
// wrote it (its line end included), or "\nUnknown Error" when it has none.
void ReportSystemError(DWORD code);

}  // namespace tessary
