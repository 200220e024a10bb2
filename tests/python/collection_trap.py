"""A garbage collection that runs Python code in the middle of a call.

Making a Python object that the collector tracks (a dict, a list, a tuple, an
instance of a Python class) counts towards the next collection, and a
collection runs the finalizers of the cycles it frees: any Python code, at a
point where the call that made the object does not expect it. collect_inside
sets such a collection off at the first tracked object that a call makes:
the collector's threshold is 1, the interpreter's free lists of the types
named are emptied (an object taken from a free list counts for nothing), and a
reference cycle waits whose finalizer runs the change given.
"""

import gc

# Makes enough objects of a type, kept alive, to empty its free list (80
# dicts, 80 lists, 2000 tuples of each length).
_FREE_LIST_FILLERS = {
    "dict": lambda: [{} for _ in range(200)],
    "list": lambda: [[] for _ in range(200)],
    "pair": lambda: [(k, k) for k in range(2500)],
}


class _Trap:
    """A reference cycle whose finalizer runs the change once the call has
    begun; collected before that, it waits anew in another cycle."""

    def __init__(self, state):
        self.state = state
        self.cycle = self

    def __del__(self):
        state = self.state
        if state["phase"] == "waiting":
            _Trap(state)
        elif state["phase"] == "armed":
            state["phase"] = "sprung"
            try:
                state["change"]()
            except BaseException as error:   # a finalizer's error would only be printed
                state["error"] = error


def collect_inside(call, change, emptied=()):
    """Returns call() (or raises what it raised), with a collection due at the
    first tracked object that it makes, whose finalizer runs change().
    `emptied` names the free lists to empty first ("dict", "list", "pair": the
    result's own type, so that making it starts the collection; not the one
    of the call's argument tuple). Fails unless change()
    ran, without an error, during the call."""
    threshold = gc.get_threshold()
    gc.collect()
    gc.disable()
    # Tuples of every argument count go to their free lists, so that the
    # call's argument tuple is not a new object (unless emptied below).
    primed = [tuple(range(length)) for length in range(1, 6) for _ in range(100)]
    del primed
    kept = [_FREE_LIST_FILLERS[name]() for name in emptied]
    state = {"phase": "waiting", "change": change, "error": None}
    # The count of new objects from zero; a young collection keeps the free
    # lists (a full one empties them all).
    gc.collect(0)
    gc.set_threshold(1, 1, 1)
    gc.enable()
    try:
        _Trap(state)   # the first tracked object: the next one starts a collection
        state["phase"] = "armed"
        try:
            return call()
        finally:
            sprung = state["phase"] == "sprung"
            state["phase"] = "done"
            gc.set_threshold(*threshold)
            gc.collect()   # frees a trap that did not spring
            del kept
            if state["error"] is not None:
                raise AssertionError("the change failed") from state["error"]
            assert sprung, "no collection ran during the call"
    finally:
        gc.set_threshold(*threshold)
        gc.enable()
