/*
 * destroy.cpp --
 *
 *     Tearing objects and classes down when their commands are deleted:
 *     releasing variables, namespaces, options and orders, detaching
 *     instances and subclasses of a class.
 */
#include "dispatch/dispatch.h"
#include "lifecycle/lifecycle.h"
#include "methods/methods.h"
#include "relations/relations.h"

namespace quarn {
namespace {

void FreeObjectOptions(QuarnObject *obj) {
    ObjectOptions *opt = obj->options;
    if (!opt) {
        return;
    }
    obj->options = nullptr;
    CommandListClear(&opt->mixins, ReleaseGuard);
    CommandListClear(&opt->filters, ReleaseGuard);
    if (opt->volatileVariable) {
        QuarnFree(opt->volatileVariable);
    }
    QuarnFree(opt);
}

void FreeClassOptions(QuarnClass *cl) {
    ClassOptions *opt = cl->classOptions;
    if (!opt) {
        return;
    }
    cl->classOptions = nullptr;
    CommandListClear(&opt->instmixins, ReleaseGuard);
    CommandListClear(&opt->instfilters, ReleaseGuard);
    CommandListClear(&opt->objectMixinUsers, nullptr);
    CommandListClear(&opt->classMixinUsers, nullptr);
    if (opt->parameterClass) {
        Tcl_DecrRefCount(opt->parameterClass);
    }
    QuarnFree(opt);
}

void TearDownObject(Tcl_Interp *interp, QuarnObject *obj) {
    CleanupObject(interp, obj, false);
    UnregisterInstance(obj, obj->objClass);
    obj->objClass = nullptr;
    obj->ownerInterp = nullptr;
}

} // namespace

void CleanupObject(Tcl_Interp *interp, QuarnObject *obj, bool) {
    if (obj->varTable) {
        TclVarHashTable *table = obj->varTable;
        obj->varTable = nullptr;
        VarTableFree(interp, table);
    }
    if (obj->ns) {
        Tcl_Namespace *ns = obj->ns;
        Tcl_DeleteNamespace(ns);
        obj->ns = nullptr;
    }
    FreeObjectOptions(obj);
    FreeMixinOrder(obj);
    FreeFilterOrder(obj);
    while (obj->mixinStack) {
        MixinStackPop(obj);
    }
    while (obj->filterStack) {
        FilterStackPop(obj);
    }
    FreeNonposDefinitions(&obj->nonposDefinitions);
}

void ObjectCmdDeleted(ClientData clientData) {
    auto *obj = static_cast<QuarnObject *>(clientData);
    obj->flags |= COMMAND_GONE;
    obj->cmdToken = nullptr;
    Tcl_Interp *interp = obj->ownerInterp;
    if (interp) {
        TearDownObject(interp, obj);
    }
    DropNameValueRecord(obj);
    ReleaseObjectRecord(obj);
}

void ClassCmdDeleted(ClientData clientData) {
    auto *cl = static_cast<QuarnClass *>(clientData);
    QuarnObject *obj = &cl->object;
    obj->flags |= COMMAND_GONE;
    obj->cmdToken = nullptr;
    Tcl_Interp *interp = obj->ownerInterp;
    if (interp) {
        QuarnRuntimeState *rs = GetRuntimeState(interp);
        QuarnClass *root = rs ? rs->rootClass : nullptr;
        if (root == cl || (root && !root->object.ownerInterp)) {
            root = nullptr;
        }
        InvalidateMixinOrders(interp, cl);
        InvalidateFilterOrders(interp, cl);
        /* Instances become instances of the root class. */
        Tcl_HashSearch search;
        for (Tcl_HashEntry *h = Tcl_FirstHashEntry(&cl->instances, &search); h; h = Tcl_NextHashEntry(&search)) {
            auto *inst = reinterpret_cast<QuarnObject *>(Tcl_GetHashKey(&cl->instances, h));
            inst->objClass = nullptr;
            if (root && inst != AsObject(root)) {
                RegisterInstance(inst, root);
            }
            InvalidateObjectOrders(inst);
        }
        Tcl_DeleteHashTable(&cl->instances);
        Tcl_InitHashTable(&cl->instances, TCL_ONE_WORD_KEYS);
        FlushPrecedenceOrders(cl);
        /* Subclasses lose this superclass; one left without superclasses
         * gets the root class. */
        while (cl->subClasses) {
            QuarnClass *sub = cl->subClasses->cl;
            ClassListRemove(&cl->subClasses, sub);
            ClassListRemove(&sub->superClasses, cl);
            if (!sub->superClasses && root && sub != root) {
                LinkSuperclass(sub, root);
            }
        }
        while (cl->superClasses) {
            QuarnClass *super = cl->superClasses->cl;
            ClassListRemove(&cl->superClasses, super);
            ClassListRemove(&super->subClasses, cl);
        }
        ClassListFree(cl->order);
        cl->order = nullptr;
        if (cl->classNs) {
            Tcl_Namespace *ns = cl->classNs;
            cl->classNs = nullptr;
            Tcl_DeleteNamespace(ns);
        }
        FreeClassOptions(cl);
        if (cl->parameters) {
            Tcl_DecrRefCount(cl->parameters);
            cl->parameters = nullptr;
        }
        FreeNonposDefinitions(&cl->instNonposDefinitions);
        if (rs) {
            if (rs->rootClass == cl) {
                rs->rootClass = nullptr;
            }
            if (rs->rootMetaclass == cl) {
                rs->rootMetaclass = nullptr;
            }
        }
        TearDownObject(interp, obj);
        Tcl_DeleteHashTable(&cl->instances);
    }
    DropNameValueRecord(obj);
    ReleaseObjectRecord(obj);
}

} // namespace quarn
