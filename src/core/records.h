/*
 * records.h --
 *
 *     The shared record header: the object and class records, their option
 *     blocks, the class and command lists, the mixin and filter stack
 *     entries, the call-stack entry, the per-interpreter runtime state, and
 *     the core operations on them (lookup, namespaces, record creation,
 *     lists and the precedence order).
 */
#ifndef QUARN_CORE_RECORDS_H
#define QUARN_CORE_RECORDS_H

#include <tclInt.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

/* ---------------------------------------------------------------------
 * Flag bits of QuarnObject.flags
 * ------------------------------------------------------------------- */
enum : unsigned short {
    DESTROY_RUN = 0x0001,
    INIT_RUN = 0x0002,
    MIXINS_CURRENT = 0x0004,
    MIXINS_PRESENT = 0x0008,
    FILTERS_CURRENT = 0x0010,
    FILTERS_PRESENT = 0x0020,
    CLASS_RECORD = 0x0040,
    COMMAND_GONE = 0x0080,
    RECREATING = 0x0200,
    NAMESPACE_GONE = 0x0400,
};

/* Assertion check bits of ObjectOptions.checkOptions. */
enum : unsigned short {
    CHECK_INSTINVAR = 0x1,
    CHECK_INVAR = 0x2,
    CHECK_PRE = 0x4,
    CHECK_POST = 0x8,
    CHECK_ALL = 0xf,
};

/* Colors of the ordering search. */
enum : unsigned short { WHITE = 0, GRAY = 1, BLACK = 2 };

/* Frame types of a call-stack entry. */
enum : unsigned short {
    FRAME_METHOD = 0,
    FRAME_MIXIN = 1,
    FRAME_FILTER = 2,
    FRAME_INACTIVE = 4,
    FRAME_GUARD = 16,
};

/* Call types of a call-stack entry. */
enum : unsigned short {
    CALL_NEXT = 0x1,
    CALL_DESTROY = 0x2,
    CALL_GUARD = 0x4,
};

/* Dispatch flags. */
enum : int {
    DISPATCH_NO_FILTERS = 0x1,
    DISPATCH_NO_UNKNOWN = 0x2,
};

/* Result code of a guard that evaluated to false; never reaches a script. */
constexpr int CONDITION_FALSE = 6;

/* Client data of a method command that needs a call-stack entry. */
#define NEEDS_STACK_ENTRY ((ClientData)1)

/* Size of the call stack; entry 0 is never used. */
constexpr int CALL_STACK_SIZE = 1000;

/* ---------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------- */
struct QuarnObject;
struct QuarnClass;
struct AssertionStore;

/* A list of classes: the superclass and subclass links of a class, its
 * precedence order, and short-lived work lists. */
struct ClassList {
    /* In a precedence order: a class of the graph above the order's owner.
     * A class leaves the graph (superclass change, teardown) only after
     * FlushPrecedenceOrders freed every order that contains it, so the
     * pointer is valid as long as the order is. */
    QuarnClass *cl;
    /* Only in the lists ComputeClassInstmixins makes: the guard of the
     * registration, without a reference of its own; such a list is freed
     * before any script runs. */
    ClientData clientData;
    ClassList *next;
};

/* A list of commands: mixin and filter registrations, the computed mixin
 * and filter orders, and the back references of a mixin class. */
struct CommandList {
    /* A command reference (CommandPreserve in CommandListAppend, released
     * with the entry): the record stays readable after the command is
     * deleted, which its nonzero epoch tells (CommandIsDeleted). Name the
     * object or class only through GetObjectFromCmd/GetClassFromCmd,
     * which answer nothing for a deleted command. */
    Tcl_Command cmdPtr;
    /* For mixin and filter entries: the guard value, with a reference of
     * its own (SetGuard, ReleaseGuard); nullptr without a guard. */
    ClientData clientData;
    /* For filter registrations and filter orders: the class (or object
     * record) providing the filter, with a record reference of its own
     * (AppendFilterEntry, ReleaseFilterEntry), so it stays readable after
     * its teardown (RecordAlive tells). nullptr in all other lists. */
    QuarnClass *owner;
    CommandList *next;
};

/* Entries of an object's mixin and filter stacks: one per dispatch of the
 * object through a mixin or filter, pushed and popped by that dispatch
 * only (callers hold the record meanwhile), so an entry lives exactly as
 * long as the call. Entries a dispatch never popped (an exit inside a
 * method) go with the record's memory (ReleaseObjectRecord). */
struct MixinStack {
    /* The position reached in the mixin order: the command of the mixin
     * class whose method runs; nullptr before the first. Compared with the
     * entries of the order, never followed; a command reference
     * (SetStackPosition), so that no other command can take its address. */
    Tcl_Command currentCmd;
    MixinStack *next;
};

struct FilterStack {
    /* The position reached in the filter order: the filter command that
     * runs; as MixinStack::currentCmd. */
    Tcl_Command currentCmd;
    /* The name of the method the filtered call was for; a reference. */
    Tcl_Obj *calledProc;
    FilterStack *next;
};

struct ObjectOptions {
    AssertionStore *assertions;
    CommandList *filters;
    CommandList *mixins;
    ClientData clientData;
    char *volatileVariable;
    unsigned short checkOptions;
};

struct ClassOptions {
    CommandList *instfilters;
    CommandList *instmixins;
    CommandList *objectMixinUsers;
    CommandList *classMixinUsers;
    AssertionStore *assertions;
    Tcl_Obj *parameterClass;
    Tcl_Command classCmdToken;
    ClientData clientData;
};

struct QuarnObject {
    Tcl_Obj *nameObj;
    Tcl_Command cmdToken;
    Tcl_Interp *ownerInterp;
    QuarnClass *objClass;
    TclVarHashTable *varTable;
    Tcl_Namespace *ns;
    ObjectOptions *options;
    /* The computed filter and mixin orders (see CommandList), valid while
     * FILTERS_CURRENT / MIXINS_CURRENT is set. Anything that can change
     * them (registrations, the class graph, a class's teardown) frees them
     * through FreeFilterOrder / FreeMixinOrder, reaching the object through
     * its class's instance table or a mixin class's back references; code
     * that walks an order while scripts may run holds what it needs from
     * the entries (or searches again) instead of keeping the entry. */
    CommandList *filterOrder;
    CommandList *mixinOrder;
    /* The top entries of the per-object stacks (see MixinStack). */
    FilterStack *filterStack;
    MixinStack *mixinStack;
    int refCount;
    unsigned short flags;
    Tcl_HashTable *nonposDefinitions;
};

/* A class record is an object record followed by the class fields. */
struct QuarnClass {
    QuarnObject object;
    ClassList *superClasses;
    ClassList *subClasses;
    unsigned short color;
    /* The precedence order, computed on first use (GetPrecedenceOrder) and
     * freed by FlushPrecedenceOrders of the class or of any class above it,
     * which every change of the graph calls, and with the record. */
    ClassList *order;
    Tcl_HashTable instances;
    Tcl_Namespace *classNs;
    Tcl_Obj *parameters;
    ClassOptions *classOptions;
    Tcl_HashTable *instNonposDefinitions;
};

/* An entry of the call stack: one method running (or a guard deciding). */
struct StackEntry {
    /* The receiving object and the class whose method runs (nullptr for a
     * per-object method). Their memory stays while the entry refers to
     * them: the dispatch holds self, and the deferred release of a torn
     * down record waits for every entry naming it (RecordOnStack). Either
     * may be torn down meanwhile (a method destroying its object or
     * class); code tells by ownerInterp and COMMAND_GONE. */
    QuarnObject *self;
    QuarnClass *cl;
    /* The method's command; a command reference (PushStackEntry and
     * PopStackEntry), so self proc stays safe after the method deletes
     * its own command. */
    Tcl_Command cmdPtr;
    /* Set when self was destroyed while this entry ran: its command, whose
     * deletion waits for the entry's pop; a command reference, released
     * by PopDoomedEntry or UndoDestroyMarks. */
    Tcl_Command destroyedCmd;
    /* The Tcl call frame of the method's procedure (or, for forwarders
     * and argument parsing, the frame the call runs in), live whenever it
     * is set: recorded when the procedure's frame is pushed, and forgotten
     * (RunMethod) or the entry popped (the completion callbacks of the
     * non-recursive engine) as soon as the procedure returns. */
    Tcl_CallFrame *procFrame;
    unsigned short frameType;
    unsigned short callType;
    /* For a filter: the filter stack entry of its dispatch, which stays
     * on self's filter stack at least as long as this entry. */
    FilterStack *filterPosition;
};

/* Indexes of the method-name table. */
enum MethodNameIndex {
    MN_EMPTY,
    MN_UNKNOWN,
    MN_CREATE,
    MN_DESTROY,
    MN_INSTDESTROY,
    MN_ALLOC,
    MN_INIT,
    MN_INSTVAR,
    MN_INTERP,
    MN_AUTONAMES,
    MN_ZERO,
    MN_ONE,
    MN_MOVE,
    MN_SELF,
    MN_CLASS,
    MN_RECREATE,
    MN_SELF_CLASS,
    MN_SELF_PROC,
    MN_PARAM_CL,
    MN_SEARCH_DEFAULTS,
    MN_EXIT_HANDLER,
    MN_NONPOS_CL,
    MN_NONPOS_OBJ,
    MN_CLEANUP,
    MN_CONFIGURE,
    MN_FILTER,
    MN_INSTFILTER,
    MN_INSTPROC,
    MN_PROC,
    MN_INSTFORWARD,
    MN_FORWARD,
    MN_INSTCMD,
    MN_CMD,
    MN_INSTPARAMETERCMD,
    MN_PARAMETERCMD,
    MN_MKGETTERSETTER,
    MN_FORMAT,
    MN_NEW_OBJ,
    MN_GUARD_OPTION,
    MN_DEFAULTMETHOD,
    MN___UNKNOWN,
    MN_ARGS,
    MN_SPLIT,
    MN_COMMA,
    MN_EXPR,
    MN_INFO,
    MN_RENAME,
    MN_SUBST,
    MN_COUNT /* 48 */
};

/* Indexes of the shadowed-command table (the same as in the name table). */
enum ShadowedIndex { SHADOW_EXPR = MN_EXPR, SHADOW_INFO, SHADOW_RENAME, SHADOW_SUBST };

struct ShadowedCommand {
    Tcl_ObjCmdProc *proc;
    ClientData clientData;
    /* Tcl 8.6 also runs commands through their non-recursive procedure and
     * compiles some inline; both are set aside while a replacement is
     * installed so that every call reaches it. */
    Tcl_ObjCmdProc *nreProc;
    CompileProc *compileProc;
};

struct ShadowedCommandTable {
    ShadowedCommand entries[4];
};

struct NameCounter {
    char *buffer;
    char *start;
    int bufSize;
    int length;
};

struct QuarnRuntimeState {
    StackEntry callStack[CALL_STACK_SIZE];
    StackEntry *callStackTop; /* The top entry; callStack itself when empty. */
    unsigned short guardDepth;
    Tcl_Namespace *classesNs;
    Tcl_Namespace *rootNs;
    QuarnClass *rootClass;
    QuarnClass *rootMetaclass;
    Tcl_ObjCmdProc *procCommandProc;
    Tcl_Obj *methodNames[MN_COUNT];
    ShadowedCommandTable *shadowedCommands;
    int destroyErrorCount;
    int destroyCallsEnabled;
    int destroyedInCall;
    int unknownPending;
    int filtersEnabled;
    int softrecreateEnabled;
    int shutdownPhase;
    NameCounter newNameCounter;
    Proc scopeProc;
    Tcl_Namespace *fakeNs;
    /* Cache of method lookups along precedence orders (methodCache.cpp);
     * absent until the first lookup. */
    struct MethodCache *methodCache;
    /* Compiled guard scripts (guardExpr.cpp); absent until the first
     * guard runs. */
    struct GuardScriptCache *guardScripts;
};

namespace quarn {

/* ---------------------------------------------------------------------
 * Runtime state (runtimeState.cpp)
 * ------------------------------------------------------------------- */
inline constexpr const char *RUNTIME_STATE_KEY = "QuarnRuntimeState";

/* The state of the interpreter used last by this thread is cached:
 * reaching it is a compare and a load (initial-exec TLS, where the general
 * model of a loadable library would call into the dynamic linker). */
[[gnu::tls_model("initial-exec")]] extern constinit thread_local Tcl_Interp *cachedStateInterp;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local QuarnRuntimeState *cachedState;
QuarnRuntimeState *LookupRuntimeState(Tcl_Interp *interp);
inline QuarnRuntimeState *GetRuntimeState(Tcl_Interp *interp) {
    return interp == cachedStateInterp ? cachedState : LookupRuntimeState(interp);
}
void AttachRuntimeState(Tcl_Interp *interp, QuarnRuntimeState *rs);
void DetachRuntimeState(Tcl_Interp *interp);
/* The namespaces ::quarn::fakeNS and ::quarn::classes, made again when a
 * script deleted them; nullptr when that is impossible. */
Tcl_Namespace *FakeNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs);
Tcl_Namespace *ClassesNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs);
/* ::quarn, which reports its deletion by a script in the same way. */
Tcl_Namespace *CreateRootNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs);
void ReleaseRuntimeNamespaces(QuarnRuntimeState *rs);

inline Tcl_Obj *MethodName(QuarnRuntimeState *rs, MethodNameIndex i) { return rs->methodNames[i]; }

/* The variable of an entry of a variable hash table (the entry lives
 * inside the variable, as Tcl lays variable tables out). */
inline Var *VarOfEntry(Tcl_HashEntry *h) {
    return reinterpret_cast<Var *>(reinterpret_cast<char *>(h) - offsetof(VarInHash, entry));
}

/* Variable-table routines, selected once per process from the Tcl version. */
extern bool varLayout84;
void SelectVarLayout();
void VarTableInit(TclVarHashTable *table, Namespace *ns);
Var *VarTableFind(TclVarHashTable *table, const char *name);
Var *VarTableCreate(TclVarHashTable *table, Tcl_Obj *name, int *isNew);
void VarCleanup(Var *var, Var *arrayVar);
TclVarHashTable *VarTableAlloc(Namespace *ns);
/* Deletes the variables of a private table and frees it; a table that a
 * pushed call frame still uses is only emptied (see LeaveObjectScope). */
void VarTableFree(Tcl_Interp *interp, TclVarHashTable *table);
/* True when a call frame of interp uses the table as its local variables. */
bool VarTableInUse(Tcl_Interp *interp, TclVarHashTable *table);

/* Shadowed Tcl commands (shadowedCommands.cpp). */
enum class ShadowAction { Install, Restore };
int ReplaceTclCommands(Tcl_Interp *interp, ShadowAction action);
int CallShadowed(Tcl_Interp *interp, int index, int objc, Tcl_Obj *const objv[]);

/* ---------------------------------------------------------------------
 * Records (objectRecord.cpp, classRecord.cpp, objectType.cpp)
 * ------------------------------------------------------------------- */
inline QuarnClass *AsClass(QuarnObject *obj) { return reinterpret_cast<QuarnClass *>(obj); }
inline QuarnObject *AsObject(QuarnClass *cl) { return reinterpret_cast<QuarnObject *>(cl); }
inline bool IsClass(const QuarnObject *obj) { return obj && (obj->flags & CLASS_RECORD); }
inline const char *ObjectName(const QuarnObject *obj) { return Tcl_GetString(obj->nameObj); }
inline const char *ClassName(const QuarnClass *cl) { return ObjectName(&cl->object); }

ObjectOptions *RequireObjectOptions(QuarnObject *obj);
ClassOptions *RequireClassOptions(QuarnClass *cl);

/* Releases one reference on a record; frees its memory at zero or below. */
void ReleaseObjectRecord(QuarnObject *obj);

int GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *value, QuarnObject **objPtr);
Tcl_Obj *NewNameValue(QuarnObject *obj, const char *name, int length);
/* Makes a torn-down record's name value a plain string, dropping the
 * reference its internal representation held on the record. */
void DropNameValueRecord(QuarnObject *obj);
void RegisterObjectType();
extern const Tcl_ObjType quarnObjectType;

void QuarnRequireObjNamespace(Tcl_Interp *interp, QuarnObject *obj);
void MakeObjNamespace(Tcl_Interp *interp, QuarnObject *obj);
Tcl_Namespace *TakeOrMakeNamespace(Tcl_Interp *interp, QuarnObject *record, const char *name);
void NamespaceDeleted(ClientData clientData);

bool RequireParentNamespace(Tcl_Interp *interp, const char *name, int length);
QuarnObject *CreateObjectRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl);
/* The same, taking the name from a value that becomes the record's name
 * value when the caller holds its only reference. */
QuarnObject *CreateObjectRecordNamed(Tcl_Interp *interp, Tcl_Obj *nameValue, QuarnClass *cl);
QuarnClass *CreateClassRecord(Tcl_Interp *interp, const char *name, QuarnClass *cl);
void InitObjectRecord(QuarnObject *obj, Tcl_Interp *interp, const char *name, QuarnClass *cl);
void ReinitObjectRecord(Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate);
void InitClassRecord(Tcl_Interp *interp, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate, bool recreate);
void UndoDestroyMarks(Tcl_Interp *interp, QuarnObject *obj);

/* Instance and superclass lists. */
void RegisterInstance(QuarnObject *obj, QuarnClass *cl);
bool UnregisterInstance(QuarnObject *obj, QuarnClass *cl);
void LinkSuperclass(QuarnClass *cl, QuarnClass *super);
bool ClassListRemove(ClassList **list, QuarnClass *cl);
void ClassListAddIfAbsent(ClassList **list, QuarnClass *cl);
ClassList **ClassListAppend(ClassList **list, QuarnClass *cl, ClientData clientData);
void ClassListFree(ClassList *list);
bool ClassListContains(const ClassList *list, const QuarnClass *cl);

/* Command lists. */
using CommandListCleanup = void (*)(CommandList *entry);
CommandList *CommandListAppend(CommandList **list, Tcl_Command cmd, QuarnClass *owner, bool noDuplicates);
void CommandListUnlink(CommandList **list, CommandList *entry);
void CommandListDeleteEntry(CommandList *entry, CommandListCleanup cleanup);
void CommandListClear(CommandList **list, CommandListCleanup cleanup);
void CommandListPurge(CommandList **list, CommandListCleanup cleanup);
CommandList *CommandListFindCmd(Tcl_Command cmd, CommandList *list);
CommandList *CommandListFindName(Tcl_Interp *interp, const char *name, CommandList *list);
void ReleaseGuard(CommandList *entry);
void SetGuard(Tcl_Interp *interp, CommandList *entry, Tcl_Obj *guard);
bool CopyGuard(Tcl_Interp *interp, CommandList *entry, Tcl_Command cmd, CommandList *registrations);
inline bool CommandIsDeleted(Tcl_Command cmd) { return reinterpret_cast<Command *>(cmd)->cmdEpoch != 0; }
inline void CommandPreserve(Tcl_Command cmd) { reinterpret_cast<Command *>(cmd)->refCount++; }
inline void CommandRelease(Tcl_Command cmd) { TclCleanupCommandMacro(reinterpret_cast<Command *>(cmd)); }
inline const char *CommandTail(Tcl_Command cmd) {
    Command *c = reinterpret_cast<Command *>(cmd);
    return c->hPtr ? static_cast<const char *>(Tcl_GetHashKey(c->hPtr->tablePtr, c->hPtr)) : "";
}

/* Precedence order (precedence.cpp). */
enum class OrderDirection { Super, Sub };
ClassList *ComputeClassOrder(QuarnClass *cl, OrderDirection direction);
inline ClassList *GetPrecedenceOrder(QuarnClass *cl) {
    if (!cl->order) {
        cl->order = ComputeClassOrder(cl, OrderDirection::Super);
    }
    return cl->order;
}
void FlushPrecedenceOrders(QuarnClass *cl);
/* Invalidates every cached method lookup of the process; called whenever
 * precedence orders or class namespaces change, methods come or go, and
 * when the memory of a class record is freed (caches compare class
 * pointers, which a later record may reuse). 64 bits: it never wraps. */
extern std::atomic<std::uint64_t> methodLookupEpoch;
inline void BumpMethodLookupEpoch() { methodLookupEpoch.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t MethodLookupEpoch() { return methodLookupEpoch.load(std::memory_order_relaxed); }

/* Looking objects up by name (objectRecord.cpp). */
QuarnObject *QuarnGetObject(Tcl_Interp *interp, const char *name);
QuarnClass *QuarnGetClass(Tcl_Interp *interp, const char *name);

/* The object command procedure; its identity tells object commands apart. */
int ObjectCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

/* The object or class record of an object's command (nullptr for any other
 * command, and for a command renamed meanwhile). */
inline QuarnObject *GetObjectFromCmd(Tcl_Command cmd) {
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c && c->objProc == ObjectCmdProc && c->cmdEpoch == 0) {
        return static_cast<QuarnObject *>(c->objClientData);
    }
    return nullptr;
}

inline QuarnClass *GetClassFromCmd(Tcl_Command cmd) {
    QuarnObject *obj = GetObjectFromCmd(cmd);
    return IsClass(obj) ? AsClass(obj) : nullptr;
}

/* Empties the interpreter result unless it is empty already; resetting
 * a shared result allocates a fresh value, which a method call should not
 * pay for when there is nothing to clear. */
inline void ResetResultIfSet(Tcl_Interp *interp) {
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    Tcl_Obj *result = iPtr->objResultPtr;
    if (iPtr->result[0] != '\0' || !result->bytes || result->length != 0 || result->typePtr ||
        iPtr->errorCode) {
        Tcl_ResetResult(interp);
    }
}

/* True while a coroutine runs. Methods then run on a nested engine, where
 * Tcl refuses to yield ("C stack busy"): a yield inside a method would
 * leave its call-stack entry behind while other code runs. */
inline bool InCoroutine(Tcl_Interp *interp) {
    ExecEnv *env = reinterpret_cast<Interp *>(interp)->execEnvPtr;
    return env && env->corPtr;
}

/* Looks a command up in one namespace's own table. */
/* stringLookup.cpp: string-keyed hash tables searched without Tcl's
 * indirect calls. Method lookups search namespace command tables on every
 * call; doing it inline takes a fraction of the general path. The direct
 * search is used only when a check at start-up found that it finds
 * exactly what Tcl_FindHashEntry finds. */
extern bool directStringLookup;
void CheckStringLookup();

/* Equal strings, compared in place (method names are short). */
inline bool SameText(const char *a, const char *b) {
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

inline Tcl_HashEntry *FindStringEntry(Tcl_HashTable *table, const char *key) {
    if (!directStringLookup || table->keyType != TCL_STRING_KEYS) {
        return Tcl_FindHashEntry(table, key);
    }
    /* The hash of Tcl's string keys. */
    const auto *p = reinterpret_cast<const unsigned char *>(key);
    unsigned hash = *p;
    if (hash) {
        while (unsigned c = *++p) {
            hash += (hash << 3) + c;
        }
    }
    for (Tcl_HashEntry *e = table->buckets[hash & static_cast<unsigned>(table->mask)]; e; e = e->nextPtr) {
        if (static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(e->hash)) == hash && SameText(e->key.string, key)) {
            return e;
        }
    }
    return nullptr;
}

inline Tcl_Command FindCommandInNs(Tcl_Namespace *ns, const char *name) {
    Tcl_HashEntry *h = FindStringEntry(&reinterpret_cast<Namespace *>(ns)->cmdTable, name);
    return h ? static_cast<Tcl_Command>(Tcl_GetHashValue(h)) : nullptr;
}

/* Holds one reference on a Tcl value (none for nullptr) for the life of a
 * block, so that a script run meanwhile cannot free it. */
class ObjRef {
  public:
    explicit ObjRef(Tcl_Obj *valueObj) : held(valueObj) {
        if (held) {
            Tcl_IncrRefCount(held);
        }
    }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ~ObjRef() {
        if (held) {
            Tcl_DecrRefCount(held);
        }
    }
    Tcl_Obj *get() const { return held; }

  private:
    Tcl_Obj *held;
};

/* Holds the memory of a record for the life of a block, so that its fields
 * stay readable when a script run meanwhile destroys the object. */
class ObjectHold {
  public:
    explicit ObjectHold(QuarnObject *obj) : held(obj) { held->refCount++; }
    ObjectHold(const ObjectHold &) = delete;
    ObjectHold &operator=(const ObjectHold &) = delete;
    ~ObjectHold() { ReleaseObjectRecord(held); }

  private:
    QuarnObject *held;
};

/* Memory of the runtime's own records and lists. It comes from Tcl's
 * allocator, except in sanitizer builds, where the C allocator lets the
 * leak checker see every record (Tcl's pooled allocator hides them). Memory
 * handed over to Tcl (string representations, results) always uses ckalloc. */
#ifdef QUARN_SANITIZE_BUILD
inline void *QuarnAlloc(size_t size) { return std::malloc(size); }
inline void QuarnFree(void *p) { std::free(p); }
#else
inline void *QuarnAlloc(size_t size) { return ckalloc(size); }
inline void QuarnFree(void *p) { ckfree(p); }
#endif

template <typename T> T *NewZeroed() {
    void *p = QuarnAlloc(sizeof(T));
    std::memset(p, 0, sizeof(T));
    return static_cast<T *>(p);
}

} // namespace quarn

#endif /* QUARN_CORE_RECORDS_H */
