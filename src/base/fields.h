// Field lists of records: the one description every generic walk reads.
//
// A record lists its fields, in declared order, with their file keys and
// tags, in one member template; each walk (the strict YAML decoder, the JSON
// encoder, the list of numeric inputs, declared blanks) is a visitor over it:
//
//   struct Lapse {
//     double Scalar = 1;
//     std::vector<double> Rates;
//     Common Shared;
//     template <class V> void visitFields(V&& v) {
//       v("scalar", Scalar, {.blank = "1", .blankclass = "multiplicative"});
//       v("rates", Rates, {.indexes = "policy_year"});
//       v("", Shared, {.inline_ = true});   // its keys read as Lapse's own
//     }
//   };
//
// A visitor is called as v(key, field) or v(key, field, tags) with the field
// in place (so `&field` identifies it); give its tags parameter a default.
#pragma once

#include <string_view>

namespace quorvelin::base {

struct FieldTags {
  bool inline_ = false;        // the field's own fields are read as the enclosing record's
  std::string_view indexes = {};    // what a list by position is indexed by ("policy_year")
  std::string_view blank = {};      // what a blank input stands for: a number as text, or words
  std::string_view blankclass = {}; // rate, split, feature, additive or multiplicative
  std::string_view blankhelp = {};  // a short explanation of the blank
  bool omitempty = false;      // encoders leave the field out when it is empty
};

namespace detail {
struct AnyFieldVisitor {
  template <class F>
  void operator()(std::string_view, F&, FieldTags = {}) const {}
};
}  // namespace detail

// A record with a field list.
template <class T>
concept HasFields = requires(T& t) { t.visitFields(detail::AnyFieldVisitor{}); };

}  // namespace quorvelin::base
