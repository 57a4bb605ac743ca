/*
 * quarnSample.c --
 *
 *     A sample Tcl extension in C built on the native interface of Quarn
 *     through its stubs table. It makes classes and objects, adds methods
 *     written in C that use instance variables, client data, next and the
 *     error functions, and offers thin commands over the interface so
 *     that tests/native.test can check it from Tcl.
 *
 *     load libquarnsample.so Quarnsample   (needs the package Quarn)
 */
#include "quarn.h"

#include <stdio.h>
#include <string.h>

/* Client data tags live here, so that nothing is left to free. */
static char tags[8][32];
static int nextTag = 0;

static const char *
SaveTag(const char *text)
{
    char *slot = tags[nextTag++ % 8];
    snprintf(slot, sizeof(tags[0]), "%s", text);
    return slot;
}

static Tcl_Obj *
Str(const char *s)
{
    return Tcl_NewStringObj(s, -1);
}

/* The object named by objv[i]; null (no error) when there is none. */
static QuarnObject *
ObjectArg(Tcl_Interp *interp, Tcl_Obj *name)
{
    return QuarnGetObject(interp, Tcl_GetString(name));
}

static QuarnClass *
ClassArg(Tcl_Interp *interp, Tcl_Obj *name)
{
    return QuarnGetClass(interp, Tcl_GetString(name));
}

/* Runs a script and answers its result, or "error: " and the message. */
static Tcl_Obj *
Outcome(Tcl_Interp *interp, int code)
{
    Tcl_Obj *result = Tcl_GetObjResult(interp);
    if (code == TCL_OK) {
        return result;
    }
    return Tcl_ObjPrintf("error: %s", Tcl_GetString(result));
}

/*
 * Methods written in C.
 */

/* obj bump ?by?: adds by (1) to the variable count and to the element
 * hist(calls), then calls the next method with the same arguments when
 * there is one, and answers "count N next RESULT". Registered with
 * QUARN_NEEDS_STACK_ENTRY: it receives the object and runs in an entry
 * of its own, which next needs. */
static int
BumpMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *self = (QuarnObject *) clientData;
    Tcl_Obj *countName = Str("count"), *histName = Str("hist(calls)");
    Tcl_Obj *value, *result;
    int count = 0, by = 1, calls = 0, code;

    Tcl_IncrRefCount(countName);
    Tcl_IncrRefCount(histName);
    if (objc > 2) {
        code = QuarnObjErrArgCnt(interp, NULL, "bump ?by?");
        goto done;
    }
    if (objc == 2 && Tcl_GetIntFromObj(NULL, objv[1], &by) != TCL_OK) {
        code = QuarnErrBadVal(interp, "bump", "an integer", Tcl_GetString(objv[1]));
        goto done;
    }
    value = QuarnOGetInstVar(self, interp, countName, 0);
    if (value && Tcl_GetIntFromObj(interp, value, &count) != TCL_OK) {
        code = TCL_ERROR;
        goto done;
    }
    value = QuarnOGetInstVar(self, interp, histName, 0);
    if (value) {
        Tcl_GetIntFromObj(NULL, value, &calls);
    }
    if (!QuarnOSetInstVar(self, interp, countName, Tcl_NewIntObj(count + by), TCL_LEAVE_ERR_MSG) ||
        !QuarnOSetInstVar(self, interp, histName, Tcl_NewIntObj(calls + 1), TCL_LEAVE_ERR_MSG)) {
        code = TCL_ERROR;
        goto done;
    }
    code = QuarnNextObjCmd(clientData, interp, objc, objv);
    result = Tcl_ObjPrintf("count %d next ", count + by);
    Tcl_ListObjAppendElement(NULL, result, Outcome(interp, code));
    Tcl_SetObjResult(interp, result);
    code = TCL_OK;
done:
    Tcl_DecrRefCount(countName);
    Tcl_DecrRefCount(histName);
    return code;
}

/* obj probe: answers {self next}, the results (or errors) of
 * ::quarn::self and of next as this method sees them. */
static int
ProbeMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    int code;
    (void) objc;
    (void) objv;

    Tcl_IncrRefCount(result);
    code = Tcl_EvalEx(interp, "::quarn::self", -1, 0);
    Tcl_ListObjAppendElement(NULL, result, Outcome(interp, code));
    {
        Tcl_Obj *nextWord = Str("next");
        Tcl_IncrRefCount(nextWord);
        code = QuarnNextObjCmd(clientData, interp, 1, &nextWord);
        Tcl_DecrRefCount(nextWord);
    }
    Tcl_ListObjAppendElement(NULL, result, Outcome(interp, code));
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    return TCL_OK;
}

/* obj tag: the tag attached as the object's client data, or "none". */
static int
TagMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const char *tag = (const char *) QuarnGetObjClientData((QuarnObject *) clientData);
    (void) objc;
    (void) objv;
    Tcl_SetObjResult(interp, Str(tag ? tag : "none"));
    return TCL_OK;
}

/* obj fail kind ?value?: reports an error through the error functions. */
static int
FailMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const char *kind, *value;
    int code;
    (void) clientData;

    if (objc < 2 || objc > 3) {
        return QuarnObjErrArgCnt(interp, NULL, "fail kind ?value?");
    }
    kind = Tcl_GetString(objv[1]);
    value = objc == 3 ? Tcl_GetString(objv[2]) : "";
    if (strcmp(kind, "msg") == 0) {
        code = QuarnErrMsg(interp, "plain failure", TCL_STATIC);
    } else if (strcmp(kind, "var") == 0) {
        code = QuarnVarErrMsg(interp, "joined ", "from ", value, NULL);
    } else if (strcmp(kind, "argcnt") == 0) {
        Tcl_Obj *word = Str(value);
        Tcl_IncrRefCount(word);
        code = QuarnObjErrArgCnt(interp, word, "fail kind ?value?");
        Tcl_DecrRefCount(word);
    } else if (strcmp(kind, "badval") == 0) {
        code = QuarnErrBadVal(interp, "fail", "a color", value);
    } else if (strcmp(kind, "oldbadval") == 0) {
        code = QuarnErrBadVal_(interp, "a color", value);
    } else if (strcmp(kind, "type") == 0) {
        Tcl_Obj *word = Str(value);
        Tcl_IncrRefCount(word);
        code = QuarnObjErrType(interp, word, "Class");
        Tcl_DecrRefCount(word);
    } else if (strcmp(kind, "inproc") == 0) {
        Tcl_Obj *objName = Str(value);
        Tcl_IncrRefCount(objName);
        QuarnErrMsg(interp, "failed inside", TCL_STATIC);
        code = QuarnErrInProc(interp, objName, NULL, "fail");
        Tcl_DecrRefCount(objName);
    } else {
        code = QuarnErrMsg(interp, "unknown kind", TCL_STATIC);
    }
    return code;
}

/* obj selfdestroy: destroys the object from inside one of its methods,
 * then uses the handle, which stays until this method returns. Answers
 * the outcomes. */
static int
SelfDestroyMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *self = (QuarnObject *) clientData;
    Tcl_Obj *result = Tcl_NewListObj(0, NULL);
    Tcl_Obj *name = Str("x"), *setWord = Str("set"), *value;
    int code;
    (void) objc;
    (void) objv;

    Tcl_IncrRefCount(result);
    Tcl_IncrRefCount(name);
    Tcl_IncrRefCount(setWord);
    code = QuarnDeleteObject(interp, self);
    Tcl_ListObjAppendElement(NULL, result, Tcl_NewIntObj(code));
    value = QuarnOSetInstVar(self, interp, name, Str("1"), TCL_LEAVE_ERR_MSG);
    Tcl_ListObjAppendElement(
        NULL, result, value ? value : Outcome(interp, TCL_ERROR));
    code = QuarnCallMethodWithArgs(self, interp, setWord, name, 1, NULL, 0);
    Tcl_ListObjAppendElement(NULL, result, Outcome(interp, code));
    code = QuarnAddPMethod(interp, self, "late", TagMethod, NULL, NULL);
    Tcl_ListObjAppendElement(NULL, result, Outcome(interp, code));
    QuarnSetObjClientData(self, (ClientData) SaveTag("late"));
    QuarnRequireObjNamespace(interp, self);
    code = QuarnDeleteObject(interp, self);
    Tcl_ListObjAppendElement(NULL, result, Outcome(interp, code));
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    Tcl_DecrRefCount(name);
    Tcl_DecrRefCount(setWord);
    return TCL_OK;
}

/* A per-object method: "hello from OBJ". */
static int
HelloMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *self = (QuarnObject *) clientData;
    int code = Tcl_EvalEx(interp, "::quarn::self", -1, 0);
    (void) self;
    (void) objc;
    (void) objv;
    if (code != TCL_OK) {
        return code;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("hello from %s", Tcl_GetStringResult(interp)));
    return TCL_OK;
}

/*
 * Commands of ::quarnsample.
 */

static int
Usage(Tcl_Interp *interp, Tcl_Obj *word, const char *usage)
{
    Tcl_WrongNumArgs(interp, 1, &word, usage);
    return TCL_ERROR;
}

/* createClass name / createObject class name: through QuarnCreateClass
 * (on ::quarn::Class) and QuarnCreateObject; answer the new name. */
static int
CreateCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int isClass = clientData != NULL;
    QuarnClass *cl;
    if (objc != (isClass ? 2 : 3)) {
        return Usage(interp, objv[0], isClass ? "name" : "class name");
    }
    if (isClass) {
        cl = QuarnGetClass(interp, "::quarn::Class");
        return QuarnCreateClass(interp, objv[1], cl);
    }
    cl = ClassArg(interp, objv[1]);
    return QuarnCreateObject(interp, objv[2], cl);
}

/* delete name: QuarnDeleteObject, or QuarnDeleteClass for a class. */
static int
DeleteCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj;
    QuarnClass *cl;
    (void) clientData;
    if (objc != 2) {
        return Usage(interp, objv[0], "name");
    }
    obj = ObjectArg(interp, objv[1]);
    cl = QuarnIsClass(interp, obj);
    return cl ? QuarnDeleteClass(interp, cl) : QuarnDeleteObject(interp, obj);
}

/* addMethods class: the C instance methods bump, probe (both with an
 * entry of their own), probePlain (null client data: no entry), tag,
 * fail and selfdestroy. */
static int
AddMethodsCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnClass *cl;
    (void) clientData;
    if (objc != 2) {
        return Usage(interp, objv[0], "class");
    }
    cl = ClassArg(interp, objv[1]);
    if (QuarnAddIMethod(interp, cl, "bump", BumpMethod, QUARN_NEEDS_STACK_ENTRY, NULL) != TCL_OK ||
        QuarnAddIMethod(interp, cl, "probe", ProbeMethod, QUARN_NEEDS_STACK_ENTRY, NULL) !=
            TCL_OK ||
        QuarnAddIMethod(interp, cl, "probePlain", ProbeMethod, NULL, NULL) != TCL_OK ||
        QuarnAddIMethod(interp, cl, "tag", TagMethod, NULL, NULL) != TCL_OK ||
        QuarnAddIMethod(interp, cl, "fail", FailMethod, NULL, NULL) != TCL_OK ||
        QuarnAddIMethod(
            interp, cl, "selfdestroy", SelfDestroyMethod, QUARN_NEEDS_STACK_ENTRY, NULL) !=
            TCL_OK) {
        return TCL_ERROR;
    }
    return TCL_OK;
}

/* addHello obj: the per-object method hello. */
static int
AddHelloCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 2) {
        return Usage(interp, objv[0], "object");
    }
    return QuarnAddPMethod(
        interp, ObjectArg(interp, objv[1]), "hello", HelloMethod, QUARN_NEEDS_STACK_ENTRY, NULL);
}

/* removeP obj name / removeI class name: the int the removal answers. */
static int
RemoveCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    int r;
    if (objc != 3) {
        return Usage(interp, objv[0], "name method");
    }
    if (clientData) {
        r = QuarnRemoveIMethod(interp, ClassArg(interp, objv[1]), Tcl_GetString(objv[2]));
    } else {
        r = QuarnRemovePMethod(interp, ObjectArg(interp, objv[1]), Tcl_GetString(objv[2]));
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(r));
    return TCL_OK;
}

/* call obj method ?arg ...?: QuarnCallMethodWithArgs. */
static int
CallCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc < 3) {
        return Usage(interp, objv[0], "object method ?arg ...?");
    }
    return QuarnCallMethodWithArgs(
        ObjectArg(interp, objv[1]), interp, objv[2], objc > 3 ? objv[3] : NULL, objc - 3,
        objv + 4, 0);
}

/* attach obj tag / attachClass class tag; tagOf obj / classTagOf class. */
static int
AttachCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const char *tag;
    if (objc != 3) {
        return Usage(interp, objv[0], "name tag");
    }
    tag = SaveTag(Tcl_GetString(objv[2]));
    if (clientData) {
        QuarnSetClassClientData(ClassArg(interp, objv[1]), (ClientData) tag);
    } else {
        QuarnSetObjClientData(ObjectArg(interp, objv[1]), (ClientData) tag);
    }
    return TCL_OK;
}

static int
TagOfCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const char *tag;
    if (objc != 2) {
        return Usage(interp, objv[0], "name");
    }
    if (clientData) {
        tag = (const char *) QuarnGetClassClientData(ClassArg(interp, objv[1]));
    } else {
        tag = (const char *) QuarnGetObjClientData(ObjectArg(interp, objv[1]));
    }
    Tcl_SetObjResult(interp, Str(tag ? tag : "none"));
    return TCL_OK;
}

/* var obj get|set|unset|get2|set2 name ?index? ?value?: the variable
 * functions; errors with Tcl's messages. */
static int
VarCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj;
    const char *op;
    Tcl_Obj *r = NULL;
    (void) clientData;
    if (objc < 4 || objc > 6) {
        return Usage(interp, objv[0], "object op name ?index? ?value?");
    }
    obj = ObjectArg(interp, objv[1]);
    op = Tcl_GetString(objv[2]);
    if (strcmp(op, "get") == 0 && objc == 4) {
        r = QuarnOGetInstVar(obj, interp, objv[3], TCL_LEAVE_ERR_MSG);
    } else if (strcmp(op, "set") == 0 && objc == 5) {
        r = QuarnOSetInstVar(obj, interp, objv[3], objv[4], TCL_LEAVE_ERR_MSG);
    } else if (strcmp(op, "get2") == 0 && objc == 5) {
        r = QuarnOGetInstVar2(obj, interp, objv[3], objv[4], TCL_LEAVE_ERR_MSG);
    } else if (strcmp(op, "set2") == 0 && objc == 6) {
        r = QuarnOSetInstVar2(obj, interp, objv[3], objv[4], objv[5], TCL_LEAVE_ERR_MSG);
    } else if (strcmp(op, "unset") == 0 && (objc == 4 || objc == 5)) {
        return QuarnUnsetInstVar2(
            obj, interp, Tcl_GetString(objv[3]), objc == 5 ? Tcl_GetString(objv[4]) : NULL,
            TCL_LEAVE_ERR_MSG);
    } else {
        return Usage(interp, objv[0], "object get|set|get2|set2|unset name ?index? ?value?");
    }
    if (!r) {
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, r);
    return TCL_OK;
}

/* instvar obj name ?local?: QuarnInstVar in the calling procedure. */
static int
InstVarCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 3 && objc != 4) {
        return Usage(interp, objv[0], "object name ?local?");
    }
    return QuarnInstVar(
        ObjectArg(interp, objv[1]), interp, Tcl_GetString(objv[2]),
        objc == 4 ? Tcl_GetString(objv[3]) : NULL);
}

/* slots: the stubs table seen from the extension: the slots that hold
 * null, and whether slots 6 and 8 hold one function. */
static int
SlotsCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const void *const *slot = (const void *const *) &quarnStubsPtr->quarn_Init;
    Tcl_Obj *nulls = Tcl_NewListObj(0, NULL), *result = Tcl_NewListObj(0, NULL);
    int i;
    (void) clientData;
    (void) objc;
    (void) objv;
    for (i = 0; i < 40; i++) {
        if (slot[i] == NULL) {
            Tcl_ListObjAppendElement(NULL, nulls, Tcl_NewIntObj(i));
        }
    }
    Tcl_ListObjAppendElement(NULL, result, nulls);
    Tcl_ListObjAppendElement(
        NULL, result,
        Tcl_NewBooleanObj(quarnStubsPtr->quarnCreateObject == quarnStubsPtr->quarnCreateClass));
    Tcl_ListObjAppendElement(NULL, result, Tcl_NewIntObj(quarnStubsPtr->magic == TCL_STUB_MAGIC));
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

/* dump stack|callstack; deprecated old ?new?: the diagnostics. */
static int
DumpCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 2) {
        return Usage(interp, objv[0], "stack|callstack");
    }
    if (strcmp(Tcl_GetString(objv[1]), "stack") == 0) {
        QuarnStackDump(interp);
    } else {
        QuarnCallStackDump(interp);
    }
    return TCL_OK;
}

static int
DeprecatedCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 2 && objc != 3) {
        return Usage(interp, objv[0], "old ?new?");
    }
    QuarnDeprecatedMsg(Tcl_GetString(objv[1]), objc == 3 ? Tcl_GetString(objv[2]) : NULL);
    return TCL_OK;
}

/* initStubs version exact ?child?: Quarn_InitStubs again (in the child
 * interpreter when one is named); answers the version. */
static int
InitStubsCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Interp *target = interp;
    const QuarnStubs *saved = quarnStubsPtr;
    const char *version;
    int exact;
    (void) clientData;
    if (objc != 3 && objc != 4) {
        return Usage(interp, objv[0], "version exact ?child?");
    }
    if (Tcl_GetBooleanFromObj(interp, objv[2], &exact) != TCL_OK) {
        return TCL_ERROR;
    }
    if (objc == 4 && (target = Tcl_GetSlave(interp, Tcl_GetString(objv[3]))) == NULL) {
        return TCL_ERROR;
    }
    version = Quarn_InitStubs(target, Tcl_GetString(objv[1]), exact);
    /* A child's table (a stand-in) must not replace the one in use. */
    quarnStubsPtr = saved;
    if (version == NULL) {
        if (target != interp) {
            Tcl_SetObjResult(interp, Tcl_GetObjResult(target));
        }
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Str(version));
    return TCL_OK;
}

/* provideFake child magic: provides a stand-in package Quarn 1.6.2 in
 * the child, whose stubs table has the given magic number. */
static QuarnIntStubs fakeIntStubs;
static QuarnStubHooks fakeHooks;
static QuarnStubs fakeStubs;

static int
ProvideFakeCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Interp *child;
    int magic;
    (void) clientData;
    if (objc != 3) {
        return Usage(interp, objv[0], "child magic");
    }
    if ((child = Tcl_GetSlave(interp, Tcl_GetString(objv[1]))) == NULL ||
        Tcl_GetIntFromObj(interp, objv[2], &magic) != TCL_OK) {
        return TCL_ERROR;
    }
    fakeIntStubs.magic = TCL_STUB_MAGIC;
    fakeHooks.quarnIntStubs = &fakeIntStubs;
    fakeStubs.magic = magic;
    fakeStubs.hooks = &fakeHooks;
    return Tcl_PkgProvideEx(child, "Quarn", "1.6.2", (ClientData) &fakeStubs);
}

/* quarnInit: Quarn_Init once more, through slot 0 of the table. */
static int
QuarnInitCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    (void) clientData;
    if (objc != 1) {
        return Usage(interp, objv[0], "");
    }
    return Quarn_Init(interp);
}

/* badInput: every function given a null handle, and the lookups a name
 * that is no object; answers what each did. */
static int
BadInputCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj *result = Tcl_NewListObj(0, NULL), *name = Str("x");
    int code;
    (void) clientData;
    (void) objc;
    (void) objv;

    Tcl_IncrRefCount(result);
    Tcl_IncrRefCount(name);
#define NOTE(label, value)                                                     \
    do {                                                                       \
        Tcl_ListObjAppendElement(NULL, result, Str(label));                    \
        Tcl_ListObjAppendElement(NULL, result, value);                         \
    } while (0)
#define NOTE_CODE(label, call)                                                 \
    do {                                                                       \
        Tcl_ResetResult(interp);                                               \
        code = (call);                                                         \
        NOTE(label, Outcome(interp, code));                                    \
    } while (0)
    NOTE("isClass", Tcl_NewBooleanObj(QuarnIsClass(interp, NULL) != NULL));
    NOTE("getObject", Tcl_NewBooleanObj(QuarnGetObject(interp, NULL) != NULL));
    NOTE("getNoObject", Tcl_NewBooleanObj(QuarnGetObject(interp, "::set") != NULL));
    NOTE("getNoClass", Tcl_NewBooleanObj(QuarnGetClass(interp, "::quarn::nonposArgs") != NULL));
    NOTE_CODE("create", QuarnCreateObject(interp, name, NULL));
    NOTE_CODE("createNoName", QuarnCreateClass(interp, NULL, QuarnGetClass(interp, "::quarn::Class")));
    NOTE_CODE("delete", QuarnDeleteObject(interp, NULL));
    NOTE_CODE("deleteClass", QuarnDeleteClass(interp, NULL));
    NOTE_CODE("addP", QuarnAddPMethod(interp, NULL, "m", TagMethod, NULL, NULL));
    NOTE_CODE(
        "addINoProc",
        QuarnAddIMethod(interp, QuarnGetClass(interp, "::quarn::Object"), "m", NULL, NULL, NULL));
    NOTE_CODE(
        "addIOnObject",
        QuarnAddIMethod(
            interp, (QuarnClass *) QuarnGetObject(interp, "::quarn::nonposArgs"), "m", TagMethod,
            NULL, NULL));
    NOTE("removeP", Tcl_NewIntObj(QuarnRemovePMethod(interp, NULL, "m")));
    NOTE("removeI", Tcl_NewIntObj(QuarnRemoveIMethod(interp, NULL, "m")));
    NOTE_CODE("call", QuarnCallMethodWithArgs(NULL, interp, name, NULL, 0, NULL, 0));
    NOTE_CODE(
        "callNoArg",
        QuarnCallMethodWithArgs(
            QuarnGetObject(interp, "::quarn::Object"), interp, name, NULL, 1, NULL, 0));
    Tcl_ResetResult(interp);
    NOTE("getVar", Tcl_NewBooleanObj(QuarnOGetInstVar(NULL, interp, name, 0) != NULL));
    NOTE_CODE("setVar", QuarnOSetInstVar(NULL, interp, name, name, TCL_LEAVE_ERR_MSG) ? 0 : 1);
    NOTE_CODE("unsetVar", QuarnUnsetInstVar2(NULL, interp, "x", NULL, TCL_LEAVE_ERR_MSG));
    NOTE_CODE("instvar", QuarnInstVar(NULL, interp, "x", NULL));
    QuarnSetObjClientData(NULL, NULL);
    QuarnSetClassClientData(NULL, NULL);
    QuarnRequireObjNamespace(interp, NULL);
    NOTE("objData", Tcl_NewBooleanObj(QuarnGetObjClientData(NULL) != NULL));
    NOTE("classData", Tcl_NewBooleanObj(QuarnGetClassClientData(NULL) != NULL));
#undef NOTE
#undef NOTE_CODE
    Tcl_SetObjResult(interp, result);
    Tcl_DecrRefCount(result);
    Tcl_DecrRefCount(name);
    return TCL_OK;
}

int
Quarnsample_Init(Tcl_Interp *interp)
{
    static const struct {
        const char *name;
        Tcl_ObjCmdProc *proc;
        ClientData clientData;
    } commands[] = {
        {"::quarnsample::createClass", CreateCmd, (ClientData) 1},
        {"::quarnsample::createObject", CreateCmd, NULL},
        {"::quarnsample::delete", DeleteCmd, NULL},
        {"::quarnsample::addMethods", AddMethodsCmd, NULL},
        {"::quarnsample::addHello", AddHelloCmd, NULL},
        {"::quarnsample::removeP", RemoveCmd, NULL},
        {"::quarnsample::removeI", RemoveCmd, (ClientData) 1},
        {"::quarnsample::call", CallCmd, NULL},
        {"::quarnsample::attach", AttachCmd, NULL},
        {"::quarnsample::attachClass", AttachCmd, (ClientData) 1},
        {"::quarnsample::tagOf", TagOfCmd, NULL},
        {"::quarnsample::classTagOf", TagOfCmd, (ClientData) 1},
        {"::quarnsample::var", VarCmd, NULL},
        {"::quarnsample::instvar", InstVarCmd, NULL},
        {"::quarnsample::slots", SlotsCmd, NULL},
        {"::quarnsample::dump", DumpCmd, NULL},
        {"::quarnsample::deprecated", DeprecatedCmd, NULL},
        {"::quarnsample::initStubs", InitStubsCmd, NULL},
        {"::quarnsample::provideFake", ProvideFakeCmd, NULL},
        {"::quarnsample::badInput", BadInputCmd, NULL},
        {"::quarnsample::quarnInit", QuarnInitCmd, NULL},
    };
    size_t i;

    if (Tcl_InitStubs(interp, "8.6", 0) == NULL) {
        return TCL_ERROR;
    }
    if (Quarn_InitStubs(interp, "1.6", 0) == NULL) {
        return TCL_ERROR;
    }
    Tcl_CreateNamespace(interp, "::quarnsample", NULL, NULL);
    for (i = 0; i < sizeof(commands) / sizeof(commands[0]); i++) {
        Tcl_CreateObjCommand(
            interp, commands[i].name, commands[i].proc, commands[i].clientData, NULL);
    }
    return Tcl_PkgProvide(interp, "QuarnSample", "1.0");
}
