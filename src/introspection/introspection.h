/*
 * introspection.h --
 *
 *     The info method of objects and of classes, the listing operations
 *     both are built from, and namespace copying, which re-creates
 *     methods from what those operations read.
 */
#ifndef QUARN_INTROSPECTION_INTROSPECTION_H
#define QUARN_INTROSPECTION_INTROSPECTION_H
#include "core/records.h"

namespace quarn {

/* Tcl's internal views of a command and a namespace. */
inline Command *
C(Tcl_Command cmd)
{
    return reinterpret_cast<Command *>(cmd);
}
inline Namespace *
N(Tcl_Namespace *ns)
{
    return reinterpret_cast<Namespace *>(ns);
}

/* objectInfo.cpp, classInfo.cpp */
int ObjInfoMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInfoMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* relationSlots.cpp: add and delete of ::quarn::InfoSlot and
 * ::quarn::InterceptorSlot. */
int InfoSlotAddMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int InfoSlotDeleteMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int InterceptorSlotAddMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int InterceptorSlotDeleteMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* ---------------------------------------------------------------------
 * infoCommon.cpp: shared operations of the info methods
 * ------------------------------------------------------------------- */

/* The words of one info call after the option word: A (count), the
 * modifier count M and the argument P (absent when there is none). */
struct InfoArgs {
    Tcl_Obj *const *words; /* The words after the option word. */
    int count;             /* A: number of those words. */
    int modifiers;         /* M: leading modifier words, "--" included. */
    Tcl_Obj *arg;          /* P: pattern, name or class; nullptr when absent. */
};
/* Count rules shared by the option tables of object and class info: no
 * words, one name without modifiers, an optional pattern without
 * modifiers. */
inline bool
NoWords(const InfoArgs &a)
{
    return a.count == 0;
}
inline bool
OneName(const InfoArgs &a)
{
    return a.count == 1 && a.modifiers == 0;
}
inline bool
OptionalPattern(const InfoArgs &a)
{
    return a.count <= 1 && a.modifiers == 0;
}
/* objv[0] is the method word, objv[1] the option word (objc >= 2). */
void ParseInfoArgs(int objc, Tcl_Obj *const objv[], InfoArgs *args);
bool InfoHasModifier(const InfoArgs *args, const char *modifier);
inline const char *
InfoArgString(const InfoArgs *args)
{
    return args->arg ? Tcl_GetString(args->arg) : nullptr;
}

/* True when the pattern contains "*" or "[" (so it is not an exact name). */
bool HasGlobChars(const char *pattern);
/* A missing pattern matches everything. */
inline bool
PatternMatches(const char *pattern, const char *name)
{
    return !pattern || Tcl_StringMatch(name, pattern);
}

/* Proc record of a Tcl procedure command; nullptr for any other command. */
Proc *ProcOfCommand(QuarnRuntimeState *rs, Tcl_Command cmd);
/* The command table of a namespace that can still be read; nullptr otherwise. */
Tcl_HashTable *NamespaceCommands(Tcl_Namespace *ns);

/* Hash-key listing: an exact name answers itself or the empty string, a
 * glob pattern (or none) the list of matching keys. */
Tcl_Obj *ListHashKeys(Tcl_HashTable *table, const char *pattern);

/* Method listing switches. */
enum : unsigned {
    LIST_PROCS_ONLY = 0x01,
    LIST_NO_PROCS = 0x02,
    LIST_FORWARDERS_ONLY = 0x04,
    LIST_PARAMETERCMDS_ONLY = 0x08,
    LIST_UNIQUE = 0x10,
};
/* Appends the matching command names of the table to listObj (unshared). */
void ListMethods(
    QuarnRuntimeState *rs,
    Tcl_Obj *listObj,
    Tcl_HashTable *cmdTable,
    const char *pattern,
    unsigned switches);

/* Class-argument resolution of a pattern, name or class argument. */
struct ClassArgument {
    /* The object named by an argument without glob characters; no reference
     * held: it is only compared with records met by a listing, which runs
     * no script while the argument is alive. */
    QuarnObject *exact;
    Tcl_Obj *patternObj; /* Qualified glob pattern; one reference held; nullptr when none. */
};
/* Returns false when an exact name names no object (the caller answers
 * the empty result); release with ReleaseClassArgument on true. */
bool ResolveClassArgument(Tcl_Interp *interp, Tcl_Obj *arg, ClassArgument *out);
void ReleaseClassArgument(ClassArgument *arg);
/* Whether obj is selected: by identity with an exact object, by its fully
 * qualified name with a pattern, always without argument. */
bool ClassArgumentSelects(const ClassArgument *arg, QuarnObject *obj);

/* Mixin and filter listings of a command list, and the guard lookup. */
Tcl_Obj *ListMixins(CommandList *list, const ClassArgument *arg, bool withGuards);
Tcl_Obj *ListFilters(
    Tcl_Interp *interp, CommandList *list, const char *pattern, bool withGuards, bool order);
int GuardInfo(Tcl_Interp *interp, CommandList *list, Tcl_Obj *nameObj);

/* Methods: argument names, non-positional definitions, defaults, bodies.
 * ns is the namespace holding the methods, nonposTable their
 * non-positional definitions; both may be absent. */
int ArgsInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_HashTable *nonposTable, Tcl_Obj *methodObj);
int NonposArgsInfo(Tcl_Interp *interp, Tcl_HashTable *nonposTable, Tcl_Obj *methodObj);
int DefaultInfo(
    Tcl_Interp *interp,
    Tcl_Namespace *ns,
    Tcl_HashTable *nonposTable,
    Tcl_Obj *methodObj,
    Tcl_Obj *argObj,
    Tcl_Obj *varObj);
int BodyInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_Obj *methodObj);
/* The body of a method's procedure without the lines the runtime puts in
 * front of it; a new value. */
Tcl_Obj *MethodBodyText(Proc *procPtr);

/* Child objects whose commands lie directly in the object's namespace. */
int ChildrenInfo(Tcl_Interp *interp, QuarnObject *obj, const char *pattern, bool classesOnly);
/* Forwarder names, or the definition of the forwarder named by arg. */
int ForwardInfo(Tcl_Interp *interp, Tcl_Namespace *ns, Tcl_Obj *arg, bool definition);
/* The namespace holding the object's command, fully qualified. */
Tcl_Obj *ParentNamespaceName(QuarnObject *obj);

/* Assertion text: each condition in braces, separated by single spaces. */
Tcl_Obj *AssertionText(int count, Tcl_Obj *const conditions[]);
/* The assertion text of the conditions an assertion store (possibly
 * absent) keeps: its invariants when methodName is nullptr, else the pre-
 * or (post) the postconditions of that method. A new value. */
Tcl_Obj *AssertionStoreText(AssertionStore *store, const char *methodName, bool post);

/* namespaceCopy.cpp: ::quarn::namespace_copycmds and
 * ::quarn::namespace_copyvars. */
int NamespaceCopyCmdsCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int NamespaceCopyVarsCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn
#endif /* QUARN_INTROSPECTION_INTROSPECTION_H */
