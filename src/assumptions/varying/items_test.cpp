#include "assumptions/varying/items.h"

#include <gtest/gtest.h>

#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct riderForm {
  double K = 0;
  double J = 0;
  template <class V>
  void visitFields(V&& v) {
    v("k", K);
    v("j", J);
  }
};

struct Rider {
  double Charge = 0;
};

TEST(ItemPolicy, RebuildsPerPolicyAndNamesWhatItRead) {
  base::Result<yamlx::NodePtr> root = yamlx::ParseText("r: {k: {from_inforce: c}, j: [{plan: A, value: 2}, {value: 3}]}", "t.yaml");
  ASSERT_TRUE(root);
  riderForm base;
  yamlx::Decoder d;
  base::Result<std::vector<leafRead>> leaves = decodeLeaves(*(*root)->Get("r"), d, base, true);
  ASSERT_TRUE(leaves) << msg(leaves.error());
  ItemPolicy<Rider> per;
  per.key = "riders[0]";
  per.reads.leaves = *leaves;
  per.build = [reads = per.reads, base](const Policy& p) -> base::Result<Rider> {
    QV_ASSIGN_OR_RETURN(riderForm f, ReadItem(reads, base, p));
    if (f.K > 1) return base::New("k must be at most 1");
    return Rider{f.K * f.J};
  };
  Policy p;
  p.PlanCode = "A";
  p.Attrs = MakeAttrs({{"c", "0.5"}});
  EXPECT_EQ(per.For(p)->Charge, 1);
  p.Attrs = MakeAttrs({{"c", "4"}});
  EXPECT_EQ(msg(per.checkPolicy(p)), "riders[0], k read from in-force attribute c = 4, j 2 by its rules: k must be at most 1");

  std::vector<std::string> uses;
  for (const AttributeUse& u : per.attributeUses())
    uses.push_back(base::Sprintf("%s %s %t", u.Key, u.Attribute, u.FromInforce));
  EXPECT_EQ(uses, std::vector<std::string>{"riders[0].k c true"});
  std::vector<std::string> builtins;
  for (const AttributeUse& u : per.builtinUses()) builtins.push_back(u.Key + " " + u.Attribute);
  EXPECT_EQ(builtins, std::vector<std::string>{"j plan_code"});
  EXPECT_TRUE(per.readTables().empty());  // rules read no table
  EXPECT_TRUE(per.reads.Any());
  EXPECT_TRUE(per.reads.pendingTables().empty());
}

class ItemTables : public testkit::TempDirTest {};

TEST_F(ItemTables, LeafTablesLoadAndAreTallied) {
  write("model/k.csv", "band,value\n1,0.2\n");
  base::Result<yamlx::NodePtr> root =
      yamlx::ParseText("r: {k: {from_table: k.csv}, j: {from_table: missing.csv}}", "t.yaml");
  ASSERT_TRUE(root);
  riderForm base;
  yamlx::Decoder d;
  base::Result<std::vector<leafRead>> leaves = decodeLeaves(*(*root)->Get("r"), d, base, true);
  ASSERT_TRUE(leaves) << msg(leaves.error());
  ItemReads reads{*leaves};
  ASSERT_EQ(reads.pendingTables().size(), 2u);
  EXPECT_EQ(msg(reads.pendingTables()[0]), "k: the table k.csv was not read");
  base::Error err = reads.LoadTables(path("model/base.yaml"));
  EXPECT_NE(msg(err).find("j: "), std::string::npos) << msg(err);  // the missing file, the other leaf still read
  EXPECT_TRUE(reads.pendingTables().empty());
  EXPECT_EQ(itemReadTables(reads).size(), 1u);
  std::vector<std::string> uses;
  for (const AttributeUse& u : itemAttributeUses("riders[1]", reads)) uses.push_back(u.Key + " " + u.Attribute);
  EXPECT_EQ(uses, (std::vector<std::string>{"k band"}));

  Policy p;
  p.Attrs = MakeAttrs({{"band", "1"}});
  reads.leaves.pop_back();  // the leaf whose table failed: its file fails to load as a whole
  base::Result<riderForm> f = ReadItem(reads, base, p);
  ASSERT_TRUE(f) << msg(f.error());
  EXPECT_EQ(f->K, 0.2);
}

}  // namespace
}  // namespace quorvelin::assumptions
