/*
 * configure.cpp --
 *
 *     Configuring objects: the object methods configure, which turns
 *     "-method args" words into method calls, and noinit, and the method
 *     searchDefaults of the parameter class, which applies the class-side
 *     default values and init scripts to a new object.
 */
#include "lifecycle/lifecycle.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace quarn {
namespace {

/* Makes an object's variables the current variables of a block. */
class ScopeGuard {
  public:
    ScopeGuard(Tcl_Interp *interpPtr, QuarnObject *obj) : interp(interpPtr)
    {
        EnterObjectScope(interp, obj, &scope);
    }
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    ~ScopeGuard() { LeaveObjectScope(interp, &scope); }

  private:
    Tcl_Interp *interp;
    ObjectScope scope;
};

inline bool
ObjectGone(const QuarnObject *obj)
{
    return (obj->flags & COMMAND_GONE) || obj->ownerInterp == nullptr;
}

/* ---------------------------------------------------------------------
 * configure
 * ------------------------------------------------------------------- */

enum class WordKind { ORDINARY, PLAIN, LIST };

const Tcl_ObjType *
ListType()
{
    static const Tcl_ObjType *listType = Tcl_GetObjType("list");
    return listType;
}

/*
 * Classifies one configure word. A word whose value is a Tcl list (by its
 * current representation) of more than one element, the first beginning
 * with "-", is a call in list form; a word whose text is "-" followed by a
 * letter is a call in plain form; everything else is an ordinary word.
 */
WordKind
ClassifyWord(Tcl_Obj *word)
{
    if (word->typePtr && word->typePtr == ListType()) {
        int count = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, word, &count, &elements) == TCL_OK && count > 1 &&
            Tcl_GetString(elements[0])[0] == '-') {
            return WordKind::LIST;
        }
    }
    const char *text = Tcl_GetString(word);
    if (text[0] == '-' && std::isalpha(static_cast<unsigned char>(text[1]))) {
        return WordKind::PLAIN;
    }
    return WordKind::ORDINARY;
}

/*
 * Calls one configure method on obj with DISPATCH_NO_UNKNOWN. A method
 * named exactly "init" marks the object as initialised first. A failure
 * gets " during '<obj> <method>'" appended to its message.
 */
int
CallConfigureMethod(
    Tcl_Interp *interp,
    QuarnObject *obj,
    Tcl_Obj *nameObj,
    Tcl_Obj *methodObj,
    int argc,
    Tcl_Obj *const argv[])
{
    const char *method = Tcl_GetString(methodObj);
    if (std::strcmp(method, "init") == 0) {
        obj->flags |= INIT_RUN;
    }
    int result = CallMethodByName(obj, interp, methodObj, argc + 2, argv, DISPATCH_NO_UNKNOWN);
    if (result != TCL_OK) {
        ObjRef message(Tcl_DuplicateObj(Tcl_GetObjResult(interp)));
        QuarnVarErrMsg(
            interp, Tcl_GetString(message.get()), " during '", Tcl_GetString(nameObj), " ", method,
            "'", nullptr);
    }
    return result;
}

/* ---------------------------------------------------------------------
 * searchDefaults
 * ------------------------------------------------------------------- */

/* The variable a link points to, or the variable itself. */
Var *
FollowLinks(Var *var)
{
    while (var && TclIsVarLink(var)) {
        var = var->value.linkPtr;
    }
    return var;
}

/*
 * Takes a snapshot of the elements of the array variable `arrayName` of a
 * class object that hold scalar values, as a flat list of name and value,
 * in the array's iteration order. Empty when there is no such array. The
 * snapshot keeps the walk valid when the methods called while applying it
 * change the class's variables.
 */
Tcl_Obj *
SnapshotArray(QuarnObject *classObj, const char *arrayName)
{
    Var *array = FollowLinks(ObjectFindVar(classObj, arrayName));
    if (!array || !TclIsVarArray(array) || !array->value.tablePtr) {
        return nullptr;
    }
    Tcl_Obj *pairs = Tcl_NewListObj(0, nullptr);
    Tcl_HashSearch search;
    Tcl_HashTable *table = &array->value.tablePtr->table;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        Var *element = VarOfEntry(h);
        if (!TclIsVarScalar(element) || TclIsVarUndefined(element)) {
            continue;
        }
        Tcl_ListObjAppendElement(nullptr, pairs, h->key.objPtr);
        Tcl_ListObjAppendElement(nullptr, pairs, element->value.objPtr);
    }
    return pairs;
}

/* True when the variable can be read in the object's scope. */
bool
ObjectVarReadable(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *nameObj)
{
    ScopeGuard scope(interp, obj);
    int flags = obj->ns ? TCL_NAMESPACE_ONLY : 0;
    return Tcl_ObjGetVar2(interp, nameObj, nullptr, flags) != nullptr;
}

/* A default text is substituted when it contains "$", or "[" followed
 * later by "]". */
bool
NeedsSubstitution(const char *text)
{
    if (std::strchr(text, '$')) {
        return true;
    }
    const char *open = std::strchr(text, '[');
    return open && std::strchr(open + 1, ']');
}

/*
 * Runs an operation in the context of obj as its own method would see
 * it: a call-stack entry for obj (class: its class, no method command)
 * and the object's scope, so that self and my refer to obj and variables
 * resolve among its variables.
 */
template <typename Operation>
int
InObjectContext(Tcl_Interp *interp, QuarnObject *obj, Operation operation)
{
    int result = PushStackEntry(interp, obj, obj->objClass, nullptr, FRAME_METHOD);
    if (result != TCL_OK) {
        return result;
    }
    {
        ScopeGuard scope(interp, obj);
        result = operation();
    }
    PopStackEntry(interp);
    return result;
}

/* Applies the __defaults of class K to obj (see ApplyClassDefaults). */
int
ApplyDefaultValues(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl)
{
    ObjRef pairs(SnapshotArray(&cl->object, "__defaults"));
    if (!pairs.get()) {
        return TCL_OK;
    }
    int count = 0;
    Tcl_Obj **elements = nullptr;
    Tcl_ListObjGetElements(nullptr, pairs.get(), &count, &elements);
    for (int i = 0; i + 1 < count; i += 2) {
        if (ObjectGone(obj)) {
            return TCL_OK;
        }
        Tcl_Obj *property = elements[i];
        if (ObjectVarReadable(interp, obj, property)) {
            continue;
        }
        Tcl_Obj *valueObj = elements[i + 1];
        if (NeedsSubstitution(Tcl_GetString(valueObj))) {
            int result = InObjectContext(interp, obj, [&] {
                Tcl_Obj *words[2] = {valueObj, valueObj};
                return CallShadowed(interp, SHADOW_SUBST, 2, words);
            });
            if (result != TCL_OK) {
                return result;
            }
            valueObj = Tcl_GetObjResult(interp);
        }
        ObjRef argument(valueObj);
        Tcl_Obj *argv[1] = {argument.get()};
        int result = CallMethodByName(obj, interp, property, 3, argv, 0);
        if (result != TCL_OK) {
            return result;
        }
    }
    return TCL_OK;
}

/* Runs the __initcmds of class K for obj (see ApplyClassDefaults). */
int
RunInitScripts(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl)
{
    ObjRef pairs(SnapshotArray(&cl->object, "__initcmds"));
    if (!pairs.get()) {
        return TCL_OK;
    }
    int count = 0;
    Tcl_Obj **elements = nullptr;
    Tcl_ListObjGetElements(nullptr, pairs.get(), &count, &elements);
    for (int i = 0; i + 1 < count; i += 2) {
        if (ObjectGone(obj) || ObjectGone(&cl->object)) {
            return TCL_OK;
        }
        const char *property = Tcl_GetString(elements[i]);
        if (ObjectVarExists(interp, obj, property, nullptr, false, false) &&
            !ObjectVarExists(interp, &cl->object, "__defaults", property, false, false)) {
            continue;
        }
        Tcl_Obj *script = elements[i + 1];
        if (Tcl_GetCharLength(script) == 0) {
            continue;
        }
        int result = InObjectContext(
            interp, obj, [&] { return Tcl_EvalObjEx(interp, script, TCL_EVAL_DIRECT); });
        if (result != TCL_OK) {
            return result;
        }
    }
    return TCL_OK;
}

/*
 * Applies the defaults of one class K to obj: every scalar element P of
 * K's array __defaults whose variable P obj cannot read yet is set by
 * calling the method P with the (possibly substituted) default; then
 * every init script of K's array __initcmds runs in obj's context, except
 * for properties that obj already has and K has no default for.
 */
int
ApplyClassDefaults(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl)
{
    if (ObjectGone(&cl->object)) {
        return TCL_OK;
    }
    int result = ApplyDefaultValues(interp, obj, cl);
    if (result != TCL_OK || ObjectGone(&cl->object)) {
        return result;
    }
    return RunInitScripts(interp, obj, cl);
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ObjConfigureMethod --
 *
 *     Implements "obj configure ?args?". Leading ordinary words are
 *     counted and left alone; from the first "-method" word on, every
 *     "-method arg ..." group (plain form) and every list whose first
 *     element is "-method" (list form) becomes a call of that method on
 *     the object.
 *
 * Results:
 *     TCL_OK with the number of leading ordinary words, or the error of
 *     the first failing method call.
 *
 *----------------------------------------------------------------------
 */
int
ObjConfigureMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    ObjectHold objHold(obj);
    ObjRef nameHold(obj->nameObj);

    int argc = objc - 1;
    Tcl_Obj *const *argv = objv + 1;
    int leading = 0;
    while (leading < argc && ClassifyWord(argv[leading]) == WordKind::ORDINARY) {
        leading++;
    }

    int i = leading;
    while (i < argc) {
        Tcl_ResetResult(interp);
        if (ObjectGone(obj)) {
            break; /* A configured method destroyed the object. */
        }
        WordKind kind = ClassifyWord(argv[i]);
        if (kind == WordKind::PLAIN) {
            int first = i + 1;
            int end = first;
            while (end < argc && ClassifyWord(argv[end]) == WordKind::ORDINARY) {
                end++;
            }
            ObjRef methodObj(Tcl_NewStringObj(Tcl_GetString(argv[i]) + 1, -1));
            int result = CallConfigureMethod(
                interp, obj, nameHold.get(), methodObj.get(), end - first, argv + first);
            if (result != TCL_OK) {
                return result;
            }
            i = end;
        } else if (kind == WordKind::LIST) {
            /* Own the elements: the call may change the word's
             * representation. */
            ObjRef listObj(Tcl_DuplicateObj(argv[i]));
            int count = 0;
            Tcl_Obj **elements = nullptr;
            Tcl_ListObjGetElements(nullptr, listObj.get(), &count, &elements);
            ObjRef methodObj(Tcl_NewStringObj(Tcl_GetString(elements[0]) + 1, -1));
            int result = CallConfigureMethod(
                interp, obj, nameHold.get(), methodObj.get(), count - 1, elements + 1);
            if (result != TCL_OK) {
                return result;
            }
            i++;
        } else {
            return QuarnVarErrMsg(
                interp, Tcl_GetString(nameHold.get()), " configure: unexpected argument '",
                Tcl_GetString(argv[i]), "' between parameters", nullptr);
        }
    }
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(leading));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjNoinitMethod --
 *
 *     Implements "obj noinit": marks the object as initialised, so that
 *     "-noinit" among the creation arguments suppresses the init call.
 *
 *----------------------------------------------------------------------
 */
int
ObjNoinitMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 1) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "noninit");
    }
    obj->flags |= INIT_RUN;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SearchDefaultsMethod --
 *
 *     Implements "::quarn::Class::Parameter searchDefaults obj": applies
 *     the defaults of the classes of obj's mixin order and then of its
 *     class's precedence order, in that order, inside obj's scope. The
 *     first class to provide a default for a property wins.
 *
 * Results:
 *     TCL_OK with an empty result, or the first error of a setter method,
 *     a substitution or an init script.
 *
 *----------------------------------------------------------------------
 */
int
SearchDefaultsMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *self = static_cast<QuarnObject *>(clientData);
    if (!self) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, self->nameObj, "searchDefaults obj");
    }
    QuarnObject *obj = nullptr;
    if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK || !obj) {
        return QuarnVarErrMsg(
            interp, "Can't find default object ", Tcl_GetString(objv[1]), nullptr);
    }
    ObjectHold objHold(obj);
    ObjRef nameHold(obj->nameObj);

    if (!(obj->flags & MIXINS_CURRENT)) {
        RefreshMixinOrder(interp, obj);
    }

    /* The classes to visit, held so that a setter method that changes the
     * class graph or the mixins cannot pull the lists away mid-walk. */
    std::vector<QuarnClass *> classes;
    if (obj->flags & MIXINS_CURRENT) {
        for (CommandList *entry = obj->mixinOrder; entry; entry = entry->next) {
            if (QuarnClass *mixin = GetClassFromCmd(entry->cmdPtr)) {
                classes.push_back(mixin);
            }
        }
    }
    if (obj->objClass) {
        for (ClassList *entry = GetPrecedenceOrder(obj->objClass); entry; entry = entry->next) {
            classes.push_back(entry->cl);
        }
    }
    for (QuarnClass *cl : classes) {
        cl->object.refCount++; /* Released after the walk below. */
    }

    int result = TCL_OK;
    {
        ScopeGuard scope(interp, obj);
        for (QuarnClass *cl : classes) {
            if (ObjectGone(obj)) {
                break;
            }
            result = ApplyClassDefaults(interp, obj, cl);
            if (result != TCL_OK) {
                break;
            }
        }
    }
    for (QuarnClass *cl : classes) {
        ReleaseObjectRecord(&cl->object);
    }
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);
    }
    return result;
}

} // namespace quarn
