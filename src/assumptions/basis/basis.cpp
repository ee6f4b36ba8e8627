#include "assumptions/basis/basis.h"

#include "assumptions/blocks/premium.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

// A skipped record that gains a field list must join the walk and leave
// WalkSkips in the same change: the walk would otherwise miss its inputs.
static_assert(!base::HasFields<Premium>,
              "Premium lists its fields: visit Basis::Premium in Basis::visitFields and take it off WalkSkips");

std::string String(ETIAmount a) { return a == ETIAmount::Face ? "face" : "face_less_debt"; }

}  // namespace quorvelin::assumptions

namespace quorvelin::base {
template const TypeDesc& typeDesc<assumptions::Basis>();
template const FieldTable& fieldTable<assumptions::Basis>();
}  // namespace quorvelin::base
