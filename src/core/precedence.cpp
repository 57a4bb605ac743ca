/*
 * precedence.cpp --
 *
 *     The ordering search over the class graph, and the cached precedence
 *     order of a class that method lookup, next, mixins and introspection
 *     rely on.
 */
#include "core/records.h"

#include <unordered_set>
#include <vector>

namespace quarn {
namespace {

/* Depth-first visit along the super- or subclass links; finished classes
 * go to the front of the result. Reaching a GRAY class is a cycle: the
 * visit answers false and makes the classes on its path WHITE again. The
 * search keeps its own stack of the classes on the path, each with the
 * link it goes on with: a chain may be far deeper than the C stack. */
bool
Visit(QuarnClass *start, OrderDirection direction, ClassList **result)
{
    struct Frame {
        QuarnClass *cl;
        ClassList *edge; /* The next link to follow; nullptr when all are done. */
    };
    auto edgesOf = [direction](QuarnClass *c) {
        return direction == OrderDirection::Super ? c->superClasses : c->subClasses;
    };
    std::vector<Frame> path;
    start->color = GRAY;
    path.push_back({start, edgesOf(start)});
    while (!path.empty()) {
        Frame &top = path.back();
        if (!top.edge) {
            QuarnClass *c = top.cl;
            path.pop_back();
            c->color = BLACK;
            auto *entry = NewZeroed<ClassList>();
            entry->cl = c;
            entry->next = *result;
            *result = entry;
            continue;
        }
        QuarnClass *n = top.edge->cl;
        top.edge = top.edge->next;
        if (n->color == GRAY) {
            for (const Frame &f : path) {
                f.cl->color = WHITE;
            }
            return false;
        }
        if (n->color == WHITE) {
            n->color = GRAY;
            path.push_back({n, edgesOf(n)});
        }
    }
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 *
 * ComputeClassOrder --
 *
 *     Orders cl and every class reachable from it along the superclass
 *     (OrderDirection::Super) or subclass links, each class before the
 *     classes it leads to.
 *
 * Results:
 *     A new list the caller frees with ClassListFree, or nullptr when the
 *     graph has a cycle.
 *
 * Side effects:
 *     Uses the color fields of the classes; all are WHITE again on return.
 *
 *----------------------------------------------------------------------
 */
ClassList *
ComputeClassOrder(QuarnClass *cl, OrderDirection direction)
{
    ClassList *result = nullptr;
    /* Classes of a failed path are made WHITE as the search unwinds; the
     * finished ones are all in the result. */
    bool ok = Visit(cl, direction, &result);
    for (ClassList *m = result; m; m = m->next) {
        m->cl->color = WHITE;
    }
    if (!ok) {
        ClassListFree(result);
        return nullptr;
    }
    return result;
}

[[gnu::tls_model("initial-exec")]] constinit thread_local std::uint64_t methodLookupEpoch = 1;

/*
 *----------------------------------------------------------------------
 *
 * FlushPrecedenceOrders --
 *
 *     Drops the cached precedence order of cl and of every class below
 *     it, after a change of the class graph or before cl leaves it.
 *
 * Results:
 *     None.
 *
 * Side effects:
 *     Frees those orders (the next lookup computes them again) and
 *     bumps the method lookup epoch, so caches keyed by it miss.
 *
 *----------------------------------------------------------------------
 */
/* Every order that contains cl belongs to cl or to a class below it: all
 * of them go, so that no order keeps a class that leaves the graph. */
void
FlushPrecedenceOrders(QuarnClass *cl)
{
    BumpMethodLookupEpoch();
    ClassList *subs = ComputeClassOrder(cl, OrderDirection::Sub);
    if (!subs) {
        /* A cycle below, which the ordering search refuses: visit every
         * class below along the links, each once. A class without an
         * order of its own may still be above one that has. */
        std::vector<QuarnClass *> below{cl};
        std::unordered_set<QuarnClass *> seen{cl};
        for (size_t i = 0; i < below.size(); i++) {
            QuarnClass *c = below[i];
            ClassListFree(c->order);
            c->order = nullptr;
            for (ClassList *s = c->subClasses; s; s = s->next) {
                if (seen.insert(s->cl).second) {
                    below.push_back(s->cl);
                }
            }
        }
        return;
    }
    for (ClassList *s = subs; s; s = s->next) {
        ClassListFree(s->cl->order);
        s->cl->order = nullptr;
    }
    ClassListFree(subs);
}

Tcl_Namespace *const *
OrderNamespaces(QuarnClass *cl)
{
    int length = 0;
    for (ClassList *o = GetPrecedenceOrder(cl); o; o = o->next) {
        length++;
    }
    if (length > cl->orderNsSize) {
        if (cl->orderNs) {
            QuarnFree(cl->orderNs);
        }
        cl->orderNs = static_cast<Tcl_Namespace **>(QuarnAlloc(sizeof(Tcl_Namespace *) * length));
        cl->orderNsSize = length;
    }
    int i = 0;
    for (ClassList *o = cl->order; o; o = o->next) {
        cl->orderNs[i++] = o->cl->classNs;
    }
    cl->orderNsLength = length;
    cl->orderNsEpoch = MethodLookupEpoch();
    return cl->orderNs;
}

} // namespace quarn
