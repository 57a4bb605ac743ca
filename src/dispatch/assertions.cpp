/*
 * assertions.cpp --
 *
 *     Design-by-contract checks: the assertion store of objects and
 *     classes (invariants and the pre- and postconditions of methods),
 *     the methods invar, instinvar and check, and the invariant and
 *     method condition checks the dispatcher runs around method calls.
 */
#include "dispatch/dispatch.h"

#include <quarn.h>
#include "core/objectScope.h"

#include <cstring>

/*
 * A condition list is kept as a Tcl list value holding one element per
 * condition (nullptr for none). A check takes its own reference on the
 * list it walks, so conditions that redefine assertions or destroy the
 * checked object never pull the list from under the walk.
 */
/* The assertions of an object (ObjectOptions.assertions) or of a class for
 * its instances (ClassOptions.assertions); owned by that block. */
struct AssertionStore {
    Tcl_Obj *invariants;          /* Condition list, one reference held; nullptr: none. */
    Tcl_HashTable procAssertions; /* Method name -> ProcAssertion, owned (FreeProcAssertion). */
};

namespace quarn {

/* The conditions of one method. */
struct ProcAssertion {
    Tcl_Obj *pre;  /* Condition list, one reference held; nullptr: none. */
    Tcl_Obj *post; /* Condition list, one reference held; nullptr: none. */
};

namespace {

/* A fresh condition list of the elements of listObj; nullptr when there is
 * none or listObj is not a well-formed list. */
Tcl_Obj *
NewConditionList(Tcl_Obj *listObj)
{
    int count = 0;
    Tcl_Obj **elements = nullptr;
    if (!listObj || Tcl_ListObjGetElements(nullptr, listObj, &count, &elements) != TCL_OK ||
        count == 0) {
        return nullptr;
    }
    Tcl_Obj *conditions = Tcl_NewListObj(count, elements);
    Tcl_IncrRefCount(conditions);
    return conditions;
}

inline void
FreeConditionList(Tcl_Obj **listPtr)
{
    if (*listPtr) {
        Tcl_DecrRefCount(*listPtr);
        *listPtr = nullptr;
    }
}

AssertionStore *
NewAssertionStore()
{
    auto *store = static_cast<AssertionStore *>(ckalloc(sizeof(AssertionStore)));
    std::memset(store, 0, sizeof(AssertionStore));
    Tcl_InitHashTable(&store->procAssertions, TCL_STRING_KEYS);
    return store;
}

AssertionStore *
RequireStore(AssertionStore **storePtr)
{
    if (!*storePtr) {
        *storePtr = NewAssertionStore();
    }
    return *storePtr;
}

void
FreeProcAssertion(ProcAssertion *pa)
{
    FreeConditionList(&pa->pre);
    FreeConditionList(&pa->post);
    ckfree(reinterpret_cast<char *>(pa));
}

} // namespace

void
FreeAssertionStore(AssertionStore *store)
{
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&store->procAssertions, &search); h;
         h = Tcl_NextHashEntry(&search)) {
        FreeProcAssertion(static_cast<ProcAssertion *>(Tcl_GetHashValue(h)));
    }
    Tcl_DeleteHashTable(&store->procAssertions);
    FreeConditionList(&store->invariants);
    ckfree(reinterpret_cast<char *>(store));
}

ProcAssertion *
FindProcAssertion(AssertionStore *store, const char *name)
{
    Tcl_HashEntry *h = store ? Tcl_FindHashEntry(&store->procAssertions, name) : nullptr;
    return h ? static_cast<ProcAssertion *>(Tcl_GetHashValue(h)) : nullptr;
}

Tcl_Obj *
StoredConditions(AssertionStore *store, const char *methodName, bool post)
{
    if (!methodName) {
        return store->invariants;
    }
    ProcAssertion *pa = FindProcAssertion(store, methodName);
    return pa ? (post ? pa->post : pa->pre) : nullptr;
}

namespace {

/* Methods whose calls are never checked: switching checks off and
 * redefining assertions must stay possible while an assertion fails. */
bool
IsUncheckedMethod(const char *methodName)
{
    static const char *const names[] = {"check", "info", "invar", "instinvar", "proc", "instproc"};
    if (!methodName) {
        return false;
    }
    for (const char *name : names) {
        if (std::strcmp(methodName, name) == 0) {
            return true;
        }
    }
    return false;
}

/* True for the methods that tear an object down. An object whose
 * invariants no longer hold must still be destroyable, by a script and at
 * shutdown, so no invariant is checked around them; the pre- and
 * postconditions of a destroy method of the user's are still checked. */
bool
IsTeardownMethod(const char *methodName)
{
    return methodName &&
           (std::strcmp(methodName, "destroy") == 0 || std::strcmp(methodName, "instdestroy") == 0);
}

/* The name `self proc` reports for the running method. */
const char *
CurrentMethodName(Tcl_Interp *interp)
{
    Tcl_Command cmd = CurrentMethodCmd(interp);
    return cmd ? CommandTail(cmd) : "";
}

/*
 *----------------------------------------------------------------------
 *
 * EvalCondition --
 *
 *     Evaluates one condition with Tcl's own expr, with obj's variables
 *     as the current variables, a call-stack entry for obj on the stack
 *     and obj's checks switched off.
 *
 * Results:
 *     TCL_OK when true, CONDITION_FALSE when false or ended with a code
 *     other than an error, TCL_ERROR (Tcl's message in the result) when
 *     the evaluation failed or gave no boolean.
 *
 *----------------------------------------------------------------------
 */
int
EvalCondition(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *condition)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    int code = PushStackEntry(interp, obj, nullptr, nullptr, 0);
    if (code == TCL_OK) {
        unsigned short savedOptions = obj->options ? obj->options->checkOptions : 0;
        if (obj->options) {
            obj->options->checkOptions = 0;
        }
        Tcl_Obj *words[2] = {MethodName(rs, MN_EXPR), condition};
        code = CallShadowed(interp, SHADOW_EXPR, 2, words);
        if (code == TCL_OK) {
            int value = 0;
            if (Tcl_GetBooleanFromObj(interp, Tcl_GetObjResult(interp), &value) != TCL_OK) {
                code = TCL_ERROR;
            } else if (!value) {
                code = CONDITION_FALSE;
            }
        } else if (code != TCL_ERROR) {
            code = CONDITION_FALSE;
        }
        /* The condition may have destroyed obj and its option block. */
        if (obj->options) {
            obj->options->checkOptions = savedOptions;
        }
        PopStackEntry(interp);
    }
    LeaveObjectScope(interp, &scope);
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckConditionList --
 *
 *     Checks the conditions of a list for obj on behalf of methodName.
 *     Conditions containing "#" are comments and are skipped.
 *
 * Results:
 *     TCL_OK with the interpreter result as before when all hold;
 *     TCL_ERROR with the failure message otherwise.
 *
 *----------------------------------------------------------------------
 */
int
CheckConditionList(
    Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *conditions, const char *methodName)
{
    if (!obj->options || !conditions || IsUncheckedMethod(methodName)) {
        return TCL_OK;
    }
    Tcl_IncrRefCount(conditions); /* Released below. */
    Tcl_Obj *savedResult = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(savedResult); /* Released below. */
    Tcl_ResetResult(interp);

    int count = 0;
    Tcl_Obj **elements = nullptr;
    Tcl_ListObjGetElements(nullptr, conditions, &count, &elements);
    int code = TCL_OK;
    for (int i = 0; i < count && code == TCL_OK; i++) {
        Tcl_Obj *condition = elements[i];
        if (std::strchr(Tcl_GetString(condition), '#')) {
            continue;
        }
        code = EvalCondition(interp, obj, condition);
        if (code == CONDITION_FALSE) {
            Tcl_Obj *message = Tcl_NewStringObj("Assertion failed check: {", -1);
            Tcl_AppendObjToObj(message, condition);
            Tcl_AppendStringsToObj(message, "} in proc '", CurrentMethodName(interp), "'", nullptr);
            Tcl_SetObjResult(interp, message);
            code = TCL_ERROR;
        } else if (code == TCL_ERROR) {
            Tcl_Obj *message = Tcl_NewStringObj("Error in Assertion: {", -1);
            Tcl_AppendObjToObj(message, condition);
            Tcl_AppendStringsToObj(
                message, "} in proc '", CurrentMethodName(interp), "'\n\n", nullptr);
            Tcl_AppendObjToObj(message, Tcl_GetObjResult(interp));
            Tcl_SetObjResult(interp, message);
        }
    }
    if (code == TCL_OK) {
        Tcl_SetObjResult(interp, savedResult);
    }
    Tcl_DecrRefCount(savedResult);
    Tcl_DecrRefCount(conditions);
    return code;
}

/* The invariant check of obj for methodName with the options `options`. */
int
CheckInvariantsWith(
    Tcl_Interp *interp, QuarnObject *obj, const char *methodName, unsigned short options)
{
    if (IsTeardownMethod(methodName)) {
        return TCL_OK;
    }
    if ((options & CHECK_INVAR) && obj->options && obj->options->assertions) {
        if (CheckConditionList(interp, obj, obj->options->assertions->invariants, methodName) !=
            TCL_OK) {
            return TCL_ERROR;
        }
    }
    if (!(options & CHECK_INSTINVAR) || !obj->objClass) {
        return TCL_OK;
    }
    /* Collect the class invariants first: a condition may change the class
     * graph or the stores while the list is walked. */
    Tcl_Obj *collected = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(collected); /* Released below. */
    for (ClassList *c = GetPrecedenceOrder(obj->objClass); c; c = c->next) {
        ClassOptions *opt = c->cl->classOptions;
        if (opt && opt->assertions && opt->assertions->invariants) {
            Tcl_ListObjAppendElement(nullptr, collected, opt->assertions->invariants);
        }
    }
    int count = 0;
    Tcl_Obj **lists = nullptr;
    Tcl_ListObjGetElements(nullptr, collected, &count, &lists);
    int code = TCL_OK;
    for (int i = 0; i < count && code == TCL_OK; i++) {
        code = CheckConditionList(interp, obj, lists[i], methodName);
    }
    Tcl_DecrRefCount(collected);
    return code;
}

/* The method condition check of kind `kind` (CHECK_PRE or CHECK_POST). */
int
CheckMethodConditions(
    Tcl_Interp *interp,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName,
    unsigned short kind)
{
    if (!obj->options || !(obj->options->checkOptions & kind)) {
        return TCL_OK;
    }
    AssertionStore *store =
        cl ? (cl->classOptions ? cl->classOptions->assertions : nullptr) : obj->options->assertions;
    if (ProcAssertion *pa = FindProcAssertion(store, methodName)) {
        if (CheckConditionList(interp, obj, kind == CHECK_PRE ? pa->pre : pa->post, methodName) !=
            TCL_OK) {
            return TCL_ERROR;
        }
    }
    if (!obj->options) {
        return TCL_OK;
    }
    return CheckInvariantsWith(interp, obj, methodName, obj->options->checkOptions);
}

/* Shared by invar and instinvar: replaces the invariants of a store. */
void
SetInvariants(AssertionStore **storePtr, Tcl_Obj *listObj)
{
    AssertionStore *store = RequireStore(storePtr);
    Tcl_Obj *conditions = NewConditionList(listObj);
    FreeConditionList(&store->invariants);
    store->invariants = conditions;
}

} // namespace

/* ---------------------------------------------------------------------
 * Checks called by the dispatcher
 * ------------------------------------------------------------------- */

int
CheckInvariants(Tcl_Interp *interp, QuarnObject *obj, const char *methodName)
{
    if (!obj->options) {
        return TCL_OK;
    }
    return CheckInvariantsWith(interp, obj, methodName, obj->options->checkOptions);
}

int
CheckPreConditions(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, const char *methodName)
{
    return CheckMethodConditions(interp, obj, cl, methodName, CHECK_PRE);
}

int
CheckPostConditions(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, const char *methodName)
{
    return CheckMethodConditions(interp, obj, cl, methodName, CHECK_POST);
}

/* ---------------------------------------------------------------------
 * Store operations for method definitions
 * ------------------------------------------------------------------- */

void
SetMethodAssertions(AssertionStore **storePtr, const char *name, Tcl_Obj *pre, Tcl_Obj *post)
{
    AssertionStore *store = RequireStore(storePtr);
    RemoveMethodAssertions(store, name);
    auto *pa = static_cast<ProcAssertion *>(ckalloc(sizeof(ProcAssertion)));
    pa->pre = NewConditionList(pre);
    pa->post = NewConditionList(post);
    int isNew = 0;
    Tcl_SetHashValue(Tcl_CreateHashEntry(&store->procAssertions, name, &isNew), pa);
}

void
RemoveMethodAssertions(AssertionStore *store, const char *name)
{
    Tcl_HashEntry *h = store ? Tcl_FindHashEntry(&store->procAssertions, name) : nullptr;
    if (h) {
        FreeProcAssertion(static_cast<ProcAssertion *>(Tcl_GetHashValue(h)));
        Tcl_DeleteHashEntry(h);
    }
}

/* ---------------------------------------------------------------------
 * Methods
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ObjInvarMethod, ClassInstinvarMethod --
 *
 *     "obj invar list" and "cl instinvar list": replace the invariants of
 *     the object, or those the class imposes on its instances. A list
 *     that cannot be split clears them.
 *
 *----------------------------------------------------------------------
 */
int
ObjInvarMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "invar <invariantList>");
    }
    SetInvariants(&RequireObjectOptions(obj)->assertions, objv[1]);
    return TCL_OK;
}

int
ClassInstinvarMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!IsClass(obj)) {
        return QuarnObjErrType(interp, objv[0], "Class");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "instinvar <invariantList>");
    }
    SetInvariants(&RequireClassOptions(AsClass(obj))->assertions, objv[1]);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjCheckMethod --
 *
 *     "obj check list": selects the checks made for obj from the words
 *     all, instinvar, invar, pre and post; other words are ignored. The
 *     empty list switches all checks off.
 *
 * Results:
 *     Empty; an error when the list names no known check.
 *
 *----------------------------------------------------------------------
 */
int
ObjCheckMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *obj = static_cast<QuarnObject *>(clientData);
    if (!obj) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(
            interp, obj->nameObj, "check (?all? ?pre? ?post? ?invar? ?instinvar?)");
    }
    ObjectOptions *opt = RequireObjectOptions(obj);
    opt->checkOptions = 0;
    static const struct {
        const char *word;
        unsigned short bits;
    } words[] = {
        {"all", CHECK_ALL},
        {"instinvar", CHECK_INSTINVAR},
        {"invar", CHECK_INVAR},
        {"pre", CHECK_PRE},
        {"post", CHECK_POST}};
    int count = 0;
    Tcl_Obj **elements = nullptr;
    bool split = Tcl_ListObjGetElements(nullptr, objv[1], &count, &elements) == TCL_OK;
    unsigned short options = 0;
    for (int i = 0; split && i < count; i++) {
        const char *element = Tcl_GetString(elements[i]);
        for (const auto &w : words) {
            if (std::strcmp(element, w.word) == 0) {
                options |= w.bits;
            }
        }
    }
    if (split && (options || count == 0)) {
        opt->checkOptions = options;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return QuarnVarErrMsg(
        interp, "Unknown check option in command '", ObjectName(obj), " ", Tcl_GetString(objv[0]),
        " ", Tcl_GetString(objv[1]), "', valid: all pre post invar instinvar", nullptr);
}

} // namespace quarn
