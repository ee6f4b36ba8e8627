#include "base/error.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace quorvelin::base {
namespace {

struct pathError : ErrorNode {
  std::string path;
  explicit pathError(std::string p) : path(std::move(p)) {}
  std::string Message() const override { return "cannot read " + path; }
};

Error errNotFinite() {
  static const Error err = New("is not a finite number");
  return err;
}

Result<int> half(int n) {
  if (n % 2 != 0) return Errorf("%d is odd", n);
  return n / 2;
}

Result<int> quarter(int n) {
  QV_ASSIGN_OR_RETURN(int h, half(n), "quarter of %d", n);
  QV_ASSIGN_OR_RETURN(int q, half(h));
  return q;
}

Error check(int n) {
  QV_TRY(quarter(n), "check");
  return Error();
}

TEST(Error, NoErrorIsFalseAndPrintsNil) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none.ok());
  EXPECT_EQ(none.Message(), "<nil>");
}

TEST(Error, WrapKeepsIdentityAndTypeThroughTheChain) {
  Error typed = MakeError<pathError>("a.yaml");
  Error wrapped = Errorf("%s: %w", "outer", Errorf("%s: %w", "inner", typed));
  EXPECT_EQ(wrapped.Message(), "outer: inner: cannot read a.yaml");
  EXPECT_TRUE(Is(wrapped, typed));
  EXPECT_FALSE(Is(wrapped, errNotFinite()));
  const pathError* pe = As<pathError>(wrapped);
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->path, "a.yaml");
  EXPECT_EQ(As<pathError>(errNotFinite()), nullptr);
}

TEST(Error, SharedValueIsFoundByIdentityNotByText) {
  Error lookalike = New("is not a finite number");
  EXPECT_TRUE(Is(Errorf("x: %w", errNotFinite()), errNotFinite()));
  EXPECT_FALSE(Is(lookalike, errNotFinite()));
}

TEST(Error, JoinReportsOnePerLineAndSkipsNoErrors) {
  EXPECT_FALSE(Join({Error(), Error()}));
  Error one = New("first"), two = MakeError<pathError>("b.yaml");
  Error joined = Join({one, Error(), two});
  EXPECT_EQ(joined.Message(), "first\ncannot read b.yaml");
  EXPECT_TRUE(Is(joined, one));
  EXPECT_NE(As<pathError>(joined), nullptr);
  EXPECT_EQ(Unjoin(joined).size(), 2u);
}

TEST(Error, MacrosPropagateAndAddSubjects) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(3).error().Message(), "quarter of 3: 3 is odd");
  EXPECT_EQ(quarter(6).error().Message(), "3 is odd");
  EXPECT_FALSE(check(4));
  EXPECT_EQ(check(2).Message(), "check: 1 is odd");
}

}  // namespace
}  // namespace quorvelin::base
