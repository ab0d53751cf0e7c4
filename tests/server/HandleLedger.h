// Keeps account of the internet and file handles a module opens and closes,
// through its import address table, so a test can tell that nothing was
// left open. One ledger at a time; other patches may be laid over it and
// call through to it.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <set>

#include "ImportPatch.h"

namespace testing_support {

class HandleLedger {
public:
    explicit HandleLedger(HMODULE module);
    ~HandleLedger();
    HandleLedger(const HandleLedger&) = delete;
    HandleLedger& operator=(const HandleLedger&) = delete;

    bool applied() const;
    // Handles that the module opened and has not closed.
    std::set<HINTERNET> openInternetHandles() const;
    std::set<HANDLE> openFiles() const;
    // How many were opened, in all.
    int internetOpens() const;
    int fileOpens() const;

private:
    ImportPatch openRoot_, openUrl_, closeInternet_, createFile_, closeHandle_;
};

}  // namespace testing_support
