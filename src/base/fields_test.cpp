#include "base/fields.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace quorvelin::base {
namespace {

struct Note {
  std::string Text;
  template <class V>
  void visitFields(V&& v) {
    v("note", Text);
  }
};

struct Band {
  double From = 0;
  double Rate = 0;
  template <class V>
  void visitFields(V&& v) {
    v("from", From);
    v("rate", Rate);
  }
};

// The fields of a const record, listed the way an encoder walks them:
// through the table, read-only.
std::string show(const TypeDesc& type, const void* v) {
  switch (type.kind) {
    case FieldKind::Float: return Sprintf("%v", *static_cast<const double*>(v));
    case FieldKind::Signed: return Sprintf("%d", *static_cast<const int*>(v));
    case FieldKind::String: return *static_cast<const std::string*>(v);
    case FieldKind::Optional: {
      const void* inner = type.get(v);
      return inner ? show(*type.elem, inner) : "null";
    }
    case FieldKind::Vector: {
      std::string out = "[";
      for (size_t i = 0; i < type.size(v); ++i) {
        if (i > 0) out += ' ';
        out += type.bits ? (type.getBit(v, i) ? "true" : "false") : show(*type.elem, type.citem(v, i));
      }
      return out + "]";
    }
    case FieldKind::Map: {
      struct Ctx {
        const TypeDesc* elem;
        std::string out;
      } ctx{type.elem, "{"};
      type.forEach(v, &ctx, [](void* c, std::string_view key, const void* value) {
        auto& x = *static_cast<Ctx*>(c);
        x.out += std::string(key) + ":" + show(*x.elem, value) + " ";
      });
      return ctx.out + "}";
    }
    case FieldKind::Record: {
      std::string out = "{";
      for (const FieldInfo& f : type.fields().fields) out += f.key + "=" + show(*f.type, f.at(v)) + " ";
      return out + "}";
    }
    default: return "?";
  }
}

struct Shown {
  double Rate = 0.5;
  int Years = 3;
  std::vector<bool> Flags{true, false};
  std::optional<double> Cap;
  std::map<std::string, double> Shares{{"a", 1}};
  Note Common{"n"};
  Band Top{1, 2};
  double Hidden = 9;
  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate);
    v("years", Years);
    v("flags", Flags);
    v("cap", Cap);
    v("shares", Shares);
    v("", Common, {.inline_ = true});
    v("top", Top);
    v("-", Hidden);
  }
};

TEST(FieldTable, AConstRecordIsWalkedReadOnly) {
  const Shown s;
  EXPECT_EQ(show(typeDesc<Shown>(), &s),
            "{rate=0.5 years=3 flags=[true false] cap=null shares={a:1 } note=n top={from=1 rate=2 } }");
  const FieldTable& t = fieldTable<Shown>();
  ASSERT_NE(t.find("note"), nullptr);
  EXPECT_EQ(t.find("note")->inlineDepth, 1);
  EXPECT_EQ(t.find("-"), nullptr);
  // One table per type, shared by every walk.
  EXPECT_EQ(&fieldTable<Shown>(), &t);
  EXPECT_EQ(typeDesc<Shown>().fields, &fieldTable<Shown>);
}

struct Stray {
  double Rate = 0;
  template <class V>
  void visitFields(V&& v) {
    static double elsewhere = 0;
    v("rate", Rate);
    v("elsewhere", elsewhere);
  }
};

TEST(FieldTable, AFieldOutsideTheRecordIsAFault) {
  try {
    (void)fieldTable<Stray>();
    ADD_FAILURE() << "no fault for a field outside the record";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "field \"elsewhere\" is not a member of the record it is listed in");
  }
}

}  // namespace
}  // namespace quorvelin::base
