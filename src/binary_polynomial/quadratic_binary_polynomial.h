// QuadraticBinaryPolynomial: a polynomial over 0/1 variables made of quadratic
// terms c*x_i*x_j, linear terms c*x_i and a constant, with a table of variables
// whose value has been fixed beside the terms.
//
// Adding a term is cheap: it goes to a pending buffer and its labels are
// registered at once. The buffer is merged into the ordered term map only when an
// operation needs merged terms (FlushBuffer); the merge drops terms that cancelled
// to zero and unregisters the labels (and fixed values) left without a term.
// A coefficient counts as zero when its magnitude is at most 2^-52.
//
// Reads between single changes cost what changed, not the size of the
// polynomial: a merge sweeps only the keys that it touched (unless Multiply may
// have left zeros elsewhere), the number of quadratic keys is counted, and each
// variable heads a list of its smaller neighbours, so that the last term of a
// label, and every term of a variable, is found without a scan of the map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "label_links.h"

namespace oxa {

class CompactQBP;
class SparseCompactQBP;
class BinaryPolynomial;

class QuadraticBinaryPolynomial {
 public:
  // One term as a plain record; the constructor orders the two labels so that
  // i_ <= j_. A linear term has i_ == j_.
  struct Term {
    Term(double coefficient, uint32_t a, uint32_t b);

    double coefficient_ = 0.0;
    uint32_t i_;
    uint32_t j_;
  };

  using TermMap = std::map<std::pair<uint32_t, uint32_t>, double>;
  using iterator = TermMap::iterator;
  using const_iterator = TermMap::const_iterator;
  using reverse_iterator = TermMap::reverse_iterator;
  using const_reverse_iterator = TermMap::const_reverse_iterator;

  QuadraticBinaryPolynomial() = default;
  QuadraticBinaryPolynomial(const QuadraticBinaryPolynomial&) = default;
  // The source of a move keeps its constant and is otherwise empty.
  QuadraticBinaryPolynomial(QuadraticBinaryPolynomial&& other) noexcept;
  // The copy is built aside and then moved in: one that runs out of memory
  // leaves this polynomial as it was.
  QuadraticBinaryPolynomial& operator=(const QuadraticBinaryPolynomial& other);
  QuadraticBinaryPolynomial& operator=(QuadraticBinaryPolynomial&& other) noexcept;
  ~QuadraticBinaryPolynomial() = default;

  // --- Term store ---------------------------------------------------------
  // Appends a pending term and registers its labels, unless the coefficient is zero.
  void AddTerm(double coefficient, uint32_t i, uint32_t j);
  void AddTerm(const Term& term);

  void AddConstantTerm(double value);
  void SetConstantTerm(double value);
  double GetConstantTerm() const;

  // The readers below merge the pending buffer first.
  bool HasTerm(uint32_t i, uint32_t j);
  double GetCoefficient(uint32_t i, uint32_t j);
  // Stores the coefficient, replacing pending and merged contributions; a zero
  // coefficient removes the term instead.
  void SetCoefficient(double coefficient, uint32_t i, uint32_t j);
  void RemoveTerm(uint32_t i, uint32_t j);
  // Merged terms, plus one for a non-zero constant.
  size_t GetNumTerms();
  size_t GetNumVars();
  std::vector<uint32_t> GetVarList();
  // Removes the variable, its fixed value and every term holding it.
  void RemoveVar(uint32_t v);

  // Scales the constant and all coefficients. A factor within 2^-52 of 1 changes
  // nothing; a factor of magnitude at most 2^-52 counts as zero and clears the
  // polynomial: terms, variables, fixed values and constant.
  void Multiply(double factor);
  void Clear();

  // --- Fixed variables ----------------------------------------------------
  // Fails with std::invalid_argument for a label that is not a variable.
  void SetFixedVar(uint32_t v, bool value);
  void RemoveFixedVar(uint32_t v);
  void ClearFixedVars();
  const std::unordered_map<uint32_t, bool>& GetFixedVariables() const;

  // Merges the pending buffer into the term map and sweeps zero terms.
  void FlushBuffer();

  // --- Degree, square, sum, equality, evaluation --------------------------
  // 0 without merged terms, 2 when a merged term has two labels, else 1.
  int GetDegree();
  // Squares in place under x*x = x; fails for degree 2.
  void Square();
  // Adds the other polynomial's terms and constant (other may be *this).
  void Sum(const QuadraticBinaryPolynomial& other);
  bool Equals(QuadraticBinaryPolynomial& other, double epsilon = 1e-9);
  // Energy under a configuration naming exactly the polynomial's variables.
  double Evaluate(const std::map<uint32_t, bool>& configuration) const;

  // Iterators over the merged terms; each call merges first. A value written
  // through begin/end/rbegin/rend that counts as zero is swept at the next merge
  // with pending terms, like the zeros that Multiply leaves.
  iterator begin();
  iterator end();
  const_iterator cbegin();
  const_iterator cend();
  reverse_iterator rbegin();
  reverse_iterator rend();
  const_reverse_iterator crbegin();
  const_reverse_iterator crend();

  // --- Text form and JSON ---------------------------------------------------
  std::string ToString(bool meta_data = false);
  std::string ExportJson();

 private:
  friend class CompactQBP;
  friend class SparseCompactQBP;
  friend class BinaryPolynomial;
  friend class PolynomialWriter;
  friend class Preprocessor;
  friend std::vector<QuadraticBinaryPolynomial> GetConnectedSubPolynomials(
      QuadraticBinaryPolynomial& polynomial);

  using Key = std::pair<uint32_t, uint32_t>;
  // Label to the first link of its list of smaller neighbours.
  using VariableMap = std::map<uint32_t, uint32_t>;

  struct LabelCheck;

  // SetFixedVar into the given table: fixed_variables_, or a copy of it that
  // is swapped in once a longer operation can no longer fail (a copy keeps the
  // bucket count, so the same writes walk in the same order).
  void SetFixedVarIn(std::unordered_map<uint32_t, bool>& fixed, uint32_t v, bool value) const;

  // Registers the labels of the last pending term; a failure takes the term out
  // of the buffer again. Newly registered labels are added to new_labels (its
  // room reserved) when it is given.
  void RegisterLastPending(std::vector<uint32_t>* new_labels);
  // Unregisters v (and its fixed value) when no merged term holds it. Needs the
  // neighbour lists kept.
  void CheckUnusedVariable(uint32_t v);
  // The same for many labels (duplicates allowed), without allocating.
  void CheckUnusedVariables(LabelCheck& check) noexcept;
  // One pass over the merged terms for all the labels: cheaper than building
  // the neighbour lists when the labels are many, and what serves without them.
  void CheckUnusedVariablesByScan(LabelCheck& check) noexcept;
  // Whether a merged key (i, v) with i < v exists; drops out-of-date links from
  // the front of v's list on the way. Needs the lists kept.
  bool HasSmallerNeighbour(VariableMap::iterator variable);

  // Bookkeeping of a key that entered or left terms_.
  void NoteNewKey(const Key& key) noexcept;
  void NoteErasedKey(const Key& key) noexcept;
  // Builds the neighbour lists when they are not kept, at the fourth request
  // since they were dropped (a few requests cost less with scans); false when
  // they are not kept.
  bool KeepLinks() noexcept;
  void DropLinks() noexcept;
  // Builds the lists again when out-of-date links fill too much of the pool.
  void TrimLinks() noexcept;
  // Empties the containers (the buffer keeps its capacity) and the bookkeeping:
  // Clear, and the source of a move, which keeps its constant.
  void EmptyAllButConstant() noexcept;

  std::vector<Term> buffer_;
  TermMap terms_;
  // The labels used by the polynomial, ascending. While links_kept_ is set, each
  // heads the list (in links_) of the smaller labels i of its merged keys (i, v);
  // links whose key has gone are dropped when a walk meets them. The value costs
  // no memory: a map node of two 4-byte values is as large as a set node of one.
  VariableMap variables_;
  double constant_term_ = 0.0;
  std::unordered_map<uint32_t, bool> fixed_variables_;

  size_t quadratic_terms_ = 0;  // merged keys with two different labels
  // terms_ may hold values that count as zero away from the keys that the next
  // merge touches (Multiply, a value written through an iterator): that merge
  // then sweeps the whole map.
  bool unswept_zeros_ = false;
  bool links_kept_ = false;
  uint32_t link_requests_ = 0;  // requests for the lists since they were dropped
  LabelLinks links_;
};

}  // namespace oxa
