// The document's lock within this process (declared in keyinfo/KeyDocument.h)
// is a slim reader/writer lock of the system's. It is defined here, not in
// keyinfo/, which stays free of Windows headers so that the readers also
// build natively; the native build has its own definition.
#include <windows.h>

#include "KeyDocument.h"

namespace tessary {

namespace {

SRWLOCK documentLock = SRWLOCK_INIT;

}  // namespace

KeyDocumentReadLock::KeyDocumentReadLock() { ::AcquireSRWLockShared(&documentLock); }
KeyDocumentReadLock::~KeyDocumentReadLock() { ::ReleaseSRWLockShared(&documentLock); }
KeyDocumentWriteLock::KeyDocumentWriteLock() { ::AcquireSRWLockExclusive(&documentLock); }
KeyDocumentWriteLock::~KeyDocumentWriteLock() { ::ReleaseSRWLockExclusive(&documentLock); }

}  // namespace tessary
