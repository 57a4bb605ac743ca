/*
 * infoCommon.cpp --
 *
 *     The operations the object and class info methods are built from:
 *     argument parsing, patterns and class arguments, listings of command
 *     tables, mixins, filters and children, guard lookup, the argument
 *     lists, defaults and bodies of Tcl-defined methods, forwarder
 *     definitions and assertion texts; and the hooks through which the
 *     files defining forwarders, parameter commands and assertions let
 *     introspection read them.
 */
#include "introspection/introspection.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

namespace quarn {

namespace {

inline bool
StartsWith(const char *text, int length, const char *prefix, int prefixLength)
{
    return length >= prefixLength &&
           std::memcmp(text, prefix, static_cast<size_t>(prefixLength)) == 0;
}

/* The three-word guard form {name -guard guard}. */
Tcl_Obj *
GuardForm(Tcl_Obj *nameObj, Tcl_Obj *guardObj)
{
    Tcl_Obj *words[3] = {nameObj, Tcl_NewStringObj("-guard", -1), guardObj};
    return Tcl_NewListObj(3, words);
}

/* Looks a method up as a key of the namespace's own command table. */
Tcl_Command
FindMethod(Tcl_Namespace *ns, Tcl_Obj *methodObj)
{
    Tcl_HashTable *table = NamespaceCommands(ns);
    if (!table) {
        return nullptr;
    }
    Tcl_HashEntry *h = Tcl_FindHashEntry(table, Tcl_GetString(methodObj));
    return h ? static_cast<Tcl_Command>(Tcl_GetHashValue(h)) : nullptr;
}

/* The formal argument of a procedure named exactly name, or nullptr. */
CompiledLocal *
FindFormalArgument(Proc *procPtr, const char *name)
{
    for (CompiledLocal *local = procPtr->firstLocalPtr; local; local = local->nextPtr) {
        if (TclIsVarArgument(local) && std::strcmp(local->name, name) == 0) {
            return local;
        }
    }
    return nullptr;
}

/*
 * Frame selection for "info default": while a filter or mixin of the
 * caller passes a call on with next, its own procedure frame is current;
 * the variable belongs to the frame of the method that issued the call.
 */
struct SelectedFrame {
    Interp *iPtr;
    CallFrame *saved; /* Variable frame before the selection; restored afterwards. */
};

void
SelectCallerFrame(Tcl_Interp *interp, SelectedFrame *sel)
{
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    sel->iPtr = iPtr;
    sel->saved = iPtr->varFramePtr;
    if (CallFrame *frame = IssuingVarFrame(interp)) {
        iPtr->varFramePtr = frame;
    }
}

inline void
RestoreFrame(SelectedFrame *sel)
{
    sel->iPtr->varFramePtr = sel->saved;
}

/* The object of a command found by name from the current namespace (then
 * the global one), following an import; nullptr for other commands. */
QuarnObject *
ResolveObjectCommand(Tcl_Interp *interp, const char *name, Tcl_Command *cmdPtr)
{
    Tcl_Command cmd = Tcl_FindCommand(interp, name, nullptr, 0);
    if (!cmd) {
        return nullptr;
    }
    if (Tcl_Command original = TclGetOriginalCommand(cmd)) {
        cmd = original;
    }
    *cmdPtr = cmd;
    return GetObjectFromCmd(cmd);
}

/* A child of namespace ns named name: an object whose command lies
 * directly in ns (and a class when classesOnly). */
QuarnObject *
FindChild(Tcl_Interp *interp, Tcl_Namespace *ns, const char *name, bool classesOnly)
{
    Tcl_Command cmd = nullptr;
    QuarnObject *child = ResolveObjectCommand(interp, name, &cmd);
    if (!child || C(cmd)->nsPtr != N(ns)) {
        return nullptr;
    }
    if (classesOnly && !IsClass(child)) {
        return nullptr;
    }
    return child;
}

} // namespace

/* ---------------------------------------------------------------------
 * Arguments and patterns
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ParseInfoArgs --
 *
 *     Splits the words after the option word of an info call into the
 *     count A, the modifier count M and the argument P. M counts the
 *     words beginning with "-", provided the first word does; counting
 *     stops after the first word beginning with "--", which is counted.
 *     P is the first word without modifiers, else the word after them.
 *
 *----------------------------------------------------------------------
 */
void
ParseInfoArgs(int objc, Tcl_Obj *const objv[], InfoArgs *args)
{
    args->words = objv + 2;
    args->count = objc > 2 ? objc - 2 : 0;
    args->modifiers = 0;
    if (args->count >= 1 && Tcl_GetString(args->words[0])[0] == '-') {
        for (int i = 0; i < args->count; i++) {
            const char *word = Tcl_GetString(args->words[i]);
            if (word[0] != '-') {
                continue;
            }
            args->modifiers++;
            if (word[1] == '-') {
                break;
            }
        }
    }
    if (args->modifiers == 0) {
        args->arg = args->count >= 1 ? args->words[0] : nullptr;
    } else {
        args->arg = args->count > args->modifiers ? args->words[args->modifiers] : nullptr;
    }
}

bool
InfoHasModifier(const InfoArgs *args, const char *modifier)
{
    for (int i = 0; i < args->modifiers; i++) {
        if (std::strcmp(Tcl_GetString(args->words[i]), modifier) == 0) {
            return true;
        }
    }
    return false;
}

bool
HasGlobChars(const char *pattern)
{
    return std::strpbrk(pattern, "*[") != nullptr;
}

/* ---------------------------------------------------------------------
 * Commands and namespaces
 * ------------------------------------------------------------------- */

Proc *
ProcOfCommand(QuarnRuntimeState *rs, Tcl_Command cmd)
{
    Command *c = C(cmd);
    if (c && rs && rs->procCommandProc && c->objProc == rs->procCommandProc) {
        return static_cast<Proc *>(c->objClientData);
    }
    return nullptr;
}

Tcl_HashTable *
NamespaceCommands(Tcl_Namespace *ns)
{
    if (!ns || (N(ns)->flags & NS_DEAD)) {
        return nullptr;
    }
    return &N(ns)->cmdTable;
}

Tcl_Obj *
ParentNamespaceName(QuarnObject *obj)
{
    Command *c = C(obj->cmdToken);
    if (!c || !c->nsPtr || (obj->flags & COMMAND_GONE)) {
        return Tcl_NewObj();
    }
    return Tcl_NewStringObj(c->nsPtr->fullName, -1);
}

/* ---------------------------------------------------------------------
 * Listings of command tables
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ListHashKeys --
 *
 *     Lists the keys of a string-keyed hash table (possibly absent). A
 *     pattern without glob characters is an exact name: the result is
 *     that name as a plain string when the table holds it, else empty.
 *
 * Results:
 *     A new value.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
ListHashKeys(Tcl_HashTable *table, const char *pattern)
{
    if (pattern && !HasGlobChars(pattern)) {
        if (table && Tcl_FindHashEntry(table, pattern)) {
            return Tcl_NewStringObj(pattern, -1);
        }
        return Tcl_NewObj();
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    if (!table) {
        return listObj;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        const char *key = static_cast<const char *>(Tcl_GetHashKey(table, h));
        if (PatternMatches(pattern, key)) {
            Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj(key, -1));
        }
    }
    return listObj;
}

/*
 *----------------------------------------------------------------------
 *
 * ListMethods --
 *
 *     Appends the names of the commands of a command table that match
 *     the pattern and the switches to an unshared list value, in table
 *     order. With LIST_UNIQUE a name already in the list is skipped.
 *
 *----------------------------------------------------------------------
 */
void
ListMethods(
    QuarnRuntimeState *rs,
    Tcl_Obj *listObj,
    Tcl_HashTable *cmdTable,
    const char *pattern,
    unsigned switches)
{
    if (!cmdTable) {
        return;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(cmdTable, &search); h;
         h = Tcl_NextHashEntry(&search)) {
        const char *name = static_cast<const char *>(Tcl_GetHashKey(cmdTable, h));
        auto cmd = static_cast<Tcl_Command>(Tcl_GetHashValue(h));
        if (!PatternMatches(pattern, name)) {
            continue;
        }
        bool isProc = ProcOfCommand(rs, cmd) != nullptr;
        if (((switches & LIST_PROCS_ONLY) && !isProc) || ((switches & LIST_NO_PROCS) && isProc)) {
            continue;
        }
        if ((switches & LIST_FORWARDERS_ONLY) && !IsForwarderCommand(cmd)) {
            continue;
        }
        if ((switches & LIST_PARAMETERCMDS_ONLY) && !IsParameterCommand(cmd)) {
            continue;
        }
        if (switches & LIST_UNIQUE) {
            int count = 0;
            Tcl_Obj **elements = nullptr;
            bool present = false;
            if (Tcl_ListObjGetElements(nullptr, listObj, &count, &elements) == TCL_OK) {
                size_t length = std::strlen(name);
                for (int i = 0; i < count && !present; i++) {
                    int elementLength = 0;
                    const char *element = Tcl_GetStringFromObj(elements[i], &elementLength);
                    present = static_cast<size_t>(elementLength) == length &&
                              std::memcmp(element, name, length) == 0;
                }
            }
            if (present) {
                continue;
            }
        }
        Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewStringObj(name, -1));
    }
}

/* ---------------------------------------------------------------------
 * Class arguments, mixins, filters and guards
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ResolveClassArgument --
 *
 *     Resolves the argument of a listing that selects objects or classes.
 *     Without glob characters it names one object (looked up as a command
 *     from the current namespace); with them it is a glob pattern on fully
 *     qualified names, made to begin with "::" when it does not begin
 *     with ":".
 *
 * Results:
 *     false when an exact name names no object (the listing is empty);
 *     true otherwise, with *out filled in.
 *
 *----------------------------------------------------------------------
 */
bool
ResolveClassArgument(Tcl_Interp *interp, Tcl_Obj *arg, ClassArgument *out)
{
    out->exact = nullptr;
    out->patternObj = nullptr;
    if (!arg) {
        return true;
    }
    const char *text = Tcl_GetString(arg);
    if (!HasGlobChars(text)) {
        out->exact = LookupObject(interp, text);
        return out->exact != nullptr;
    }
    if (text[0] != ':') {
        out->patternObj = Tcl_NewStringObj("::", 2);
        Tcl_AppendObjToObj(out->patternObj, arg);
    } else {
        out->patternObj = arg;
    }
    Tcl_IncrRefCount(out->patternObj); /* Released in ReleaseClassArgument. */
    return true;
}

void
ReleaseClassArgument(ClassArgument *arg)
{
    if (arg->patternObj) {
        Tcl_DecrRefCount(arg->patternObj);
        arg->patternObj = nullptr;
    }
}

bool
ClassArgumentSelects(const ClassArgument *arg, QuarnObject *obj)
{
    if (arg->exact) {
        return obj == arg->exact;
    }
    if (arg->patternObj) {
        return Tcl_StringMatch(ObjectName(obj), Tcl_GetString(arg->patternObj));
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 *
 * ListMixins --
 *
 *     Lists the classes of a mixin command list selected by the class
 *     argument: each as its fully qualified name, or with withGuards and
 *     a guard as {name -guard guard}. An exact class ends the listing
 *     after it. Entries whose command is no longer a class are passed
 *     over.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
ListMixins(CommandList *list, const ClassArgument *arg, bool withGuards)
{
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    for (CommandList *e = list; e; e = e->next) {
        QuarnClass *cl = GetClassFromCmd(e->cmdPtr);
        if (!cl || !ClassArgumentSelects(arg, AsObject(cl))) {
            continue;
        }
        auto *guardObj = static_cast<Tcl_Obj *>(e->clientData);
        Tcl_Obj *element =
            withGuards && guardObj ? GuardForm(cl->object.nameObj, guardObj) : cl->object.nameObj;
        Tcl_ListObjAppendElement(nullptr, listObj, element);
        if (arg->exact) {
            break;
        }
    }
    return listObj;
}

/*
 *----------------------------------------------------------------------
 *
 * ListFilters --
 *
 *     Lists the filters of a command list whose method names match the
 *     pattern. Guarded entries with withGuards appear as
 *     {name -guard guard}; otherwise with order as {owner kind name},
 *     where kind tells what sort of method the filter is and whether it
 *     is an instance method of the owner class or a method of the owner
 *     object; otherwise as the name.
 *
 *----------------------------------------------------------------------
 */
Tcl_Obj *
ListFilters(Tcl_Interp *interp, CommandList *list, const char *pattern, bool withGuards, bool order)
{
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    for (CommandList *e = list; e; e = e->next) {
        if (CommandIsDeleted(e->cmdPtr)) {
            continue;
        }
        const char *name = CommandTail(e->cmdPtr);
        if (!PatternMatches(pattern, name)) {
            continue;
        }
        auto *guardObj = static_cast<Tcl_Obj *>(e->clientData);
        QuarnObject *owner = e->owner ? AsObject(e->owner) : nullptr;
        Tcl_Obj *element;
        if (withGuards && guardObj) {
            element = GuardForm(Tcl_NewStringObj(name, -1), guardObj);
        } else if (order && owner) {
            /* A filter of a class is an instance method when it lives in
             * the class's method namespace; a class can also own
             * per-object filter methods. */
            QuarnClass *cl = IsClass(owner) ? AsClass(owner) : nullptr;
            if (cl && !(cl->classNs && C(e->cmdPtr)->nsPtr == N(cl->classNs))) {
                cl = nullptr;
            }
            element = MethodDescription(interp, name, owner, cl, e->cmdPtr);
        } else {
            element = Tcl_NewStringObj(name, -1);
        }
        Tcl_ListObjAppendElement(nullptr, listObj, element);
    }
    return listObj;
}

/*
 *----------------------------------------------------------------------
 *
 * GuardInfo --
 *
 *     Finds the entry of a mixin or filter list for a name: first by the
 *     simple name of its command, then by the command the name resolves
 *     to.
 *
 * Results:
 *     TCL_OK with the entry's guard (empty without guard); TCL_ERROR when
 *     no entry is found.
 *
 *----------------------------------------------------------------------
 */
int
GuardInfo(Tcl_Interp *interp, CommandList *list, Tcl_Obj *nameObj)
{
    const char *name = Tcl_GetString(nameObj);
    CommandList *entry = CommandListFindName(interp, name, list);
    if (!entry) {
        if (Tcl_Command cmd = Tcl_FindCommand(interp, name, nullptr, 0)) {
            if (Tcl_Command original = TclGetOriginalCommand(cmd)) {
                cmd = original;
            }
            entry = CommandListFindCmd(cmd, list);
        }
    }
    if (!entry) {
        return QuarnVarErrMsg(interp, "info (*)guard: can't find filter/mixin ", name, nullptr);
    }
    Tcl_ResetResult(interp);
    if (entry->clientData) {
        Tcl_SetObjResult(interp, static_cast<Tcl_Obj *>(entry->clientData));
    }
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * Tcl-defined methods: arguments, defaults and bodies
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ArgsInfo --
 *
 *     The names of the ordinary arguments of a method: from its
 *     non-positional definition when it has one (the name of each
 *     {name default} pair), otherwise the formal arguments of its
 *     procedure.
 *
 * Results:
 *     TCL_OK with the list (empty when there is no namespace); TCL_ERROR
 *     when the name is no Tcl procedure of the namespace.
 *
 *----------------------------------------------------------------------
 */
int
ArgsInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *nonposTable, Tcl_Obj *methodObj)
{
    const char *name = Tcl_GetString(methodObj);
    if (NonposArgsDefinition *def = FindNonposDefinition(nonposTable, name)) {
        Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
        int count = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, def->ordinaryArgs, &count, &elements) == TCL_OK) {
            for (int i = 0; i < count; i++) {
                int words = 0;
                Tcl_Obj **word = nullptr;
                if (Tcl_ListObjGetElements(nullptr, elements[i], &words, &word) != TCL_OK) {
                    continue;
                }
                Tcl_ListObjAppendElement(nullptr, listObj, words == 2 ? word[0] : elements[i]);
            }
        }
        Tcl_SetObjResult(interp, listObj);
        return TCL_OK;
    }
    if (!NamespaceCommands(ns)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_Command cmd = FindMethod(ns, methodObj);
    Proc *procPtr = cmd ? ProcOfCommand(GetRuntimeState(interp), cmd) : nullptr;
    if (!procPtr) {
        return QuarnErrBadVal(interp, "info args", "a tcl method name", name);
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    for (CompiledLocal *local = procPtr->firstLocalPtr; local; local = local->nextPtr) {
        if (TclIsVarArgument(local)) {
            Tcl_ListObjAppendElement(
                nullptr, listObj, Tcl_NewStringObj(local->name, local->nameLength));
        }
    }
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

int
NonposArgsInfo(Tcl_Interp *interp, Tcl_HashTable *nonposTable, Tcl_Obj *methodObj)
{
    NonposArgsDefinition *def = FindNonposDefinition(nonposTable, Tcl_GetString(methodObj));
    if (!def) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_SetObjResult(interp, FormatNonposArgs(def->nonposArgs));
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * DefaultInfo --
 *
 *     Implements "info default method arg var" over a method namespace
 *     and a table of non-positional definitions.
 *
 * Results:
 *     TCL_OK with 1 when the argument has a default, 0 otherwise (the
 *     empty result, setting nothing, when there is no namespace);
 *     TCL_ERROR when the method or the argument does not exist, or the
 *     variable cannot be set.
 *
 * Side effects:
 *     Sets the caller's variable var to the default, or to the empty
 *     string when there is none.
 *
 *----------------------------------------------------------------------
 */
int
DefaultInfo(
    Tcl_Interp *interp,
    Tcl_Namespace *ns,
    Tcl_HashTable *nonposTable,
    Tcl_Obj *methodObj,
    Tcl_Obj *argObj,
    Tcl_Obj *varObj)
{
    const char *method = Tcl_GetString(methodObj);
    const char *arg = Tcl_GetString(argObj);
    Tcl_Obj *defaultObj = nullptr;
    /* The default lives in a list element that a script run by the store
     * (a variable trace) might free; keep it for the length of the call. */
    Tcl_Obj *heldObj = nullptr;

    if (NonposArgsDefinition *def = FindNonposDefinition(nonposTable, method)) {
        int count = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(interp, def->ordinaryArgs, &count, &elements) != TCL_OK) {
            return TCL_ERROR;
        }
        bool found = false;
        for (int i = 0; i < count && !found; i++) {
            int words = 0;
            Tcl_Obj **word = nullptr;
            if (Tcl_ListObjGetElements(nullptr, elements[i], &words, &word) != TCL_OK ||
                words < 1) {
                continue;
            }
            if (std::strcmp(Tcl_GetString(word[0]), arg) == 0) {
                found = true;
                defaultObj = words == 2 ? word[1] : nullptr;
            }
        }
        if (!found) {
            return QuarnVarErrMsg(
                interp, "method '", method, "' doesn't have an argument '", arg, "'", nullptr);
        }
    } else if (!NamespaceCommands(ns)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    } else {
        Tcl_Command cmd = FindMethod(ns, methodObj);
        Proc *procPtr = cmd ? ProcOfCommand(GetRuntimeState(interp), cmd) : nullptr;
        CompiledLocal *local = procPtr ? FindFormalArgument(procPtr, arg) : nullptr;
        if (!local) {
            return QuarnVarErrMsg(
                interp, "method '", method, "' doesn't exist or doesn't have an argument '", arg,
                "'", nullptr);
        }
        defaultObj = local->defValuePtr;
    }

    bool hasDefault = defaultObj != nullptr;
    heldObj = hasDefault ? defaultObj : Tcl_NewObj();
    Tcl_IncrRefCount(heldObj);
    SelectedFrame sel;
    SelectCallerFrame(interp, &sel);
    Tcl_Obj *stored = Tcl_ObjSetVar2(interp, varObj, nullptr, heldObj, 0);
    RestoreFrame(&sel);
    Tcl_DecrRefCount(heldObj);
    if (!stored) {
        return QuarnVarErrMsg(
            interp, "couldn't store default value in variable '", Tcl_GetString(varObj), "'",
            nullptr);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(hasDefault ? 1 : 0));
    return TCL_OK;
}

Tcl_Obj *
MethodBodyText(Proc *procPtr)
{
    int length = 0;
    const char *body = Tcl_GetStringFromObj(procPtr->bodyPtr, &length);
    if (StartsWith(body, length, METHOD_PROLOGUE, METHOD_PROLOGUE_LENGTH)) {
        body += METHOD_PROLOGUE_LENGTH;
        length -= METHOD_PROLOGUE_LENGTH;
    }
    if (StartsWith(body, length, NONPOS_PROLOGUE, NONPOS_PROLOGUE_LENGTH)) {
        body += NONPOS_PROLOGUE_LENGTH;
        length -= NONPOS_PROLOGUE_LENGTH;
    }
    return Tcl_NewStringObj(body, length);
}

int
BodyInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_Obj *methodObj)
{
    if (!NamespaceCommands(ns)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_Command cmd = FindMethod(ns, methodObj);
    Proc *procPtr = cmd ? ProcOfCommand(GetRuntimeState(interp), cmd) : nullptr;
    if (!procPtr) {
        return QuarnErrBadVal(interp, "info body", "a tcl method name", Tcl_GetString(methodObj));
    }
    Tcl_SetObjResult(interp, MethodBodyText(procPtr));
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * Children and forwarders
 * ------------------------------------------------------------------- */

/*
 *----------------------------------------------------------------------
 *
 * ChildrenInfo --
 *
 *     Lists the objects whose commands lie directly in the namespace of
 *     obj (only classes with classesOnly), by fully qualified name. The
 *     namespace is the current one meanwhile, so names resolve in it. A
 *     pattern without glob characters names one child.
 *
 *----------------------------------------------------------------------
 */
int
ChildrenInfo(Tcl_Interp *interp, QuarnObject *obj, const char *pattern, bool classesOnly)
{
    Tcl_Namespace *ns = obj->ns;
    Tcl_HashTable *table = NamespaceCommands(ns);
    if (!table) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_CallFrame frame;
    if (Tcl_PushCallFrame(interp, &frame, ns, 0) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_Obj *resultObj;
    if (pattern && !HasGlobChars(pattern)) {
        QuarnObject *child = FindChild(interp, ns, pattern, classesOnly);
        resultObj = child ? child->nameObj : Tcl_NewObj();
    } else {
        resultObj = Tcl_NewListObj(0, nullptr);
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h;
             h = Tcl_NextHashEntry(&search)) {
            const char *key = static_cast<const char *>(Tcl_GetHashKey(table, h));
            if (!PatternMatches(pattern, key)) {
                continue;
            }
            if (QuarnObject *child = FindChild(interp, ns, key, classesOnly)) {
                Tcl_ListObjAppendElement(nullptr, resultObj, child->nameObj);
            }
        }
    }
    /* Popping the frame may complete a pending deletion of the namespace,
     * and with it of the children named in the result. */
    Tcl_IncrRefCount(resultObj);
    Tcl_PopCallFrame(interp);
    Tcl_SetObjResult(interp, resultObj);
    Tcl_DecrRefCount(resultObj);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ForwardInfo --
 *
 *     Without definition: the names of the forwarders of the namespace
 *     that match the pattern arg. With definition: the words that define
 *     the forwarder named arg (empty when it is no forwarder).
 *
 *----------------------------------------------------------------------
 */
int
ForwardInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_Obj *arg, bool definition)
{
    Tcl_HashTable *table = NamespaceCommands(ns);
    if (!table) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (!definition) {
        Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
        ListMethods(
            GetRuntimeState(interp), listObj, table, arg ? Tcl_GetString(arg) : nullptr,
            LIST_NO_PROCS | LIST_FORWARDERS_ONLY);
        Tcl_SetObjResult(interp, listObj);
        return TCL_OK;
    }
    Tcl_Command cmd = FindMethod(ns, arg);
    if (!cmd || !IsForwarderCommand(cmd)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    Tcl_SetObjResult(interp, ForwarderDefinition(C(cmd)->objClientData));
    return TCL_OK;
}

/* ---------------------------------------------------------------------
 * Assertions
 * ------------------------------------------------------------------- */

Tcl_Obj *
AssertionText(int count, Tcl_Obj *const conditions[])
{
    Tcl_Obj *textObj = Tcl_NewObj();
    for (int i = 0; i < count; i++) {
        Tcl_AppendToObj(textObj, i > 0 ? " {" : "{", -1);
        Tcl_AppendObjToObj(textObj, conditions[i]);
        Tcl_AppendToObj(textObj, "}", 1);
    }
    return textObj;
}

Tcl_Obj *
AssertionStoreText(AssertionStore *store, const char *methodName, bool post)
{
    Tcl_Obj *conditionsObj = store ? StoredConditions(store, methodName, post) : nullptr;
    if (!conditionsObj) {
        return Tcl_NewObj();
    }
    Tcl_IncrRefCount(conditionsObj);
    int count = 0;
    Tcl_Obj **conditions = nullptr;
    Tcl_Obj *textObj = Tcl_ListObjGetElements(nullptr, conditionsObj, &count, &conditions) == TCL_OK
                           ? AssertionText(count, conditions)
                           : Tcl_NewObj();
    Tcl_DecrRefCount(conditionsObj);
    return textObj;
}

} // namespace quarn
