#include "assumptions/basis/file_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvelin::assumptions {
namespace {

TEST(FileShapes, SurvivalBenefitEntries) {
  const base::TypeDesc* t = FileShapes().at("survival_benefits");
  ASSERT_EQ(t->kind, base::FieldKind::Record);
  std::vector<std::string> fields;
  for (const base::FieldInfo& f : t->fields().fields)
    fields.push_back(f.key + " " + std::string(f.tags.blank) + " " + std::string(f.tags.blankclass));
  EXPECT_EQ(fields, (std::vector<std::string>{"policy_year 0 feature", "pct_of_face 0 feature"}));
}

}  // namespace
}  // namespace quorvelin::assumptions
