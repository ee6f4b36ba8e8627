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

TEST(Error, AnErrorMakesAFailedResultOfEveryType) {
  // A std::expected<bool, Error> built from an Error holds true (the Error
  // reads as a bool); a Result never does, whatever the reference kind.
  Error err = New("refused");
  const Error& constRef = err;
  Result<bool> fromLvalue(err);
  Result<bool> fromConst(constRef);
  Result<bool> fromRvalue(New("refused"));
  Result<bool> fromConstRvalue(std::move(constRef));
  Result<bool> assigned = err;
  for (const Result<bool>* r : {&fromLvalue, &fromConst, &fromRvalue, &fromConstRvalue, &assigned}) {
    ASSERT_FALSE(r->has_value());
    EXPECT_EQ(r->error().Message(), "refused");
  }
  EXPECT_EQ(fromLvalue.error(), err);
  Result<bool> no = false;
  ASSERT_TRUE(no.has_value());
  EXPECT_FALSE(*no);
}

struct Counted {
  int n = 0;
  std::vector<std::string> warnings;
};

// Counts up to `n`, stopping with the problems past `limit` but keeping the count.
Outcome<Counted> countTo(int n, int limit) {
  if (n < 0) return Errorf("cannot count to %d", n);
  Counted c;
  std::vector<Error> problems;
  for (int i = 1; i <= n; ++i) {
    if (i > limit) problems.push_back(Errorf("%d is past %d", i, limit));
    else ++c.n;
  }
  if (!problems.empty()) return {std::move(c), Join(std::move(problems))};
  return c;
}

Error strictCount(int n) {
  QV_ASSIGN_OR_RETURN(Counted c, countTo(n, 2), "count");
  return c.n == n ? Error() : New("lost a count");
}

TEST(Error, OutcomeKeepsAValueBesideItsError) {
  struct Case {
    int n;
    bool hasValue, ok;
    int count;
    std::string err;
  };
  const Case cases[] = {
      {2, true, true, 2, ""},
      {3, true, false, 2, "3 is past 2"},
      {-1, false, false, 0, "cannot count to -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Outcome<Counted> got = countTo(c.n, 2);
    EXPECT_EQ(got.has_value(), c.hasValue);
    EXPECT_EQ(got.ok(), c.ok);
    if (got.has_value()) {
      EXPECT_EQ(got->n, c.count);
    }
    EXPECT_EQ(got.error() ? got.error().Message() : "", c.err);
  }
  EXPECT_THROW((void)countTo(-1, 2).value(), InternalError);
  // The macros take an Outcome with an error as failed, value or not.
  EXPECT_FALSE(strictCount(2));
  EXPECT_EQ(strictCount(3).Message(), "count: 3 is past 2");
  EXPECT_EQ(strictCount(-1).Message(), "count: cannot count to -1");
}

}  // namespace
}  // namespace quorvelin::base
