// The document's lock for the readers' native build (the module's is the
// system's reader/writer lock, in server/DocumentLock.cpp).
#include <shared_mutex>

#include "KeyDocument.h"

namespace tessary {
namespace {

std::shared_mutex documentLock;

}  // namespace

KeyDocumentReadLock::KeyDocumentReadLock() { documentLock.lock_shared(); }
KeyDocumentReadLock::~KeyDocumentReadLock() { documentLock.unlock_shared(); }
KeyDocumentWriteLock::KeyDocumentWriteLock() { documentLock.lock(); }
KeyDocumentWriteLock::~KeyDocumentWriteLock() { documentLock.unlock(); }

}  // namespace tessary
