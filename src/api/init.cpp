/*
 * init.cpp --
 *
 *     Start-up: Quarn_Init connects to Tcl, creates the runtime state, the
 *     root classes, the built-in method commands and the commands of
 *     ::quarn, replaces info and rename, evaluates the built-in script and
 *     provides the package.
 */
#include "api/api.h"
#include "core/records.h"
#include "dispatch/dispatch.h"
#include "introspection/introspection.h"
#include "lifecycle/lifecycle.h"
#include "methods/methods.h"
#include "relations/relations.h"

#include "predefinedScript.h"

#include <initializer_list>
#include <iterator>

namespace quarn {
namespace {

struct BuiltinCommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
};

/* The built-in object methods, in the order of registration. */
const BuiltinCommand objectMethods[] = {
    {"autoname", ObjAutonameMethod},
    {"check", ObjCheckMethod},
    {"cleanup", ObjCleanupMethod},
    {"configure", ObjConfigureMethod},
    {"destroy", ObjDestroyMethod},
    {"exists", ObjExistsMethod},
    {"filterguard", ObjFilterguardMethod},
    {"filtersearch", ObjFiltersearchMethod},
    {"info", ObjInfoMethod},
    {"instvar", ObjInstvarMethod},
    {"invar", ObjInvarMethod},
    {"isclass", ObjIsclassMethod},
    {"ismetaclass", ObjIsmetaclassMethod},
    {"isobject", ObjIsobjectMethod},
    {"istype", ObjIstypeMethod},
    {"ismixin", ObjIsmixinMethod},
    {"mixinguard", ObjMixinguardMethod},
    {"__next", NextMethod},
    {"noinit", ObjNoinitMethod},
    {"parametercmd", ObjParametercmdMethod},
    {"proc", ObjProcMethod},
    {"procsearch", ObjProcsearchMethod},
    {"requireNamespace", ObjRequireNamespaceMethod},
    {"set", ObjSetMethod},
    {"forward", ObjForwardMethod},
    {"uplevel", ObjUplevelMethod},
    {"upvar", ObjUpvarMethod},
    {"volatile", ObjVolatileMethod},
    {"vwait", ObjVwaitMethod},
};

/* The built-in class methods, in the order of registration. */
const BuiltinCommand classMethods[] = {
    {"autoname", ObjAutonameMethod},
    {"alloc", ClassAllocMethod},
    {"create", ClassCreateMethod},
    {"new", ClassNewMethod},
    {"info", ClassInfoMethod},
    {"instdestroy", ClassInstdestroyMethod},
    {"instfilterguard", ClassInstfilterguardMethod},
    {"instinvar", ClassInstinvarMethod},
    {"instmixinguard", ClassInstmixinguardMethod},
    {"instparametercmd", ClassInstparametercmdMethod},
    {"instproc", ClassInstprocMethod},
    {"instforward", ClassInstforwardMethod},
    {"parameter", ClassParameterMethod},
    {"parameterclass", ClassParameterclassMethod},
    {"recreate", ClassRecreateMethod},
    {"unknown", ClassUnknownMethod},
};

/* The commands of ::quarn, in the order of registration. */
const BuiltinCommand quarnCommands[] = {
    {"::quarn::next", NextCmd},
    {"::quarn::self", SelfCmd},
    {"::quarn::alias", AliasCmd},
    {"::quarn::configure", ConfigureCmd},
    {"::quarn::deprecated", DeprecatedCmd},
    {"::quarn::finalize", FinalizeCmd},
    {"::quarn::initProcNS", InitProcNSCmd},
    {"::quarn::interpretNonpositionalArgs", InterpretNonposArgsCmd},
    {"::quarn::interp", InterpCmd},
    {"::quarn::namespace_copyvars", NamespaceCopyVarsCmd},
    {"::quarn::namespace_copycmds", NamespaceCopyCmdsCmd},
    {"::quarn::__qualify", QualifyCmd},
    {"::quarn::setinstvar", SetInstVarCmd},
    {"::quarn::setrelation", SetRelationCmd},
    {"::quarn::trace", Quarn_TraceObjCmd},
};

/* The methods add and delete of the relation slots, aliased onto their
 * classes by the built-in script; in a namespace of their own, which the
 * script's loops over the built-in methods do not reach. */
const BuiltinCommand slotCommands[] = {
    {"infoAdd", InfoSlotAddMethod},
    {"infoDelete", InfoSlotDeleteMethod},
    {"interceptorAdd", InterceptorSlotAddMethod},
    {"interceptorDelete", InterceptorSlotDeleteMethod},
};

/* The names of the method-name table. Keep in ORDER with MethodNameIndex
 * in records.h. */
const char *const methodNameStrings[] = {
    "",
    "unknown",
    "create",
    "destroy",
    "instdestroy",
    "alloc",
    "init",
    "instvar",
    "interp",
    "__autonames",
    "0",
    "1",
    "move",
    "self",
    "class",
    "recreate",
    "self class",
    "self proc",
    "::quarn::Class::Parameter",
    "searchDefaults",
    "__exitHandler",
    "::quarn::NonposArgs",
    "::quarn::nonposArgs",
    "cleanup",
    "configure",
    "filter",
    "instfilter",
    "instproc",
    "proc",
    "instforward",
    "forward",
    "instcmd",
    "cmd",
    "instparametercmd",
    "parametercmd",
    "mkGetterSetter",
    "format",
    "__#",
    "-guard",
    "defaultmethod",
    "__unknown",
    "args",
    "split",
    ",",
    "expr",
    "info",
    "rename",
    "subst",
    "multivalued",
    "elementtype",
    "domain",
    "istype",
    "assign"};
static_assert(std::size(methodNameStrings) == MN_COUNT, "one name per MethodNameIndex");

template <size_t N>
void
RegisterCommands(Tcl_Interp *interp, const char *prefix, const BuiltinCommand (&table)[N])
{
    for (const BuiltinCommand &c : table) {
        Tcl_DString name;
        Tcl_DStringInit(&name);
        Tcl_DStringAppend(&name, prefix, -1);
        Tcl_DStringAppend(&name, c.name, -1);
        Tcl_CreateObjCommand(interp, Tcl_DStringValue(&name), c.proc, nullptr, nullptr);
        Tcl_DStringFree(&name);
    }
}

/* The values of ::quarn::version and ::quarn::patchlevel. */
constexpr const char *VERSION_VARIABLE = "1.6";
constexpr const char *PATCHLEVEL_VARIABLE = ".2";
static_assert(QUARN_MAJOR_VERSION == 1 && QUARN_MINOR_VERSION == 6 && QUARN_PATCH_VERSION == 2);

/* Provides the package with the stubs table as its client data, through
 * which extensions built with USE_QUARN_STUBS reach the library. */
int
ProvidePackage(Tcl_Interp *interp)
{
    if (Tcl_PkgProvideEx(interp, "Quarn", QUARN_VERSION, const_cast<QuarnStubs *>(&stubsTable)) !=
        TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
    return TCL_OK;
}

} // namespace
} // namespace quarn

using namespace quarn;

extern "C" int
Quarn_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.1", 0) == nullptr) {
        return TCL_ERROR;
    }
    SelectVarLayout();
    CheckStringLookup();

    if (QuarnRuntimeState *earlier = LookupRuntimeState(interp)) {
        /* Started before in this interpreter. After a start that completed
         * (the library loaded again, the package forgotten and required
         * again) the runtime stays as it is: only the package is provided
         * (again). A failed start left a runtime state part way, with its
         * objects and exit triggers (Tcl loads the package again only
         * after a failure): it ends now, as at the interpreter's deletion,
         * so that this start builds on nothing of it. */
        if (earlier->started) {
            return ProvidePackage(interp);
        }
        EndRuntimeNow(interp);
        Tcl_ResetResult(interp);
    }

    auto *rs = NewZeroed<QuarnRuntimeState>();
    AttachRuntimeState(interp, rs);
    rs->callStackTop = rs->callStack;
    rs->destroyCallsEnabled = 1;
    /* Zeroed, filterBlock has filters switched on and no guard running. */

    CreateRootNamespace(interp, rs);
    rs->scopeProc.iPtr = reinterpret_cast<Interp *>(interp);
    rs->scopeProc.refCount = 1;
    rs->scopeCmd.nsPtr = reinterpret_cast<Namespace *>(Tcl_GetGlobalNamespace(interp));
    rs->scopeProc.cmdPtr = &rs->scopeCmd;
    /* Both report their deletion by a script, so that they are made again
     * when next needed instead of being used after they are gone. */
    FakeNamespace(interp, rs);
    ClassesNamespace(interp, rs);
    rs->procCommandProc = TclGetObjInterpProc();
    rs->shutdownPhase = SHUTDOWN_NONE;

    RegisterObjectType();
    RegisterExitHandlers(interp);
    InitNameCounter(rs);
    for (int i = 0; i < MN_COUNT; i++) {
        rs->methodNames[i] = Tcl_NewStringObj(methodNameStrings[i], -1);
        Tcl_IncrRefCount(rs->methodNames[i]);
    }

    rs->rootClass = CreateClassRecord(interp, "::quarn::Object", nullptr);
    if (!rs->rootClass) {
        Tcl_Panic("Cannot create ::quarn::Object");
    }
    rs->rootMetaclass = CreateClassRecord(interp, "::quarn::Class", nullptr);
    if (!rs->rootMetaclass) {
        Tcl_Panic("Cannot create ::quarn::Class");
    }
    Tcl_Export(interp, rs->rootNs, "Object", 0);
    Tcl_Export(interp, rs->rootNs, "Class", 0);

    QuarnClass *root = rs->rootClass, *meta = rs->rootMetaclass;
    RegisterInstance(AsObject(root), meta);
    RegisterInstance(AsObject(meta), meta);
    LinkSuperclass(meta, root);

    Tcl_CreateNamespace(interp, "::quarn::Object::instcmd", nullptr, nullptr);
    RegisterCommands(interp, "::quarn::Object::instcmd::", objectMethods);
    Tcl_CreateNamespace(interp, "::quarn::Class::instcmd", nullptr, nullptr);
    RegisterCommands(interp, "::quarn::Class::instcmd::", classMethods);

    if (ReplaceTclCommands(interp, ShadowAction::Install) != TCL_OK) {
        return TCL_ERROR;
    }

    RegisterCommands(interp, "", quarnCommands);
    Tcl_CreateNamespace(interp, "::quarn::slotcmd", nullptr, nullptr);
    RegisterCommands(interp, "::quarn::slotcmd::", slotCommands);
    /* next runs its next method on Tcl's non-recursive engine. */
    Tcl_NRCreateCommand(interp, "::quarn::next", NextCmd, NextNRCmd, nullptr, nullptr);
    /* So does my, for a Tcl-procedure method. */
    Tcl_NRCreateCommand(interp, "::quarn::my", MyCmd, MyNRCmd, nullptr, nullptr);
    if (Tcl_Command initLine =
            Tcl_FindCommand(interp, "::quarn::initProcNS", nullptr, TCL_GLOBAL_ONLY)) {
        reinterpret_cast<Command *>(initLine)->compileProc = CompileInitProcNS;
    }
    for (const char *name : {"::quarn::next", "::quarn::my", "::quarn::self"}) {
        MarkContextCommand(interp, name);
    }
    /* my compiles a method's leading instvar call (instvarCompile.cpp). */
    if (Tcl_Command my = Tcl_FindCommand(interp, "::quarn::my", nullptr, TCL_GLOBAL_ONLY)) {
        auto *c = reinterpret_cast<Command *>(my);
        if (c->compileProc == CompileContextCommand) {
            c->compileProc = CompileMyInstvar;
        }
    }
    Tcl_Export(interp, rs->rootNs, "self", 0);
    Tcl_Export(interp, rs->rootNs, "next", 0);
    Tcl_Export(interp, rs->rootNs, "my", 0);

    QuarnClass *nonposClass = CreateClassRecord(interp, "::quarn::NonposArgs", meta);
    AddInstanceMethod(interp, nonposClass, "required", NonposRequiredMethod, nullptr, nullptr);
    AddInstanceMethod(interp, nonposClass, "switch", NonposSwitchMethod, nullptr, nullptr);
    AddInstanceMethod(interp, nonposClass, "boolean", NonposSwitchMethod, nullptr, nullptr);
    CreateObjectRecord(interp, "::quarn::nonposArgs", nonposClass);

    QuarnClass *paramClass = CreateClassRecord(interp, "::quarn::Class::Parameter", meta);
    AddObjectMethod(
        interp, AsObject(paramClass), "searchDefaults", SearchDefaultsMethod, nullptr, nullptr);

    Tcl_SetVar2(interp, "::quarn::version", nullptr, VERSION_VARIABLE, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "::quarn::patchlevel", nullptr, PATCHLEVEL_VARIABLE, TCL_GLOBAL_ONLY);

    if (Tcl_EvalEx(interp, quarnPredefinedScript, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        return TCL_ERROR;
    }
    RememberRuntimeNames(interp, rs->rootNs);
    rs->started = 1;
    return ProvidePackage(interp);
}
