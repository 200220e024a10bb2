// BinaryPolynomial: a polynomial of any degree over 0/1 variables.
//
// Terms are stored under their normalised label lists (ascending, each label
// once, since x*x = x); the constant term lives under the empty list. No stored
// term has a coefficient equal to 0.0. Beside the terms the polynomial keeps, per
// variable, the number of stored terms holding it, and per degree, the number of
// stored terms of that degree, so that the variable set and the degree are known
// without walking the terms; the ascending list of the variables is rebuilt from
// the per-variable counts when someone asks for it after a change. From the
// second RemoveVar on, the polynomial also lists the terms of each variable, so
// that removing one costs that variable's terms and not a walk of all.
//
// The operations that change the whole polynomial (RemoveVar, Clear, both
// Multiply, Sum, Power) and the single-term writes either finish or leave the
// polynomial as it was, when memory runs out for example.
//
// Label lists passed in may be in any order and hold repeats; they are normalised
// before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "binary_polynomial_term.h"
#include "vector_hash.h"

namespace oxa {

class QuadraticBinaryPolynomial;
class TermsByLabel;

using BinaryPolynomialTermMap = std::unordered_map<std::vector<uint32_t>, BinaryPolynomialTerm>;

// Walks the stored terms as (label list, term) pairs, in the map's unspecified order.
using BPConstantIterator = BinaryPolynomialTermMap::const_iterator;

class BinaryPolynomial {
 public:
  BinaryPolynomial();
  BinaryPolynomial(const BinaryPolynomial& other);
  // Takes q's constant, pending and merged terms as they stand, without merging
  // q's buffer; terms of magnitude at most 2^-52 are skipped.
  explicit BinaryPolynomial(const QuadraticBinaryPolynomial& q);
  ~BinaryPolynomial();

  // --- Term store -------------------------------------------------------------
  // Adds a term (built with presorted false), summing it into a stored term on the
  // same list; a sum of 0.0 removes that term. A new term is moved in, leaving
  // the argument as the zero term; otherwise the argument is left unchanged.
  void AddTerm(BinaryPolynomialTerm&& term);
  void AddConstantTerm(double x);
  void RemoveTerm(const std::vector<uint32_t>& labels);
  // Throws std::out_of_range when no term is stored on the labels.
  const BinaryPolynomialTerm& GetTerm(const std::vector<uint32_t>& labels) const;
  bool HasTerm(const std::vector<uint32_t>& labels) const;
  // Looks the term's own list up as it is, without normalising it again.
  bool HasTerm(const BinaryPolynomialTerm& term) const;
  // 0.0 when no term is stored on the labels.
  double GetCoefficient(const std::vector<uint32_t>& labels) const;
  // Sets, adds or (with 0.0) removes the term on the labels.
  void SetCoefficient(double c, const std::vector<uint32_t>& labels);
  double GetConstantTerm() const;
  void SetConstantTerm(double c);

  // --- Counts and variables -----------------------------------------------------
  size_t GetDegree() const;
  // The variables, ascending (sorts the list inside the polynomial).
  const std::vector<uint32_t>& GetVarList();
  void SortVariables();
  size_t GetTermsCount() const;
  size_t GetVarsCount() const;

  // Same variables, same per-variable counts, same term lists, and coefficients
  // within epsilon. Sorts both variable lists.
  bool Equals(BinaryPolynomial& other, double epsilon = 1e-9);

  BPConstantIterator cbegin() const;
  BPConstantIterator cend() const;
  // Counts the insertions and erasures of stored terms; coefficient changes do
  // not count. Iterators taken while the count had one value are still good as
  // long as it keeps that value (only insertions rehash and erasures free).
  uint64_t GetModificationCount() const { return modification_count_; }

  // --- Whole-polynomial operations ---------------------------------------------
  // Sets x_var to 0: every term holding var goes.
  void RemoveVar(size_t var);
  void Clear();
  // Scales every coefficient; products of magnitude at most 2^-52 are removed.
  void Multiply(double x);
  // Replaces the polynomial by its product with other (which may be *this).
  void Multiply(const BinaryPolynomial& other);
  // Adds other's terms (other may be *this). When the term map has to grow on
  // the way, the sum is built on a copy, which costs a copy of this one.
  void Sum(const BinaryPolynomial& other);
  // Replaces the polynomial by its n-th power through n - 1 products.
  void Power(uint32_t n);

  // --- Text form and serialisation ---------------------------------------------
  // The polynomial text form, terms in map order; with meta_data a header line of
  // counts comes first.
  std::string ToString(bool meta_data = false) const;
  // Text between "BinaryPolynomialStart" and "BinaryPolynomialEnd" holding the
  // counts and every term, coefficients with 15 significant digits.
  std::unique_ptr<std::vector<char>> Serialize() const;
  // Replaces the content by a serialised text; returns false and leaves the
  // polynomial unchanged when the text is malformed or inconsistent.
  bool ObjectFromByteArray(std::vector<char>&& bytes);

 private:
  // Erases a stored term and drops the labels that no other term holds.
  void EraseTerm(BinaryPolynomialTermMap::const_iterator position) noexcept;
  // Adds to a stored term's coefficient; a sum of 0.0 erases the term.
  void SumIntoStored(BinaryPolynomialTermMap::iterator stored, double coefficient) noexcept;
  // The bookkeeping after a new term is stored (and counted per variable and
  // degree): the sorted variable list, the change count, the per-variable lists.
  void NoteNewTerm(const BinaryPolynomialTermMap::value_type& entry, bool new_label) noexcept;
  // Keeps the sorted variable list after a new term brought the labels that
  // now have the count 1, or marks it unsorted.
  void AppendNewLabels(const std::vector<uint32_t>& labels) noexcept;
  // Counts a stored term of the given degree, or forgets one.
  void CountDegree(size_t degree);
  void UncountDegree(size_t degree) noexcept;
  // An empty term map that grows as this one would after clear(): same buckets
  // and the same point of the next growth, so that the same insertions give the
  // same order.
  BinaryPolynomialTermMap EmptyMapLikeThis() const;
  // Replaces the terms by those of a table built aside, whose counts are given;
  // cannot fail.
  void TakeTerms(BinaryPolynomialTermMap&& terms, std::map<uint32_t, size_t>&& var_frequency,
                 std::vector<size_t>&& degree_counts, uint64_t insertions) noexcept;
  // Takes the content of a polynomial built aside from a copy of this one;
  // cannot fail.
  void Replace(BinaryPolynomial& built) noexcept;

  BinaryPolynomialTermMap terms_;
  std::map<uint32_t, size_t> var_frequency_;
  // var_list_ holds the keys of var_frequency_ while vars_sorted_ is true; a
  // new largest label is appended and a largest label that goes is dropped
  // without unsorting it.
  bool vars_sorted_;
  std::vector<uint32_t> var_list_;
  uint64_t modification_count_ = 0;
  // degree_counts_[d] is the number of stored terms of degree d; the last entry
  // is never 0, so the degree is the size less one (0 when empty).
  std::vector<size_t> degree_counts_;
  // The terms of each variable, made by the second RemoveVar and kept up to date
  // from then on; never copied.
  std::unique_ptr<TermsByLabel> terms_by_label_;
  bool removed_a_var_ = false;
};

}  // namespace oxa
