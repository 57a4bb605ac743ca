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
#include <quarn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

/* ---------------------------------------------------------------------
 * Flag bits of QuarnObject.flags
 * ------------------------------------------------------------------- */
enum : unsigned short {
    /* The destroy method has run (or must not run: calls disabled in the
     * shutdown, teardown begun), so it is not run again; also the mark of
     * instdestroy during SHUTDOWN_DESTROYING. A new record starts without
     * it; UndoDestroyMarks clears it when the record is re-created. */
    DESTROY_RUN = 0x0001,
    /* init has been called (or need not be: noninit, or configure called
     * it); cleared by InitializeObject before configure runs. */
    INIT_RUN = 0x0002,
    /* mixinOrder is computed and valid; clear means compute it before use. */
    MIXINS_CURRENT = 0x0004,
    /* With MIXINS_CURRENT: the mixin order is not empty. */
    MIXINS_PRESENT = 0x0008,
    /* filterOrder is computed and valid; clear means compute it before use. */
    FILTERS_CURRENT = 0x0010,
    /* With FILTERS_CURRENT: the filter order is not empty. */
    FILTERS_PRESENT = 0x0020,
    /* The record is a QuarnClass (set by InitClassRecord); AsClass is safe. */
    CLASS_RECORD = 0x0040,
    /* Teardown is (all but) over: the command is deleted and the record
     * is only memory kept for its remaining holders; it never becomes an
     * object again, and never takes instances or registrations. */
    COMMAND_GONE = 0x0080,
    /* 0x0100 is free. */
    /* Set by recreate until ReinitObjectRecord makes the record afresh;
     * cleanup then keeps what a re-creation keeps. */
    RECREATING = 0x0200,
    /* The object's namespace was deleted (by a script or by teardown): no
     * private variable table is made for it again, until a re-creation
     * starts the flags afresh. */
    NAMESPACE_GONE = 0x0400,
    /* Set while the record is listed in an instance array (set by
     * RegisterInstance, cleared when UnregisterInstance removes it);
     * clear means it is in none. */
    INSTANCE_LISTED = 0x0800,
};

/* Assertion check bits of ObjectOptions.checkOptions (the method check);
 * a clear bit skips that kind of check. */
enum : unsigned short {
    CHECK_INSTINVAR = 0x1, /* the invariants of the object's classes (instinvar) */
    CHECK_INVAR = 0x2,     /* the object's own invariants (invar) */
    CHECK_PRE = 0x4,       /* the preconditions of the methods called */
    CHECK_POST = 0x8,      /* the postconditions of the methods called */
    CHECK_ALL = 0xf,       /* all of the above */
};

/* Colors of the ordering search (QuarnClass.color): WHITE not visited,
 * GRAY on the search path (meeting it again is a cycle), BLACK finished.
 * Every class is WHITE outside a search. */
enum : unsigned short { WHITE = 0, GRAY = 1, BLACK = 2 };

/* Frame types of a call-stack entry (StackEntry.frameType): one of the
 * first three, possibly with FRAME_INACTIVE, or FRAME_GUARD alone. */
enum : unsigned short {
    FRAME_METHOD = 0, /* a method reached by plain lookup (or by next) */
    FRAME_MIXIN = 1,  /* a method of a mixin class of the object */
    FRAME_FILTER = 2, /* a filter running for a call of the object */
    /* Added to a mixin or filter entry while its method runs next: the
     * entry is skipped when self, the caller and the calling namespace are
     * looked up; removed when next returns. */
    FRAME_INACTIVE = 4,
    /* An entry pushed only while a guard is evaluated outside a method's
     * own entry (ordering mixins by their guards, info listing them). */
    FRAME_GUARD = 16,
};

/* Call types of a call-stack entry (StackEntry.callType), bits. */
enum : unsigned short {
    /* The entry's method is calling next; the entry is skipped when the
     * caller is looked up. Cleared when next returns. */
    CALL_NEXT = 0x1,
    /* self was destroyed while the entry ran (DestroyOrDefer); the end of
     * the call sets destroyedInCall, which skips the checks after it. */
    CALL_DESTROY = 0x2,
    /* A guard (of a filter, or of a mixin in a FRAME_GUARD entry) is being
     * evaluated in this entry. */
    CALL_GUARD = 0x4,
};

/* Dispatch flags (the flags argument of DispatchCall). */
enum : int {
    DISPATCH_NO_FILTERS = 0x1, /* call the method itself, not through the filters */
    /* A class without the method reports the error instead of calling its
     * unknown (which would create an object); set for configure's calls
     * and for the call of unknown itself. */
    DISPATCH_NO_UNKNOWN = 0x2,
    /* objv[0] is not the object's name but the word my: the object is
     * named by its own name in messages. */
    DISPATCH_FROM_MY = 0x4,
};

/* Phases of the shutdown (QuarnRuntimeState.shutdownPhase), in order. */
enum ShutdownPhase : int {
    /* Normal running: no shutdown has begun. */
    SHUTDOWN_NONE = 0,
    /* The exit procedure runs the destroy methods of every object and then
     * of every class while all of them still exist; instdestroy only marks
     * an object (DESTROY_RUN) instead of deleting it. From this phase on no
     * object may be created or made volatile. */
    SHUTDOWN_DESTROYING = 1,
    /* The physical teardown (PhysicalTeardown): records are deleted without
     * running any destroy method. */
    SHUTDOWN_TEARDOWN = 2,
};

/* Result code of a guard that evaluated to false; never reaches a script. */
constexpr int CONDITION_FALSE = 6;

/* Client data of a method command that needs a call-stack entry (and
 * receives the object it runs for); published to extensions. */
#define NEEDS_STACK_ENTRY QUARN_NEEDS_STACK_ENTRY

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
    /* No reference held: a class record leaves the superclass and subclass
     * lists of other classes (and their orders are flushed) when the class
     * is torn down (ReleaseClassContents, again at the end of
     * ClassCmdDeleted, and as a last resort when its memory goes). */
    QuarnClass *cl;
    /* Only in the lists ComputeClassInstmixins makes: the guard of the
     * registration, without a reference of its own; such a list is freed
     * before any script runs. nullptr in all other lists. */
    ClientData clientData;
    /* nullptr ends the list. The entries are owned by the list, but for
     * those of superclass and subclass lists, which are owned by their
     * ClassLink. */
    ClassList *next;
};

/* One superclass link: cl (the subclass) has super as a direct superclass.
 * The link is one allocation holding the entry of each of the two lists it
 * is in, super's entry in cl->superClasses and cl's entry in
 * super->subClasses, so that the lists read as plain class lists while
 * either entry is unlinked from both lists in constant time, whatever the
 * number of subclasses a class has (the root class has them all). Made by
 * AddClassLink (through LinkSuperclass), freed by UnlinkSuperclass,
 * RemoveSuperEntry or RemoveSubEntry only: these two lists never take
 * entries of ClassListAppend, and ClassListFree is never used on them. */
struct ClassLink {
    /* In the subclass's superClasses list; superEntry.cl is the superclass. */
    ClassList superEntry;
    /* In the superclass's subClasses list; subEntry.cl is the subclass. */
    ClassList subEntry;
    /* The fields that point at the two entries: the head of the list or
     * the next field of the entry before; kept current by every insertion
     * and removal in the two lists (classList.cpp), so they point into a
     * live record or link while the link is listed. */
    ClassList **superPrev;
    ClassList **subPrev;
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
    CommandList *next; /* nullptr ends the list; the entries are owned by it */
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
    MixinStack *next; /* the entry of the enclosing dispatch; nullptr at the bottom */
};

struct FilterStack {
    /* The position reached in the filter order: the filter command that
     * runs; as MixinStack::currentCmd. */
    Tcl_Command currentCmd;
    /* The name of the method the filtered call was for; a reference. */
    Tcl_Obj *calledProc;
    FilterStack *next; /* as MixinStack::next */
};

/* Owned by the record (QuarnObject.options, nullptr until something needs
 * it: RequireObjectOptions); freed by CleanupObject (kept by a soft
 * re-creation). */
struct ObjectOptions {
    /* The object's invariants and method conditions (invar, proc with
     * assertions); owned, nullptr when none was defined. */
    AssertionStore *assertions;
    /* Filter registrations: the entries hold their commands, and each
     * `owner` holds a reference on its record (ReleaseFilterEntry drops it). */
    CommandList *filters;
    /* Mixin registrations, entries holding the mixin classes' commands;
     * each mixin class lists this object's command in objectMixinUsers,
     * and whichever of the two goes first removes the other's entry
     * (FreeObjectOptions, DropMixinFromObjects). */
    CommandList *mixins;
    /* After volatile: an owned copy of the name of the variable whose unset
     * (VolatileTrace) destroys the object; nullptr when not volatile. */
    char *volatileVariable;
    /* The data an extension attached (QuarnSetObjClientData); never
     * followed by the runtime, lost with the option block. */
    ClientData clientData;
    unsigned short checkOptions; /* CHECK_* bits set by the method `check`; 0: none */
};

/* Owned by the class record (QuarnClass.classOptions, nullptr until
 * something needs it: RequireClassOptions); freed with the class side
 * (ReleaseClassContents), kept by a re-creation. */
struct ClassOptions {
    CommandList *instfilters; /* as ObjectOptions.filters */
    /* As ObjectOptions.mixins; each mixin class lists this class's command
     * in classMixinUsers. */
    CommandList *instmixins;
    /* Back references: commands (held) of the objects and classes that use
     * this class as a mixin. An entry is only a command: the user is found
     * through GetObjectFromCmd, which refuses a deleted command, so an entry
     * that outlives its user is skipped, never followed. */
    CommandList *objectMixinUsers;
    CommandList *classMixinUsers;
    /* The instance invariants and instproc conditions (instinvar, instproc
     * with assertions); owned, nullptr when none was defined. */
    AssertionStore *assertions;
    /* The name of the class that handles the parameters (accessors,
     * defaults) of this class's instances (parameterclass); one reference
     * held; nullptr for the default, ::quarn::Class::Parameter. */
    Tcl_Obj *parameterClass;
    /* The data an extension attached to the class side
     * (QuarnSetClassClientData), apart from the object side's; never
     * followed by the runtime, lost with the option block. */
    ClientData clientData;
};

/* The instances of a class: an array of records, each knowing its place
 * (QuarnObject::instanceIndex). Owned by the class; items is nullptr
 * while the class has had no instance since the array was last freed. */
struct InstanceArray {
    QuarnObject **items;
    int count;
    int capacity;
};

struct QuarnObject {
    /* One reference held by the record, released when its memory goes. Its
     * internal representation holds a reference on the record until
     * teardown makes it a plain name (DropNameValueRecord). */
    Tcl_Obj *nameObj;
    /* The object's command, whose client data is this record. Valid while
     * set: cleared before the runtime deletes the command
     * (DeleteObjectCommand) and by the deletion callback, which Tcl calls
     * before it frees the command. */
    Tcl_Command cmdToken;
    /* The interpreter of the object; not a reference: it is cleared when
     * teardown starts, which the interpreter's deletion runs before the
     * interpreter goes, so a set value is live. Absent means "being torn
     * down" (or torn down, with COMMAND_GONE). */
    Tcl_Interp *ownerInterp;
    /* The class; holds one reference on the class record (RegisterInstance,
     * released by DropObjectClass), so it is never freed memory. The record
     * is in this class's instance array except while cleanup runs; a class
     * that is torn down moves its instances to the root classes, and a
     * record whose teardown is over takes no instances. */
    QuarnClass *objClass;
    /* Owned private variables while the object has no namespace; moved into
     * the namespace when one is made, freed by CleanupObject. */
    TclVarHashTable *varTable;
    /* The object's namespace: its client data is this record and it holds a
     * reference on it (TakeOrMakeNamespace). Cleared by the namespace's
     * deletion callback, or by teardown, which detaches the namespace
     * before deleting it. */
    Tcl_Namespace *ns;
    ObjectOptions *options; /* owned; see ObjectOptions */
    /* The computed filter and mixin orders (see CommandList), valid while
     * FILTERS_CURRENT / MIXINS_CURRENT is set. Anything that can change
     * them (registrations, the class graph, a class's teardown) frees them
     * through FreeFilterOrder / FreeMixinOrder, reaching the object through
     * its class's instance table or a mixin class's back references; code
     * that walks an order while scripts may run holds what it needs from
     * the entries (or searches again) instead of keeping the entry. */
    CommandList *filterOrder;
    CommandList *mixinOrder;
    /* The top entries of the per-object stacks (see MixinStack); nullptr
     * while no dispatch of the object runs through a filter or mixin. */
    FilterStack *filterStack;
    MixinStack *mixinStack;
    /* The non-positional argument definitions of the object's own methods
     * (method name -> NonposArgsDefinition); owned, nullptr until the first
     * such method; freed by CleanupObject. */
    Tcl_HashTable *nonposDefinitions;
    /* The count of holders of the record's memory (not of the object: the
     * object ends with its command, its memory when the last holder lets
     * go). Each holder takes one reference and gives it up itself:
     *  - the record's own life: taken by InitObjectRecord, given up at the
     *    end of teardown (ObjectCmdDeleted through ReleaseWhenUnused, which
     *    defers it while a call-stack entry names the record or anyone but
     *    the record holds its name value);
     *  - every "QuarnObject" value whose internal representation names it
     *    (NewNameValue, SetObjectFromAny, DupObjectIntRep), given up by
     *    FreeObjectIntRep; teardown turns the record's own name value into
     *    a plain string (DropNameValueRecord), or it would hold forever;
     *  - each namespace it owns (TakeOrMakeNamespace), given up by the
     *    namespace's deletion callback or by DetachNamespace;
     *  - each instance whose objClass it is (RegisterInstance), given up by
     *    DropObjectClass;
     *  - each filter registration or filter order entry it owns
     *    (CommandList.owner), given up by ReleaseFilterEntry;
     *  - each forwarder defined on it (DefineForwarder), given up by
     *    FreeForwarderRecord;
     *  - a volatile trace (the method volatile), given up by VolatileTrace;
     *  - a block or call that uses it across scripts (ObjectHold, ClassHold,
     *    a dispatch, an object scope, a teardown session, ...), given up
     *    before it returns; each such increment names its release.
     * ReleaseObjectRecord gives up one reference and frees the memory when
     * the count reaches zero. It tests "zero or below", as Tcl does for its
     * values and commands: a record whose count was never raised (still
     * zeroed, before InitObjectRecord) is then freed by its one release
     * instead of being left at -1 and leaked. */
    int refCount;
    /* The record's place in the instance array of the class it is listed
     * in, while INSTANCE_LISTED is set (RegisterInstance sets both,
     * UnregisterInstance clears both; removing another instance may move
     * this one to a lower place, which is written here). Only an index:
     * whether the record is listed in a given class is checked against
     * that class's array (ListedIn). */
    int instanceIndex;
    unsigned short flags; /* bits of the enum at the top of this file */
};

/* A class record is an object record followed by the class fields: the
 * same memory is a QuarnObject and a QuarnClass (AsClass, AsObject), the
 * object's command and namespace carry either, and CLASS_RECORD tells. */
struct QuarnClass {
    QuarnObject object; /* first: see the static_assert below */
    /* Direct superclasses and subclasses, most recently linked first; the
     * entries are halves of ClassLink records, each link entered in both
     * classes (LinkSuperclass) and removed from both (UnlinkSuperclass,
     * RemoveSuperEntry, RemoveSubEntry) when the superclasses change or when either class
     * is torn down (ReleaseClassContents). */
    ClassList *superClasses;
    ClassList *subClasses;
    unsigned short color; /* the mark of the ordering search; WHITE outside it */
    /* The precedence order, computed on first use (GetPrecedenceOrder) and
     * freed by FlushPrecedenceOrders of the class or of any class above it,
     * which every change of the graph calls, and with the record. */
    ClassList *order;
    /* The class namespaces along the precedence order, in its order
     * (nullptr for a class without one): the array the method lookup
     * cache sums command counts over (CommandCountBefore), where walking
     * the order's list would chase a pointer per class. Owned, with room
     * for orderNsSize entries, orderNsLength of them in use; freed with the
     * record's class side (ForgetClassSide). The entries are valid only
     * while orderNsEpoch equals the method lookup epoch: every change of a
     * precedence order or of a class namespace bumps the epoch, and a use
     * after a bump rebuilds the array from the order (OrderNamespaces). */
    Tcl_Namespace **orderNs;
    int orderNsSize;
    int orderNsLength;
    std::uint64_t orderNsEpoch;
    /* The records whose objClass this is (each holding a reference on
     * this class), in no particular order. A record leaves the array in
     * CleanupObject or when it moves to another class, and at the latest
     * when its memory goes; class teardown empties it by moving the
     * instances away. */
    InstanceArray instances;
    /* The class namespace: client data this record, holding a reference on
     * it; cleared by its own deletion callback (ClassNamespaceDeleted),
     * which leaves the object namespace `ns` alone, or by class teardown,
     * which detaches it before deleting it. */
    Tcl_Namespace *classNs;
    /* The parameter list given by the method parameter; one reference
     * held; nullptr when none (or an empty one) was given. */
    Tcl_Obj *parameters;
    ClassOptions *classOptions; /* owned; nullptr until needed; see ClassOptions */
    /* As QuarnObject.nonposDefinitions, for the instprocs; owned, nullptr
     * until the first, freed with the class side. */
    Tcl_HashTable *instNonposDefinitions;
};
/* AsClass and AsObject convert by reinterpreting the address. */
static_assert(
    offsetof(QuarnClass, object) == 0, "a class record must start with its object record");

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
    unsigned short frameType; /* FRAME_* */
    unsigned short callType;  /* CALL_* bits; 0 for a plain call */
    /* For a filter: the filter stack entry of its dispatch, which stays
     * on self's filter stack at least as long as this entry; nullptr for
     * other entries. */
    FilterStack *filterPosition;
};

/* Indexes of the method-name table (QuarnRuntimeState.methodNames). Keep
 * in ORDER with methodNameStrings in api/init.cpp, which fills the table. */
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
    MN_MULTIVALUED,
    MN_ELEMENTTYPE,
    MN_DOMAIN,
    MN_ISTYPE,
    MN_ASSIGN,
    MN_COUNT /* 53; the size of the table */
};

/* Indexes of the shadowed-command table (the same as in the name table);
 * ShadowedCommandTable.entries is indexed by index - SHADOW_EXPR. */
enum ShadowedIndex { SHADOW_EXPR = MN_EXPR, SHADOW_INFO, SHADOW_RENAME, SHADOW_SUBST };
static_assert(
    int{SHADOW_INFO} == int{MN_INFO} && int{SHADOW_RENAME} == int{MN_RENAME} &&
        int{SHADOW_SUBST} == int{MN_SUBST},
    "the shadowed commands keep the order of their names in MethodNameIndex");

/* A Tcl command as it was when the runtime started (ReplaceTclCommands):
 * info and rename get replacements that call the saved procedure; expr and
 * subst are called through it, so that a script's redefinition made later
 * does not interfere. */
struct ShadowedCommand {
    /* The command's procedure; nullptr when the command was missing or
     * replaced already (and, for info and rename, once restored). */
    Tcl_ObjCmdProc *proc;
    /* Its client data, passed to proc; not a reference. info and rename
     * reach it only through their replacement on the same command, so it
     * lives as long as they are called. Tcl's own expr and subst have none
     * (nullptr); a redefinition that a script made before start-up has its
     * own, valid only while that command exists, which nothing checks. */
    ClientData clientData;
    /* Tcl 8.6 also runs commands through their non-recursive procedure and
     * compiles some inline; both are set aside while a replacement is
     * installed so that every call reaches it. */
    Tcl_ObjCmdProc *nreProc;
    CompileProc *compileProc;
};

/* Owned by the runtime state (shadowedCommands): made when the runtime
 * starts, freed when it restores the commands at exit. */
struct ShadowedCommandTable {
    ShadowedCommand entries[4]; /* indexed by ShadowedIndex - SHADOW_EXPR */
};
static_assert(SHADOW_SUBST - SHADOW_EXPR + 1 == 4, "one table entry per shadowed command");

/* The counter the method new draws generated names from (newName.cpp). */
struct NameCounter {
    /* Owned (InitNameCounter, FreeNameCounter): the digits at its end,
     * followed by a terminating zero, zero bytes before them. */
    char *buffer;
    char *start; /* the first digit, inside buffer */
    int bufSize; /* the size of buffer */
    int length;  /* the number of digits from start */
};

/* The state of the runtime in one interpreter: made by Quarn_Init, kept as
 * the interpreter's associated data (AttachRuntimeState), freed by the exit
 * procedure after the shutdown (DetachRuntimeState). */
struct QuarnRuntimeState {
    /* The methods running, innermost at callStackTop. Entry 0 is never
     * used: the top of an empty stack is that zeroed entry, which reads as
     * no method. */
    StackEntry callStack[CALL_STACK_SIZE];
    StackEntry *callStackTop; /* The top entry; callStack itself when empty. */
    /* Calls pass no filters while this is nonzero. Its low bits count the
     * guards being evaluated (nested; GuardDepth), during which guarded
     * mixins are also taken without testing their guard; the bit
     * FILTERS_SWITCHED_OFF is set while filters are switched off
     * (::quarn::configure filter). One word, so that the dispatcher tests
     * both with the one comparison it makes for guards anyway. */
    unsigned int filterBlock;
    /* The runtime's namespaces ::quarn::classes (parent of the class
     * namespaces) and ::quarn; not references. Cleared by their deletion
     * callbacks (ClassesNsDeleted, RootNsDeleted), made again when needed
     * (ClassesNamespace, CreateRootNamespace); nullptr meanwhile. */
    Tcl_Namespace *classesNs;
    Tcl_Namespace *rootNs;
    /* The root classes ::quarn::Object and ::quarn::Class; no reference of
     * their own: cleared at the end of their teardown (ClassCmdDeleted),
     * while the teardown holds the record; nullptr after it. */
    QuarnClass *rootClass;
    QuarnClass *rootMetaclass;
    /* Tcl's command procedure of procs (TclGetObjInterpProc), which tells
     * Tcl-procedure methods apart; set at start-up. */
    Tcl_ObjCmdProc *procCommandProc;
    /* The names the runtime calls and compares by (MethodNameIndex), one
     * reference each; released at exit. */
    Tcl_Obj *methodNames[MN_COUNT];
    /* Owned; nullptr before the runtime replaced the commands and after it
     * restored them (ReplaceTclCommands). */
    ShadowedCommandTable *shadowedCommands;
    /* Destroy methods that failed in a row (raised by each failure, lowered
     * by each success); past 20 the runtime says so once and starts again. */
    int destroyErrorCount;
    /* 1 from start-up; 0 once the physical teardown has deleted what it
     * could: CallDestroyMethod then only marks DESTROY_RUN and fails (the
     * phase SHUTDOWN_TEARDOWN keeps it from running methods already). */
    int destroyCallsEnabled;
    /* Set when an object is destroyed during the current call (CALL_DESTROY
     * entries, destroy, deletion callbacks); cleared when a method call
     * starts. The checks after a call are skipped while it is set. */
    int destroyedInCall;
    /* Set by next at the end of a filter chain that found no method: the
     * dispatch of the filtered call falls back to unknown once the filter
     * returns; cleared then and when next calls a method. */
    int unknownPending;
    /* 0 from start-up; switched by ::quarn::configure softrecreate. While
     * set, the re-creation of a class keeps its instances and subclasses
     * and a re-created object its options (soft). */
    int softrecreateEnabled;
    ShutdownPhase shutdownPhase; /* SHUTDOWN_NONE until the exit procedure runs */
    /* The generated names of new (newName.cpp); its buffer is owned. */
    NameCounter newNameCounter;
    /* The procedure of the frames that present an object's private
     * variables as locals (EnterObjectScope). Tcl reads a procedure
     * frame's command ([info frame] of a command run while the frame is
     * on the stack, a nested event loop's say), so cmdPtr is set, to
     * scopeCmd. */
    Proc scopeProc;
    /* The command of scopeProc: zeroed but for its namespace, so that it
     * has no name and no frame information of its own. Lives with the
     * runtime state, as every frame that uses scopeProc does. */
    Command scopeCmd;
    /* ::quarn::fakeNS, the namespace of the frames of objects without a
     * namespace (EnterObjectScope); as classesNs. */
    Tcl_Namespace *fakeNs;
    /* Cache of method lookups along precedence orders (methodLookup.cpp);
     * absent until the first lookup. */
    struct MethodCache *methodCache;
    /* Compiled guard scripts (guardExpr.cpp); absent until the first
     * guard runs. */
    struct GuardScriptCache *guardScripts;
    /* A private table holding one defined, untraced variable that the
     * frame set-up of a method links a hidden local to when it has done
     * the method's leading "my instvar" itself (instvarCompile.cpp); the
     * body then skips the call. Made on first use, freed with the state
     * (links from frames still on the stack then keep the variable's
     * memory, as Tcl does for every linked variable). */
    TclVarHashTable *instvarDoneTable;
    Var *instvarDone; /* The variable of instvarDoneTable; nullptr before. */
    /* The string of the fully qualified name value that the running
     * creation found without a command (LookupObjectNotingAbsence), and
     * the interpreter's command count then. Until another command runs no
     * command of that name can appear (making one takes a command or a
     * script), so making the record's command right after need not look
     * the name up again. The pointer is only compared with the name the
     * record's command is made under, never followed. It stays valid
     * while the creation runs: the creation holds the value, a value held
     * elsewhere too is never changed in place, and the creation clears
     * the note (ForgetNotedAbsence) before it lets the value go. Consumed
     * by the record creation that follows (TakeNotedAbsence). */
    const char *absentName;
    int absentAtCmdCount;
    /* Set when Quarn_Init has completed in this interpreter: a later start
     * (a second load) then only provides the package again. Clear while
     * the start runs, and in the state a failed start left. */
    int started;
};

namespace quarn {

/* ---------------------------------------------------------------------
 * Runtime state (runtimeState.cpp)
 * ------------------------------------------------------------------- */
inline constexpr const char *RUNTIME_STATE_KEY = "QuarnRuntimeState";

/* The state of the interpreter used last by this thread is cached:
 * reaching it is a compare and a load (initial-exec TLS, where the general
 * model of a loadable library would call into the dynamic linker). Only
 * this thread uses that interpreter, and DetachRuntimeState clears the
 * cache here before the state is freed, so an interpreter made later at
 * the same address never finds the old state. */
[[gnu::tls_model("initial-exec")]] extern constinit thread_local Tcl_Interp *cachedStateInterp;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local QuarnRuntimeState *cachedState;
QuarnRuntimeState *LookupRuntimeState(Tcl_Interp *interp);
/* The runtime state of interp: the cached one when interp was used last,
 * else the associated data (LookupRuntimeState); nullptr when the
 * interpreter has none. */
inline QuarnRuntimeState *
GetRuntimeState(Tcl_Interp *interp)
{
    return interp == cachedStateInterp ? cachedState : LookupRuntimeState(interp);
}
/* The runtime state for a command that a script may still call after the
 * state went: a command of ::quarn, or a method command, renamed out of
 * the namespaces that the teardown deletes, runs on in the interpreter
 * when its exit procedure is over (a destroy method of another
 * interpreter evaluates scripts in it). Without a state the answer is
 * nullptr, with the error "object system is shut down" left in interp.
 * Inline: every dispatch asks it. */
void ReportShutDown(Tcl_Interp *interp);
inline QuarnRuntimeState *
RuntimeStateOrError(Tcl_Interp *interp)
{
    QuarnRuntimeState *rs = GetRuntimeState(interp);
    if (rs == nullptr) [[unlikely]] {
        ReportShutDown(interp);
    }
    return rs;
}
/* The parts of QuarnRuntimeState::filterBlock. */
constexpr unsigned int FILTERS_SWITCHED_OFF = 1u << 31;
constexpr unsigned int GUARD_DEPTH_MASK = FILTERS_SWITCHED_OFF - 1;
/* The number of guards being evaluated. */
inline unsigned int
GuardDepth(const QuarnRuntimeState *rs)
{
    return rs->filterBlock & GUARD_DEPTH_MASK;
}
inline bool
FiltersSwitchedOn(const QuarnRuntimeState *rs)
{
    return !(rs->filterBlock & FILTERS_SWITCHED_OFF);
}
/* Brackets the evaluation of a guard. */
inline void
EnterGuard(QuarnRuntimeState *rs)
{
    rs->filterBlock++;
}
inline void
LeaveGuard(QuarnRuntimeState *rs)
{
    rs->filterBlock--;
}

/* deprecation.cpp: writes the notice that the command or method oldName
 * is deprecated to the standard error stream, naming newName as its
 * replacement when it is not nullptr. */
void PrintDeprecation(const char *oldName, const char *newName);

/* The namespace the running method was called from (runtimeState.cpp),
 * in which names given to it are qualified; nullptr when no method runs. */
Tcl_Namespace *CallingNamespace(Tcl_Interp *interp);
/* A relative object name made absolute with the calling namespace (the
 * current namespace when no method runs; objectType.cpp): the name itself
 * when it begins with "::", otherwise a new value without references. */
Tcl_Obj *QualifyName(Tcl_Interp *interp, Tcl_Obj *name);
/* A name made absolute with QualifyName, holding a reference only when
 * qualification produced a new value: the caller owns the given one. */
class QualifiedName {
  public:
    QualifiedName(Tcl_Interp *interp, Tcl_Obj *nameObj)
        : given(nameObj), qualified(QualifyName(interp, nameObj))
    {
        if (qualified != given) {
            Tcl_IncrRefCount(qualified);
        }
    }
    QualifiedName(const QualifiedName &) = delete;
    QualifiedName &operator=(const QualifiedName &) = delete;
    ~QualifiedName()
    {
        if (qualified != given) {
            Tcl_DecrRefCount(qualified);
        }
    }
    Tcl_Obj *get() const { return qualified; }

  private:
    Tcl_Obj *given;
    Tcl_Obj *qualified;
};
void AttachRuntimeState(Tcl_Interp *interp, QuarnRuntimeState *rs);
void DetachRuntimeState(Tcl_Interp *interp);
/* The namespaces ::quarn::fakeNS and ::quarn::classes, made again when a
 * script deleted them; nullptr when that is impossible. */
Tcl_Namespace *FakeNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs);
Tcl_Namespace *ClassesNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs);
/* ::quarn, which reports its deletion by a script in the same way. */
Tcl_Namespace *CreateRootNamespace(Tcl_Interp *interp, QuarnRuntimeState *rs);
void ReleaseRuntimeNamespaces(QuarnRuntimeState *rs);

inline Tcl_Obj *
MethodName(QuarnRuntimeState *rs, MethodNameIndex i)
{
    return rs->methodNames[i];
}

/* The variable of an entry of a variable hash table (the entry lives
 * inside the variable, as Tcl lays variable tables out). */
inline Var *
VarOfEntry(Tcl_HashEntry *h)
{
    return reinterpret_cast<Var *>(reinterpret_cast<char *>(h) - offsetof(VarInHash, entry));
}

/* Variable-table routines (varTable.cpp), selected once per process from
 * the Tcl version. */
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
/* Deletes the hash table of `table` when all its variables are plain
 * values that nothing else refers to, which runs no script; false, with
 * nothing changed, otherwise. */
bool DeletePlainVars(TclVarHashTable *table);
/* Moves every variable of `from` (keeping its address) into `to`, an
 * empty table, which takes over the namespace of `from`; `from` is left
 * empty and usable. */
void VarTableMove(TclVarHashTable *from, TclVarHashTable *to);
/* True when a call frame of interp uses the table as its local variables. */
bool VarTableInUse(Tcl_Interp *interp, TclVarHashTable *table);
/* What a variable holds, as the selected layout stores it: no value (an
 * unset or only declared variable), a link to another variable (upvar,
 * global, instvar), a scalar value, or an array whose elements are
 * variables of a table of their own. */
enum class VarKind { Undefined, Link, Scalar, Array };
/* The kind of var; a scalar's value in *valuePtr, an array's element
 * table in *elementsPtr (both without references, valid until the
 * variable changes). */
VarKind VarStateOf(Var *var, Tcl_Obj **valuePtr, TclVarHashTable **elementsPtr);
/* The names of the variables of a table, in table order: a new list
 * without references whose elements are the table's own key values, so
 * that each name stays readable when its variable goes. */
Tcl_Obj *VarTableNames(TclVarHashTable *table);
/* VarTableFind for a name value. */
Var *VarTableFindObj(TclVarHashTable *table, Tcl_Obj *name);

/* Calls the saved implementation of a shadowed Tcl command
 * (shadowedCommands.cpp; saved by ReplaceTclCommands). */
int CallShadowed(Tcl_Interp *interp, int index, int objc, Tcl_Obj *const objv[]);

/* ---------------------------------------------------------------------
 * Records (objectRecord.cpp, classRecord.cpp, objectType.cpp, classList.cpp)
 * ------------------------------------------------------------------- */
inline QuarnClass *
AsClass(QuarnObject *obj)
{
    return reinterpret_cast<QuarnClass *>(obj);
}
inline QuarnObject *
AsObject(QuarnClass *cl)
{
    return reinterpret_cast<QuarnObject *>(cl);
}
inline bool
IsClass(const QuarnObject *obj)
{
    return obj && (obj->flags & CLASS_RECORD);
}
inline const char *
ObjectName(const QuarnObject *obj)
{
    return Tcl_GetString(obj->nameObj);
}
inline const char *
ClassName(const QuarnClass *cl)
{
    return ObjectName(&cl->object);
}

ObjectOptions *RequireObjectOptions(QuarnObject *obj);
ClassOptions *RequireClassOptions(QuarnClass *cl);

/* Frees a record whose references are gone, after dropping its class and
 * any class links left. */
void FreeReleasedRecord(QuarnObject *obj);
/* Releases one reference on a record; frees its memory at zero or below
 * (FreeReleasedRecord). */
inline void
ReleaseObjectRecord(QuarnObject *obj)
{
    if (--obj->refCount <= 0) {
        FreeReleasedRecord(obj);
    }
}

int GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *value, QuarnObject **objPtr);
/* Tcl's "cmdName" value type (a command reference), fetched on first use. */
const Tcl_ObjType *CmdNameType();
Tcl_Obj *NewNameValue(QuarnObject *obj, const char *name, int length);
/* Makes a torn-down record's name value a plain string, dropping the
 * reference its internal representation held on the record. */
void DropNameValueRecord(QuarnObject *obj);
void RegisterObjectType();
extern const Tcl_ObjType quarnObjectType;

void RequireObjNamespace(Tcl_Interp *interp, QuarnObject *obj);
void MakeObjNamespace(Tcl_Interp *interp, QuarnObject *obj);
/* Deletion callbacks of an object's namespace and of a class namespace. */
void NamespaceDeleted(ClientData clientData);
void ClassNamespaceDeleted(ClientData clientData);
/* The namespace of that name owned by record (taken over when it is a
 * plain namespace, made when there is none; nullptr when another owner
 * has it), with deleteProc as its deletion callback. */
Tcl_Namespace *TakeOrMakeNamespace(
    Tcl_Interp *interp,
    QuarnObject *record,
    const char *name,
    Tcl_NamespaceDeleteProc *deleteProc = NamespaceDeleted);
/* Makes an owned namespace a plain one again, releasing its reference on
 * the record; done before the runtime deletes the namespace itself. */
void DetachNamespace(Tcl_Namespace *ns);

/* Tcl's internal views of an interpreter and a call frame. */
inline Interp *
I(Tcl_Interp *interp)
{
    return reinterpret_cast<Interp *>(interp);
}
inline CallFrame *
F(Tcl_CallFrame *frame)
{
    return reinterpret_cast<CallFrame *>(frame);
}

/* True once Tcl_DeleteNamespace was called on ns: Tcl no longer finds it
 * by name, and its teardown is pending or under way (Tcl sets NS_KILLED
 * and NS_DEAD only together with NS_DYING). */
inline bool
NamespaceDying(const Tcl_Namespace *ns)
{
    return (reinterpret_cast<const Namespace *>(ns)->flags & NS_DYING) != 0;
}

/* The table of the namespaces directly below ns (absent when Tcl keeps
 * none yet, with the newer namespace layout). */
inline Tcl_HashTable *
ChildNamespaces(Tcl_Namespace *ns)
{
#ifndef BREAK_NAMESPACE_COMPAT
    return &reinterpret_cast<Namespace *>(ns)->childTable;
#else
    return reinterpret_cast<Namespace *>(ns)->childTablePtr;
#endif
}

/* Keeps a namespace from being torn down for the life of a block, so
 * that the block may go on using it after running scripts that could
 * delete it. Tcl defers the deletion of a namespace that a call frame
 * runs in until the last such frame is popped; the hold counts as one
 * more, and a deletion asked for meanwhile happens when the hold ends.
 * A namespace whose teardown Tcl has begun already (NS_KILLED) is being
 * torn down further up the stack, which keeps it until the holder
 * returns. */
class NamespaceHold {
  public:
    explicit NamespaceHold(Tcl_Namespace *ns) : nsPtr(reinterpret_cast<Namespace *>(ns))
    {
        nsPtr->activationCount++;
    }
    NamespaceHold(const NamespaceHold &) = delete;
    NamespaceHold &operator=(const NamespaceHold &) = delete;
    /* As Tcl does when the last frame of a dying namespace is popped. */
    ~NamespaceHold()
    {
        if (--nsPtr->activationCount == 0 && (nsPtr->flags & NS_DYING)) {
            Tcl_DeleteNamespace(reinterpret_cast<Tcl_Namespace *>(nsPtr));
        }
    }
    /* True once someone asked for the namespace's deletion. */
    bool Dying() const { return NamespaceDying(reinterpret_cast<Tcl_Namespace *>(nsPtr)); }

  private:
    /* Valid for the life of the hold: it keeps the namespace's teardown,
     * and with it the freeing of its memory, from starting. */
    Namespace *nsPtr;
};

/* A class whose teardown has begun (its deletion callback cleared its
 * interpreter) or ended. From then on it takes no instances: the teardown
 * moves away only the instances it has when it begins, so a later one
 * would keep a class pointer that nothing clears. */
inline bool
ClassTornDown(const QuarnClass *cl)
{
    return cl && ((cl->object.flags & COMMAND_GONE) || cl->object.ownerInterp == nullptr);
}

void InitObjectRecord(QuarnObject *obj, Tcl_Interp *interp, const char *name, QuarnClass *cl);
void ReinitObjectRecord(
    Tcl_Interp *interp, QuarnObject *obj, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate);
void InitClassRecord(
    Tcl_Interp *interp, QuarnClass *cl, Tcl_Namespace *ns, bool softrecreate, bool recreate);
void UndoDestroyMarks(Tcl_Interp *interp, QuarnObject *obj);

/* Instance and superclass lists (objectRecord.cpp; LinkSuperclass in
 * classRecord.cpp, the ClassList routines in classList.cpp).
 * RegisterInstance makes cl the class of obj (moving it out of its previous
 * class) and enters it in cl's instance array; UnregisterInstance only
 * removes it from the array, the object keeping its class; DropObjectClass does both and
 * leaves obj without class. */
void RegisterInstance(QuarnObject *obj, QuarnClass *cl);
bool UnregisterInstance(QuarnObject *obj, QuarnClass *cl);
/* True when obj is listed in cl's instance array. */
inline bool
ListedIn(const QuarnObject *obj, const QuarnClass *cl)
{
    const InstanceArray &a = cl->instances;
    return (obj->flags & INSTANCE_LISTED) && obj->instanceIndex >= 0 &&
           obj->instanceIndex < a.count && a.items[obj->instanceIndex] == obj;
}
/* Frees the storage of an instance array without instances left. */
void FreeInstanceArray(InstanceArray *instances);
void DropObjectClass(QuarnObject *obj);
void LinkSuperclass(QuarnClass *cl, QuarnClass *super);
/* Superclass links (classList.cpp). AddClassLink enters a link of cl to
 * super at the front of both lists unless there is one; UnlinkSuperclass
 * removes the link of cl to super, if any, from both lists and answers
 * whether there was one. Both cost a walk of cl's own superclasses, never
 * of super's subclasses. RemoveSuperEntry and RemoveSubEntry remove the
 * link of an entry of a superClasses or subClasses list (the first entry,
 * in the loops that empty one) in constant time. None flushes cached
 * orders. */
void AddClassLink(QuarnClass *cl, QuarnClass *super);
bool UnlinkSuperclass(QuarnClass *cl, QuarnClass *super);
void RemoveSuperEntry(ClassList *superEntry);
void RemoveSubEntry(ClassList *subEntry);
ClassList **ClassListAppend(ClassList **list, QuarnClass *cl, ClientData clientData);
void ClassListFree(ClassList *list);
bool ClassListContains(const ClassList *list, const QuarnClass *cl);

/* Command lists (classList.cpp). */
using CommandListCleanup = void (*)(CommandList *entry);
CommandList *
CommandListAppend(CommandList **list, Tcl_Command cmd, QuarnClass *owner, bool noDuplicates);
void CommandListUnlink(CommandList **list, CommandList *entry);
void CommandListDeleteEntry(CommandList *entry, CommandListCleanup cleanup);
void CommandListClear(CommandList **list, CommandListCleanup cleanup);
void CommandListPurge(CommandList **list, CommandListCleanup cleanup);
CommandList *CommandListFindCmd(Tcl_Command cmd, CommandList *list);
CommandList *CommandListFindName(Tcl_Interp *interp, const char *name, CommandList *list);
void ReleaseGuard(CommandList *entry);
/* Filter registrations and filter orders hold a reference on their owner
 * record: append with AppendFilterEntry, clean up with ReleaseFilterEntry
 * (guard and owner) instead of ReleaseGuard. */
CommandList *
AppendFilterEntry(CommandList **list, Tcl_Command cmd, QuarnClass *owner, bool noDuplicates);
void ReleaseFilterEntry(CommandList *entry);
/* Free the computed mixin / filter order of an object and clear its
 * MIXINS_* / FILTERS_* flags. */
void FreeMixinOrder(QuarnObject *obj);
void FreeFilterOrder(QuarnObject *obj);
void SetGuard(Tcl_Interp *interp, CommandList *entry, Tcl_Obj *guard);
bool CopyGuard(Tcl_Interp *interp, CommandList *entry, Tcl_Command cmd, CommandList *registrations);
/* Command references. A deleted command whose record is still referenced
 * has a nonzero epoch. CommandPreserve takes a reference on Tcl's command
 * record; CommandRelease gives it up, and the last one frees the record.
 * CommandTail is the command's name without namespace ("" once Tcl has
 * removed its hash entry). */
inline bool
CommandIsDeleted(Tcl_Command cmd)
{
    return reinterpret_cast<Command *>(cmd)->cmdEpoch != 0;
}
inline void
CommandPreserve(Tcl_Command cmd)
{
    reinterpret_cast<Command *>(cmd)->refCount++;
}
inline void
CommandRelease(Tcl_Command cmd)
{
    TclCleanupCommandMacro(reinterpret_cast<Command *>(cmd));
}
inline const char *
CommandTail(Tcl_Command cmd)
{
    Command *c = reinterpret_cast<Command *>(cmd);
    return c->hPtr ? static_cast<const char *>(Tcl_GetHashKey(c->hPtr->tablePtr, c->hPtr)) : "";
}

/* Precedence order (precedence.cpp). */
enum class OrderDirection { Super, Sub };
ClassList *ComputeClassOrder(QuarnClass *cl, OrderDirection direction);
/* The precedence order of cl (cl first, then its superclasses), computed
 * and cached in cl->order on first use; nullptr when the superclass graph
 * has a cycle. Owned by cl: valid until FlushPrecedenceOrders. */
inline ClassList *
GetPrecedenceOrder(QuarnClass *cl)
{
    if (!cl->order) {
        cl->order = ComputeClassOrder(cl, OrderDirection::Super);
    }
    return cl->order;
}
void FlushPrecedenceOrders(QuarnClass *cl);
/* The namespaces of cl's precedence order (see QuarnClass.orderNs),
 * rebuilt for the current epoch; sets cl->orderNsLength. */
Tcl_Namespace *const *OrderNamespaces(QuarnClass *cl);
/* Invalidates every cached method lookup of this thread's interpreters;
 * called whenever precedence orders or class namespaces change, methods
 * come or go, and when the memory of a class record is freed (caches
 * compare class pointers, which a later record may reuse). One epoch per
 * thread: an interpreter and its caches are used by one thread only, so
 * every change that can invalidate them happens in that thread, and
 * changes made by other threads do not empty them. 64 bits: it never
 * wraps. */
[[gnu::tls_model("initial-exec")]] extern constinit thread_local std::uint64_t methodLookupEpoch;
inline void
BumpMethodLookupEpoch()
{
    methodLookupEpoch++;
}
inline std::uint64_t
MethodLookupEpoch()
{
    return methodLookupEpoch;
}

/* Looking objects up by name (objectRecord.cpp). */
/* The command of a name as Tcl looks it up (flags as for Tcl_FindCommand).
 * A name directly below the global namespace, the common case, is found
 * in its command table without Tcl parsing the name. */
Tcl_Command FindCommandOfName(Tcl_Interp *interp, const char *name, int flags);
QuarnObject *LookupObject(Tcl_Interp *interp, const char *name);
/* LookupObject for a fully qualified name value; a name without any
 * command is noted in the runtime state for the creation that follows.
 * The caller holds the value and calls ForgetNotedAbsence before it lets
 * the value go. */
QuarnObject *LookupObjectNotingAbsence(Tcl_Interp *interp, Tcl_Obj *qualifiedName);
inline void
ForgetNotedAbsence(QuarnRuntimeState *rs)
{
    rs->absentName = nullptr;
}
QuarnClass *LookupClass(Tcl_Interp *interp, const char *name);

/* The object command procedure (dispatcher.cpp); its identity tells object
 * commands apart. */
int ObjectCmdProc(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

/* The object or class record of an object's command (nullptr for any other
 * command, and for a command renamed meanwhile). */
inline QuarnObject *
GetObjectFromCmd(Tcl_Command cmd)
{
    Command *c = reinterpret_cast<Command *>(cmd);
    if (c && c->objProc == ObjectCmdProc && c->cmdEpoch == 0) {
        return static_cast<QuarnObject *>(c->objClientData);
    }
    return nullptr;
}

/* The class record of a class's command; nullptr as GetObjectFromCmd, and
 * for an object that is no class. */
inline QuarnClass *
GetClassFromCmd(Tcl_Command cmd)
{
    QuarnObject *obj = GetObjectFromCmd(cmd);
    return IsClass(obj) ? AsClass(obj) : nullptr;
}

/* The generated start of every Tcl-defined method body: the prologue,
 * then, for a method with non-positional arguments, their binding. Both
 * end in ";" rather than a line break, so that the user's first line is
 * line 1 of the body for Tcl's error lines and info frame. */
inline constexpr char METHOD_PROLOGUE[] = "::quarn::initProcNS;";
inline constexpr char NONPOS_PROLOGUE[] = "::quarn::interpretNonpositionalArgs $args;";
inline constexpr int METHOD_PROLOGUE_LENGTH = sizeof(METHOD_PROLOGUE) - 1;
inline constexpr int NONPOS_PROLOGUE_LENGTH = sizeof(NONPOS_PROLOGUE) - 1;

/* Empties the interpreter result unless it is empty already; resetting
 * a shared result allocates a fresh value, which a method call should not
 * pay for when there is nothing to clear. */
inline void
ResetResultIfSet(Tcl_Interp *interp)
{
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
inline bool
InCoroutine(Tcl_Interp *interp)
{
    ExecEnv *env = reinterpret_cast<Interp *>(interp)->execEnvPtr;
    return env && env->corPtr;
}

/* stringLookup.cpp: string-keyed hash tables searched without Tcl's
 * indirect calls. Method lookups search namespace command tables on every
 * call; doing it inline takes a fraction of the general path. The direct
 * search is used only when a check at start-up found that it finds
 * exactly what Tcl_FindHashEntry finds. */
extern bool directStringLookup; /* Set once, by the first CheckStringLookup. */
void CheckStringLookup();

/* Equal strings, compared in place (method names are short). */
inline bool
SameText(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

/* The direct search itself, for a string-keyed table. */
inline Tcl_HashEntry *
SearchStringBuckets(Tcl_HashTable *table, const char *key)
{
    /* The hash of Tcl's string keys. */
    const auto *p = reinterpret_cast<const unsigned char *>(key);
    unsigned hash = *p;
    if (hash) {
        while (unsigned c = *++p) {
            hash += (hash << 3) + c;
        }
    }
    for (Tcl_HashEntry *e = table->buckets[hash & static_cast<unsigned>(table->mask)]; e;
         e = e->nextPtr) {
        if (static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(e->hash)) == hash &&
            SameText(e->key.string, key)) {
            return e;
        }
    }
    return nullptr;
}

/* Tcl_FindHashEntry for a string-keyed table, through the direct search
 * when the start-up check enabled it. */
inline Tcl_HashEntry *
FindStringEntry(Tcl_HashTable *table, const char *key)
{
    if (!directStringLookup || table->keyType != TCL_STRING_KEYS) {
        return Tcl_FindHashEntry(table, key);
    }
    return SearchStringBuckets(table, key);
}

/* Looks a command up in one namespace's own table. */
inline Tcl_Command
FindCommandInNs(Tcl_Namespace *ns, const char *name)
{
    Tcl_HashEntry *h = FindStringEntry(&reinterpret_cast<Namespace *>(ns)->cmdTable, name);
    return h ? static_cast<Tcl_Command>(Tcl_GetHashValue(h)) : nullptr;
}

/* Holds one reference on a Tcl value (none for nullptr) for the life of a
 * block, so that a script run meanwhile cannot free it. */
class ObjRef {
  public:
    explicit ObjRef(Tcl_Obj *valueObj) : held(valueObj)
    {
        if (held) {
            Tcl_IncrRefCount(held);
        }
    }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    ~ObjRef()
    {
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
    explicit ObjectHold(QuarnObject *obj) : held(obj)
    {
        held->refCount++;
    } /* Released by the destructor. */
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
inline void *
QuarnAlloc(size_t size)
{
    return std::malloc(size);
}
inline void
QuarnFree(void *p)
{
    std::free(p);
}
#else
inline void *
QuarnAlloc(size_t size)
{
    return ckalloc(size);
}
inline void
QuarnFree(void *p)
{
    ckfree(p);
}
#endif

/* Zeroed memory for one T from QuarnAlloc, freed with QuarnFree; no
 * constructor runs (the records are plain structures). */
template <typename T>
T *
NewZeroed()
{
    void *p = QuarnAlloc(sizeof(T));
    std::memset(p, 0, sizeof(T));
    return static_cast<T *>(p);
}

} // namespace quarn

#endif /* QUARN_CORE_RECORDS_H */
