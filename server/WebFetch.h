// The module's HTTP client, on WinINet: the root internet handle, the
// connection test, opening an address, and streaming what an address
// delivers into a local file. Synchronous; no report lines: each failure
// shows only in the result, and the caller decides what to tell.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "InternetOwner.h"

// The canonical form of an address must fit this buffer, terminator included.
constexpr DWORD kCanonicalAddressSize = 1024;
// The answer is streamed through a chunk of this size, never held whole.
constexpr DWORD kTransferChunk = 4096;

// The module-wide root handle that every address is opened under; empty
// except while an inquiry runs, so unloading the module closes nothing.
// Inquiries must not overlap.
extern UniqueInternetHandle InternetRoot;

// A fresh root handle in InternetRoot (the one it replaces is closed);
// null when the system refuses one.
HINTERNET OpenInternet();

// Closes the root handle, so that none outlives the inquiry that opened it.
void CloseInternet();

// The root handle of one inquiry: a fresh one when it starts, closed when it
// ends, so that no internet handle outlives the call.
class InternetSession {
public:
    InternetSession() { OpenInternet(); }
    ~InternetSession() { CloseInternet(); }
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;
};

// True when there is a root handle and the system reports a connection.
bool IsInternetConnected();

// Opens an absolute http address under InternetRoot, always from the
// server, never from the cache. Empty when the address does not
// canonicalise into the address buffer or cannot be opened.
UniqueInternetHandle OpenUrl(const char* address);

// Streams everything `address` delivers into the file `fileName`, created
// or emptied first, in chunks of kTransferChunk bytes. True when the whole
// answer was stored; on failure the chunks written so far stay in the file.
// The address handle stays open.
bool DownloadToFile(HINTERNET address, const char* fileName);
