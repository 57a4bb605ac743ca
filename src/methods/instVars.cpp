/*
 * instVars.cpp --
 *
 *     Instance variables seen from scripts: linking object variables into
 *     a method's frame (instvar), and the built-in methods set, exists,
 *     instvar, upvar, uplevel, vwait and requireNamespace together with
 *     the command ::quarn::setinstvar. While a filter or mixin of the
 *     object runs, instvar and upvar work in the frame of the method that
 *     issued the call rather than in the filter's or mixin's own frame.
 */
#include "methods/methods.h"
#include <quarn.h>
#include "dispatch/dispatch.h"

namespace quarn {
namespace {

/*
 * Frame selection: a filter or mixin method that passes a call on with
 * next leaves its own procedure frame as the current variable frame; the
 * method that issued the call is the one whose frame matters. The frame
 * current before the selection is put back when the selection ends.
 */
struct FrameSelection {
    Interp *iPtr;
    CallFrame *saved;  /* Variable frame before the selection. */
    CallFrame *chosen; /* The frame to work in; nullptr when there is none. */
};

/*
 *----------------------------------------------------------------------
 *
 * SelectCallingFrame --
 *
 *     Finds the frame of the method on whose behalf the current filter or
 *     mixin chain runs and makes it the current variable frame.
 *
 * Results:
 *     sel->chosen is the frame now current, or nullptr when there is no
 *     frame to work in (the current frame then stays).
 *
 * Side effects:
 *     May change the interpreter's variable frame; RestoreFrame undoes it.
 *
 *----------------------------------------------------------------------
 */
void
SelectCallingFrame(Tcl_Interp *interp, FrameSelection *sel)
{
    Interp *iPtr = I(interp);
    sel->iPtr = iPtr;
    sel->saved = iPtr->varFramePtr;
    sel->chosen = IssuingVarFrame(interp);
    if (sel->chosen) {
        iPtr->varFramePtr = sel->chosen;
    }
}

inline void
RestoreFrame(FrameSelection *sel)
{
    sel->iPtr->varFramePtr = sel->saved;
}

inline bool
NeedsFrameSelection(const QuarnObject *obj)
{
    return obj->filterStack != nullptr || obj->mixinStack != nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * CallingLevel --
 *
 *     The level of the calling method as a value for upvar and uplevel:
 *     "#" followed by the level of the calling method's recorded frame,
 *     when the code runs in the current method's own frame and there is a
 *     calling method with a frame; otherwise the integer 1.
 *
 * Results:
 *     A new value with a reference count of zero.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
CallingLevel(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (CurrentSelf(interp) == nullptr) {
        return Tcl_NewIntObj(1);
    }
    StackEntry *top = rs->callStackTop;
    StackEntry *caller = CallerStackEntry(interp, 1);
    if (top->procFrame &&
        reinterpret_cast<Tcl_CallFrame *>(I(interp)->varFramePtr) == top->procFrame && caller &&
        caller < top && caller->procFrame) {
        return Tcl_ObjPrintf("#%d", F(caller->procFrame)->level);
    }
    return Tcl_NewIntObj(1);
}

/* The string of a value, without a call when it has one already (names
 * and literals always do). */
inline const char *
TextOf(Tcl_Obj *value, int *lengthPtr)
{
    if (value->bytes) {
        *lengthPtr = value->length;
        return value->bytes;
    }
    return Tcl_GetStringFromObj(value, lengthPtr);
}

/*
 *----------------------------------------------------------------------
 *
 * FindCompiledLocal --
 *
 *     Finds the compiled local of a procedure frame that the body's
 *     bytecode uses for the given name; temporaries have no name and never
 *     match.
 *
 * Results:
 *     The local's variable in the frame, or nullptr.
 *
 *----------------------------------------------------------------------
 */
Var *
FindCompiledLocal(CallFrame *frame, Tcl_Obj *nameObj, const char *name, int length)
{
    int count = frame->numCompiledLocals;
    if (count <= 0 || frame->compiledLocals == nullptr) {
        return nullptr;
    }
    if (LocalCache *cache = frame->localCachePtr) {
        Tcl_Obj **names = &cache->varName0;
        if (cache->numVars < count) {
            count = cache->numVars;
        }
        /* The cache's names are literals of the body, often the very
         * values the body passes as variable names. */
        for (int i = 0; i < count; i++) {
            if (names[i] == nameObj) {
                return &frame->compiledLocals[i];
            }
        }
        for (int i = 0; i < count; i++) {
            if (names[i] == nullptr) {
                continue;
            }
            int nameLength;
            const char *localName = TextOf(names[i], &nameLength);
            if (nameLength == length && std::memcmp(localName, name, length) == 0) {
                return &frame->compiledLocals[i];
            }
        }
        return nullptr;
    }
    if (frame->procPtr == nullptr) {
        return nullptr;
    }
    for (CompiledLocal *local = frame->procPtr->firstLocalPtr; local; local = local->nextPtr) {
        if (TclIsVarTemporary(local) || local->frameIndex >= count) {
            continue;
        }
        if (local->nameLength == length && std::memcmp(local->name, name, length) == 0) {
            return &frame->compiledLocals[local->frameIndex];
        }
    }
    return nullptr;
}

/* Makes local a link to target, which gains one reference. */
inline void
LinkLocal(Var *local, Var *target)
{
    TclSetVarLink(local);
    local->value.linkPtr = target;
    if (TclIsVarInHash(target)) {
        VarHashRefCount(target)++;
    }
}

/* The built-ins check their receiver first. */
inline QuarnObject *
Receiver(ClientData clientData)
{
    return static_cast<QuarnObject *>(clientData);
}

/* Trace of vwait: notes that the variable was written or unset. */
char *
VwaitTraceProc(
    ClientData clientData, Tcl_Interp * /* unused */, const char *, const char *, int) noexcept
{
    *static_cast<int *>(clientData) = 1;
    return nullptr;
}

/*
 * A variable name that needs no parsing: no array element, no namespace
 * qualifier. Such names are found directly in the object's own table.
 */
inline bool
SimpleNameText(const char *name, int length)
{
    if (length == 0 || name[length - 1] == ')') {
        return false;
    }
    return std::memchr(name, ':', length) == nullptr;
}

inline bool
SimpleName(Tcl_Obj *nameObj)
{
    int length;
    const char *name = TextOf(nameObj, &length);
    return SimpleNameText(name, length);
}

/*
 * True when a word is a non-empty list of one element equal to the word
 * itself: none of its characters means anything to the list syntax.
 */
inline bool
PlainWordText(const char *text, int length)
{
    if (length == 0) {
        return false;
    }
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c >= 0x7f || c == '{' || c == '}' || c == '"' || c == '\\' || c == '[' ||
            c == ']' || c == '$' || c == ';') {
            return false;
        }
    }
    return true;
}

inline bool
IsPlainWord(Tcl_Obj *wordObj)
{
    int length;
    const char *text = TextOf(wordObj, &length);
    return PlainWordText(text, length);
}

/*
 * Finds or creates a simply named object variable in the object's own
 * variable table, as the object-scope lookup would, but without pushing a
 * frame or allocating a key. Answers nullptr when the container is gone.
 */
Var *
FindOrCreateObjectVar(QuarnObject *obj, Tcl_Obj *nameObj)
{
    TclVarHashTable *table;
    if (obj->ns) {
        Namespace *ns = reinterpret_cast<Namespace *>(obj->ns);
        if (ns->flags & (NS_DYING | NS_DEAD)) {
            return nullptr;
        }
        table = &ns->varTable;
    } else if (obj->flags & NAMESPACE_GONE) {
        return nullptr;
    } else {
        if (!obj->varTable) {
            obj->varTable = VarTableAlloc(nullptr);
        }
        table = obj->varTable;
    }
    int isNew = 0;
    Tcl_HashEntry *h =
        Tcl_CreateHashEntry(&table->table, reinterpret_cast<const char *>(nameObj), &isNew);
    return VarOfEntry(h);
}

} // namespace

/*
 * A variable word that instvar takes as it stands and finds directly in the
 * object's own table (IsPlainWord and SimpleName on its text): no list
 * syntax, no array element, no namespace qualifier.
 */
bool
IsDirectInstvarName(const char *text, int length)
{
    return PlainWordText(text, length) && SimpleNameText(text, length);
}

/*
 *----------------------------------------------------------------------
 *
 * LinkFreshInstvarLocals --
 *
 *     Does what "my instvar name ..." does when it is the first command of
 *     a method body and the dispatch of obj is plain: links each object
 *     variable names[i] (a direct name, see IsDirectInstvarName; created
 *     undefined when missing) as the compiled local indices[i] of frame,
 *     whose locals are still as frame set-up left them (undefined, no
 *     link, no trace). Nothing is linked unless every variable can be
 *     found or made.
 *
 * Results:
 *     True when all locals are linked; false, with no local changed, when
 *     a variable could not be made (the object's namespace is going) or
 *     a local is not fresh: the call itself must then do the work.
 *
 * Side effects:
 *     Creates the missing object variables; each target gains a reference.
 *
 *----------------------------------------------------------------------
 */
bool
LinkFreshInstvarLocals(
    QuarnObject *obj, CallFrame *frame, int count, Tcl_Obj *const names[], const int indices[])
{
    constexpr int MAX_LINKS = 16;
    Var *targets[MAX_LINKS];
    if (count > MAX_LINKS) {
        return false;
    }
    for (int i = 0; i < count; i++) {
        if (indices[i] >= frame->numCompiledLocals) {
            return false;
        }
        Var *local = &frame->compiledLocals[indices[i]];
        if (local->flags != 0 || local->value.objPtr != nullptr) {
            return false;
        }
        targets[i] = FindOrCreateObjectVar(obj, names[i]);
        if (targets[i] == nullptr) {
            return false;
        }
    }
    for (int i = 0; i < count; i++) {
        LinkLocal(&frame->compiledLocals[indices[i]], targets[i]);
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjectInstvar --
 *
 *     Links the object variable nameObj of obj as the local aliasObj (the
 *     same name when aliasObj is nullptr) of the current variable frame.
 *     The object variable is created (undefined) when missing. Outside a
 *     procedure frame (global level, namespace eval, object scopes) only
 *     the object variable is made.
 *
 * Results:
 *     TCL_OK, or TCL_ERROR with a message.
 *
 * Side effects:
 *     Creates the object variable and the local; the target of the link
 *     gains a reference, a previous link target loses one.
 *
 *----------------------------------------------------------------------
 */
int
ObjectInstvar(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *nameObj, Tcl_Obj *aliasObj)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    CallFrame *varFrame = I(interp)->varFramePtr;
    int nameLength;
    const char *name = TextOf(nameObj, &nameLength);
    Var *arrayPtr = nullptr;
    Var *target = SimpleName(nameObj) ? FindOrCreateObjectVar(obj, nameObj) : nullptr;
    if (!target) {
        ObjectScope scope;
        EnterObjectScope(interp, obj, &scope);
        int flags = TCL_LEAVE_ERR_MSG | (scope.isProcFrame ? 0 : TCL_NAMESPACE_ONLY);
        target = TclLookupVar(interp, name, nullptr, flags, "define", 1, 1, &arrayPtr);
        LeaveObjectScope(interp, &scope);
    }
    if (target == nullptr) {
        return QuarnVarErrMsg(
            interp, "can't make instvar ", name, ": can't find variable on ", ObjectName(obj),
            nullptr);
    }
    if (aliasObj == nullptr && (arrayPtr != nullptr || TclIsVarArrayElement(target))) {
        return QuarnVarErrMsg(
            interp, "can't make instvar ", name, " on ", ObjectName(obj),
            ": variable cannot be an element in an array;", " use an alias or objeval.", nullptr);
    }

    /* Only a real procedure frame has locals to link; an object scope's
     * frame presents object variables, not locals. */
    if (varFrame == nullptr || !(varFrame->isProcCallFrame & FRAME_IS_PROC) ||
        varFrame->procPtr == &rs->scopeProc) {
        return TCL_OK;
    }

    Tcl_Obj *localObj = aliasObj ? aliasObj : nameObj;
    int localLength;
    const char *localName = TextOf(localObj, &localLength);
    Var *local = FindCompiledLocal(varFrame, localObj, localName, localLength);
    bool created = false;
    if (local == nullptr) {
        if (varFrame->varTablePtr == nullptr) {
            varFrame->varTablePtr = VarTableAlloc(nullptr);
        }
        int isNew = 0;
        local = VarTableCreate(varFrame->varTablePtr, localObj, &isNew);
        created = isNew != 0;
    }

    if (!created) {
        if (local == target) {
            return QuarnErrMsg(interp, "can't instvar to variable itself", TCL_STATIC);
        }
        if (TclIsVarLink(local)) {
            Var *old = local->value.linkPtr;
            if (old == target) {
                return TCL_OK;
            }
            if (TclIsVarInHash(old)) {
                VarHashRefCount(old)--;
                if (TclIsVarUndefined(old)) {
                    VarCleanup(old, nullptr);
                }
            }
        } else if (!TclIsVarUndefined(local)) {
            return QuarnVarErrMsg(interp, "variable '", localName, "' exists already", nullptr);
        } else if (TclIsVarTraced(local)) {
            return QuarnVarErrMsg(
                interp, "variable '", localName, "' has traces: can't use for instvar", nullptr);
        }
    }
    LinkLocal(local, target);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjSetMethod --
 *
 *     Implements "obj set var ?value?".
 *
 * Results:
 *     The variable's (new) value, or Tcl's error.
 *
 *----------------------------------------------------------------------
 */
int
ObjSetMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2 || objc > 3) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "set var ?value?");
    }
    return ObjectVarGetSet(interp, obj, objv[1], objc == 3 ? objv[2] : nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * ObjExistsMethod --
 *
 *     Implements "obj exists var": 1 when the object variable exists and
 *     has a value (read traces fire), else 0.
 *
 *----------------------------------------------------------------------
 */
int
ObjExistsMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "exists var");
    }
    bool exists = ObjectVarExists(interp, obj, Tcl_GetString(objv[1]), nullptr, true, true);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(exists));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjInstvarMethod --
 *
 *     Implements "obj instvar var ?var ...?". Each argument is a variable name
 *     or a two-element list {objectVar localName}.
 *
 * Results:
 *     The empty result, or the error of the first argument that failed (the
 *     links made before it stay).
 *
 *----------------------------------------------------------------------
 */
int
ObjInstvarMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "instvar ?vars?");
    }

    FrameSelection sel{I(interp), I(interp)->varFramePtr, I(interp)->varFramePtr};
    if (NeedsFrameSelection(obj)) {
        SelectCallingFrame(interp, &sel);
    }
    if (sel.chosen == nullptr) {
        RestoreFrame(&sel);
        return QuarnVarErrMsg(
            interp, "instvar used on ", ObjectName(obj),
            ", but callstack is not in procedure scope", nullptr);
    }

    int result = TCL_OK;
    for (int i = 1; i < objc && result == TCL_OK; i++) {
        ObjRef wordObj(objv[i]);
        if (IsPlainWord(wordObj.get())) {
            /* Its own only list element: used as it is (the literal of the
             * calling body, known to its locals) without parsing a list. */
            result = ObjectInstvar(interp, obj, wordObj.get(), nullptr);
            continue;
        }
        int count = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(interp, wordObj.get(), &count, &elements) != TCL_OK) {
            result = TCL_ERROR;
            break;
        }
        switch (count) {
        case 0:
            result = ObjectInstvar(interp, obj, wordObj.get(), nullptr);
            break;
        case 1: {
            /* A word that is its own single element is used as it is:
             * the literal of the calling body, known to its locals. */
            int wordLength = 0, elementLength = 0;
            const char *word = Tcl_GetStringFromObj(wordObj.get(), &wordLength);
            const char *element = Tcl_GetStringFromObj(elements[0], &elementLength);
            ObjRef nameObj(
                wordLength == elementLength && std::memcmp(word, element, wordLength) == 0
                    ? wordObj.get()
                    : elements[0]);
            result = ObjectInstvar(interp, obj, nameObj.get(), nullptr);
            break;
        }
        case 2: {
            ObjRef nameObj(elements[0]);
            ObjRef aliasObj(elements[1]);
            result = ObjectInstvar(interp, obj, nameObj.get(), aliasObj.get());
            break;
        }
        default:
            result = QuarnVarErrMsg(
                interp, "invalid variable specification '", Tcl_GetString(wordObj.get()), "'",
                nullptr);
            break;
        }
    }
    RestoreFrame(&sel);
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjUpvarMethod --
 *
 *     Implements "obj upvar ?level? otherVar localVar ?otherVar localVar
 *     ...?". Without a level the calling method's level is used.
 *
 * Results:
 *     The empty result, or Tcl's error for the first pair that failed.
 *
 *----------------------------------------------------------------------
 */
int
ObjUpvarMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static constexpr const char USAGE[] = "?level? otherVar localVar ?otherVar localVar ...?";
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, USAGE);
    }
    int first = 1;
    Tcl_Obj *level;
    if ((objc - 1) % 2 == 1) {
        level = objv[1];
        first = 2;
    } else {
        level = CallingLevel(interp);
    }
    ObjRef levelObj(level);
    if (objc - first < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, USAGE);
    }

    FrameSelection sel{I(interp), I(interp)->varFramePtr, I(interp)->varFramePtr};
    if (NeedsFrameSelection(obj)) {
        SelectCallingFrame(interp, &sel);
    }
    const char *levelString = Tcl_GetString(levelObj.get());
    int result = TCL_OK;
    for (int i = first; i + 1 < objc; i += 2) {
        result = Tcl_UpVar2(
            interp, levelString, Tcl_GetString(objv[i]), nullptr, Tcl_GetString(objv[i + 1]), 0);
        if (result != TCL_OK) {
            break;
        }
    }
    RestoreFrame(&sel);
    if (result == TCL_OK) {
        Tcl_ResetResult(interp);
    }
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjUplevelMethod --
 *
 *     Implements "obj uplevel ?level? command ?arg ...?". A lone script
 *     runs in the frame of the calling method (the global level when there
 *     is none); otherwise the level defaults as in Tcl's uplevel.
 *
 * Results:
 *     The result and return code of the script.
 *
 *----------------------------------------------------------------------
 */
int
ObjUplevelMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    static constexpr const char USAGE[] = "?level? command ?arg ...?";
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc < 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, USAGE);
    }
    Interp *iPtr = I(interp);
    CallFrame *frame = nullptr;
    int i = 1;
    if (objc == 2) {
        StackEntry *caller = CallerStackEntry(interp, 1);
        frame = caller && caller->procFrame ? F(caller->procFrame) : iPtr->rootFramePtr;
    } else {
        int consumed = TclGetFrame(interp, Tcl_GetString(objv[1]), &frame);
        if (consumed == -1) {
            return TCL_ERROR;
        }
        i += consumed;
        if (i >= objc) {
            return QuarnObjErrArgCnt(interp, obj->nameObj, USAGE);
        }
    }

    CallFrame *saved = iPtr->varFramePtr;
    iPtr->varFramePtr = frame;
    int result;
    if (objc - i == 1) {
        ObjRef scriptObj(objv[i]);
        result = Tcl_EvalObjEx(interp, scriptObj.get(), TCL_EVAL_DIRECT);
    } else {
        ObjRef scriptObj(Tcl_ConcatObj(objc - i, objv + i));
        result = Tcl_EvalObjEx(interp, scriptObj.get(), TCL_EVAL_DIRECT);
    }
    if (result == TCL_ERROR) {
        Tcl_AppendObjToErrorInfo(
            interp, Tcl_ObjPrintf("\n    (\"uplevel\" body line %d)", Tcl_GetErrorLine(interp)));
    }
    iPtr->varFramePtr = saved;
    return result;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjVwaitMethod --
 *
 *     Implements "obj vwait varname": processes events until the object
 *     variable is written or unset.
 *
 * Results:
 *     The empty result; TCL_ERROR when the variable cannot be made, when
 *     there is nothing left to wait for, or when the interpreter's limits
 *     or a cancellation stop the wait.
 *
 * Side effects:
 *     Runs a nested event loop with the object scope pushed.
 *
 *----------------------------------------------------------------------
 */
int
ObjVwaitMethod(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    constexpr int TRACE_FLAGS = TCL_TRACE_WRITES | TCL_TRACE_UNSETS;
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 2) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "vwait varname");
    }
    ObjRef nameObj(objv[1]);
    const char *name = Tcl_GetString(nameObj.get());

    /* Make the variable first, in a scope of its own, so that a private
     * table Tcl creates for it is the object's before any event runs. */
    Var *var;
    {
        ObjectScope scope;
        EnterObjectScope(interp, obj, &scope);
        Var *arrayPtr = nullptr;
        var = TclLookupVar(interp, name, nullptr, TRACE_FLAGS, "obj vwait", 1, 0, &arrayPtr);
        LeaveObjectScope(interp, &scope);
    }
    if (var == nullptr) {
        return QuarnVarErrMsg(
            interp, "Can't lookup (and create) variable ", name, " on ", ObjectName(obj), nullptr);
    }

    ObjectScope scope;
    EnterObjectScope(interp, obj, &scope);
    int done = 0;
    if (Tcl_TraceVar(interp, name, TRACE_FLAGS, VwaitTraceProc, &done) != TCL_OK) {
        LeaveObjectScope(interp, &scope);
        return TCL_ERROR;
    }
    int foundEvent = 1;
    bool stopped = false;
    while (!done && foundEvent) {
        foundEvent = Tcl_DoOneEvent(TCL_ALL_EVENTS);
        if (Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) == TCL_ERROR) {
            stopped = true;
            break;
        }
        if (Tcl_LimitExceeded(interp)) {
            stopped = true;
            Tcl_ResetResult(interp);
            Tcl_SetObjResult(interp, Tcl_NewStringObj("limit exceeded", -1));
            break;
        }
    }
    Tcl_UntraceVar(interp, name, TRACE_FLAGS, VwaitTraceProc, &done);
    LeaveObjectScope(interp, &scope);
    if (stopped) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    if (!foundEvent) {
        return QuarnVarErrMsg(
            interp, "can't wait for variable '", name, "':  would wait forever", nullptr);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ObjRequireNamespaceMethod --
 *
 *     Implements "obj requireNamespace": gives the object a namespace
 *     (its private variables move into it) unless it has one.
 *
 *----------------------------------------------------------------------
 */
int
ObjRequireNamespaceMethod(
    ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    QuarnObject *obj = Receiver(clientData);
    if (obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    if (objc != 1) {
        return QuarnObjErrArgCnt(interp, obj->nameObj, "requireNamespace");
    }
    RequireObjNamespace(interp, obj);
    if (!obj->ns) {
        return QuarnVarErrMsg(
            interp, "cannot make the namespace of ", ObjectName(obj),
            ": a namespace of that name belongs to another object", nullptr);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SetInstVarCmd --
 *
 *     Implements "::quarn::setinstvar obj var ?value?", which reads or
 *     writes a variable of the named object. Slots call it under their
 *     own method names, so messages name the first word as called.
 *
 *----------------------------------------------------------------------
 */
int
SetInstVarCmd(ClientData /* unused */, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc < 3 || objc > 4) {
        return QuarnObjErrArgCnt(interp, objv[0], "obj var ?value?");
    }
    QuarnObject *obj = nullptr;
    if (GetObjectFromObj(interp, objv[1], &obj) != TCL_OK || obj == nullptr) {
        return QuarnObjErrType(interp, objv[0], "Object");
    }
    return ObjectVarGetSet(interp, obj, objv[2], objc == 4 ? objv[3] : nullptr);
}

} // namespace quarn
