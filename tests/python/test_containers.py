"""Iterators of the standard containers (VectorUint, IsingJ and the others):
they stop at their container's bounds, keep their container alive, refuse to
be used once their container changed, and refuse to work on another container
than their own, so that no use of them reaches freed memory. The vectors'
ends refuse an empty vector, and their slices behave as a list's."""

import os

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp

CHANGED = "The container of this iterator changed after the iterator was made."
ANOTHER = "The iterator does not belong to this container."
DIFFERENT = "The iterators belong to different containers."
AT_END = "The iterator is at the end of its container."
OUT_OF_ORDER = "The iterators do not delimit a range of this container."


def vector(*items):
    return bp.VectorUint(list(items))


def flags(*keys):
    return bp.MapUIntBool({key: True for key in keys})


def stale(container, change, make=lambda c: c.iterator()):
    """An iterator of `container` made before `change` ran on it."""
    iterator = make(container)
    change(container)
    return iterator


def clear_and_grow(v):
    v.clear()
    v.reserve(1000)


def delete_by_hand(v):
    flat.delete_VectorUint(v)


def loop_that_clears():
    v = vector(*range(10))
    for _ in v:
        clear_and_grow(v)


def loop_that_deletes():
    m = flags(1, 2)
    for _ in m:
        del m[2]


def polynomials():
    v = bp.VectorQbp()
    for _ in range(3):
        v.push_back(bp.QuadraticBinaryPolynomial())
    return v


MISUSES = [
    ("value at end", lambda: vector(1).end().value(), StopIteration, None),
    ("value past the end", lambda: vector(1).begin().incr().value(), StopIteration, None),
    ("value at the reverse end", lambda: vector(1, 2).rend().value(), StopIteration, None),
    ("map value at end", lambda: flags(1).end().value(), StopIteration, None),
    ("step back from begin", lambda: vector(1).begin().decr(), StopIteration, None),
    ("after clear", lambda: stale(vector(1), clear_and_grow).value(), RuntimeError, CHANGED),
    ("after append", lambda: stale(vector(1), lambda v: v.append(2), lambda v: v.begin()).value(),
     RuntimeError, CHANGED),
    ("after a deleted key", lambda: stale(flags(1), lambda m: m.__delitem__(1), lambda m: m.begin()).value(),
     RuntimeError, CHANGED),
    ("after deletion by hand", lambda: stale(vector(1), delete_by_hand).value(), RuntimeError, CHANGED),
    ("after swap", lambda: stale(vector(1), lambda v: v.swap(vector(2))).value(), RuntimeError, CHANGED),
    ("polynomials after pop", lambda: stale(polynomials(), lambda v: v.pop()).incr(), RuntimeError, CHANGED),
    ("copy after change", lambda: stale(vector(1), lambda v: v.append(3)).copy(), RuntimeError, CHANGED),
    ("for loop that clears", loop_that_clears, RuntimeError, CHANGED),
    ("for loop that deletes", loop_that_deletes, RuntimeError, CHANGED),
    ("erase of the end", lambda: (lambda v: v.erase(v.end()))(vector(1, 2)), ValueError, AT_END),
    ("erase of another's", lambda: vector(1, 2).erase(vector(5).begin()), ValueError, ANOTHER),
    ("insert at another's", lambda: vector(1, 2).insert(vector(5).begin(), 3), ValueError, ANOTHER),
    ("map erase of another's", lambda: flags(1).erase(flags(1).begin()), ValueError, ANOTHER),
    ("erase of a stale one", lambda: (lambda v: v.erase(stale(v, lambda w: w.append(3), lambda w: w.begin())))(
        vector(1, 2)), RuntimeError, CHANGED),
    ("reversed range", lambda: (lambda v: v.erase(v.end(), v.begin()))(vector(1, 2)), ValueError, OUT_OF_ORDER),
    ("reversed map range", lambda: (lambda m: m.erase(m.end(), m.begin()))(flags(1, 2)),
     ValueError, OUT_OF_ORDER),
    ("after a new key", lambda: stale(flags(5), lambda m: m.__setitem__(1, True), lambda m: m.rbegin()).value(),
     RuntimeError, CHANGED),
    ("distance to another's", lambda: vector(1).begin().distance(vector(5).begin()), ValueError, DIFFERENT),
    ("distance to a reverse one", lambda: (lambda v: v.begin().distance(v.rbegin()))(vector(1)),
     ValueError, "The iterators are of different kinds."),
]


@pytest.mark.parametrize("label, misuse, error, text", MISUSES, ids=[case[0] for case in MISUSES])
def test_misuse_raises(label, misuse, error, text):
    with pytest.raises(error) as raised:
        misuse()
    if text is not None:
        assert str(raised.value) == text
    else:
        assert str(raised.value) == ""


def test_position_iterators_keep_their_container():
    assert bp.VectorUint([1, 2]).begin().value() == 1
    assert flags(4).find(4).value() == (4, True)
    it = vector(1, 2).rbegin()
    assert it.value() == 2 and it.incr().value() == 1
    assert vector(1, 2).end().decr().value() == 2


def test_distance_in_either_direction():
    for container in (vector(1, 2, 3), flags(1, 2, 3)):
        assert container.end() - container.begin() == 3
        assert container.begin() - container.end() == -3
        assert container.begin().distance(container.end()) == 3
        assert container.end().distance(container.begin()) == -3


def test_iterator_comparisons_across_containers_fall_back():
    # The runtime's operators answer NotImplemented to what they cannot take,
    # so Python compares the objects themselves.
    v = vector(1)
    assert not (v.begin() == vector(1).begin())
    assert v.begin() == v.begin()
    assert v.end() - v.begin() == 1


def test_erase_and_insert_with_their_own_iterators():
    v = vector(1, 2, 3)
    after = v.erase(v.begin())
    assert list(v) == [2, 3] and after.value() == 2
    v.insert(v.end(), 9)
    assert list(v) == [2, 3, 9]
    v.erase(v.begin(), v.end())
    assert list(v) == []
    m = flags(1, 2, 3)
    m.erase(m.find(2))
    assert list(m.keys()) == [1, 3]
    m.erase(m.begin(), m.end())
    assert len(m) == 0


def test_items_replaced_in_place_keep_iterators():
    m = flags(1, 2)
    for key in m:
        m[key] = False
    assert list(m.items()) == [(1, False), (2, False)]
    j = bp.IsingJ({(1, 2): 1.0})
    it = j.begin()
    j[(1, 2)] = 2.0
    assert it.value() == ((1, 2), 2.0)
    v = vector(1, 2, 3)
    for index, item in enumerate(v):
        v[index] = 2 * item
    assert list(v) == [2, 4, 6]


def test_other_containers_stay_free_while_one_is_walked():
    v, w = vector(1, 2, 3), vector()
    for item in v:
        w.append(item)
    assert list(w) == [1, 2, 3]


@pytest.mark.skipif(os.environ.get("OXA_SANITIZE") == "1",
                    reason="the sanitizer keeps freed memory in quarantine")
def test_iterator_records_do_not_pile_up(isolated):
    # A container keeps its stamp only while it has iterators: containers that
    # were walked once cost no more memory than containers that never were.
    isolated("""
        import os
        import binary_polynomial as bp

        def resident_mib():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20

        def growth(walk):
            kept, before = [], resident_mib()
            for _ in range(200000):
                v = bp.VectorUint([1, 2])
                if walk:
                    v.begin().incr()
                kept.append(v)
            return resident_mib() - before, kept

        plain, kept = growth(False)
        walked, kept_too = growth(True)
        assert walked - plain < 6, "walked containers cost %.1f MiB more" % (walked - plain)
    """)


# Ends and slices of the vectors.

VECTORS = [bp.VectorUint, bp.VectorInt, bp.VectorByte, bp.VectorPair, bp.VectorQbp, bp.Hobo2Qubo_Constraint]
ENDS = [
    ("front", "front of empty container"),
    ("back", "back of empty container"),
    ("pop_back", "pop from empty container"),
]


@pytest.mark.parametrize("method, message", ENDS, ids=[end[0] for end in ENDS])
@pytest.mark.parametrize("make", VECTORS, ids=[make.__name__ for make in VECTORS])
def test_ends_of_an_empty_vector_raise(make, method, message):
    v = make()
    with pytest.raises(IndexError) as raised:
        getattr(v, method)()
    assert str(raised.value) == message
    assert len(v) == 0 and list(v) == []


class Index:
    """A slice bound that converts through __index__, running `also` first."""

    def __init__(self, value, also=lambda: None):
        self.value, self.also = value, also

    def __index__(self):
        self.also()
        return self.value

    def __repr__(self):
        return "Index(%r)" % self.value


class FailingIndex:
    def __index__(self):
        raise KeyError("no index")

    def __repr__(self):
        return "FailingIndex()"


BIG = 2**70
SLICES = [
    slice(None), slice(1, None), slice(None, -1), slice(2, 1), slice(-2, -1),
    slice(0, BIG), slice(-BIG, None), slice(-BIG, BIG), slice(BIG, None), slice(None, -BIG),
    slice(Index(1), None), slice(None, Index(-2)), slice(Index(-BIG), Index(BIG)),
    slice(None, None, 2), slice(1, None, 3), slice(None, None, BIG), slice(None, None, Index(2)),
    slice(None, None, -1), slice(None, None, -2), slice(3, 0, -2), slice(BIG, -BIG, -1),
    slice(None, None, -BIG), slice(-1, -BIG, Index(-3)),
    slice(None, None, 0), slice(FailingIndex(), None), slice(None, None, FailingIndex()),
    slice("a", None), slice(None, 1.5), slice(None, None, "x"),
]
SLICED = [(bp.VectorUint, lambda k: 10 + k), (bp.VectorPair, lambda k: (k, 10 + k))]


def outcome(action):
    """What an action gives: its result, or the type and text of its error."""
    try:
        return action()
    except Exception as error:   # compared, not hidden
        return type(error), str(error)


@pytest.mark.parametrize("make, item", SLICED, ids=[case[0].__name__ for case in SLICED])
@pytest.mark.parametrize("where", SLICES, ids=repr)
def test_slices_behave_as_a_list(make, item, where):
    items = [item(k) for k in range(5)]
    assert outcome(lambda: list(make(items)[where])) == outcome(lambda: items[where])

    for delete in (lambda v: v.__delitem__(where), lambda v: v.__setitem__(where)):
        v, expected = make(items), list(items)
        assert outcome(lambda: delete(v)) == outcome(lambda: expected.__delitem__(where))
        assert list(v) == expected

    # Assignments of fewer, more and (for an extended slice) as many items.
    counts = {0, 2}
    if isinstance(outcome(lambda: items[where]), list):
        counts.add(len(items[where]))
    for count in sorted(counts):
        values = [item(100 + k) for k in range(count)]
        v, expected = make(items), list(items)
        assert outcome(lambda: v.__setitem__(where, make(values))) == \
            outcome(lambda: expected.__setitem__(where, values))
        assert list(v) == expected
    v, expected = make(items), list(items)   # the vector itself as the items
    assert outcome(lambda: v.__setitem__(where, v)) == outcome(lambda: expected.__setitem__(where, expected))
    assert list(v) == expected


def test_slice_bounds_fit_the_length_after_their_conversion():
    # A bound's __index__ may change the container: the bounds are fitted to
    # its length after all of them were converted, as for a list.
    for container in (vector(1, 2, 3), [1, 2, 3]):
        grow = Index(-1, lambda: container.append(9))
        assert list(container[grow:]) == [9]
        shrink = Index(0, lambda: container.__delitem__(slice(1, None)))
        container[shrink:BIG] = [5, 6]
        assert list(container) == [5, 6]
