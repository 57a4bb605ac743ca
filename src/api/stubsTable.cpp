/*
 * stubsTable.cpp --
 *
 *     The stubs table: every exported function in its fixed slot (see
 *     quarnDecls.h), handed to extensions as the client data of the
 *     package. Constant, filled when the library is loaded.
 */
#include "api/api.h"

#include <cstddef>

namespace quarn {
namespace {

const QuarnIntStubs intStubsTable = {TCL_STUB_MAGIC, nullptr};
const QuarnStubHooks stubHooks = {&intStubsTable};

} // namespace

const QuarnStubs stubsTable = {
    TCL_STUB_MAGIC,
    &stubHooks,
    Quarn_Init,               /* 0 */
    nullptr,                  /* 1 */
    QuarnIsClass,             /* 2 */
    nullptr,                  /* 3 */
    QuarnGetObject,           /* 4 */
    QuarnGetClass,            /* 5 */
    QuarnCreateObject,        /* 6 */
    nullptr,                  /* 7 */
    QuarnCreateObject,        /* 8: QuarnCreateClass is the same function */
    QuarnDeleteObject,        /* 9 */
    QuarnDeleteClass,         /* 10 */
    QuarnAddPMethod,          /* 11 */
    QuarnAddIMethod,          /* 12 */
    QuarnRemovePMethod,       /* 13 */
    QuarnRemoveIMethod,       /* 14 */
    QuarnOSetInstVar,         /* 15 */
    QuarnOGetInstVar,         /* 16 */
    QuarnInstVar,             /* 17 */
    nullptr,                  /* 18 */
    QuarnOSetInstVar2,        /* 19 */
    QuarnOGetInstVar2,        /* 20 */
    QuarnUnsetInstVar2,       /* 21 */
    Quarn_TraceObjCmd,        /* 22 */
    QuarnErrMsg,              /* 23 */
    QuarnVarErrMsg,           /* 24 */
    QuarnErrInProc,           /* 25 */
    QuarnObjErrArgCnt,        /* 26 */
    QuarnErrBadVal_,          /* 27 */
    QuarnObjErrType,          /* 28 */
    QuarnStackDump,           /* 29 */
    QuarnCallStackDump,       /* 30 */
    QuarnDeprecatedMsg,       /* 31 */
    QuarnSetObjClientData,    /* 32 */
    QuarnGetObjClientData,    /* 33 */
    QuarnSetClassClientData,  /* 34 */
    QuarnGetClassClientData,  /* 35 */
    QuarnRequireObjNamespace, /* 36 */
    QuarnErrBadVal,           /* 37 */
    QuarnNextObjCmd,          /* 38 */
    QuarnCallMethodWithArgs,  /* 39 */
};

/* The slot positions are the binary interface: 40 pointer-sized slots
 * after the magic number and the hooks. */
static_assert(
    offsetof(QuarnStubs, quarnCallMethodWithArgs) ==
        offsetof(QuarnStubs, quarn_Init) + 39 * sizeof(void *),
    "the stubs table has 40 slots");
static_assert(
    offsetof(QuarnStubs, quarnErrMsg) == offsetof(QuarnStubs, quarn_Init) + 23 * sizeof(void *),
    "QuarnErrMsg is slot 23");

} // namespace quarn
