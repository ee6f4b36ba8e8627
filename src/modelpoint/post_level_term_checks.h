// Post-level term: the checks of a term policy whose premiums jump to
// annual renewable term (ART) rates after its level period. The record's
// own terms are checked by ModelPoint::validatePLT; on reading, the in-force
// reader also asks the line's basis whether deterioration can read the
// newly select mortality at the age of the jump:
//
//   QV_TRY(checkJumpAge(mp, basis));
//   // "P1: the age at the premium jump, 90, must be an issue age of the
//   //  mortality table, whose newly select rates mortality deterioration
//   //  reads: T1: issue age 90 is outside the table (issue ages 18 to 80)"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::assumptions {
struct Basis;
class SelectUltimateTable;
}  // namespace quorvelin::assumptions

namespace quorvelin::projection {

// `fields`, then the fields that set the level term: coverage_years and
// coverage_to_age, each when the record gives it above 0. Every refusal
// that involves the level term names them.
std::vector<std::string> withCoverageFields(const ModelPoint& mp, std::vector<std::string> fields);

// Whether the table gives a newly select rate at issue age `age` (its
// strict rate in policy year 1): "%s: %w" with the table's name and its
// error. No table, no error.
base::Error newlySelectTable(const assumptions::SelectUltimateTable* table, int64_t age);

// For a record with a post-level term on a basis with post-level-term
// assumptions whose deterioration reads newly select rates (a method other
// than flat_multiple and an effectiveness above 0): the mortality table
// must have the age at the jump as an issue age. Assumptions or a mortality
// that do not resolve for the record are the projection's to report.
base::Error checkJumpAge(const ModelPoint& mp, const assumptions::Basis& basis);

}  // namespace quorvelin::projection
