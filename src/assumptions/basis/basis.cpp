#include "assumptions/basis/basis.h"

namespace quorvelin::assumptions {

template class Varying<LimitedDeathBenefit>;
template class Varying<AccidentalDeathShare>;

std::string String(ETIAmount a) { return a == ETIAmount::Face ? "face" : "face_less_debt"; }

}  // namespace quorvelin::assumptions

namespace quorvelin::base {
template const TypeDesc& typeDesc<assumptions::Basis>();
template const FieldTable& fieldTable<assumptions::Basis>();
}  // namespace quorvelin::base
