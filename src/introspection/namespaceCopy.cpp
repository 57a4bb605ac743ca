/*
 * namespaceCopy.cpp --
 *
 *     ::quarn::namespace_copycmds and ::quarn::namespace_copyvars, on which
 *     copying objects and classes is built: the methods of one namespace
 *     are re-created in another from what introspection reads back (the
 *     argument lists, non-positional arguments, bodies and assertions),
 *     and the variables of a namespace, or of an object without one, are
 *     set in another.
 *
 *     Both run scripts while they copy (the definitions, set methods and
 *     whatever filters and traces these reach), which may change or
 *     delete the source and the destination. So they walk a list of the
 *     names taken before the first script runs, and look each command,
 *     variable, namespace and owner up again by name before using it. A
 *     failure does not stop the copy, except where nothing more can be
 *     copied; the first one is what the command reports.
 */
#include "introspection/introspection.h"
#include <quarn.h>
#include "dispatch/dispatch.h"
#include "methods/methods.h"

namespace quarn {
namespace {

constexpr const char COPYCMDS_USAGE[] = "namespace_copycmds fromNs toNs";
constexpr const char COPYVARS_USAGE[] = "namespace_copyvars fromNs toNs";
/* The method namespace of class C is this prefix followed by C. */
constexpr const char CLASSES_PREFIX[] = "::quarn::classes";
constexpr int CLASSES_PREFIX_LENGTH = sizeof(CLASSES_PREFIX) - 1;

/* A record whose object has not been torn down. */
inline bool
RecordAlive(const QuarnObject *obj)
{
    return obj && obj->ownerInterp && !(obj->flags & COMMAND_GONE);
}

/* Keeps the first failure of a copy that goes on after failures: its
 * code, result and error information, restored when the copy ends. */
class FirstFailure {
  public:
    explicit FirstFailure(Tcl_Interp *interp) : interp(interp) {}
    FirstFailure(const FirstFailure &) = delete;
    FirstFailure &operator=(const FirstFailure &) = delete;
    ~FirstFailure()
    {
        if (state) {
            Tcl_DiscardInterpState(state);
        }
    }
    /* Notes the outcome the interpreter holds, when it is the first
     * failure. */
    void Note(int code)
    {
        if (code != TCL_OK && !state) {
            state = Tcl_SaveInterpState(interp, code);
        }
    }
    /* The end of the copy: the first failure, else TCL_OK with the empty
     * result. */
    int Finish()
    {
        if (!state) {
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        Tcl_InterpState first = state;
        state = nullptr;
        return Tcl_RestoreInterpState(interp, first);
    }

  private:
    Tcl_Interp *interp;
    /* Owned: saved by the first Note with a failure, consumed by Finish
     * or discarded with the object. */
    Tcl_InterpState state = nullptr;
};

/* The words of a command, built as a list and evaluated as one command
 * (each word one argument, whatever its characters). */
class CommandWords {
  public:
    CommandWords() : words(Tcl_NewListObj(0, nullptr)) {}
    void Add(Tcl_Obj *word) { Tcl_ListObjAppendElement(nullptr, words.get(), word); }
    /* The list holds the words while the command runs. */
    int Eval(Tcl_Interp *interp)
    {
        int count = 0;
        Tcl_Obj **elements = nullptr;
        Tcl_ListObjGetElements(nullptr, words.get(), &count, &elements);
        return Tcl_EvalObjv(interp, count, elements, 0);
    }

  private:
    ObjRef words; /* unshared until Eval */
};

/* The name of `name` in the namespace whose full name is nsName; a new
 * value. */
Tcl_Obj *
NameIn(Tcl_Obj *nsName, Tcl_Obj *name)
{
    int length = 0;
    const char *ns = Tcl_GetStringFromObj(nsName, &length);
    Tcl_Obj *full = Tcl_NewStringObj(ns, length);
    /* The global namespace's name ends in the separator already. */
    if (length < 2 || ns[length - 1] != ':') {
        Tcl_AppendToObj(full, "::", 2);
    }
    Tcl_AppendObjToObj(full, name);
    return full;
}

/* The names of the commands of a namespace, in table order; a new list. */
Tcl_Obj *
CommandNames(Tcl_Namespace *ns)
{
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    Tcl_HashTable *table = NamespaceCommands(ns);
    if (!table) {
        return listObj;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *h = Tcl_FirstHashEntry(table, &search); h; h = Tcl_NextHashEntry(&search)) {
        Tcl_ListObjAppendElement(
            nullptr, listObj,
            Tcl_NewStringObj(static_cast<const char *>(Tcl_GetHashKey(table, h)), -1));
    }
    return listObj;
}

/* A namespace found again by its full name; nullptr once it is deleted. */
inline Tcl_Namespace *
FindNamespaceAgain(Tcl_Interp *interp, Tcl_Obj *fullName)
{
    return Tcl_FindNamespace(interp, Tcl_GetString(fullName), nullptr, TCL_GLOBAL_ONLY);
}

/* The object or class whose methods a namespace holds, told by the
 * namespace's owner: *clPtr is set for a class's method namespace.
 * nullptr for a namespace of no object. */
QuarnObject *
MethodNamespaceOwner(Tcl_Namespace *ns, QuarnClass **clPtr)
{
    *clPtr = nullptr;
    Namespace *n = N(ns);
    if (n->deleteProc == NamespaceDeleted) {
        auto *obj = static_cast<QuarnObject *>(n->clientData);
        return RecordAlive(obj) && obj->ns == ns ? obj : nullptr;
    }
    if (n->deleteProc == ClassNamespaceDeleted) {
        auto *cl = static_cast<QuarnClass *>(n->clientData);
        if (RecordAlive(AsObject(cl)) && cl->classNs == ns) {
            *clPtr = cl;
            return AsObject(cl);
        }
    }
    return nullptr;
}

/* ---------------------------------------------------------------------
 * namespace_copycmds
 * ------------------------------------------------------------------- */

/* What one namespace_copycmds call copies, by name: each is looked up
 * again before use. The values are held by the call. */
struct CmdCopy {
    Tcl_Interp *interp;
    bool classOwner;   /* fromNs is a class's method namespace */
    Tcl_Obj *owner;    /* the owner's name: the class, or the first argument */
    Tcl_Obj *fromName; /* the full name of the source namespace */
    Tcl_Obj *toName;   /* the full name of the destination namespace */
    Tcl_Obj *toArg;    /* the second argument, as given */
    FirstFailure *failure;
};

enum class Step { Next, Stop };

/* The argument list a definition of the method is given: the written
 * non-positional arguments and the ordinary ones when the method has a
 * non-positional definition, else the procedure's formal arguments with
 * their defaults. A new list. */
Tcl_Obj *
ArgumentList(Proc *procPtr, Tcl_HashTable *nonposTable, const char *name)
{
    if (NonposArgsDefinition *def = FindNonposDefinition(nonposTable, name)) {
        Tcl_Obj *listObj = FormatNonposArgs(def->nonposArgs);
        int count = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, def->ordinaryArgs, &count, &elements) == TCL_OK) {
            for (int i = 0; i < count; i++) {
                int words = 0;
                Tcl_Obj **word = nullptr;
                if (Tcl_ListObjGetElements(nullptr, elements[i], &words, &word) == TCL_OK) {
                    Tcl_ListObjAppendElement(nullptr, listObj, elements[i]);
                }
            }
        }
        return listObj;
    }
    Tcl_Obj *listObj = Tcl_NewListObj(0, nullptr);
    for (CompiledLocal *local = procPtr->firstLocalPtr; local; local = local->nextPtr) {
        if (!TclIsVarArgument(local)) {
            continue;
        }
        Tcl_Obj *nameObj = Tcl_NewStringObj(local->name, local->nameLength);
        if (local->defValuePtr) {
            Tcl_Obj *pair[2] = {nameObj, local->defValuePtr};
            Tcl_ListObjAppendElement(nullptr, listObj, Tcl_NewListObj(2, pair));
        } else {
            Tcl_ListObjAppendElement(nullptr, listObj, nameObj);
        }
    }
    return listObj;
}

/* The owner of the source methods, found again by name: the class, or
 * the object named by the source namespace. */
QuarnObject *
CurrentOwner(const CmdCopy &cc)
{
    if (cc.classOwner) {
        QuarnClass *cl = LookupClass(cc.interp, Tcl_GetString(cc.owner));
        return cl ? AsObject(cl) : nullptr;
    }
    return LookupObject(cc.interp, Tcl_GetString(cc.fromName));
}

/*
 *----------------------------------------------------------------------
 *
 * CopyProcedure --
 *
 *     Re-creates the Tcl procedure cmd as method `name` of the
 *     destination. A method (a procedure run by Tcl's procedure command
 *     procedure) is defined by evaluating the destination's instproc (a
 *     class's methods) or proc, with the argument list, body and
 *     assertions read from the source; any other procedure by Tcl's proc
 *     under the new name, with its body unchanged.
 *
 * Results:
 *     Step::Stop, with the message noted, when the owner of a method is
 *     gone; Step::Next otherwise (a failed definition is noted).
 *
 * Side effects:
 *     Evaluates the definition, which may run any script.
 *
 *----------------------------------------------------------------------
 */
Step
CopyProcedure(
    const CmdCopy &cc,
    QuarnRuntimeState *rs,
    Tcl_Command cmd,
    Proc *procPtr,
    Tcl_Obj *nameObj,
    Tcl_Obj *newName)
{
    Tcl_Interp *interp = cc.interp;
    const char *name = Tcl_GetString(nameObj);
    QuarnObject *owner = CurrentOwner(cc);
    Tcl_HashTable *nonposTable = nullptr;
    if (owner) {
        nonposTable =
            cc.classOwner ? AsClass(owner)->instNonposDefinitions : owner->nonposDefinitions;
    }
    CommandWords words;
    if (C(cmd)->objProc != rs->procCommandProc) {
        words.Add(Tcl_NewStringObj("::proc", -1));
        words.Add(newName);
        words.Add(ArgumentList(procPtr, nonposTable, name));
        words.Add(procPtr->bodyPtr);
        cc.failure->Note(words.Eval(interp));
        return Step::Next;
    }
    if (!owner) {
        Tcl_ResetResult(interp);
        QuarnErrMsg(
            interp, cc.classOwner ? "No class for assertions" : "No object for assertions",
            TCL_STATIC);
        cc.failure->Note(TCL_ERROR);
        return Step::Stop;
    }
    AssertionStore *store;
    if (cc.classOwner) {
        QuarnClass *cl = AsClass(owner);
        store = cl->classOptions ? cl->classOptions->assertions : nullptr;
        /* The destination class is named by its method namespace. */
        int length = 0;
        const char *to = Tcl_GetStringFromObj(cc.toName, &length);
        words.Add(
            length >= CLASSES_PREFIX_LENGTH
                ? Tcl_NewStringObj(to + CLASSES_PREFIX_LENGTH, length - CLASSES_PREFIX_LENGTH)
                : Tcl_NewObj());
        words.Add(MethodName(rs, MN_INSTPROC));
    } else {
        store = owner->options ? owner->options->assertions : nullptr;
        words.Add(cc.toName);
        words.Add(MethodName(rs, MN_PROC));
    }
    words.Add(nameObj);
    words.Add(ArgumentList(procPtr, nonposTable, name));
    words.Add(MethodBodyText(procPtr));
    if (store && (StoredConditions(store, name, false) || StoredConditions(store, name, true))) {
        words.Add(AssertionStoreText(store, name, false));
        words.Add(AssertionStoreText(store, name, true));
    }
    cc.failure->Note(words.Eval(interp));
    return Step::Next;
}

/*
 *----------------------------------------------------------------------
 *
 * CopyOtherCommand --
 *
 *     Re-creates a command that is no Tcl procedure under the new name,
 *     when it can live twice: an -objscope alias, and an alias tied to
 *     its target, as aliases of the destination object or class (with a
 *     record and a link of their own); any other command when it has no
 *     client data of its own (none, or the value 1 that asks the
 *     dispatcher for a call-stack entry), with the same procedures and
 *     client data. Commands with other client data (forwarders, aliases
 *     of commands with client data, commands keeping state) are not
 *     copied.
 *
 * Results:
 *     None; a failure is noted.
 *
 * Side effects:
 *     Creates the command, which may run the deletion callbacks of one it
 *     replaces.
 *
 *----------------------------------------------------------------------
 */
void
CopyOtherCommand(
    const CmdCopy &cc, Tcl_Namespace *toNs, Tcl_Command cmd, Tcl_Obj *nameObj, Tcl_Obj *newName)
{
    Tcl_Interp *interp = cc.interp;
    Command *c = C(cmd);
    bool stringBased = c->objProc == TclInvokeStringCommand;
    ClientData cd = stringBased ? c->clientData : c->objClientData;
    bool ownData = cd != nullptr && cd != NEEDS_STACK_ENTRY;
    if (c->objProc == ObjscopeAliasProc || (IsLinkedAlias(cmd) && !ownData)) {
        QuarnClass *cl = nullptr;
        QuarnObject *receiver = MethodNamespaceOwner(toNs, &cl);
        if (!receiver) {
            QuarnVarErrMsg(
                interp, "can't copy alias \"", Tcl_GetString(nameObj), "\": namespace ",
                Tcl_GetString(cc.toName), " holds the methods of no object", nullptr);
            cc.failure->Note(TCL_ERROR);
            return;
        }
        /* Making the method may replace a command whose deletion
         * destroys the receiver; its fields are read afterwards. */
        ObjectHold hold(receiver);
        cc.failure->Note(CopyAlias(interp, cmd, receiver, cl, Tcl_GetString(nameObj)));
        return;
    }
    if (ownData) {
        return;
    }
    /* Replacing a command of the name may delete the namespace; the hold
     * keeps it until the command is in place (see AddMethodInNs). */
    NamespaceHold nsHold(toNs);
    const char *fullName = Tcl_GetString(newName);
    Tcl_Command made;
    if (stringBased) {
        made = Tcl_CreateCommand(interp, fullName, c->proc, cd, c->deleteProc);
    } else if (c->nreProc) {
        made = Tcl_NRCreateCommand(interp, fullName, c->objProc, c->nreProc, cd, c->deleteProc);
    } else {
        made = Tcl_CreateObjCommand(interp, fullName, c->objProc, cd, c->deleteProc);
    }
    /* A new method invalidates cached lookups. */
    BumpMethodLookupEpoch();
    if (!made) {
        QuarnVarErrMsg(interp, "can't copy \"", Tcl_GetString(nameObj), "\"", nullptr);
        cc.failure->Note(TCL_ERROR);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CopyCommand --
 *
 *     Copies the command `name` of the source namespace into the
 *     destination: a command of the name there goes first, unless it is
 *     an object, which keeps the name from being copied; child objects
 *     of the source are not copied.
 *
 * Results:
 *     Step::Stop when the copy cannot go on (the destination namespace,
 *     the source command or the owner of a method is gone), with the
 *     failure noted; Step::Next otherwise.
 *
 * Side effects:
 *     Deletes and creates commands, evaluates definitions: any script
 *     may run.
 *
 *----------------------------------------------------------------------
 */
Step
CopyCommand(const CmdCopy &cc, Tcl_Obj *nameObj)
{
    Tcl_Interp *interp = cc.interp;
    QuarnRuntimeState *rs = RuntimeStateOrError(interp);
    if (!rs) {
        cc.failure->Note(TCL_ERROR);
        return Step::Stop;
    }
    Tcl_Namespace *toNs = FindNamespaceAgain(interp, cc.toName);
    const char *name = Tcl_GetString(nameObj);
    if (toNs) {
        if (Tcl_Command existing = FindCommandInNs(toNs, name)) {
            if (GetObjectFromCmd(existing)) {
                return Step::Next;
            }
            /* Its deletion traces may delete the destination. */
            Tcl_DeleteCommandFromToken(interp, existing);
            BumpMethodLookupEpoch();
            toNs = FindNamespaceAgain(interp, cc.toName);
        }
    }
    if (!toNs) {
        QuarnVarErrMsg(
            interp, "CopyCmds: Destination namespace ", Tcl_GetString(cc.toArg), " does not exist",
            nullptr);
        cc.failure->Note(TCL_ERROR);
        return Step::Stop;
    }
    Tcl_Namespace *fromNs = FindNamespaceAgain(interp, cc.fromName);
    Tcl_Command cmd = fromNs ? FindCommandInNs(fromNs, name) : nullptr;
    if (!cmd) {
        ObjRef oldName(NameIn(cc.fromName, nameObj));
        Tcl_ResetResult(interp);
        Tcl_AppendResult(
            interp, "can't copy ", " \"", Tcl_GetString(oldName.get()), "\": command doesn't exist",
            nullptr);
        cc.failure->Note(TCL_ERROR);
        return Step::Stop;
    }
    if (GetObjectFromCmd(cmd)) {
        return Step::Next;
    }
    ObjRef newName(NameIn(cc.toName, nameObj));
    if (Proc *procPtr = TclIsProc(C(cmd))) {
        return CopyProcedure(cc, rs, cmd, procPtr, nameObj, newName.get());
    }
    CopyOtherCommand(cc, toNs, cmd, nameObj, newName.get());
    return Step::Next;
}

/* ---------------------------------------------------------------------
 * namespace_copyvars
 * ------------------------------------------------------------------- */

/* Where one namespace_copyvars call copies to. */
struct VarCopy {
    Tcl_Interp *interp;
    /* With a source object, variables are set through the `set` method
     * of target (a name, held by the call); without, directly in the
     * current namespace, the destination. */
    bool throughSet;
    Tcl_Obj *target;
    Tcl_Obj *setWord; /* "set", held by the call */
    FirstFailure *failure;
};

/* Sets the variable name, or its element `element` when given, to value
 * in the destination. */
void
CopyValue(const VarCopy &vc, Tcl_Obj *name, Tcl_Obj *element, Tcl_Obj *value)
{
    /* The source variable, and with it its value, may go meanwhile. */
    ObjRef valueHold(value);
    if (!vc.throughSet) {
        if (!Tcl_ObjSetVar2(
                vc.interp, name, element, value, TCL_NAMESPACE_ONLY | TCL_LEAVE_ERR_MSG)) {
            vc.failure->Note(TCL_ERROR);
        }
        return;
    }
    Tcl_Obj *varNameObj = name;
    if (element) {
        varNameObj = Tcl_DuplicateObj(name);
        Tcl_AppendToObj(varNameObj, "(", 1);
        Tcl_AppendObjToObj(varNameObj, element);
        Tcl_AppendToObj(varNameObj, ")", 1);
    }
    ObjRef varName(varNameObj);
    Tcl_Obj *words[4] = {vc.target, vc.setWord, varName.get(), value};
    vc.failure->Note(Tcl_EvalObjv(vc.interp, 4, words, 0));
}

/* The table the source variables are read from, found again before each
 * read. */
struct VarSource {
    /* A source namespace's table: valid for the copy, which holds the
     * namespace (NamespaceHold); nullptr for an object without one. */
    TclVarHashTable *nsTable;
    /* An object without namespace, whose record the copy holds
     * (ObjectHold): its private table, or its namespace's once one was
     * made for it meanwhile; none once the object is gone. */
    QuarnObject *obj;

    TclVarHashTable *Table() const
    {
        if (nsTable) {
            return nsTable;
        }
        if (!RecordAlive(obj)) {
            return nullptr;
        }
        if (obj->varTable) {
            return obj->varTable;
        }
        if (obj->ns && !NamespaceDying(obj->ns)) {
            return &N(obj->ns)->varTable;
        }
        return nullptr;
    }
};

/* The array variable `name` of the source as it is now, or nullptr. */
TclVarHashTable *
CurrentArray(const VarSource &src, Tcl_Obj *name)
{
    TclVarHashTable *table = src.Table();
    Var *var = table ? VarTableFindObj(table, name) : nullptr;
    Tcl_Obj *value = nullptr;
    TclVarHashTable *elements = nullptr;
    if (!var || VarStateOf(var, &value, &elements) != VarKind::Array) {
        return nullptr;
    }
    return elements;
}

/* Copies the elements of the array `name` that hold a value, element by
 * element. */
void
CopyArray(const VarCopy &vc, const VarSource &src, Tcl_Obj *name, TclVarHashTable *elements)
{
    ObjRef elementNames(VarTableNames(elements));
    int count = 0;
    Tcl_Obj **element = nullptr;
    Tcl_ListObjGetElements(nullptr, elementNames.get(), &count, &element);
    for (int i = 0; i < count && !Tcl_InterpDeleted(vc.interp); i++) {
        elements = CurrentArray(src, name);
        if (!elements) {
            return;
        }
        Var *var = VarTableFindObj(elements, element[i]);
        Tcl_Obj *value = nullptr;
        TclVarHashTable *inner = nullptr;
        if (var && VarStateOf(var, &value, &inner) == VarKind::Scalar) {
            CopyValue(vc, name, element[i], value);
        }
    }
}

/* Copies the variables named in the list `names` that the source still
 * has: scalars and arrays; undefined variables and links are passed
 * over. */
void
CopyVariables(const VarCopy &vc, const VarSource &src, Tcl_Obj *names)
{
    int count = 0;
    Tcl_Obj **name = nullptr;
    Tcl_ListObjGetElements(nullptr, names, &count, &name);
    for (int i = 0; i < count && !Tcl_InterpDeleted(vc.interp); i++) {
        TclVarHashTable *table = src.Table();
        if (!table) {
            return;
        }
        Var *var = VarTableFindObj(table, name[i]);
        if (!var) {
            continue;
        }
        Tcl_Obj *value = nullptr;
        TclVarHashTable *elements = nullptr;
        switch (VarStateOf(var, &value, &elements)) {
        case VarKind::Scalar:
            CopyValue(vc, name[i], nullptr, value);
            break;
        case VarKind::Array:
            CopyArray(vc, src, name[i], elements);
            break;
        case VarKind::Undefined:
        case VarKind::Link:
            break;
        }
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * NamespaceCopyCmdsCmd --
 *
 *     ::quarn::namespace_copycmds fromNs toNs: copies the commands of
 *     namespace fromNs, the methods of an object or (for a namespace
 *     below ::quarn::classes) of a class, into namespace toNs (see
 *     CopyCommand). A missing fromNs copies nothing.
 *
 * Results:
 *     TCL_OK with an empty result when everything copyable was copied;
 *     otherwise the first failure. A failed definition or alias does not
 *     stop the copy; a destination, source command or owner found gone
 *     meanwhile does.
 *
 * Side effects:
 *     Deletes and creates commands and evaluates definitions in the
 *     destination, which may run any script.
 *
 *----------------------------------------------------------------------
 */
int
NamespaceCopyCmdsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc != 3) {
        return QuarnObjErrArgCnt(interp, nullptr, COPYCMDS_USAGE);
    }
    const char *from = Tcl_GetString(objv[1]);
    Tcl_Namespace *fromNs = Tcl_FindNamespace(interp, from, nullptr, 0);
    if (!fromNs) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    bool classOwner = std::strncmp(from, CLASSES_PREFIX, CLASSES_PREFIX_LENGTH) == 0;
    ObjRef owner(classOwner ? Tcl_NewStringObj(from + CLASSES_PREFIX_LENGTH, -1) : objv[1]);
    bool owned = classOwner ? LookupClass(interp, Tcl_GetString(owner.get())) != nullptr
                            : LookupObject(interp, from) != nullptr;
    if (!owned) {
        return QuarnVarErrMsg(interp, "CopyCmds argument 1 (", from, ") is not an object", nullptr);
    }
    Tcl_Namespace *toNs = Tcl_FindNamespace(interp, Tcl_GetString(objv[2]), nullptr, 0);
    if (!toNs) {
        return QuarnVarErrMsg(
            interp, "CopyCmds: Destination namespace ", Tcl_GetString(objv[2]), " does not exist",
            nullptr);
    }
    ObjRef toArg(objv[2]);
    ObjRef fromName(Tcl_NewStringObj(fromNs->fullName, -1));
    ObjRef toName(Tcl_NewStringObj(toNs->fullName, -1));
    ObjRef names(CommandNames(fromNs));
    FirstFailure failure(interp);
    const CmdCopy cc{interp,       classOwner,  owner.get(), fromName.get(),
                     toName.get(), toArg.get(), &failure};
    int count = 0;
    Tcl_Obj **name = nullptr;
    Tcl_ListObjGetElements(nullptr, names.get(), &count, &name);
    for (int i = 0; i < count && !Tcl_InterpDeleted(interp); i++) {
        if (CopyCommand(cc, name[i]) == Step::Stop) {
            break;
        }
    }
    return failure.Finish();
}

/*
 *----------------------------------------------------------------------
 *
 * NamespaceCopyVarsCmd --
 *
 *     ::quarn::namespace_copyvars fromNs toNs: copies the scalar and
 *     array variables of namespace fromNs into namespace toNs, or, when
 *     fromNs is no namespace, those of object fromNs (one without
 *     namespace) to object toNs. Variables of an object are set through
 *     the destination's set method; those of a plain namespace directly
 *     in the destination namespace. Undefined variables, links and
 *     traces are not copied.
 *
 * Results:
 *     TCL_OK with an empty result when every variable was set; otherwise
 *     the first failure, the copy having gone on after it.
 *
 * Side effects:
 *     Sets variables; the set methods, filters and traces reached may
 *     run any script.
 *
 *----------------------------------------------------------------------
 */
int
NamespaceCopyVarsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!RuntimeStateOrError(interp)) {
        return TCL_ERROR;
    }
    if (objc != 3) {
        return QuarnObjErrArgCnt(interp, nullptr, COPYVARS_USAGE);
    }
    const char *from = Tcl_GetString(objv[1]);
    FirstFailure failure(interp);
    ObjRef setWord(Tcl_NewStringObj("set", 3));
    if (Tcl_Namespace *fromNs = Tcl_FindNamespace(interp, from, nullptr, 0)) {
        Tcl_Namespace *toNs = Tcl_FindNamespace(interp, Tcl_GetString(objv[2]), nullptr, 0);
        if (!toNs) {
            return QuarnVarErrMsg(
                interp, "CopyVars: Destination namespace ", Tcl_GetString(objv[2]),
                " does not exist", nullptr);
        }
        bool throughSet = LookupObject(interp, from) != nullptr;
        ObjRef target(Tcl_NewStringObj(toNs->fullName, -1));
        /* Released before the result is set: ending the hold, or popping
         * the frame, may complete a deletion asked for meanwhile. */
        {
            NamespaceHold sourceHold(fromNs);
            const VarSource src{&N(fromNs)->varTable, nullptr};
            ObjRef names(VarTableNames(src.nsTable));
            /* The destination is the current namespace for the copy, and
             * the frame keeps it until the copy is over. */
            Tcl_CallFrame frame;
            if (Tcl_PushCallFrame(interp, &frame, toNs, 0) != TCL_OK) {
                return TCL_ERROR;
            }
            const VarCopy vc{interp, throughSet, target.get(), setWord.get(), &failure};
            CopyVariables(vc, src, names.get());
            Tcl_PopCallFrame(interp);
        }
        return failure.Finish();
    }
    QuarnObject *source = nullptr, *dest = nullptr;
    if (GetObjectFromObj(interp, objv[1], &source) != TCL_OK) {
        return QuarnVarErrMsg(
            interp, "CopyVars: Origin object/namespace ", from, " does not exist", nullptr);
    }
    if (GetObjectFromObj(interp, objv[2], &dest) != TCL_OK) {
        return QuarnVarErrMsg(
            interp, "CopyVars: Destination object/namespace ", Tcl_GetString(objv[2]),
            " does not exist", nullptr);
    }
    {
        ObjRef target(dest->nameObj);
        ObjectHold sourceHold(source);
        const VarSource src{nullptr, source};
        ObjRef names(source->varTable ? VarTableNames(source->varTable) : Tcl_NewObj());
        const VarCopy vc{interp, true, target.get(), setWord.get(), &failure};
        CopyVariables(vc, src, names.get());
    }
    return failure.Finish();
}

} // namespace quarn
