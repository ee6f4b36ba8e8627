#include "layout/layout_file.h"

#include <cmath>

#include "base/strconv.h"

namespace quorvelin::layout {
namespace {

// The text of a scalar by its YAML type: switches as Y or N, whole numbers
// in decimal, numbers in their shortest round-trip form, texts as written.
void scalarText(const yamlx::Node& n, Scalar& out) {
  out = Scalar{};
  switch (n.Tag()) {
    case yamlx::ScalarTag::Null:
      out.Null = true;
      return;
    case yamlx::ScalarTag::Str:
      out.Text = n.Str;
      return;
    case yamlx::ScalarTag::Bool:
      out.Text = (!n.Raw.empty() && (n.Raw[0] == 't' || n.Raw[0] == 'T')) ? "Y" : "N";
      return;
    case yamlx::ScalarTag::Int:
      if (base::Result<int64_t> i = base::ParseInt(n.Raw, 0, 64)) {
        out.Text = std::to_string(*i);
        out.Number = static_cast<double>(*i);
        return;
      }
      break;  // beyond 64 bits: read as a number below
    case yamlx::ScalarTag::Float:
      break;
    case yamlx::ScalarTag::Inf:
    case yamlx::ScalarTag::NaN:
      out.Text = n.Raw;  // refused as not finite before decoding
      return;
  }
  if (base::Result<double> f = base::ParseFloat(n.Raw)) {
    out.Text = base::FormatFloat(*f, 'g', -1);
    out.Number = *f;
  } else {
    out.Text = n.Raw;
  }
}

bool wholeNumber(const Scalar& s) {
  return s.Number && std::isfinite(*s.Number) && std::trunc(*s.Number) == *s.Number &&
         std::fabs(*s.Number) < 9.0e15;
}

}  // namespace

base::Error Scalar::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  if (n.Kind == yamlx::NullNode) {
    *this = Scalar{.Text = "", .Null = true};
    return {};
  }
  if (n.Kind != yamlx::ScalarNode) return d.typeError(n, "a word or number", true);
  scalarText(n, *this);
  return {};
}

base::Error ScalarOrList::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  One.reset();
  List.reset();
  if (n.Kind == yamlx::NullNode) return {};
  if (n.Kind == yamlx::SeqNode) {
    std::vector<Scalar> list;
    QV_TRY(d.decode(n, list));
    List = std::move(list);
    return {};
  }
  Scalar s;
  QV_TRY(d.decode(n, s));
  One = std::move(s);
  return {};
}

base::Error ColumnsSpec::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  *this = ColumnsSpec{};
  if (n.Kind == yamlx::SeqNode) {
    Shape = Form::List;
    for (const yamlx::NodePtr& itemNode : n.Items) {
      Item item;
      if (itemNode->Kind == yamlx::MapNode) {
        item.IsMap = true;
        const yamlx::Node* start = itemNode->Get("start");
        const yamlx::Node* length = itemNode->Get("length");
        if (itemNode->Keys.size() == 2 && start != nullptr && length != nullptr &&
            start->Kind == yamlx::ScalarNode && length->Kind == yamlx::ScalarNode) {
          Scalar s, l;
          scalarText(*start, s);
          scalarText(*length, l);
          if (!start->IsStr && !length->IsStr && wholeNumber(s) && wholeNumber(l)) {
            item.Span = true;
            item.Start = static_cast<int64_t>(*s.Number);
            item.Length = static_cast<int64_t>(*l.Number);
          }
        }
      } else {
        QV_TRY(d.decode(*itemNode, item.Name));
      }
      Items.push_back(std::move(item));
    }
    return {};
  }
  if (n.Kind == yamlx::MapNode) {
    Shape = Form::Map;
    for (size_t i = 0; i < n.Keys.size(); ++i) {
      const yamlx::Node& v = *n.Values[i];
      std::optional<std::string> name;
      if (v.Kind == yamlx::ScalarNode && v.IsStr) name = v.Str;
      Pairs.emplace_back(n.Keys[i], std::move(name));
    }
    return {};
  }
  Shape = Form::Other;
  return {};
}

base::Error FieldEntry::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  *this = FieldEntry{};
  switch (n.Kind) {
    case yamlx::SeqNode:
      if (n.Items.empty()) return d.errorAt(n, "a rule list must not be empty");
      Rules = n.clone();
      return {};
    case yamlx::MapNode:
      return d.decode(n, Map);
    case yamlx::NullNode:
      return {};
    case yamlx::ScalarNode:
      break;
  }
  return d.typeError(n, "a block of keys or a rule list", false);
}

}  // namespace quorvelin::layout
