/*
 * classResolution.cpp --
 *
 *     The class a value names, with loading on demand through the root
 *     metaclass's __unknown, and the class tests: inheritance and the
 *     metaclass test.
 */
#include "relations/relations.h"
#include "dispatch/dispatch.h"

namespace quarn {
namespace {

/* Finds a class by command name relative to the calling namespace, the
 * way Tcl resolves a command (that namespace, then the global one), and
 * follows an import to the command it imports. */
QuarnClass *
FindClassCommand(Tcl_Interp *interp, const char *name)
{
    Tcl_Command cmd = Tcl_FindCommand(interp, name, CallingNamespace(interp), 0);
    if (!cmd) {
        return nullptr;
    }
    Tcl_Command original = TclGetOriginalCommand(cmd);
    return GetClassFromCmd(original ? original : cmd);
}

/* Converts a value to a class without any loading on demand. */
int
ConvertToClass(Tcl_Interp *interp, Tcl_Obj *value, QuarnClass **clPtr)
{
    QuarnObject *obj = nullptr;
    if (GetObjectFromObj(interp, value, &obj) == TCL_OK && IsClass(obj)) {
        *clPtr = AsClass(obj);
        return TCL_OK;
    }
    return TCL_ERROR;
}

/* True when one of the classes contributed by the instmixins of the
 * classes in `order` derives from the root metaclass. */
bool
InstmixinsMakeMeta(QuarnClass *rootMetaclass, ClassList *order)
{
    for (ClassList *entry = order; entry; entry = entry->next) {
        QuarnClass *cl = entry->cl;
        if (!cl->classOptions || !cl->classOptions->instmixins) {
            continue;
        }
        ClassList *mixins = nullptr;
        ComputeClassInstmixins(cl, &mixins);
        bool found = false;
        for (ClassList *m = mixins; m && !found; m = m->next) {
            found = ClassInherits(m->cl, rootMetaclass);
        }
        ClassListFree(mixins);
        if (found) {
            return true;
        }
    }
    return false;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ResolveClass --
 *
 *     Finds the class named by a value. With withAutoload, a relative name
 *     is first looked up as a command of the calling namespace, and when
 *     no class is found the hook "::quarn::Class __unknown name" gets one
 *     chance to provide it.
 *
 * Results:
 *     TCL_OK with *clPtr set; TCL_ERROR without a message of its own when
 *     there is no such class, or the result code of a failing hook.
 *
 *----------------------------------------------------------------------
 */
int
ResolveClass(Tcl_Interp *interp, Tcl_Obj *value, QuarnClass **clPtr, bool withAutoload)
{
    *clPtr = nullptr;
    const char *name = Tcl_GetString(value);
    bool relative = !(name[0] == ':' && name[1] == ':');

    if (withAutoload && relative) {
        if (QuarnClass *cl = FindClassCommand(interp, name)) {
            *clPtr = cl;
            return TCL_OK;
        }
    }
    if (ConvertToClass(interp, value, clPtr) == TCL_OK) {
        return TCL_OK;
    }
    if (!withAutoload) {
        return TCL_ERROR;
    }

    /* Give scripts a chance to load the class on demand; there is no one
     * to ask once the root metaclass is gone (its command was replaced or
     * its namespace deleted). */
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (!rs || !rs->rootMetaclass) {
        return TCL_ERROR;
    }
    QualifiedName qualified(interp, value);
    Tcl_Obj *words[3] = {
        rs->rootMetaclass->object.nameObj, MethodName(rs, MN___UNKNOWN), qualified.get()};
    ObjRef receiver(words[0]);
    int result = Tcl_EvalObjv(interp, 3, words, 0);
    if (result != TCL_OK) {
        return result;
    }
    return ConvertToClass(interp, value, clPtr);
}

/*
 *----------------------------------------------------------------------
 *
 * ClassInherits --
 *
 *     True when cl is ancestor or has it in its precedence order.
 *
 *----------------------------------------------------------------------
 */
bool
ClassInherits(QuarnClass *cl, QuarnClass *ancestor)
{
    if (!cl || !ancestor) {
        return false;
    }
    return cl == ancestor || ClassListContains(GetPrecedenceOrder(cl), ancestor);
}

/*
 *----------------------------------------------------------------------
 *
 * ClassIsMeta --
 *
 *     The metaclass test: cl is the root metaclass, derives from it, or
 *     one of the classes contributed by the instmixins along its
 *     precedence order derives from it. False for a class whose
 *     precedence order cannot be computed.
 *
 *----------------------------------------------------------------------
 */
bool
ClassIsMeta(Tcl_Interp *interp, QuarnClass *cl)
{
    if (!cl) {
        return false;
    }
    QuarnClass *rootMetaclass = GetRuntimeState(interp)->rootMetaclass;
    if (cl == rootMetaclass) {
        return true;
    }
    ClassList *order = GetPrecedenceOrder(cl);
    if (!order) {
        return false;
    }
    /* One walk tells the common answers: the order holds the metaclass,
     * or no class along it has instmixins. */
    bool instmixins = false;
    for (ClassList *entry = order; entry; entry = entry->next) {
        if (entry->cl == rootMetaclass) {
            return true;
        }
        instmixins = instmixins || (entry->cl->classOptions && entry->cl->classOptions->instmixins);
    }
    return instmixins && InstmixinsMakeMeta(rootMetaclass, order);
}

} // namespace quarn
