"""Time and peak memory of the Python module's hot paths (not run by CI).

    PYTHONPATH=build/python_lib/module /usr/bin/python3 bench/python_calls_bench.py

1. A quadratic polynomial of 200,000 terms over 20,000 variables built through
   add_term from Python.
2. One configuration dict of 100,000 variables evaluated on a 300,000-term
   polynomial.
3. The cost of one flat-function call beside a plain Python method call.
4. Per-call times of the module's hot entries, each the minimum over several
   timeit repeats: q.get_coefficient(3, 4) on a polynomial that has the term;
   q.add_term(1.0, i, j) in a loop over 1,000,000 label pairs over 1,000
   variables (the time includes the loop's step and the unpacking of each
   pair), into one polynomial whose pending terms are merged before each
   repeat: their storage keeps its capacity, so the figure is the call and not
   the page faults of a growing buffer, which depend on the allocator's history
   and can double it; reading the var_count property; one step of a for loop
   over a 1,000,000-item VectorUint.
5. Loops that read a model between single writes (quadratic polynomial,
   Ising model, BinaryPolynomial, and a CompactQBP that stays linear over
   steps / 20 variables while its diagonal is rewritten), and loops of a
   BinaryPolynomial whose removals and cancelling sums go through its lists
   of terms per variable (remove_var over the first fifth of the variables of
   5 * steps triples; a sum with a one-term polynomial that cancels one of
   2 * steps triples; a polynomial that grows by two terms and loses one
   variable a step), at 10,000 and 40,000 steps, each beside the same loop
   over a plain dict: per step, its ratio to the dict's step, and how the
   loop's whole time grows from 10,000 to 40,000 steps (a cost that does not
   depend on the model's size grows 4-fold, one that follows it 16-fold, or
   64-fold for a read that scans the compact form's n^2 cells); and one
   remove_var on a quadratic polynomial of 200,000 terms.
6. remove_var of a variable with 30 of 200,000 terms of a BinaryPolynomial
   (the first removal walks the terms, later ones use the lists of terms per
   variable).
7. Per-call times of calls that take a module object followed by an argument
   whose conversion can run Python code (the object is held and checked
   before the library runs): b.has_term(labels) with a VectorUint of three
   labels, and q == q2 and q.equals(q2) on two small quadratic polynomials.
   Measured side by side when the check of a replaced object stopped
   scanning the instance dict (Release builds, Debian's interpreter, one
   core; timeit: minimum over 8 interleaved rounds of this script's figures;
   callgrind: instructions per call of a for loop, PYTHONHASHSEED=0, address
   randomisation off), against e2cf665 and the scan:

                                  timeit (ns)             callgrind
   call                      e2cf665  scan   now     e2cf665  scan   now
   b.has_term(labels)          123.6  152.3  122.6     3763   4067   3801
   q == q2                      84.9  103.9   88.2     3130   3397   3169
   q.equals(q2)                123.5  154.9  123.6     3873   4202   3911
   q.get_coefficient(3, 4)      74.5   72.1   71.8     2885   2836   2827
   q.var_count                  43.8   42.4   42.1     2326   2291   2283
   for loop step, VectorUint    54.1   54.0   54.1     2446   2421   2396
"""

import random
import resource
import time
import timeit

import binary_polynomial as bp


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def timed(label, function):
    start = time.perf_counter()
    result = function()
    print("%-52s %8.3f s   peak %7.1f MiB" % (label, time.perf_counter() - start, peak_mib()))
    return result


def random_terms(count, variables, rng):
    terms = []
    for _ in range(count):
        i, j = rng.randrange(variables), rng.randrange(variables)
        terms.append((rng.uniform(-1.0, 1.0), i, j))
    return terms


def build(terms):
    q = bp.QuadraticBinaryPolynomial()
    add_term = q.add_term
    for coefficient, i, j in terms:
        add_term(coefficient, i, j)
    q.term_count  # merges the pending terms
    return q


class Plain:
    def method(self, coefficient, i, j):
        return None


def per_call_ns(statement, namespace, number=1_000_000, calls=1, repeat=7, setup="pass"):
    """Time per call in ns: the best of `repeat` runs of `number` executions
    of `statement`, each making `calls` calls."""
    best = min(timeit.repeat(statement, setup, number=number, repeat=repeat, globals=namespace))
    return best / (number * calls) * 1e9


def hot_entries():
    q = bp.QuadraticBinaryPolynomial()
    for i in range(10):
        q.add_term(1.0, i, i + 1)
    q.term_count  # merges the pending terms
    pairs = [(k % 1000, (7 * k + 1) % 1000) for k in range(1_000_000)]
    labels = bp.VectorUint(range(1_000_000))
    namespace = {"q": q, "pairs": pairs, "labels": labels, "target": bp.QuadraticBinaryPolynomial()}
    figures = [
        ("q.get_coefficient(3, 4)", per_call_ns("q.get_coefficient(3, 4)", namespace)),
        ("q.add_term(1.0, i, j), labels varying",
         per_call_ns("for i, j in pairs: add(1.0, i, j)", namespace, number=1, calls=len(pairs),
                     setup="target.term_count; add = target.add_term")),
        ("q.var_count", per_call_ns("q.var_count", namespace)),
        ("one step of a for loop over a VectorUint",
         per_call_ns("for label in labels: pass", namespace, number=1, calls=len(labels))),
    ]
    for label, ns in figures:
        print("%-52s %8.1f ns per call" % (label, ns))


def object_arguments():
    b = bp.BinaryPolynomial()
    b.add_term(1.0, [3, 4, 5])
    b.add_term(2.0, [1, 2])
    q = bp.qbp_from_string("2 x_1 x_2 + 3 x_1 - 1")
    q2 = bp.qbp_from_string("2 x_1 x_2 + 3 x_1 - 1")
    namespace = {"b": b, "labels": bp.VectorUint([3, 4, 5]), "q": q, "q2": q2}
    figures = [
        ("b.has_term(VectorUint([3, 4, 5]))", per_call_ns("b.has_term(labels)", namespace)),
        ("q == q2", per_call_ns("q == q2", namespace)),
        ("q.equals(q2)", per_call_ns("q.equals(q2)", namespace)),
    ]
    for label, ns in figures:
        print("%-52s %8.1f ns per call" % (label, ns))


# Each loop: (label, model loop, dict loop); a loop takes the step count and
# returns nothing, or the seconds of its timed part. The dict loops do the
# same bookkeeping on a dict of keys.
def _qbp_has_then_add(steps):
    q = bp.QuadraticBinaryPolynomial()
    for k in range(steps):
        if not q.has_term(k, k + 1):
            q.add_term(1.0, k, k + 1)


def _dict_has_then_add(steps):
    d = {}
    for k in range(steps):
        if (k, k + 1) not in d:
            d[(k, k + 1)] = 1.0


def _qbp_add_then_var_count(steps):
    q = bp.QuadraticBinaryPolynomial()
    for k in range(steps):
        q.add_term(1.0, k, k + 1)
        q.var_count


def _qbp_add_then_degree(steps):
    q = bp.QuadraticBinaryPolynomial()
    for k in range(steps):
        q.add_term(1.0, k, k + 1)
        q.degree


def _dict_add_then_len(steps):
    d = {}
    for k in range(steps):
        d[(k, k + 1)] = d.get((k, k + 1), 0.0) + 1.0
        len(d)


def _qbp_cancelling_then_term_count(steps):
    q = bp.QuadraticBinaryPolynomial()
    for k in range(steps):
        q.add_term(1.0, k, k + 1)
        if k % 2:
            q.add_term(-1.0, k - 1, k)  # cancels the term added one step before
        q.term_count


def _dict_cancelling_then_len(steps):
    d = {}
    for k in range(steps):
        d[(k, k + 1)] = d.get((k, k + 1), 0.0) + 1.0
        if k % 2:
            value = d.get((k - 1, k), 0.0) - 1.0
            if value == 0.0:
                d.pop((k - 1, k), None)
            else:
                d[(k - 1, k)] = value
        len(d)


def _bp_add_then_degree(steps):
    b = bp.BinaryPolynomial()
    for k in range(steps):
        b.add_term(1.0, [k, k + 1, k + 2])
        b.degree


def _dict_add_triple_then_len(steps):
    d = {}
    for k in range(steps):
        d[(k, k + 1, k + 2)] = d.get((k, k + 1, k + 2), 0.0) + 1.0
        len(d)


def _ising_add_then_var_count(steps):
    m = bp.IsingModel()
    for k in range(steps):
        m.add_term(1.0, k, k + 1)
        m.var_count


# The BinaryPolynomial loops below remove variables or cancel terms after two
# removals, so that the lists of terms per variable exist; their models are
# built before the timed part, whose seconds they return.
def _bp_two_removals(terms):
    b = bp.BinaryPolynomial()
    for labels in terms:
        b.add_term(1.0, labels)
    b.remove_var(terms[-1][-1])
    b.remove_var(terms[-2][-1])
    return b


def _dict_two_removals(terms):
    d, by_label = {}, {}
    for labels in terms:
        _dict_add(d, by_label, tuple(labels))
    for label in (terms[-1][-1], terms[-2][-1]):
        _dict_remove_var(d, by_label, label)
    return d, by_label


def _dict_add(d, by_label, key):
    d[key] = d.get(key, 0.0) + 1.0
    for label in key:
        by_label.setdefault(label, []).append(key)


def _dict_remove_var(d, by_label, label):
    for key in by_label.pop(label, ()):
        d.pop(key, None)


def _triples(count):
    return [[k, k + 1, k + 2] for k in range(4, count + 4)]


def _bp_remove_var_then_var_count(steps):
    b = _bp_two_removals(_triples(5 * steps))
    start = time.perf_counter()
    for v in range(4, steps + 4):  # the first fifth of the variables
        b.remove_var(v)
        b.var_count
    return time.perf_counter() - start


def _dict_remove_var_then_len(steps):
    d, by_label = _dict_two_removals(_triples(5 * steps))
    start = time.perf_counter()
    for v in range(4, steps + 4):
        _dict_remove_var(d, by_label, v)
        len(by_label)
    return time.perf_counter() - start


def _bp_sum_cancelling_then_term_count(steps):
    terms = _triples(2 * steps)
    b = _bp_two_removals(terms)
    cancellers = []
    for labels in terms[2:steps + 2]:
        c = bp.BinaryPolynomial()
        c.add_term(-1.0, labels)
        cancellers.append(c)
    start = time.perf_counter()
    for c in cancellers:
        b.sum(c)
        b.term_count
    return time.perf_counter() - start


def _dict_sum_cancelling_then_len(steps):
    terms = _triples(2 * steps)
    d, _ = _dict_two_removals(terms)
    cancellers = [{tuple(labels): -1.0} for labels in terms[2:steps + 2]]
    start = time.perf_counter()
    for c in cancellers:
        for key, value in c.items():
            total = d.get(key, 0.0) + value
            if total == 0.0:
                d.pop(key, None)
            else:
                d[key] = total
        len(d)
    return time.perf_counter() - start


def _bp_growing_add_two_remove_one(steps):
    b = _bp_two_removals([[0, 1], [2, 3]])
    start = time.perf_counter()
    for k in range(2, steps + 2):
        b.add_term(1.0, [2 * k, 2 * k + 1])
        b.add_term(1.0, [2 * k + 1, 2 * k + 2, 2 * k + 3])
        b.remove_var(2 * k + 3)
    return time.perf_counter() - start


def _dict_growing_add_two_remove_one(steps):
    d, by_label = _dict_two_removals([[0, 1], [2, 3]])
    start = time.perf_counter()
    for k in range(2, steps + 2):
        _dict_add(d, by_label, (2 * k, 2 * k + 1))
        _dict_add(d, by_label, (2 * k + 1, 2 * k + 2, 2 * k + 3))
        _dict_remove_var(d, by_label, 2 * k + 3)
    return time.perf_counter() - start


# The compact form is linear over steps // 20 variables, so each diagonal cell
# is written 20 times. Forms are built once per size and kept: every write
# stores the 1.0 they were built with, so each run starts from the same table
# and times the steps alone, not the laying out of the matrix.
_LINEAR_COMPACT_FORMS = {}


def _linear_compact(variables):
    form = _LINEAR_COMPACT_FORMS.get(variables)
    if form is None:
        q = bp.QuadraticBinaryPolynomial()
        for v in range(variables):
            q.add_term(1.0, v, v)
        form = _LINEAR_COMPACT_FORMS[variables] = bp.CompactQBP(q)
    return form


def _compact_set_diagonal_then_degree(steps):
    c = _linear_compact(steps // 20)
    variables = c.var_count
    for k in range(steps):
        c.set_compact_coefficient(1.0, k % variables, k % variables)
        c.degree


def _dict_set_diagonal_then_len(steps):
    d = {}
    variables = steps // 20
    for k in range(steps):
        d[(k % variables, k % variables)] = 1.0
        len(d)


READ_LOOPS = [
    ("q: if not has_term: add_term", _qbp_has_then_add, _dict_has_then_add),
    ("q: add_term; var_count", _qbp_add_then_var_count, _dict_add_then_len),
    ("q: add_term; degree", _qbp_add_then_degree, _dict_add_then_len),
    ("q: add_term, every 2nd cancels; term_count", _qbp_cancelling_then_term_count,
     _dict_cancelling_then_len),
    ("m (IsingModel): add_term; var_count", _ising_add_then_var_count, _dict_add_then_len),
    ("b (BinaryPolynomial): add_term; degree", _bp_add_then_degree, _dict_add_triple_then_len),
    ("b: remove_var over a fifth; var_count", _bp_remove_var_then_var_count,
     _dict_remove_var_then_len),
    ("b: sum of one cancelling term; term_count", _bp_sum_cancelling_then_term_count,
     _dict_sum_cancelling_then_len),
    ("b: add two terms, remove_var one", _bp_growing_add_two_remove_one,
     _dict_growing_add_two_remove_one),
    ("c (CompactQBP): set_compact_coefficient; degree", _compact_set_diagonal_then_degree,
     _dict_set_diagonal_then_len),
]


def _loop_seconds(loop, steps, repeat=3):
    """The best of `repeat` runs; a loop that builds its model first returns
    the seconds of its timed part, any other is timed whole."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        timed_part = loop(steps)
        best = min(best, time.perf_counter() - start if timed_part is None else timed_part)
    return best


def quadratic_and_ising_read_loops():
    """Section 5: the read-between-writes loops of the quadratic polynomial,
    the Ising model, the BinaryPolynomial and the compact form, and
    remove_var on a large quadratic polynomial."""
    print("%-48s %9s %9s %7s %7s" % ("loop (per step at 10,000 / 40,000)", "10k us", "40k us",
                                     "x dict", "growth"))
    for label, model_loop, dict_loop in READ_LOOPS:
        small = _loop_seconds(model_loop, 10_000)
        large = _loop_seconds(model_loop, 40_000)
        dict_large = _loop_seconds(dict_loop, 40_000)
        print("%-48s %9.2f %9.2f %7.1f %7.1f" % (label, small / 10_000 * 1e6, large / 40_000 * 1e6,
                                                 large / dict_large, large / small))

    q = bp.QuadraticBinaryPolynomial()
    for k in range(200_000):
        q.add_term(1.0, k, k + 1)
    q.term_count  # merges the pending terms
    # The first removals scan the map, as a batch-built polynomial's only
    # removal would; the fourth builds the neighbour lists that later ones use.
    labels = list(range(1000, 200_000, 2000))
    for name, chosen in (("first", labels[:1]), ("2nd-4th", labels[1:4]), ("later", labels[4:])):
        start = time.perf_counter()
        for label in chosen:
            q.remove_var(label)
        print("q.remove_var of a label with 2 terms, 200,000 terms, %-7s %8.1f us per call"
              % (name, (time.perf_counter() - start) / len(chosen) * 1e6))

def binary_polynomial_remove_var():
    """Section 6: remove_var on a large BinaryPolynomial (its read loop is one
    of READ_LOOPS)."""
    b = bp.BinaryPolynomial()
    for k in range(200_000):
        b.add_term(1.0, [k % 20_000, (7 * k + 1) % 20_000, (13 * k + 5) % 20_000, k + 20_000])
    # The first removal walks the terms, the second builds the lists of terms
    # per variable that later ones use.
    for label in (5, 6, 7, 8):
        start = time.perf_counter()
        b.remove_var(label)
        print("b.remove_var(%d) of a label with 30 of 200,000 terms %10.1f us"
              % (label, (time.perf_counter() - start) * 1e6))


def main():
    rng = random.Random(42)

    terms = random_terms(200_000, 20_000, rng)
    timed("build 200,000 terms over 20,000 variables", lambda: build(terms))

    big = build(random_terms(300_000, 100_000, rng))
    configuration = {label: rng.random() < 0.5 for label in big._var_list()}
    print("(evaluated polynomial: %d terms, %d variables)" % (big.term_count, len(configuration)))
    timed("evaluate one configuration of %d variables" % len(configuration),
          lambda: big.evaluate(configuration))

    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 1, 2)
    plain = Plain()
    calls = 1_000_000
    flat_call = min(timeit.repeat(lambda: q.has_term(1, 2), number=calls, repeat=3)) / calls
    plain_call = min(timeit.repeat(lambda: plain.method(1.0, 1, 2), number=calls, repeat=3)) / calls
    print("has_term per call %.0f ns, plain Python method %.0f ns (ratio %.1f)"
          % (flat_call * 1e9, plain_call * 1e9, flat_call / plain_call))

    hot_entries()
    quadratic_and_ising_read_loops()
    binary_polynomial_remove_var()
    object_arguments()


if __name__ == "__main__":
    main()
