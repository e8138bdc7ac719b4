// Fuzz target of the QBEX import from memory.
//
// Imports the input into one note database kept for the run. A crash, a
// sanitizer report, a run that reports success with an error set, or an
// imported note that the database does not hold is a finding.

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/notedb/QBBase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

CQBBase& Database()
{
    static CQBBase* base = [] {
        InitProgramStatics();
        auto* opened = new CQBBase;
        const std::string path = "/tmp/fuzz_qbex_import." + std::to_string(getpid()) + ".lnb";
        if (!opened->Open(CString(path.c_str()), QBBASE_OPEN_CREATE))
            std::abort();
        return opened;
    }();
    return *base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQBBase& base = Database();
    CQBImport import(base, 0, u"Fuzzed", nullptr);
    const bool imported = import.ImportMemory(data, size, 0);
    if (imported && import.GetError() != QBEX_IMPORT_NONE)
        std::abort();
    for (UINT note : import.GetImportedNotes()) {
        if (imported && !base.IsNote(note))
            std::abort();
    }
    return 0;
}
