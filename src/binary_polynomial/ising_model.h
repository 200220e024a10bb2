// IsingModel: a quadratic function of spin variables s in {-1, +1}, held as
// coupling terms J_ij·s_i·s_j (i < j), field terms h_i·s_i and a constant.
//
// A plain value class over two ordered maps. No operation uses a tolerance:
// a coefficient is zero only when it compares equal to 0.0, and entries whose
// value is or becomes 0.0 stay in their map (only SetJTerms and SetHTerms,
// which replace a whole map, remove entries).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <ostream>
#include <utility>

#include "label_set.h"

namespace oxa {

class IsingModel {
 public:
  using JTerms = std::map<std::pair<uint32_t, uint32_t>, double>;
  using HTerms = std::map<uint32_t, double>;

  // An empty model: no couplings, no fields, constant 0.0. Copies are
  // independent, member by member; a copy assignment that runs out of memory
  // leaves the target as it was; the source of a move is left empty.
  IsingModel() = default;
  IsingModel(const IsingModel& other);
  IsingModel& operator=(const IsingModel& other);
  IsingModel(IsingModel&& other) noexcept;
  IsingModel& operator=(IsingModel&& other) noexcept;
  ~IsingModel() = default;

  // Adds c to the field of i; an exact 0.0 adds nothing.
  void AddTerm(double coefficient, uint32_t i);
  // Adds c to the coupling of (min(i, j), max(i, j)); equal labels mean the
  // field of i. An exact 0.0 adds nothing.
  void AddTerm(double coefficient, uint32_t i, uint32_t j);

  bool HasTerm(uint32_t i) const;
  // False for equal labels: a coupling always joins two distinct variables.
  bool HasTerm(uint32_t i, uint32_t j) const;

  // The field of i, or 0.0 when it has none.
  double GetCoefficient(uint32_t i) const;
  // The coupling of i and j, or 0.0 when absent; equal labels throw std::logic_error.
  double GetCoefficient(uint32_t i, uint32_t j) const;

  const JTerms& GetJTerms() const { return j_terms_; }
  const HTerms& GetHTerms() const { return h_terms_; }

  // Replace the couplings. Every key must have its first label below its
  // second; the first bad key in key order throws std::logic_error and the
  // couplings are then left exactly as they were.
  void SetJTerms(const JTerms& terms);
  void SetJTerms(JTerms&& terms);

  // Replace the fields, without checks.
  void SetHTerms(const HTerms& terms);
  void SetHTerms(HTerms&& terms);

  void SetConstantTerm(double constant) { constant_term_ = constant; }
  double GetConstantTerm() const { return constant_term_; }

  // Number of distinct labels among the field keys and both labels of every
  // coupling key; entries that hold 0.0 count. From the second call on the
  // count is kept, and single added terms and sums keep it up to date;
  // replacing a whole map forgets it. Like every const call it may run on one
  // model in several threads at once: one reading keeps the count while the
  // others that meet it half kept just count.
  uint32_t GetVarCount() const;

  // Multiplies every value and the constant by the scalar; 1.0 changes nothing.
  void MultiplyScalar(double scalar);
  // Scales every value and the constant x to (x / den) * num, in that order;
  // nothing changes when num / den is exactly 1.0.
  void MultiplyScalar(double num, double den);
  // Scales the whole model by one factor so that the limiting family
  // (couplings or fields) reaches the magnitude of its bound.
  void FitIntoRange(double max_J, double max_H);

  // Adds the other model's couplings, fields and constant into this one; a
  // failed allocation leaves this model as it was.
  void Sum(const IsingModel& model);

  // Exact equality of constant, fields and couplings (no tolerance).
  bool operator==(const IsingModel& other) const;
  bool operator!=(const IsingModel& other) const { return !(*this == other); }

  // Writes the couplings and fields, one per line; the constant is not written.
  void Print(std::ostream& os) const;

 private:
  static void ValidateJTerms(const JTerms& terms);

  // Keep the known count up to date after an entry was inserted.
  void NoteNewCoupling(JTerms::const_iterator coupling) noexcept;
  void NoteNewField(uint32_t label) noexcept;
  // Whether a coupling other than the one given holds the label; needs the
  // count known.
  bool IsCoupled(uint32_t label, JTerms::const_iterator except) const;
  bool VarCountKnown() const noexcept {
    return var_count_state_.load(std::memory_order_acquire) == kKnown;
  }
  void ForgetVarCount() noexcept;
  // Takes over the source's kept count, if it has one; this model's must be
  // forgotten. Without memory for it the count is simply not kept.
  void CopyVarCount(const IsingModel& other) noexcept;

  JTerms j_terms_;
  HTerms h_terms_;
  double constant_term_ = 0.0;

  // The variable count and, to keep it, the larger label of every coupling
  // (a label's couplings as the smaller label are found in j_terms_ by its
  // first key): valid while var_count_state_ is kKnown. A const reading may
  // set them up, so the state tells the readings of other threads apart: the
  // one reading that moves it from kUnknown to kKeeping writes the two members
  // and then publishes them with kKnown; no reading looks at them before.
  // Non-const calls have the model to themselves and see kUnknown or kKnown.
  enum VarCountState : uint8_t { kUnknown, kKeeping, kKnown };
  mutable std::atomic<uint8_t> var_count_state_{kUnknown};
  mutable uint32_t var_count_ = 0;
  // Counts made since the count was last forgotten.
  mutable std::atomic<uint32_t> var_count_readings_{0};
  mutable LabelSet larger_labels_;
};

}  // namespace oxa
