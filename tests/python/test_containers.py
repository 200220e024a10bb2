"""Iterators of the standard containers (VectorUint, IsingJ and the others):
they stop at their container's bounds, keep their container alive, refuse to
be used once a call moved or freed what they reach (also while the call's
arguments are converted), and refuse to work on another container than their
own, so that no use of them reaches freed memory. The vectors' ends refuse an
empty vector, and their slices behave as a list's."""

import os

import pytest

import _binary_polynomial as flat
import binary_polynomial as bp

CHANGED = "The container of this iterator changed after the iterator was made."
ANOTHER = "The iterator does not belong to this container."
DIFFERENT = "The iterators belong to different containers."
AT_END = "The iterator is at the end of its container."
OUT_OF_ORDER = "The iterators do not delimit a range of this container."
OUT_OF_REACH = "The iterators cannot reach each other within the bounds they walk."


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
    ("distance to another's", lambda: vector(1).begin().distance(vector(5).begin()), ValueError, DIFFERENT),
    ("distance to a reverse one", lambda: (lambda v: v.begin().distance(v.rbegin()))(vector(1)),
     ValueError, "The iterators are of different kinds."),
]


class GrowingPair:
    """A pair whose length, asked for the `at`-th time, first appends a
    thousand pairs to `target` (moving its storage)."""

    def __init__(self, target, at):
        self.target, self.at = target, at

    def __len__(self):
        self.at -= 1
        if self.at == 0:
            for _ in range(1000):
                self.target.append((7, 7))
        return 2

    def __getitem__(self, index):
        return (1, 2)[index]


class ChangingThis:
    """Stands for a module object; the `at`-th lookup of its `this` first
    runs `change`, and stands for what that returns (if anything) from then
    on. (An overloaded function looks its arguments up once to pick its case,
    then again to convert them.)"""

    def __init__(self, standing, change, at):
        self.standing, self.change, self.at = standing, change, at

    @property
    def this(self):
        self.at -= 1
        if self.at == 0:
            self.standing = self.change() or self.standing
        return self.standing.this


def refill(m):
    m.clear()
    for key in range(100):
        m[key] = True
    return m.end()


def regrow(v):
    v.clear()
    v.reserve(1000)
    for item in range(1000):
        v.append(item)


def insert_growing_pair():
    vp = bp.VectorPair([(1, 2)])
    vp.insert(vp.begin(), GrowingPair(vp, at=2))


def insert_clearing_polynomial():
    v = polynomials()
    v.insert(v.begin(), ChangingThis(bp.QuadraticBinaryPolynomial(), v.clear, at=2))


def distance_to_refilling(subtract):
    m = flags(1, 2)
    it = m.begin()
    if subtract:
        return it - ChangingThis(m.end(), lambda: refill(m), at=2)
    return it.distance(ChangingThis(m.end(), lambda: refill(m), at=1))


def erase_to_clearing():
    m = flags(1, 2, 3)
    m.erase(m.begin(), ChangingThis(m.end(), lambda: (m.clear(), m.end())[1], at=2))


def made_through_regrowing(make):
    # The second lookup of the container regrows it: the new iterator must
    # take the container from the first, which the call used.
    v = vector(1, 2, 3)
    through = ChangingThis(v, lambda: regrow(v), at=2)
    it = make(through)
    assert bp.VectorUint.size(through) == 1000
    return it.value() if make is bp.VectorUint.begin else next(it)


# Conversions of later arguments that run Python code changing the container
# of an iterator already converted: each call refuses.
CHANGED_WHILE_CONVERTED = [
    ("insert of a growing pair", insert_growing_pair, RuntimeError, CHANGED),
    ("insert of a clearing polynomial", insert_clearing_polynomial, RuntimeError, CHANGED),
    ("distance to a refilling iterator", lambda: distance_to_refilling(False), RuntimeError, CHANGED),
    # An operator answers NotImplemented to what it cannot take.
    ("difference with a refilling iterator", lambda: distance_to_refilling(True), TypeError, None),
    ("erase up to a clearing iterator", erase_to_clearing, RuntimeError, CHANGED),
    ("begin through a regrowing object", lambda: made_through_regrowing(bp.VectorUint.begin),
     RuntimeError, CHANGED),
    ("iterator through a regrowing object", lambda: made_through_regrowing(bp.VectorUint.iterator),
     RuntimeError, CHANGED),
]


@pytest.mark.parametrize("label, call, error, text", CHANGED_WHILE_CONVERTED,
                         ids=[case[0] for case in CHANGED_WHILE_CONVERTED])
def test_container_changed_by_a_conversion(label, call, error, text):
    with pytest.raises(error) as raised:
        call()
    if text is not None:
        assert str(raised.value) == text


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


def test_new_key_keeps_iterators():
    # A new key moves no node: even the reverse iterator, whose position is
    # the node after its element, stays good.
    it = stale(flags(5), lambda m: m.__setitem__(1, True), lambda m: m.rbegin())
    assert it.value() == (5, True)


# Every map type with a way to make an entry for an int key.
KEYED_MAPS = [
    (bp.MapUIntBool, lambda k: (k, True)),
    (bp.IsingJ, lambda k: ((k, k + 100), 1.5)),
    (bp.IsingH, lambda k: (k, 1.5)),
]
# The keys a map has, and the key added once its first iterators are made.
ADDED_KEYS = [("below", [3, 7], 1), ("between", [3, 7], 5), ("above", [3, 7], 9),
              ("first", [], 5)]


class Walked:
    """A map iterator with the key of its position (None: the end; for a
    reverse iterator the node after its element) and, for a reverse one, the
    key it walks down to: its map's first when it was made."""

    def __init__(self, iterator, reverse, key, bound=None):
        self.iterator, self.reverse, self.key, self.bound = iterator, reverse, key, bound


def walked_iterators(make_map, entry, keys, added, reverse):
    """Iterators of one map made before and after the key `added` joined it:
    its first and last, and (before) a stepped one and a copy of that."""
    m = make_map(dict(entry(k) for k in keys))
    first = keys[0] if keys else None
    if reverse:
        walked = [Walked(m.rbegin(), True, None, first), Walked(m.rend(), True, first, first)]
    else:
        walked = [Walked(m.begin(), False, first), Walked(m.end(), False, None)]
    if keys:
        stepped = walked[0].iterator.copy().incr()
        at = keys[-1] if reverse else keys[1]
        walked += [Walked(stepped, reverse, at, first), Walked(stepped.copy(), reverse, at, first)]
    k, value = entry(added)
    m[k] = value
    first = min(keys + [added])
    if reverse:
        walked += [Walked(m.rbegin(), True, None, first), Walked(m.rend(), True, first, first)]
    else:
        walked += [Walked(m.begin(), False, first), Walked(m.end(), False, None)]
    return walked


def steps(a, b, keys):
    """Steps from `a` to `b` (negative: from `b` to `a`) where one of them
    walks to the other within its bounds (a forward iterator walks up to the
    end, a reverse one down to its bound), else None."""
    index = lambda key: len(keys) if key is None else keys.index(key)
    if not a.reverse:
        return index(b.key) - index(a.key)
    for high, low in ((a, b), (b, a)):
        if index(high.bound) <= index(low.key) <= index(high.key):
            return index(a.key) - index(b.key)
    return None


@pytest.mark.parametrize("make_map, entry", KEYED_MAPS, ids=[m[0].__name__ for m in KEYED_MAPS])
@pytest.mark.parametrize("where, keys, added", ADDED_KEYS, ids=[case[0] for case in ADDED_KEYS])
@pytest.mark.parametrize("reverse", [False, True], ids=["forward", "reverse"])
def test_distance_after_a_new_key(make_map, entry, where, keys, added, reverse):
    # A new key stales no iterator. A reverse iterator keeps walking down to
    # the node that was its map's first when it was made: keys added below it
    # are out of its reach, and a distance that neither iterator walks raises;
    # the difference then answers NotImplemented, so Python raises TypeError.
    walked = walked_iterators(make_map, entry, keys, added, reverse)
    for a in walked:
        for b in walked:
            expected = steps(a, b, sorted(keys + [added]))
            if expected is None:
                with pytest.raises(RuntimeError, match="^%s$" % OUT_OF_REACH):
                    a.iterator.distance(b.iterator)
                with pytest.raises(TypeError):
                    b.iterator - a.iterator
            else:
                assert a.iterator.distance(b.iterator) == expected
                assert b.iterator - a.iterator == expected


def test_reverse_iterator_of_an_empty_map_after_a_first_key():
    m = bp.MapUIntBool()
    r1 = m.rbegin()
    m[7] = True
    r2 = m.rend()
    with pytest.raises(TypeError):
        r1 - r2
    with pytest.raises(RuntimeError, match=OUT_OF_REACH):
        r1.distance(r2)
    with pytest.raises(StopIteration):
        r1.value()
    assert m.rbegin() - r2 == -1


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


def hobo_constraint():
    h = bp.Hobo2Qubo_Constraint(4)
    return h, h.pop()


# Each kind of container with three items, and one more item.
VECTORS = [
    ("VectorUint", lambda: (vector(1, 2, 3), 9)),
    ("VectorInt", lambda: (bp.VectorInt([-1, 2, 3]), -9)),
    ("VectorByte", lambda: (bp.VectorByte(["a", "b", "c"]), "z")),
    ("VectorPair", lambda: (bp.VectorPair([(1, 2), (3, 4), (5, 6)]), (7, 8))),
    ("Hobo2Qubo_Constraint", hobo_constraint),
    ("VectorQbp", lambda: (polynomials(), bp.QuadraticBinaryPolynomial())),
]
MAPS = [
    ("MapUIntBool", lambda: (flags(1, 2, 3), 9, False)),
    ("IsingJ", lambda: (bp.IsingJ({(1, 2): 1.0, (2, 3): 1.0, (3, 4): 1.0}), (8, 9), 2.0)),
    ("IsingH", lambda: (bp.IsingH({1: 1.0, 2: 1.0, 3: 1.0}), 9, 2.0)),
]


def raises(error, call, *args):
    with pytest.raises(error):
        call(*args)


# Calls that leave every element that the iterators reach alive and in place
# (a vector has room for ten items).
SAFE_VECTOR_CALLS = [
    ("item by index", lambda v, x: v.__setitem__(1, x)),
    ("same-length slice", lambda v, x: v.__setitem__(slice(0, 1), [x])),
    ("empty slice", lambda v, x: v.__setitem__(slice(1, 1), [])),
    ("extended slice", lambda v, x: v.__setitem__(slice(None, None, 2), [x, x])),
    ("reserve within the capacity", lambda v, x: v.reserve(5)),
    ("swap with itself", lambda v, x: v.swap(v)),
    ("append within the capacity", lambda v, x: v.append(x)),
    ("append, then pop_back", lambda v, x: (v.append(x), v.pop_back())),
    ("insert at the end", lambda v, x: v.insert(v.end(), x)),
    ("erase of an empty range", lambda v, x: v.erase(v.end(), v.end())),
    ("resize within the capacity", lambda v, x: v.resize(6, x)),
    ("refused extended slice", lambda v, x: raises(ValueError, v.__setitem__, slice(None, None, 2), [x])),
    ("refused erase of the end", lambda v, x: raises(ValueError, v.erase, v.end())),
]
SAFE_MAP_CALLS = [
    ("new key", lambda m, key, value: m.__setitem__(key, value)),
    ("value replaced", lambda m, key, value: m.__setitem__(next(iter(m)), value)),
    ("erase of a missing key", lambda m, key, value: m.erase(key)),
    ("del of a missing key", lambda m, key, value: raises(IndexError, m.__delitem__, key)),
    ("swap with itself", lambda m, key, value: m.swap(m)),
]
# Calls that move or free elements that the iterators reach.
MOVING_VECTOR_CALLS = [
    ("append past the capacity", lambda v, x: [v.append(x) for _ in range(10)]),
    ("reserve past the capacity", lambda v, x: v.reserve(100)),
    ("insert at the front", lambda v, x: v.insert(v.begin(), x)),
    ("erase of the first", lambda v, x: v.erase(v.begin())),
    ("pop_back", lambda v, x: v.pop_back()),
    ("pop", lambda v, x: v.pop()),
    ("clear", lambda v, x: v.clear()),
    ("resize smaller", lambda v, x: v.resize(1)),
    ("slice of another length", lambda v, x: v.__setitem__(slice(0, 1), [x, x])),
    ("del by index", lambda v, x: v.__delitem__(0)),
    ("del of a slice", lambda v, x: v.__delitem__(slice(1, 2))),
    ("swap with another", lambda v, x: v.swap(type(v)())),
]
MOVING_MAP_CALLS = [
    ("erase of a key", lambda m, key, value: m.erase(next(iter(m)))),
    ("del of a key", lambda m, key, value: m.__delitem__(next(iter(m)))),
    ("erase at an iterator", lambda m, key, value: m.erase(m.begin())),
    ("clear", lambda m, key, value: m.clear()),
    ("swap with another", lambda m, key, value: m.swap(type(m)())),
]


def iterators_of(container):
    return [container.iterator(), container.begin(), container.rbegin()]


def vector_calls(calls):
    return [pytest.param(make, call, id="%s-%s" % (kind, label))
            for kind, make in VECTORS for label, call in calls]


def map_calls(calls):
    return [pytest.param(make, call, id="%s-%s" % (kind, label))
            for kind, make in MAPS for label, call in calls]


@pytest.mark.parametrize("make, call", vector_calls(SAFE_VECTOR_CALLS))
def test_safe_vector_calls_keep_iterators(make, call):
    v, item = make()
    v.reserve(10)
    walk, first, last = iterators_of(v)
    call(v, item)
    assert len(list(walk)) == 3
    first.value()
    last.value()


@pytest.mark.parametrize("make, call", map_calls(SAFE_MAP_CALLS))
def test_safe_map_calls_keep_iterators(make, call):
    m, key, value = make()
    walk, first, last = iterators_of(m)
    call(m, key, value)
    assert len(list(walk)) == len(m)
    first.value()
    last.value()


@pytest.mark.parametrize("make, call", vector_calls(MOVING_VECTOR_CALLS))
def test_vector_calls_that_move_elements_stale_iterators(make, call):
    v, item = make()
    v.reserve(10)
    iterators = iterators_of(v)
    call(v, item)
    for it in iterators:
        with pytest.raises(RuntimeError, match=CHANGED):
            it.value()


@pytest.mark.parametrize("make, call", map_calls(MOVING_MAP_CALLS))
def test_map_calls_that_free_elements_stale_iterators(make, call):
    # Each call erases the first key: the iterators at it go stale (the
    # reverse end rests on the first node).
    m, key, value = make()
    iterators = [m.iterator(), m.begin(), m.rend()]
    call(m, key, value)
    for it in iterators:
        with pytest.raises(RuntimeError, match=CHANGED):
            it.value()


def test_iterators_beyond_a_change_stay_good():
    # A change at an index that an iterator does not reach leaves it good:
    # one made over three items ignores a fourth that comes and goes, one made
    # over four does not.
    v = vector(1, 2, 3)
    v.reserve(10)
    short = v.iterator()
    v.append(4)
    long = v.rbegin()
    v.pop_back()
    assert list(short) == [1, 2, 3]
    with pytest.raises(RuntimeError, match=CHANGED):
        long.value()


def test_map_iterators_rest_on_their_position_only():
    m = flags(1, 2, 3, 4)
    at_2, at_3, reverse_at_3 = m.find(2), m.find(3), m.rbegin().incr()
    del m[2]
    with pytest.raises(RuntimeError, match=CHANGED):
        at_2.value()
    assert at_3.value() == (3, True) and reverse_at_3.value() == (3, True)
    # A reverse iterator rests on the node after its element.
    del m[4]
    with pytest.raises(RuntimeError, match=CHANGED):
        reverse_at_3.value()
    # Once its start is erased, an iterator walks back to the map's start.
    del m[1]
    assert at_3.value() == (3, True)
    with pytest.raises(StopIteration):
        at_3.decr()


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
