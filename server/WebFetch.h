// The module's HTTP client, on WinINet: the root internet handle, the
// connection test, opening an address, and streaming what an address
// delivers into a local file. Synchronous; no report lines: each failure
// shows only in the result, and the caller decides what to tell.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "InternetOwner.h"
#include "tessary.h"

namespace tessary {

// The canonical form of an address must fit this buffer, terminator included.
constexpr DWORD kCanonicalAddressSize = TESSARY_LONGEST_ADDRESS + 1;
// The answer is streamed through a chunk of this size, never held whole.
constexpr DWORD kTransferChunk = 4096;
// No more of an answer than this is stored: a hostile server cannot fill
// the disk.
constexpr DWORD kLargestDocument = TESSARY_LARGEST_KEY_DOCUMENT;

// A fresh root internet handle, owned by the caller; empty when the system
// refuses one.
rig::UniqueInternetHandle OpenInternet();

// True when there is a root handle and the system reports a connection.
bool IsInternetConnected(HINTERNET root);

// Opens an absolute http address under `root`, always from the server,
// never from the cache. Empty when the address does not canonicalise into
// the address buffer or cannot be opened.
rig::UniqueInternetHandle OpenUrl(HINTERNET root, const char* address);

// Streams everything `address` delivers into the file `fileName`, created
// or emptied first, in chunks of kTransferChunk bytes. True when the whole
// answer was stored; on failure the chunks written so far stay in the file.
// An answer longer than kLargestDocument fails once that much is stored.
// An existing file that is a link (a reparse point, or a file with more
// than one name) is someone else's file: it fails before anything is
// written or read. The address handle stays open.
bool DownloadToFile(HINTERNET address, const wchar_t* fileName);

// The root handle of one inquiry: opened when the inquiry starts, closed
// when it ends, and used by that inquiry alone, so inquiries on several
// threads at once never share or close each other's root, and no internet
// handle outlives the call.
class InternetSession {
public:
    InternetSession() : root_(OpenInternet()) {}
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;

    bool IsConnected() const { return IsInternetConnected(root_.get()); }
    rig::UniqueInternetHandle OpenUrl(const char* address) const { return tessary::OpenUrl(root_.get(), address); }

private:
    rig::UniqueInternetHandle root_;
};

}  // namespace tessary
