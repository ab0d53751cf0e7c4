/*
 * Reads the import and export tables straight from a module mapped in memory: the DOS header leads
 * to the NT headers, whose data directories place each table. The addresses found there are
 * offsets from the module's base, so the base is added before each use. Names are copied into the
 * results, but a slot points into the module itself and holds only while that stays loaded. A
 * module without the table gives an empty list.
 */
#include "PeImage.h"

#include <cctype>

namespace rig {
namespace {

const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    const auto base = reinterpret_cast<const BYTE*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int index) {
    return NtHeaders(module)->OptionalHeader.DataDirectory[index];
}

}  // namespace

bool SameDllName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower takes no negative value but EOF, so a char above 127 goes through unsigned char
        // first.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::vector<ImportedDll> ListImports(HMODULE module) {
    std::vector<ImportedDll> dlls;
    const auto base = reinterpret_cast<BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& dir = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (dir.VirtualAddress == 0) return dlls;
    // The table carries no count: a descriptor whose Name is zero ends it.
    for (auto desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
         ++desc) {
        ImportedDll dll;
        dll.name = reinterpret_cast<const char*>(base + desc->Name);
        // The lookup table keeps the names after binding; the address table holds the bound entries.
        const DWORD lookupRva = desc->OriginalFirstThunk != 0 ? desc->OriginalFirstThunk : desc->FirstThunk;
        auto lookup = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + lookupRva);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        // Entry n of the lookup table describes slot n of the address table, so both pointers must
        // advance together; a zero lookup entry ends the DLL's list.
        for (; lookup->u1.AddressOfData != 0; ++lookup, ++slots) {
            ImportedFunction function;
            // With the top bit set, the low 16 bits are an ordinal and there is no name to follow.
            if (IMAGE_SNAP_BY_ORDINAL(lookup->u1.Ordinal)) {
                function.ordinal = static_cast<unsigned>(IMAGE_ORDINAL(lookup->u1.Ordinal));
            } else {
                auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + lookup->u1.AddressOfData);
                function.name = reinterpret_cast<const char*>(byName->Name);
            }
            function.slot = reinterpret_cast<void**>(&slots->u1.Function);
            dll.functions.push_back(function);
        }
        dlls.push_back(dll);
    }
    return dlls;
}

std::vector<std::string> ListExportNames(HMODULE module) {
    std::vector<std::string> names;
    const auto base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DATA_DIRECTORY& dir = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (dir.VirtualAddress == 0) return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    // Functions exported by ordinal alone have no entry in this array and so are not listed.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

}  // namespace rig
