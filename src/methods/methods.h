/*
 * methods.h --
 *
 *     Methods and variables: Tcl-defined methods with non-positional
 *     arguments, instance variables, forwarders, aliases and parameter
 *     commands (object scopes are in core/objectScope.h).
 */
#ifndef QUARN_METHODS_METHODS_H
#define QUARN_METHODS_METHODS_H
#include "core/objectScope.h"
#include "core/records.h"

namespace quarn {

/* methodInstall.cpp: compiled methods as commands of the class namespace
 * (instance methods) or of the object's namespace (made when missing);
 * an existing command of the name is replaced. TCL_ERROR when there is no
 * namespace to put it in. */
int AddInstanceMethod(
    Tcl_Interp *interp,
    QuarnClass *cl,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp);
int AddObjectMethod(
    Tcl_Interp *interp,
    QuarnObject *obj,
    const char *name,
    Tcl_ObjCmdProc *proc,
    ClientData clientData,
    Tcl_CmdDeleteProc *dp);
/* procs.cpp: deletes the command name found directly in the object's or
 * the class's method namespace: 0, or -1 when there is none. */
int RemoveObjectMethod(Tcl_Interp *interp, QuarnObject *obj, const char *name);
int RemoveInstanceMethod(Tcl_Interp *interp, QuarnClass *cl, const char *name);

/* instVars.cpp */
/* Links object variable `name` as local `alias` in the current frame. */
int ObjectInstvar(Tcl_Interp *interp, QuarnObject *obj, Tcl_Obj *name, Tcl_Obj *alias);
/* A variable word that instvar links directly in the object's own table. */
bool IsDirectInstvarName(const char *text, int length);
/* The linking of "my instvar" done while a method's frame is set up (see
 * instvarCompile.cpp): false when the call must do it itself. */
bool LinkFreshInstvarLocals(
    QuarnObject *obj, CallFrame *frame, int count, Tcl_Obj *const names[], const int indices[]);

int ObjSetMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjExistsMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjInstvarMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjUpvarMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjUplevelMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjVwaitMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ObjRequireNamespaceMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int SetInstVarCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* procs.cpp / nonposArgs.cpp */
/* The call-time form of a definition; private to nonposArgs.cpp. */
struct NonposArgsParsed;
/* The non-positional argument definition of one Tcl-defined method, owned
 * by its entry in nonposDefinitions or instNonposDefinitions (keyed by the
 * method name). */
struct NonposArgsDefinition {
    Tcl_Obj *nonposArgs;      /* One element per argument, in definition order:
                            * {name checkers ?default?}; checkers is the empty
                            * string or a list of checker names. One
                            * reference held. */
    Tcl_Obj *ordinaryArgs;    /* The positional argument list as given. One
                            * reference held. */
    NonposArgsParsed *parsed; /* Both lists read once into the form the call
                               * binds from; owned, freed with the record. */
    int refCount;             /* One for the table entry, one per running
                               * ::quarn::interpretNonpositionalArgs; the
                               * record is freed when it drops to zero. */
};
/* The definition stored for a method, or nullptr (also for a null table). */
NonposArgsDefinition *FindNonposDefinition(Tcl_HashTable *table, const char *methodName);
/* Removes and frees the definition of a method, if there is one. */
void RemoveNonposDefinition(Tcl_HashTable *table, const char *methodName);
/* Parses a non-positional list and, when it defines at least one argument,
 * stores it with the ordinary list under methodName (creating the table).
 * *definedPtr tells whether something was stored. */
int ParseNonposArgs(
    Tcl_Interp *interp,
    Tcl_HashTable **tablePtr,
    const char *methodName,
    Tcl_Obj *nonposList,
    Tcl_Obj *ordinaryArgs,
    bool *definedPtr);
/* The definitions in their written form ("-name:checker,checker" with the
 * default as second word); a new value without references. */
Tcl_Obj *FormatNonposArgs(Tcl_Obj *nonposArgs);
int ObjProcMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstprocMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int InitProcNSCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int CompileInitProcNS(Tcl_Interp *, Tcl_Parse *, Command *, struct CompileEnv *);
/* instvarCompile.cpp: the compile procedure of ::quarn::my, which skips a
 * method's leading "my instvar" when frame set-up did its work, and the
 * release of its runtime variable with the runtime state. */
int CompileMyInstvar(Tcl_Interp *, Tcl_Parse *, Command *, struct CompileEnv *);
void FreeInstvarDone(Tcl_Interp *interp, QuarnRuntimeState *rs);
int InterpretNonposArgsCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int NonposRequiredMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int NonposSwitchMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
void FreeNonposDefinitions(Tcl_HashTable **table);

/* autoname.cpp: the method of objects and of classes alike. */
int ObjAutonameMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* forward.cpp */
int ObjForwardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstforwardMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* The command procedure of forwarders. Its client data is a record whose
 * first field the dispatcher overwrites with the receiving object. */
int ForwarderProc(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* The words that define a forwarder, given the client data of its command,
 * in the order "forward" takes them after the method name (-methodprefix,
 * -default, -objscope, target, fixed arguments); a new value. Read by
 * "info forward -definition". */
Tcl_Obj *ForwarderDefinition(ClientData forwarderRecord);

/* alias.cpp */
int AliasCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* The command procedure of aliases defined with -objscope. Its client data
 * is a record whose first field the dispatcher overwrites with the
 * receiving object. */
int ObjscopeAliasProc(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* True for an alias method tied to its target by a delete trace (its
 * target owns the client data the alias shares). */
bool IsLinkedAlias(Tcl_Command cmd);
/* Re-creates an -objscope or linked alias method as methodName of obj, or
 * as an instance method of cl when cl is given, with a record and link of
 * its own (namespace copying). */
int CopyAlias(
    Tcl_Interp *interp,
    Tcl_Command source,
    QuarnObject *obj,
    QuarnClass *cl,
    const char *methodName);

/* parameterCmd.cpp */
int ObjParametercmdMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassInstparametercmdMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* The command procedure of parameter commands, by which introspection
 * tells them apart. */
int ParameterCmdProc(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* What kind of method a command is, told by its procedure. */
inline bool
IsForwarderCommand(Tcl_Command cmd)
{
    return reinterpret_cast<Command *>(cmd)->objProc == ForwarderProc;
}
inline bool
IsParameterCommand(Tcl_Command cmd)
{
    return reinterpret_cast<Command *>(cmd)->objProc == ParameterCmdProc;
}
int ClassParameterMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int ClassParameterclassMethod(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

} // namespace quarn
#endif /* QUARN_METHODS_METHODS_H */
