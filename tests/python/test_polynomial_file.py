"""PolynomialWriter and PolynomialReader from Python: saving quadratic
polynomials and compact forms and loading them back both ways with every
coefficient compared, the metadata switches, fixed variables, the bytes of the
worked example, the writer's and reader's single use and library errors, file
names (None, bytes, paths, NUL characters, unencodable text), the save dispatch,
hostile files (cut at every offset, count and length fields at extreme values)
refused with RuntimeError in a child interpreter, and the docstrings."""

import os
import pathlib
import random
import struct
import zlib

import pytest

from shared_checks import (HUGE_TABLE_REFUSED, assert_self_refused, compact_contents, doc_lines,
                           huge_sparse_polynomial, line_under,
                           needs_a_machine_below_the_huge_table, qbp_terms)

SAVE_NOT_IMPLEMENTED = (
    "Wrong number or type of arguments for overloaded function 'PolynomialWriter_save'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    oxa::PolynomialWriter::Save(oxa::QuadraticBinaryPolynomial &)\n"
    "    oxa::PolynomialWriter::Save(oxa::CompactQBP const &)\n")
SAVED_TWICE = "Attempted to save multiple polynomials with the same PolynomialWriter. in Save"
LOADED_TWICE = "Attempted to load multiple polynomials with the same PolynomialReader. in "


# --- files made by hand -------------------------------------------------------

def words(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def build_file(n, entries, constant, triangle, version=1):
    """A polynomial file: the block zlib's when that fits into the triangle's
    size, raw under its negated length otherwise."""
    out = b"QUBO" + words(version, n, len(entries))
    for name, data in entries:
        out += words(len(name)) + name + words(len(data)) + data
    out += struct.pack("<d", constant)
    raw = struct.pack("<%dd" % len(triangle), *triangle)
    packed = zlib.compress(raw, -1)
    if raw and len(packed) <= len(raw):
        return out + words(len(packed)) + packed
    return out + struct.pack("<i", -len(raw)) + raw


def golden():
    """1.5 + 2 x_3 - x_3 x_7 + 3 x_7 with x_7 fixed to 1, as the writer lays it out."""
    return build_file(2, [(b"var_list", words(3, 7)), (b"fixed_variables", words(1, 0, 7))],
                      1.5, [2.0, -1.0, 3.0])


def golden_polynomial(bp):
    q = bp.qbp_from_string("1.5 + 2 x_3 - x_3 x_7 + 3 x_7")
    q.set_fixed_var(7, True)
    return q


def random_polynomial(bp, seed, integers):
    """40 variables, about a third of the pairs used, some variables fixed."""
    rng = random.Random(seed)

    def coefficient():
        whole = float(rng.randint(-20, 20))
        return whole if integers else whole + rng.random()

    q = bp.QuadraticBinaryPolynomial()
    for i in range(40):
        for j in range(i, 40):
            if rng.random() < 1 / 3:
                q.add_term(coefficient(), 3 * i + 1, 3 * j + 1)
    q.add_term(coefficient())
    for v in q._var_list():
        if rng.random() < 0.2:
            q.set_fixed_var(v, rng.random() < 0.5)
    return q


def save(bp, path, model, var_list=True, fixed=True):
    writer = bp.PolynomialWriter(str(path))
    writer.var_list_included = var_list
    writer.fixed_variables_included = fixed
    writer.save(model)


def load(bp, path):
    return bp.PolynomialReader(str(path)).load()


def load_compact(bp, path):
    return bp.PolynomialReader(str(path)).load_compact()


def compact_terms(c):
    """The nonzero cells of a compact form as terms on its loose labels."""
    labels, rows, _ = compact_contents(c)
    return {(labels[i], labels[j]): rows[i][j]
            for i in range(len(labels)) for j in range(i, len(labels)) if rows[i][j] != 0.0}


# --- round trips --------------------------------------------------------------

def test_writer_lays_out_the_worked_example(bp, tmp_path):
    path = tmp_path / "example.qubo"
    q = golden_polynomial(bp)
    save(bp, path, q)
    assert path.read_bytes() == golden()
    assert q._get_fixed_vars() == {7: True}


def test_worked_example_loads_both_ways(bp, tmp_path):
    path = tmp_path / "example.qubo"
    path.write_bytes(golden())
    q = load(bp, path)
    assert type(q) is bp.QuadraticBinaryPolynomial and q.thisown
    assert qbp_terms(q) == {(3, 3): 2.0, (3, 7): -1.0, (7, 7): 3.0}
    assert q.constant_term == 1.5 and q._get_fixed_vars() == {7: True}
    c = load_compact(bp, path)
    assert type(c) is bp.CompactQBP and c.thisown
    assert compact_contents(c) == ([3], [[1.0]], 4.5)
    assert c.fixed_vars == {}


@pytest.mark.parametrize("integers", [False, True])
def test_quadratic_polynomial_round_trip(bp, tmp_path, integers):
    path = tmp_path / "random.qubo"
    q = random_polynomial(bp, 5 if integers else 6, integers)
    fixed = q._get_fixed_vars()
    assert fixed
    save(bp, path, q)
    assert q._get_fixed_vars() == fixed
    loaded = load(bp, path)
    assert qbp_terms(loaded) == qbp_terms(q)
    assert loaded.constant_term == q.constant_term
    assert loaded._get_fixed_vars() == fixed
    if integers:   # the two forms add in different orders; integers match exactly
        c = load_compact(bp, path)
        assert compact_contents(c) == compact_contents(bp.CompactQBP(loaded))
        assert c.fixed_vars == {}


def test_compact_form_round_trip(bp, tmp_path):
    path = tmp_path / "compact.qubo"
    compact = bp.CompactQBP(random_polynomial(bp, 6, False))
    save(bp, path, compact)
    assert compact_contents(load_compact(bp, path)) == compact_contents(compact)
    loaded = load(bp, path)
    assert qbp_terms(loaded) == compact_terms(compact)
    assert loaded.constant_term == compact.constant_term
    assert loaded._get_fixed_vars() == {}


def test_a_block_that_does_not_compress_is_stored_raw(bp, tmp_path):
    path = tmp_path / "raw.qubo"
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(0.1234567891, 4)
    q.add_term(-9.87654321e-5, 4, 8)
    save(bp, path, q)
    data = path.read_bytes()
    assert struct.unpack_from("<i", data, len(data) - 28)[0] == -24
    assert qbp_terms(load(bp, path)) == qbp_terms(q)


# 2 x_5 + 3 x_5 x_9 - x_9 with x_9 fixed to 0, saved with each switch setting.
SWITCH_CASES = [
    (True, True, {(5, 5): 2.0, (5, 9): 3.0, (9, 9): -1.0}, {9: False}, ([5], [[2.0]], 0.0)),
    (True, False, {(5, 5): 2.0, (5, 9): 3.0, (9, 9): -1.0}, {}, ([5, 9], [[2.0, 3.0], [3.0, -1.0]], 0.0)),
    (False, False, {(0, 0): 2.0, (0, 1): 3.0, (1, 1): -1.0}, {}, ([0, 1], [[2.0, 3.0], [3.0, -1.0]], 0.0)),
    # Without labels the fixed label 9 names no variable: the load fails, the
    # compact load passes it over.
    (False, True, "Cannot fix variable which is not used in polynomial. in SetFixedVar", None,
     ([0, 1], [[2.0, 3.0], [3.0, -1.0]], 0.0)),
]


@pytest.mark.parametrize("var_list, fixed, terms, fixed_after_load, compact", SWITCH_CASES)
def test_metadata_switches(bp, tmp_path, var_list, fixed, terms, fixed_after_load, compact):
    path = tmp_path / "switches.qubo"
    q = bp.qbp_from_string("2 x_5 + 3 x_5 x_9 - x_9")
    q.set_fixed_var(9, False)
    save(bp, path, q, var_list=var_list, fixed=fixed)
    assert q._get_fixed_vars() == {9: False}
    if isinstance(terms, str):
        with pytest.raises(RuntimeError) as error:
            load(bp, path)
        assert str(error.value) == terms
    else:
        loaded = load(bp, path)
        assert qbp_terms(loaded) == terms
        assert loaded._get_fixed_vars() == fixed_after_load
    assert compact_contents(load_compact(bp, path)) == compact


def test_saving_replaces_an_existing_file(bp, tmp_path):
    path = tmp_path / "again.qubo"
    save(bp, path, random_polynomial(bp, 1, True))
    save(bp, path, bp.qbp_from_string("x_2"))
    assert qbp_terms(load(bp, path)) == {(2, 2): 1.0}


def test_results_outlive_reader_and_writer(bp, flat, tmp_path):
    path = tmp_path / "owned.qubo"
    writer = bp.PolynomialWriter(str(path))
    q = golden_polynomial(bp)
    writer.save(q)
    del writer
    reader = bp.PolynomialReader(str(path))
    loaded = reader.load()
    flat.delete_PolynomialReader(reader)
    del reader
    q.add_term(5.0, 3)
    assert qbp_terms(loaded) == {(3, 3): 2.0, (3, 7): -1.0, (7, 7): 3.0}
    compact_reader = bp.PolynomialReader(str(path))
    c = compact_reader.load_compact()
    del compact_reader
    assert compact_contents(c) == ([3], [[1.0]], 4.5)


def test_non_ascii_file_name(bp, tmp_path):
    path = tmp_path / "réseau ✓.qubo"
    save(bp, path, bp.qbp_from_string("x_1"))
    assert path.exists()
    assert qbp_terms(load(bp, path)) == {(1, 1): 1.0}


# --- writer -------------------------------------------------------------------

def test_writer_switches(bp, flat, tmp_path):
    writer = bp.PolynomialWriter(str(tmp_path / "unused.qubo"))
    assert writer.var_list_included is True and writer.fixed_variables_included is True
    for name in ("var_list_included", "fixed_variables_included"):
        with pytest.raises(TypeError) as error:
            setattr(writer, name, 0)
        assert str(error.value) == "in method 'PolynomialWriter_%s_set', argument 2 of type 'bool'" % name
        assert getattr(writer, name) is True
        setattr(writer, name, False)
        assert getattr(writer, name) is False
    assert not (tmp_path / "unused.qubo").exists()


def test_save_dispatch(bp, flat, tmp_path):
    # The quadratic polynomial's overload writes its fixed variables, the
    # compact form's does not.
    q = golden_polynomial(bp)
    flat.PolynomialWriter_save(bp.PolynomialWriter(str(tmp_path / "q.qubo")), q)
    assert load(bp, tmp_path / "q.qubo")._get_fixed_vars() == {7: True}
    flat.PolynomialWriter_save(bp.PolynomialWriter(str(tmp_path / "c.qubo")), bp.CompactQBP(q))
    assert qbp_terms(load(bp, tmp_path / "c.qubo")) == {(3, 3): 1.0}

    writer = bp.PolynomialWriter(str(tmp_path / "none.qubo"))
    with pytest.raises(ValueError) as error:
        flat.PolynomialWriter_save(writer, None)
    assert str(error.value) == ("invalid null reference in method 'PolynomialWriter_save', "
                                "argument 2 of type 'oxa::QuadraticBinaryPolynomial &'")
    for args in ((writer, 1), (writer,), (writer, q, q), (q, q), ()):
        with pytest.raises(NotImplementedError) as error:
            flat.PolynomialWriter_save(*args)
        assert str(error.value) == SAVE_NOT_IMPLEMENTED
    assert not (tmp_path / "none.qubo").exists()
    writer.save(q)   # the refused calls left the writer unused


def test_second_save_is_refused(bp, tmp_path):
    writer = bp.PolynomialWriter(str(tmp_path / "once.qubo"))
    writer.save(bp.qbp_from_string("x_1"))
    for model in (bp.qbp_from_string("x_2"), bp.CompactQBP(bp.qbp_from_string("x_2"))):
        with pytest.raises(RuntimeError) as error:
            writer.save(model)
        assert str(error.value) == SAVED_TWICE
    assert qbp_terms(load(bp, tmp_path / "once.qubo")) == {(1, 1): 1.0}


def test_failed_open_uses_the_writer_up(bp, tmp_path):
    path = str(tmp_path / "missing" / "out.qubo")
    writer = bp.PolynomialWriter(path)
    q = golden_polynomial(bp)
    with pytest.raises(RuntimeError) as error:
        writer.save(q)
    assert str(error.value) == "Failed to open output file " + path + "\n in Save"
    assert q._get_fixed_vars() == {7: True}
    with pytest.raises(RuntimeError) as error:
        writer.save(q)
    assert str(error.value) == SAVED_TWICE


def test_degree_zero_leaves_the_writer_usable(bp, tmp_path):
    writer = bp.PolynomialWriter(str(tmp_path / "later.qubo"))
    for text in ("5", "0"):
        with pytest.raises(RuntimeError) as error:
            writer.save(bp.qbp_from_string(text))
        assert str(error.value) == "QUBO is degree zero."
    writer.save(bp.qbp_from_string("x_4"))
    assert qbp_terms(load(bp, tmp_path / "later.qubo")) == {(4, 4): 1.0}


@needs_a_machine_below_the_huge_table
def test_polynomial_beyond_the_machine_leaves_the_writer_usable(bp, tmp_path):
    path = tmp_path / "later.qubo"
    writer = bp.PolynomialWriter(str(path))
    q = huge_sparse_polynomial()
    q.set_fixed_var(0, True)
    with pytest.raises(RuntimeError) as error:
        writer.save(q)
    assert HUGE_TABLE_REFUSED.fullmatch(str(error.value)), str(error.value)
    assert q._get_fixed_vars() == {0: True}
    assert not path.exists()
    writer.save(bp.qbp_from_string("x_4"))
    assert qbp_terms(load(bp, path)) == {(4, 4): 1.0}


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_write_failure_is_reported(bp):
    q = golden_polynomial(bp)
    with pytest.raises(RuntimeError) as error:
        bp.PolynomialWriter("/dev/full").save(q)
    assert str(error.value) == "Failed to write output file /dev/full\n in Save"
    assert q._get_fixed_vars() == {7: True}


# --- reader -------------------------------------------------------------------

@pytest.mark.parametrize("first, second", [
    ("load", "load"), ("load_compact", "load"), ("load", "load_compact"),
    ("load_compact", "load_compact")])
def test_one_load_per_reader(bp, tmp_path, first, second):
    path = tmp_path / "example.qubo"
    path.write_bytes(golden())
    reader = bp.PolynomialReader(str(path))
    getattr(reader, first)()
    with pytest.raises(RuntimeError) as error:
        getattr(reader, second)()
    assert str(error.value) == LOADED_TWICE + ("Load" if second == "load" else "LoadCompact")


def test_failed_load_uses_the_reader_up(bp, tmp_path):
    path = tmp_path / "short.qubo"
    path.write_bytes(golden()[:90])
    reader = bp.PolynomialReader(str(path))
    with pytest.raises(RuntimeError):
        reader.load()
    with pytest.raises(RuntimeError) as error:
        reader.load_compact()
    assert str(error.value) == LOADED_TWICE + "LoadCompact"


def test_missing_file(bp, tmp_path):
    path = str(tmp_path / "missing.qubo")
    with pytest.raises(RuntimeError) as error:
        bp.PolynomialReader(path)
    assert str(error.value) == "Failed to open input file " + path + "\n in PolynomialReader"


def patched(offset, value):
    data = bytearray(golden())
    data[offset:offset + 4] = words(value)
    return bytes(data)


# Files the constructor refuses (construct), or the loads (load).
DAMAGED_FILES = [
    ("empty", b"", "construct", "Not a polynomial file. in PolynomialReader"),
    ("other magic", b"QUBA" + golden()[4:], "construct", "Not a polynomial file. in PolynomialReader"),
    ("version 2", patched(4, 2), "construct", "Unsupported polynomial version. in PolynomialReader"),
    ("cut in the header", golden()[:10], "construct", "Underflow in ReadInt"),
    ("too many variables", build_file(23170, [], 0.0, []), "construct", "Too many variables. in PolynomialReader"),
    ("cut before the constant", golden()[:80], "load", "Underflow in ReadLong"),
    ("var_list of the wrong size", build_file(2, [(b"var_list", words(3))], 0.0, [1.0, 2.0, 3.0]), "load",
     "Metadata var_list has the wrong amount of data. in "),
    ("fixed_variables too short", build_file(1, [(b"fixed_variables", words(1))], 0.0, [1.0]), "load",
     "Metadata fixed_variables has the wrong amount of data. in "),
    ("fixed_variables with false counts", build_file(1, [(b"fixed_variables", words(0xFFFFFFFF, 2, 0))], 0.0, [1.0]),
     "load", "Metadata fixed_variables has the wrong amount of data. in "),
    ("stream bytes damaged", golden()[:87] + bytes(20), "load", "Failed to decompress data (ZLib err: "),
    ("block of the wrong size", build_file(2, [], 0.0, [1.0, 2.0]), "load", "Expected "),
]


@pytest.mark.parametrize("name, data, stage, message", DAMAGED_FILES, ids=[c[0] for c in DAMAGED_FILES])
def test_damaged_files(bp, tmp_path, name, data, stage, message):
    path = tmp_path / "damaged.qubo"
    path.write_bytes(data)
    if stage == "construct":
        with pytest.raises(RuntimeError) as error:
            bp.PolynomialReader(str(path))
        assert str(error.value) == message
        return
    for method, operation in (("load", "Load"), ("load_compact", "LoadCompact")):
        reader = bp.PolynomialReader(str(path))
        with pytest.raises(RuntimeError) as error:
            getattr(reader, method)()
        text = str(error.value)
        if message.endswith(" in "):
            assert text == message + operation
        else:
            assert text.startswith(message)


def hostile_files():
    """Every prefix of the worked example's file, the file with each count or
    length field at an extreme, and the largest variable count with a block that
    cannot hold its triangle."""
    data = golden()
    files = {"cut%03d" % k: data[:k] for k in range(len(data))}
    fields = {"n": 8, "m": 12, "name": 16, "data": 28, "name2": 40, "data2": 59, "t": 63, "f": 67, "L": 83}
    for field, offset in fields.items():
        for value in (0, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000):
            if patched(offset, value) != data:
                files["%s_%x" % (field, value)] = patched(offset, value)
    n = 23169
    header = build_file(n, [], 0.0, [])[:-4]
    files["big_raw"] = header + struct.pack("<i", -4 * n * (n + 1)) + bytes(64)
    stream = build_file(1, [], 0.0, [0.0] * 64)[24:]
    files["big_zlib"] = header + stream
    files["n_max"] = build_file(0xFFFFFFFF, [], 0.0, [])
    return files


def test_hostile_files_raise_runtime_error(isolated, tmp_path):
    files = hostile_files()
    for name, data in files.items():
        (tmp_path / (name + ".qubo")).write_bytes(data)
    # A crash here must fail this test only, so the loads run in a child.
    out = isolated("""
        import os, binary_polynomial as bp
        directory = %r
        checked = 0
        for name in sorted(os.listdir(directory)):
            path = os.path.join(directory, name)
            for method in ("load", "load_compact"):
                try:
                    getattr(bp.PolynomialReader(path), method)()
                except RuntimeError:
                    checked += 1
                else:
                    raise AssertionError(name + " loaded with " + method)
        print(checked)
    """ % str(tmp_path))
    assert int(out) == 2 * len(files)


# --- arguments ----------------------------------------------------------------

NAME_TYPE = "char const *"


@pytest.mark.parametrize("constructor", ["new_PolynomialWriter", "new_PolynomialReader"])
@pytest.mark.parametrize("name, exception, prefix", [
    (None, ValueError, "invalid null reference "),
    (b"file.qubo", TypeError, ""),
    (pathlib.Path("file.qubo"), TypeError, ""),
    (1, TypeError, ""),
    ("file\0.qubo", ValueError, "embedded null character "),
    ("file\ud800.qubo", ValueError, "file name cannot be encoded as UTF-8 "),
])
def test_file_name_arguments(flat, tmp_path, constructor, name, exception, prefix):
    if isinstance(name, str):
        name = str(tmp_path / name)
    (tmp_path / "file").write_bytes(golden())   # what a name cut at the NUL would open
    with pytest.raises(exception) as error:
        getattr(flat, constructor)(name)
    assert str(error.value) == "%sin method '%s', argument 1 of type '%s'" % (prefix, constructor, NAME_TYPE)
    assert sorted(os.listdir(tmp_path)) == ["file"]


@pytest.mark.parametrize("constructor", ["new_PolynomialWriter", "new_PolynomialReader"])
def test_constructor_counts(flat, constructor):
    with pytest.raises(TypeError):
        getattr(flat, constructor)()
    with pytest.raises(TypeError):
        getattr(flat, constructor)("a", "b")


WRITER_FUNCTIONS = [
    ("PolynomialWriter_var_list_included_get", ()),
    ("PolynomialWriter_var_list_included_set", (False,)),
    ("PolynomialWriter_fixed_variables_included_get", ()),
    ("PolynomialWriter_fixed_variables_included_set", (False,)),
]
READER_FUNCTIONS = [("PolynomialReader_load", ()), ("PolynomialReader_load_compact", ())]


@pytest.mark.parametrize("function, args", WRITER_FUNCTIONS + READER_FUNCTIONS)
def test_first_argument_must_be_the_writer_or_reader(bp, flat, function, args):
    type_text = "oxa::%s *" % function.split("_")[0]
    assert_self_refused(flat, function, args, type_text, bp.QuadraticBinaryPolynomial())


def test_save_with_none_as_the_writer(bp, flat):
    with pytest.raises(ValueError) as error:
        flat.PolynomialWriter_save(None, bp.qbp_from_string("x_1"))
    assert str(error.value) == ("invalid null reference in method 'PolynomialWriter_save', "
                                "argument 1 of type 'oxa::PolynomialWriter *'")


def test_deleted_writer_and_reader_are_refused(bp, flat, tmp_path):
    path = tmp_path / "example.qubo"
    path.write_bytes(golden())
    writer = bp.PolynomialWriter(str(tmp_path / "w.qubo"))
    reader = bp.PolynomialReader(str(path))
    flat.delete_PolynomialWriter(writer)
    flat.delete_PolynomialReader(reader)
    with pytest.raises(ValueError):
        writer.save(bp.qbp_from_string("x_1"))
    with pytest.raises(ValueError):
        reader.load()
    flat.delete_PolynomialWriter(writer)
    flat.delete_PolynomialReader(None)


CONSTRUCTOR = "The constructor has the following signature: ::"
FUNCTION = "The function has the following signature: ::"


def test_docstrings(flat):
    writer = doc_lines(flat.new_PolynomialWriter)
    assert writer[2] == "A class for writing a polynomial out to a file."
    for line in ("var_list_included (bool): If the variable labels are included with the", "polynomial.",
                 "fixed_variables_included (bool): If any fixed variables on the",
                 "polynomial should be written."):
        assert line in writer
    assert line_under(writer, CONSTRUCTOR) == "PolynomialWriter(self, filename)"

    save_doc = doc_lines(flat.PolynomialWriter_save)
    assert save_doc[2:4] == ["Saves the given polynomial into the file. This finalizes the write and no",
                             "further calls to save may be made to the same writer."]
    assert line_under(save_doc, FUNCTION) == "save(self, poly)"
    assert "poly (QuadraticBinaryPolynomial): The polynomial to save." in save_doc
    assert "Returns:" not in save_doc

    reader = doc_lines(flat.new_PolynomialReader)
    assert reader[2] == "A class for reading a polynomial out of a file."
    assert line_under(reader, CONSTRUCTOR) == "PolynomialReader(self, filename)"

    load_doc = doc_lines(flat.PolynomialReader_load)
    assert load_doc[2:4] == ["Finishes loading the polynomial and returns the result. Only one polynomial is",
                             "stored per file and repeated calls to load will result in an error."]
    assert line_under(load_doc, FUNCTION) == "load(self)"
    assert "QuadraticBinaryPolynomial: The loaded polynomial." in load_doc
    assert "Args:" not in load_doc
    for undocumented in ("PolynomialReader_load_compact", "PolynomialWriter_var_list_included_get",
                         "delete_PolynomialReader"):
        assert getattr(flat, undocumented).__doc__ is None
