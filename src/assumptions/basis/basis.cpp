#include "assumptions/basis/basis.h"

#include "base/fields.h"

namespace quorvelin::assumptions {

std::string String(ETIAmount a) { return a == ETIAmount::Face ? "face" : "face_less_debt"; }

}  // namespace quorvelin::assumptions

namespace quorvelin::base {
template const TypeDesc& typeDesc<assumptions::Basis>();
template const FieldTable& fieldTable<assumptions::Basis>();
}  // namespace quorvelin::base
