// ProdSrvVer through its decorated export: the ServerVersion text of the
// first 500 bytes, cut to the caller's 10-byte buffer, which sits against a
// no-access page; the document left as it was and always closed again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "GuardedMemory.h"
#include "ModuleFixture.h"
#include "ReadLog.h"
#include "ReaderCases.h"

using testing_support::ServerVersionCase;
using testing_support::FileExists;
using rig::GuardedMemory;
using testing_support::ReadFileBytes;
using rig::ReadLog;
using testing_support::WriteFileBytes;

namespace {

class ServerVersionReader : public testing_support::ModuleFixture {
protected:
    // The version buffer a host passes, guarded; returns what was delivered.
    std::string Read() {
        auto prodSrvVer = module_.require<TessaryProdSrvVerFn>(TESSARY_PRODSRVVER_EXPORT);
        // The markers in angle brackets match no expected version, so a failed setup fails the
        // caller's comparison instead of looking like an empty text.
        if (prodSrvVer == nullptr) return "<no export>";
        GuardedMemory buffer(TESSARY_VERSION_TEXT_SIZE);
        char* version = buffer.as<char>();
        if (version == nullptr) return "<no guard>";
        // Made anew in each call of Read, so the counts below cover one call of the export only.
        ReadLog streams(module_.handle());
        EXPECT_TRUE(streams.applied());
        EXPECT_EQ(prodSrvVer(version), 0);
        EXPECT_EQ(streams.opens(), streams.closes()) << "the document is closed again";
        // Adds up the requests of all reads: not just each one but the whole reading must stay
        // within the first piece.
        size_t requested = 0;
        for (const auto& read : streams.reads()) requested += read.requested;
        EXPECT_LE(requested, static_cast<size_t>(TESSARY_FIRST_PIECE_SIZE));
        // Has to come before the return: building a string from a buffer without a NUL would read
        // on into the no-access page.
        if (strnlen(version, TESSARY_VERSION_TEXT_SIZE) == TESSARY_VERSION_TEXT_SIZE) return "<unterminated>";
        return version;
    }
};

class ServerVersionDocuments : public ServerVersionReader, public testing::WithParamInterface<ServerVersionCase> {};

}  // namespace

TEST_P(ServerVersionDocuments, DeliversTheVersionText) {
    const ServerVersionCase& c = GetParam();
    WriteFileBytes(DocumentPath(), c.document);
    EXPECT_EQ(Read(), c.version);
    EXPECT_EQ(ReadFileBytes(DocumentPath()), c.document);
    EXPECT_TRUE(capture_.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerVersionDocuments, testing::ValuesIn(testing_support::ServerVersionCases()),
                         [](const testing::TestParamInfo<ServerVersionCase>& info) { return info.param.name; });

TEST_F(ServerVersionReader, NoDocumentGivesTheEmptyTextAndLeavesAnEmptyFile) {
    ASSERT_FALSE(FileExists(DocumentPath()));
    EXPECT_EQ(Read(), "");
    EXPECT_TRUE(FileExists(DocumentPath()));
    EXPECT_EQ(ReadFileBytes(DocumentPath()), "");
}

// The second call must find the document again from its start, so nothing may carry over from the
// first.
TEST_F(ServerVersionReader, TwoCallsGiveTheSameTextAndLeaveTheDocument) {
    const std::string document = testing_support::KeysDocument({}, "\n", "9.1.4");
    WriteFileBytes(DocumentPath(), document);
    EXPECT_EQ(Read(), "9.1.4");
    EXPECT_EQ(Read(), "9.1.4");
    EXPECT_EQ(ReadFileBytes(DocumentPath()), document);
}

TEST_F(ServerVersionReader, DocumentHeldWithoutSharingGivesTheEmptyText) {
    WriteFileBytes(DocumentPath(), testing_support::KeysDocument({}));
    const HANDLE held = ::CreateFileA(DocumentPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The open fails while the file is held with share mode 0, so Read sees no open and no close,
    // and its comparison of the two still holds. The handle must stay open until Read is done.
    EXPECT_EQ(Read(), "");
    ::CloseHandle(held);
}

TEST_F(ServerVersionReader, NullBufferIsNotWritten) {
    WriteFileBytes(DocumentPath(), testing_support::KeysDocument({}));
    auto prodSrvVer = module_.require<TessaryProdSrvVerFn>(TESSARY_PRODSRVVER_EXPORT);
    ASSERT_NE(prodSrvVer, nullptr);
    // Read passes a real buffer, so the export is called directly here. With no output to look at,
    // the result is what can be checked.
    EXPECT_EQ(prodSrvVer(nullptr), 0);
}
